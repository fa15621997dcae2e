#pragma once

#include <juce_core/juce_core.h>

/** Tokens of text split at single blanks, counted on the UTF-8 bytes, as the saved
    state's lists are read; with nonEmptyOnly, the tokens that are not empty. */
inline int countTokens (const juce::String& text, bool nonEmptyOnly)
{
    const juce::String::CharPointerType::CharType* p = text.toRawUTF8();
    if (*p == 0)
        return 0;
    int count = 0, length = 0;
    for (;; ++p)
    {
        if (*p == ' ' || *p == 0)
        {
            count += (length > 0 || ! nonEmptyOnly) ? 1 : 0;
            length = 0;
            if (*p == 0)
                return count;
        }
        else
        {
            ++length;
        }
    }
}
