#pragma once

#include "dsp/EightValues.h"
#include "dsp/InstructionSet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

/**
    The vector types the kernels run on: the only place that names vector sizes or
    processor targets. Included by the kernels' own source files only, each compiled for
    one instruction set (dsp/InstructionSet.h), so that everything here belongs to that
    set's namespace.

    Everything is written once as templates over the sample type: float, Float4 (four
    lanes, SSE on x86-64, always there) or Float8 (eight lanes, only in the objects
    compiled with AVX). AVX is used without FMA, so every operation rounds exactly as on
    four lanes or on one float: all widths give the same samples.
*/

#if TESSARON_AVX_VARIANT && ! defined (__AVX__)
 #error "the AVX objects are compiled with -mavx"
#endif

// The kernels' helpers are inlined into their entry points for speed; nothing depends
// on it. TESSARON_NO_FORCED_INLINE (a build with TESSARON_KERNELS_OUT_OF_LINE) leaves
// them to the compiler, to check exactly that.
#if (defined (__GNUC__) || defined (__clang__)) && ! TESSARON_NO_FORCED_INLINE
 #define forcedInline inline __attribute__ ((always_inline))
 #define inlinedLambda __attribute__ ((always_inline))
 /** An entry point of the vector code: everything it calls is inlined into it. */
 #define TESSARON_KERNEL __attribute__ ((flatten))
#else
 #define forcedInline inline
 #define inlinedLambda
 #define TESSARON_KERNEL
#endif

inline namespace TESSARON_ISA
{

/** GNU vector extension: four lanes. */
typedef float Float4 __attribute__ ((vector_size (16)));
typedef std::int32_t Int4 __attribute__ ((vector_size (16)));

#if TESSARON_AVX_VARIANT
 /** Eight lanes: the AVX objects only. */
 typedef float Float8 __attribute__ ((vector_size (32)));
 typedef std::int32_t Int8 __attribute__ ((vector_size (32)));
#endif

/** Integer lanes of a 128-bit vector, for lists of sample positions. */
typedef std::uint16_t Index8 __attribute__ ((vector_size (16)));

/** The integer type of the same shape as a float type: its bits and its comparison masks. */
template <typename T> struct BitsType;
template <> struct BitsType<float> { using type = std::int32_t; };
template <> struct BitsType<Float4> { using type = Int4; };
#if TESSARON_AVX_VARIANT
template <> struct BitsType<Float8> { using type = Int8; };
#endif

template <typename T>
using BitsOf = typename BitsType<T>::type;

//==============================================================================
/** Rows become columns: afterwards rows[i] holds element i of every former row. */
template <typename Vec, size_t n>
forcedInline void transpose (Vec (&rows)[n]) noexcept
{
    static_assert (n * sizeof (float) == sizeof (Vec), "a square block");
   #if defined (__clang__) || __GNUC__ >= 12
    if constexpr (n == 4)
    {
        const Vec ab0 = __builtin_shufflevector (rows[0], rows[1], 0, 4, 1, 5);
        const Vec ab1 = __builtin_shufflevector (rows[0], rows[1], 2, 6, 3, 7);
        const Vec cd0 = __builtin_shufflevector (rows[2], rows[3], 0, 4, 1, 5);
        const Vec cd1 = __builtin_shufflevector (rows[2], rows[3], 2, 6, 3, 7);
        rows[0] = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
        rows[1] = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
        rows[2] = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
        rows[3] = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
        return;
    }
    else if constexpr (n == 8)
    {
        // Pairs of rows interleaved, then pairs of pairs, then the 128-bit halves.
        Vec pairs[8], quads[8];
        for (size_t r = 0; r < 8; r += 2)
        {
            pairs[r] = __builtin_shufflevector (rows[r], rows[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            pairs[r + 1] = __builtin_shufflevector (rows[r], rows[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (size_t r = 0; r < 8; r += 4)
            for (size_t q = 0; q < 2; ++q)
            {
                quads[r + 2 * q] = __builtin_shufflevector (pairs[r + q], pairs[r + q + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                quads[r + 2 * q + 1] = __builtin_shufflevector (pairs[r + q], pairs[r + q + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        for (size_t c = 0; c < 4; ++c)
        {
            rows[c] = __builtin_shufflevector (quads[c], quads[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            rows[c + 4] = __builtin_shufflevector (quads[c], quads[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
        return;
    }
   #endif
    Vec columns[n];
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k)
            columns[i][k] = rows[k][i];
    for (size_t i = 0; i < n; ++i)
        rows[i] = columns[i];
}

/** The position of the lowest set bit of a number that is not 0. */
forcedInline int lowestSetBit (unsigned bits) noexcept
{
   #if defined (__GNUC__) || defined (__clang__)
    return __builtin_ctz (bits);
   #else
    int position = 0;
    while (((bits >> position) & 1u) == 0)
        ++position;
    return position;
   #endif
}

/** One bit per lane of a comparison mask, lane 0 in bit 0. */
forcedInline unsigned laneBits (const Int4& mask) noexcept
{
   #if defined (__x86_64__) || defined (__i386__)
    return (unsigned) __builtin_ia32_movmskps ((Float4) mask);
   #else
    return (mask[0] & 1u) | (mask[1] & 2u) | (mask[2] & 4u) | (mask[3] & 8u);
   #endif
}

#if TESSARON_AVX_VARIANT
forcedInline unsigned laneBits (const Int8& mask) noexcept
{
    return (unsigned) __builtin_ia32_movmskps256 ((Float8) mask);
}
#endif

} // namespace TESSARON_ISA
