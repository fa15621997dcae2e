#include "dsp/InstructionSet.h"

#include <cstdlib>

namespace
{
    // Decided while the program starts, so the audio thread only reads it.
    const bool avxEnabled = [] {
       #if TESSARON_AVX_OBJECTS
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0 && std::getenv ("TESSARON_NO_AVX") == nullptr;
       #else
        return false;
       #endif
    }();
}

bool avxKernelsEnabled() noexcept
{
    return avxEnabled;
}
