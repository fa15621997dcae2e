#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

/**
    A 64-bit FNV-1a hash of what a widget last drew from, so that its timer can tell
    cheaply whether anything changed. Values are taken byte by byte, low byte first, so
    equal inputs give equal prints on every machine; prints are compared within one run
    and never stored.

    @code
        Fingerprint print;
        print.add (t.rootNote).add (t.period);
        if (print.value != lastPrint) ...
    @endcode
*/
struct Fingerprint
{
    static constexpr std::uint64_t offsetBasis = 14695981039346656037ull;
    static constexpr std::uint64_t prime = 1099511628211ull;

    std::uint64_t value = offsetBasis;

    Fingerprint& addByte (std::uint8_t byte)
    {
        value = (value ^ byte) * prime;
        return *this;
    }

    /** An integer (as its 64-bit two's complement), a bool or an enum; a floating-point
        value by its bits, so that any change of it counts. */
    template <typename T>
    Fingerprint& add (T v)
    {
        static_assert (std::is_arithmetic_v<T> || std::is_enum_v<T>);
        std::uint64_t word = 0;
        if constexpr (std::is_floating_point_v<T>)
        {
            const double d = (double) v;
            std::memcpy (&word, &d, sizeof word);
        }
        else
        {
            word = (std::uint64_t) (std::int64_t) v;
        }
        for (int i = 0; i < 8; ++i)
            addByte ((std::uint8_t) (word >> (8 * i)));
        return *this;
    }
};
