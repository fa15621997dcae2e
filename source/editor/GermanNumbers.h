#pragma once

#include <juce_core/juce_core.h>

/** Numbers as the editor shows them: with a decimal comma. */

/** The value with exactly `decimals` decimal places (as juce::String (value, decimals)
    writes it, trailing zeros kept) and a decimal comma: 1200 with one decimal is "1200,0". */
juce::String germanNumber (double value, int decimals);

/** A number written with a decimal point, with a decimal comma instead. */
juce::String withDecimalComma (const juce::String& number);
