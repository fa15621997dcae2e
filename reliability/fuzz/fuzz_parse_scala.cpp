// libFuzzer target: mt::parseScala on arbitrary text.
// Beyond memory and UB checks: a successful read is a valid scale in setscale form
// of finite values, a failed one carries a message, and writing a read scale with
// scalaFileText reads back as the same scale to five decimals.

#include "tuning/ScalaFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

namespace
{
[[noreturn]] void fault (const char* what)
{
    std::fprintf (stderr, "fuzz_parse_scala: %s\n", what);
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto result = mt::parseScala (text);

    if (! result.ok)
    {
        if (result.error.empty())
            fault ("a failed read without a message");
        return 0;
    }

    if (! result.error.empty())
        fault ("a successful read with a message");
    if (result.cents.empty() || result.cents.size() > 4096)
        fault ("a successful read with a count outside 1..4096");
    if (! (result.cents.back() > 0.5))
        fault ("a successful read whose period is not above 0.5 cents");
    for (double value : result.cents)
        if (! std::isfinite (value))
            fault ("a successful read with a value that is not finite");

    // Write and read back: the same scale, rounded to 0.00001 cents (a period that
    // would round down to 0.5 cents goes up to 0.50001).
    const auto written = mt::scalaFileText (result.description, result.cents);
    const auto reread = mt::parseScala (written);
    if (! reread.ok)
        fault ("the written text of a read scale does not read back");
    if (reread.cents.size() != result.cents.size())
        fault ("the written text reads back with another count");

    for (size_t i = 0; i < result.cents.size(); ++i)
    {
        const double a = result.cents[i], b = reread.cents[i];
        const double allowed = i + 1 == result.cents.size() && a < 0.50001 ? 1e-5 : 0.5e-5;
        if (std::abs (a - b) > allowed + std::abs (a) * 1e-15)
        {
            std::fprintf (stderr, "value %zu: %.17g read back as %.17g\n", i, a, b);
            fault ("the written text reads back with another value");
        }
    }
    return 0;
}
