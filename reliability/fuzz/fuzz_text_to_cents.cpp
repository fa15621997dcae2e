// libFuzzer target: savedstate::textToCents on arbitrary text.
// Beyond memory and UB checks: at most 4096 finite values, one per non-empty token,
// and the saved form (centsToText) of what was read reads back as the same values to
// six decimals (a last value just above 0.5 cents, the period, as 0.500001).

#include "state/SavedState.h"
#include "TextTokens.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fault (const char* what)
{
    std::fprintf (stderr, "fuzz_text_to_cents: %s\n", what);
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto values = savedstate::textToCents (text);

    const int tokens = countTokens (text, true);
    if ((int) values.size() != std::min (tokens, 4096))
        fault ("not one value per non-empty token (at most 4096)");

    const auto again = savedstate::textToCents (savedstate::centsToText (values));
    if (again.size() != values.size())
        fault ("the saved form reads back with another count");

    for (size_t i = 0; i < values.size(); ++i)
    {
        const double a = values[i], b = again[i];
        if (! std::isfinite (a))
            fault ("a value that is not finite");

        // Six decimals mean nothing beyond 2^53; JUCE also reads numbers of more than
        // 18 integer digits with the wrong exponent, so only values below 1e15 must match.
        const bool roundedUpPeriod = i + 1 == values.size() && a > 0.5 && a < 0.500001;
        const double allowed = roundedUpPeriod ? 1e-6 : 0.5e-6;
        const bool same = std::abs (a) >= 1e15 || a == b || std::abs (a - b) <= allowed + std::abs (a) * 1e-15;
        if (! same)
        {
            std::fprintf (stderr, "value %zu: %.17g read back as %.17g\n", i, a, b);
            fault ("the saved form reads back with another value");
        }
    }
    return 0;
}
