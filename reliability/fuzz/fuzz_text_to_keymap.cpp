// libFuzzer target: savedstate::textToKeyMap on arbitrary text.
// Beyond memory and UB checks: keys without a token keep k - 60, and the saved form
// (keyMapToText) of what was read reads back as the same map.

#include "state/SavedState.h"
#include "TextTokens.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fault (const char* what)
{
    std::fprintf (stderr, "fuzz_text_to_keymap: %s\n", what);
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto map = savedstate::textToKeyMap (text);

    const int tokens = countTokens (text, false);
    for (int key = tokens; key < 128; ++key)
        if (map[(size_t) key] != key - 60)
            fault ("a key without a token does not keep k - 60");

    if (savedstate::textToKeyMap (savedstate::keyMapToText (map)) != map)
        fault ("the saved form reads back as another map");
    return 0;
}
