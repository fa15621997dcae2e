#include "MappingPanel.h"

#include "PluginProcessor.h"

MappingPanel::MappingPanel (TessaronProcessor& p) : processor (p) {}
void MappingPanel::refresh (bool) {}

void MappingPanel::paint (juce::Graphics&) {}
