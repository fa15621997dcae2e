#include "StepKeyboard.h"

#include "PluginProcessor.h"

StepKeyboard::StepKeyboard (TessaronProcessor& p) : processor (p) {}
void StepKeyboard::refresh() {}

void StepKeyboard::paint (juce::Graphics&) {}
