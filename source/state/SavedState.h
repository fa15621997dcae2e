#pragma once

#include "tuning/Tuning.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Reading the saved state block, and the text encodings of its "SCALES" element. */
namespace savedstate
{
    /** Bounds of a block that can be restored, far beyond what a state holds: its
        elements nest two levels deep, it has 44 elements and 90 attributes, and with
        both scales at 4096 degrees of the longest numbers it stays below 3 MB. They
        keep JUCE's recursive, name-pooling parser within its stack and linear time. */
    constexpr int maxBlockBytes = 16 * 1024 * 1024;
    constexpr int maxNestingDepth = 8;
    constexpr int maxElements = 1024;
    constexpr int maxAttributes = 4096;

    /** A state block as setStateInformation reads it. */
    struct ReadState
    {
        std::unique_ptr<juce::XmlElement> xml;   ///< the document; null when the block is unreadable
        juce::String problem;                    ///< why not, completing "the state ..."; empty when readable
    };

    /** Decides whether a block can be restored, and why not: it must be JUCE's binary
        XML ("VC2!", a positive length, the text) within the bounds above, the text
        valid UTF-8 with plain markup and references only to characters, the XML
        well-formed without repeated attributes, and the root element named rootType
        (case ignored). The text is checked in one pass before it is parsed, since
        JUCE's parser can loop for ever, overflow its stack or take quadratic time on
        such faults. Of the root's children only PARAM elements, the first of each "id",
        and the first SCALES are kept. */
    ReadState readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& rootType);

    /** Each value with six decimals, joined by single blanks; a last value (the
        period) just above 0.5 cents is written as 0.500001, so it stays a period. */
    juce::String centsToText (const std::vector<double>& values);

    /** Numbers separated by single blanks; empty tokens are skipped, at most 4096 values.
        A token that does not read as a finite number gives 0. */
    std::vector<double> textToCents (const juce::String& text);

    /** The 128 entries joined by blanks, "x" for a muted key. */
    juce::String keyMapToText (const mt::KeyMap& map);

    /** Reads a key list onto the initial map: "x" mutes, other tokens read as atoi does;
        keys without a token keep k - 60, tokens beyond 128 are ignored. */
    mt::KeyMap textToKeyMap (const juce::String& text);
}
