#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

class Scope : public juce::Component
{
public:
    explicit Scope (TessaronProcessor&);

    void paint (juce::Graphics&) override;

private:
    TessaronProcessor& processor;
};
