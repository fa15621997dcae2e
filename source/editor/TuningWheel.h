#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

/** The current scale as points on a circle, against the twelve 100-cent marks of
    equal temperament, with the sounding degrees marked. Draws entirely from a
    tuning snapshot built at every paint. */
class TuningWheel : public juce::Component
{
public:
    explicit TuningWheel (TessaronProcessor&);

    void paint (juce::Graphics&) override;

private:
    TessaronProcessor& processor;
};
