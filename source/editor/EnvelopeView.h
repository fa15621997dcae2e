#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

/** The shape of an ADSR envelope drawn from four parameters; each time takes room in
    proportion to its square root, the sustain plateau half a unit. */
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
