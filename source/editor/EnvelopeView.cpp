#include "EnvelopeView.h"

#include "PluginProcessor.h"

EnvelopeView::EnvelopeView (TessaronProcessor& p, juce::StringArray parameterIds)
    : processor (p), ids (std::move (parameterIds)) {}

void EnvelopeView::paint (juce::Graphics&) {}
