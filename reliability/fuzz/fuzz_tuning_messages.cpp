// libFuzzer target: the key-table readers on arbitrary bytes (the .tun reader, the .syx
// reader and one MTS message as the audio thread reads it).
// Beyond memory and UB checks: every frequency a successful read gives is finite and
// above 0, a failed read carries a message, and a message that is not taken leaves the
// table exactly as it was.

#include "tuning/AnaMarkFile.h"
#include "tuning/MtsMessages.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void fault (const char* what)
{
    std::fprintf (stderr, "fuzz_tuning_messages: %s\n", what);
    std::abort();
}

void checkTable (const mt::KeyFrequencies& keys)
{
    for (double f : keys)
        if (! std::isfinite (f) || f <= 0.0)
            fault ("a read table with a frequency that is not finite and above 0");
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tun = mt::parseAnaMark (std::string (reinterpret_cast<const char*> (data), size));
    if (tun.ok)
        checkTable (tun.frequencies);
    else if (tun.error.empty())
        fault ("a failed .tun read without a message");

    const auto start = mt::equalKeyFrequencies();
    const auto syx = mt::parseSyx (std::vector<unsigned char> (data, data + size), start);
    if (syx.ok)
        checkTable (syx.frequencies);
    else if (syx.error.empty())
        fault ("a failed .syx read without a message");

    auto keys = start;
    mt::MtsName name;
    if (mt::applyMtsMessage (data, size, keys, &name) == mt::MtsKind::none)
    {
        if (keys != start)
            fault ("a message that was not taken changed the table");
    }
    else
    {
        checkTable (keys);
    }
    return 0;
}
