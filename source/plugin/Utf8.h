#pragma once

#include <juce_core/juce_core.h>

/** A text written in the source in UTF-8 (umlauts, dashes, typographic quotes) as a
    juce::String; JUCE would read a plain char* as ASCII. */
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
