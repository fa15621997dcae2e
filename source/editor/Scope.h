#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

/** The last output samples as a triggered oscilloscope trace: 1024 samples from a
    rising zero crossing at least 1025 samples in the past. */
class Scope : public juce::Component
{
public:
    explicit Scope (TessaronProcessor&);

    void paint (juce::Graphics&) override;

private:
    TessaronProcessor& processor;
};
