#pragma once

#include "plugin/Parameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TessaronProcessor;

/** The shape of an ADSR envelope drawn from four parameters; each time takes room in
    proportion to its square root, the sustain plateau half a unit. */
class EnvelopeView : public juce::Component
{
public:
    /** The attack, decay, sustain and release parameters, in that order. */
    EnvelopeView (TessaronProcessor&, std::array<Param, 4> parameters);

    /** Repaints when one of the four values has changed. */
    void refresh();
    void paint (juce::Graphics&) override;

private:
    std::array<float, 4> currentValues() const;

    TessaronProcessor& processor;
    std::array<Param, 4> parameters;
    std::array<float, 4> refreshedValues { -1.0f, -1.0f, -1.0f, -1.0f };
};
