#pragma once

#include <cstdint>

/**
    The vector types the signal code runs on and the choice between the processor's
    vector widths. The only place that names vector sizes or processor targets.

    Everything is written once as templates over the sample type: float, Float4 (four
    lanes, SSE on x86-64, always there) or Float8 (eight lanes, AVX where the processor
    has it). The eight-lane forms are compiled inside functions marked
    TESSARON_AVX_KERNEL, which inline everything they call, so no eight-lane vector
    crosses a call compiled without AVX. AVX is used without FMA, so every operation
    rounds exactly as on four lanes or on one float: all widths give the same samples.
*/

#if defined (__GNUC__) || defined (__clang__)
 #define forcedInline inline __attribute__ ((always_inline))   // also into the AVX kernels
 #define inlinedLambda __attribute__ ((always_inline))
#else
 #define forcedInline inline
 #define inlinedLambda
#endif

/** GNU vector extension: four lanes. */
typedef float Float4 __attribute__ ((vector_size (16)));
typedef std::int32_t Int4 __attribute__ ((vector_size (16)));

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #define TESSARON_HAS_AVX_KERNELS 1
 /** Eight lanes, for the AVX kernels only. */
 typedef float Float8 __attribute__ ((vector_size (32)));
 typedef std::int32_t Int8 __attribute__ ((vector_size (32)));

 /** An entry point compiled for AVX; everything it calls is inlined into it. */
 #define TESSARON_AVX_KERNEL __attribute__ ((target ("avx"), flatten))
#endif

/** The integer type of the same shape as a float type: its bits and its comparison masks. */
template <typename T> struct BitsType;
template <> struct BitsType<float> { using type = std::int32_t; };
template <> struct BitsType<Float4> { using type = Int4; };
#ifdef TESSARON_HAS_AVX_KERNELS
template <> struct BitsType<Float8> { using type = Int8; };
#endif

template <typename T>
using BitsOf = typename BitsType<T>::type;

/** Whether the AVX kernels run: the processor has AVX and the environment variable
    TESSARON_NO_AVX is not set (which keeps the four-lane code, to test or time it).
    Decided once, as the program starts. */
bool avxKernelsEnabled() noexcept;
