#include "dsp/FastTanh.h"

#include "dsp/FastTanhKernel.h"

// Compiled once per instruction set (dsp/InstructionSet.h): the entry points of each.
namespace tanhkernel
{
    namespace baseline { void tanhOnFours (float* samples, int count) noexcept; }
    namespace avx { void tanhOnEights (float* samples, int count) noexcept; }
}

namespace
{
    template <typename Vec>
    forcedInline void tanhOn (float* samples, int count) noexcept
    {
        constexpr int width = (int) (sizeof (Vec) / sizeof (float));
        int i = 0;
        for (; i + width <= count; i += width)
        {
            Vec x;
            std::memcpy (&x, samples + i, sizeof (x));
            x = fastTanhOf (x);
            std::memcpy (samples + i, &x, sizeof (x));
        }
        for (; i < count; ++i)
            samples[i] = fastTanhOf (samples[i]);
    }
}

#if TESSARON_AVX_VARIANT
TESSARON_KERNEL void tanhkernel::avx::tanhOnEights (float* samples, int count) noexcept
{
    tanhOn<Float8> (samples, count);
}
#else
TESSARON_KERNEL void tanhkernel::baseline::tanhOnFours (float* samples, int count) noexcept
{
    tanhOn<Float4> (samples, count);
}

float fastTanh (float x) noexcept
{
    return fastTanhOf (x);
}

void tanhInPlace (float* samples, int count) noexcept
{
   #if TESSARON_AVX_OBJECTS
    if (avxKernelsEnabled())
        return tanhkernel::avx::tanhOnEights (samples, count);
   #endif
    tanhkernel::baseline::tanhOnFours (samples, count);
}
#endif
