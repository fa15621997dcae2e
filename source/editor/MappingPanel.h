#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

class MappingPanel : public juce::Component
{
public:
    explicit MappingPanel (TessaronProcessor&);
    void refresh (bool force);
    void paint (juce::Graphics&) override;

private:
    TessaronProcessor& processor;
};
