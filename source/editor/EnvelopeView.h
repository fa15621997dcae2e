#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

class EnvelopeView : public juce::Component
{
public:
    /** ids: the attack, decay, sustain and release parameter IDs, in that order. */
    EnvelopeView (TessaronProcessor&, juce::StringArray ids);
    void paint (juce::Graphics&) override;

private:
    TessaronProcessor& processor;
    juce::StringArray ids;
};
