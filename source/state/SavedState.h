#pragma once

#include "tuning/Tuning.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Reading the saved state block, and the text encodings of its "SCALES" element. */
namespace savedstate
{
    /** A state block as setStateInformation reads it. */
    struct ReadState
    {
        std::unique_ptr<juce::XmlElement> xml;   ///< the document; null when the block is unreadable
        juce::String problem;                    ///< why not, completing "the state ..."; empty when readable
    };

    /** Decides whether a block can be restored, and why not: it must be JUCE's binary
        XML ("VC2!", a positive length, the text), the text valid UTF-8 with plain
        markup, the XML well-formed without repeated attributes, and the root element
        named rootType (case ignored). The text is checked before it is parsed, since
        JUCE's parser can loop for ever on such faults. */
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
