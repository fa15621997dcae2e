#include "TuningWheel.h"

#include "PluginProcessor.h"

TuningWheel::TuningWheel (TessaronProcessor& p) : processor (p) {}

void TuningWheel::paint (juce::Graphics&) {}
