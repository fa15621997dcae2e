#pragma once

/**
    The instruction sets the vector code is compiled for, and the choice between them.

    The kernels (voice oscillators, side-by-side voices, the group filter, the output
    stage's tanh, the reverb) are each compiled twice: once for what every processor of
    the architecture has (namespace `baseline`: float and four lanes) and, on x86-64, once
    more with AVX (namespace `avx`: eight lanes), the second object built with
    TESSARON_AVX_VARIANT and -mavx. Everything those objects define, their templates'
    instantiations and inline functions included, lives in the namespace of its
    instruction set, so the linker never lets one object's copy stand in for the other's.
    The two meet only at plain functions that take scalars and pointers (never vectors),
    so their calling conventions agree whether or not anything is inlined.
*/
#if TESSARON_AVX_VARIANT
 #define TESSARON_ISA avx
#else
 #define TESSARON_ISA baseline
#endif

/** Whether the AVX kernels run: they were built, the processor has AVX, and the
    environment variable TESSARON_NO_AVX is not set (which keeps the four-lane code, to
    test or time it). Decided once, as the program starts. */
bool avxKernelsEnabled() noexcept;
