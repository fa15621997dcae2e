#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

class TuningWheel : public juce::Component
{
public:
    explicit TuningWheel (TessaronProcessor&);

    void paint (juce::Graphics&) override;

private:
    TessaronProcessor& processor;
};
