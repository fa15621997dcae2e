#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    Reads a value as a German user types it into a knob's value box: a decimal comma
    counts as a decimal point, surrounding blanks and a unit are allowed ("1300,5 ct",
    " 440 Hz ", "250 ms", "50 %"). A unit scales the number to the parameter's own
    unit (kHz to Hz, ms to s, % to a fraction); a number without one is read in the unit
    the box shows, taken from `shown`, so "50" in a box showing "30 %" means 50 %.

    Returns nothing for text that is not a number, or a number with a unit this
    reader does not know: the caller then keeps the value it had.
*/
std::optional<double> readGermanNumber (const juce::String& typed, const juce::String& shown);
