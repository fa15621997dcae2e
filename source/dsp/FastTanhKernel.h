#pragma once

#include "dsp/VectorTypes.h"

#include <cstring>

/**
    The arithmetic of fastTanh (dsp/FastTanh.h), one template for float and the vector
    types: the same operations in the same order, so every width gives the same bits.
    For the kernels' own source files.
*/
inline namespace TESSARON_ISA
{
namespace fasttanh
{
    template <typename T>
    forcedInline T splat (float v) noexcept { return T {} + v; }

    template <typename To, typename From>
    forcedInline To bitCast (const From& from) noexcept
    {
        static_assert (sizeof (To) == sizeof (From), "same size");
        To to;
        std::memcpy (&to, &from, sizeof (to));
        return to;
    }

    /** Below this magnitude the polynomial holds; from it the exponential form. */
    constexpr float polynomialLimit = 0.625f;

    /** tanh(x) = x + x^3 q(x^2) on |x| < polynomialLimit (a least-squares fit in
        relative error). */
    constexpr float q0 = -3.333328068e-01f, q1 = 1.333143115e-01f, q2 = -5.373915657e-02f,
                    q3 = 2.063786238e-02f, q4 = -5.704042502e-03f;

    /** tanh(10) rounds to 1 in float, and e^20 is far from overflowing. */
    constexpr float saturation = 10.0f;

    constexpr float log2e = 1.44269504088896341f;
    constexpr float ln2High = 0.693145751953125f;        // ln 2 in few bits, so n ln2High is exact
    constexpr float ln2Low = 1.428606765330187045e-06f;  // and the rest
    /** Added and subtracted again, rounds to an integer; the integer sits in the low bits. */
    constexpr float roundingShift = 12582912.0f;          // 1.5 x 2^23
}

/** tanh of a float or of every lane of a vector of floats (fastTanh). */
template <typename T>
forcedInline T fastTanhOf (T x) noexcept
{
    using namespace fasttanh;
    using Bits = BitsOf<T>;

    const Bits signBit = Bits {} + (std::int32_t) 0x80000000u;
    const Bits xBits = bitCast<Bits> (x);
    const T a = bitCast<T> (xBits & ~signBit);

    // Near zero: x + x^3 q(x^2).
    const T s = a * a;
    const T q = (((splat<T> (q4) * s + q3) * s + q2) * s + q1) * s + q0;
    const T nearZero = a + a * (s * q);

    // Elsewhere: e^y with y = 2|x| = n ln 2 + r, |r| <= ln 2 / 2, as 2^n e^r.
    const T y = 2.0f * (a < saturation ? a : splat<T> (saturation));
    const T shifted = y * log2e + roundingShift;
    const T n = shifted - roundingShift;
    const T r = (y - n * ln2High) - n * ln2Low;
    const T er = ((((((r * (1.0f / 5040.0f) + (1.0f / 720.0f)) * r + (1.0f / 120.0f)) * r + (1.0f / 24.0f)) * r
                   + (1.0f / 6.0f)) * r + 0.5f) * r + 1.0f) * r + 1.0f;
    const Bits exponent = (bitCast<Bits> (shifted) - bitCast<Bits> (splat<T> (roundingShift)) + 127) << 23;
    const T e = er * bitCast<T> (exponent);
    const T farOut = 1.0f - 2.0f / (e + 1.0f);

    const T magnitude = a < polynomialLimit ? nearZero : farOut;
    const T result = bitCast<T> (bitCast<Bits> (magnitude) | (xBits & signBit));
    return x == x ? result : x;   // NaN stays NaN
}

} // namespace TESSARON_ISA
