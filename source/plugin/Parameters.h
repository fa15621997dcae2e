#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The 42 host parameters: one table of IDs, names, ranges, defaults and texts.
    Everything else reads them through their IDs. */
namespace params
{
    /** The layout in host-visible order. */
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Skew factor that puts `centre` at the middle of the normalised travel. */
    float skewForCentre (float minimum, float maximum, float centre);

    /** Value-to-text functions (a decimal point, as hosts show them). */
    juce::String centsText (float value);
    juce::String percentText (float value);
    juce::String hzText (float value);
    juce::String secondsText (float value);
    juce::String oneDecimal (float value, const char* unit);
    juce::String wholeCents (float value);
    juce::String lfoRateText (float value);
    juce::String glideText (float value);
    juce::String stepsText (int value);
    juce::String signedStepsText (int value);
    juce::String countText (int value);

    /** Choice texts of `root`: MIDI notes 24..96, "C1" .. "C7". */
    juce::StringArray rootNoteNames();
}
