#pragma once

#include "tuning/Tuning.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Text encodings of the saved state's "SCALES" element. */
namespace savedstate
{
    /** Each value with six decimals, joined by single blanks. */
    juce::String centsToText (const std::vector<double>& values);

    /** Numbers separated by single blanks; empty tokens are skipped, at most 4096 values. */
    std::vector<double> textToCents (const juce::String& text);

    /** The 128 entries joined by blanks, "x" for a muted key. */
    juce::String keyMapToText (const mt::KeyMap& map);

    /** Reads a key list onto the initial map: "x" mutes, other tokens read as atoi does;
        keys without a token keep k - 60, tokens beyond 128 are ignored. */
    mt::KeyMap textToKeyMap (const juce::String& text);
}
