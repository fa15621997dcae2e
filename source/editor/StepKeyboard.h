#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

class StepKeyboard : public juce::Component
{
public:
    explicit StepKeyboard (TessaronProcessor&);
    void refresh();
    void paint (juce::Graphics&) override;

private:
    TessaronProcessor& processor;
};
