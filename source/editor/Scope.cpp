#include "Scope.h"

#include "PluginProcessor.h"

Scope::Scope (TessaronProcessor& p) : processor (p) {}

void Scope::paint (juce::Graphics&) {}
