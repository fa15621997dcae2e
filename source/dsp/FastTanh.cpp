#include "dsp/FastTanh.h"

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
            x = fastTanh (x);
            std::memcpy (samples + i, &x, sizeof (x));
        }
        for (; i < count; ++i)
            samples[i] = fastTanh (samples[i]);
    }

   #ifdef TESSARON_HAS_AVX_KERNELS
    TESSARON_AVX_KERNEL void tanhAvx (float* samples, int count) noexcept
    {
        tanhOn<Float8> (samples, count);
    }
   #endif
}

void tanhInPlace (float* samples, int count) noexcept
{
   #ifdef TESSARON_HAS_AVX_KERNELS
    if (avxKernelsEnabled())
        return tanhAvx (samples, count);
   #endif
    tanhOn<Float4> (samples, count);
}
