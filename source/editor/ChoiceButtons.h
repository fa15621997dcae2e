#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    One text button per choice of a choice parameter, side by side as one segmented
    control; the selected choice is toggled on. The toggle states come only from the
    parameter, so a host, a preset or another row bound to the same parameter is shown
    at once. Each button's share of the width follows the width of its text.
*/
class ChoiceButtons : public juce::Component
{
public:
    /** tooltips: one per button, in choice order; missing or empty entries give none. */
    ChoiceButtons (juce::RangedAudioParameter& parameter, const juce::StringArray& tooltips);
    ~ChoiceButtons() override;

    void resized() override;

private:
    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButtons)
};
