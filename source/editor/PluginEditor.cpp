#include "PluginEditor.h"

#include "PluginProcessor.h"

namespace
{
    juce::RangedAudioParameter& parameterOf (TessaronProcessor& p, const char* id)
    {
        return *p.parameters.getParameter (id);
    }
}

TessaronEditor::Content::Content() {}

void TessaronEditor::Content::paint (juce::Graphics&) {}

TessaronEditor::TessaronEditor (TessaronProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      tooltipWindow (this, 600),
      layoutButtons (parameterOf (p, "layout"), {}),
      glideModeButtons (parameterOf (p, "glidemode"), {}),
      filterTypeButtons (parameterOf (p, "ftype"), {}),
      tuningWheel (p),
      scope (p),
      ampEnvelopeView (p, { "attack", "decay", "sustain", "release" }),
      filterEnvelopeView (p, { "fattack", "fdecay", "fsustain", "frelease" }),
      stepKeyboard (p),
      mappingPanel (p)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);
    setSize (designWidth, designHeight);
    startTimerHz (30);
}

TessaronEditor::~TessaronEditor()
{
    setLookAndFeel (nullptr);
}

void TessaronEditor::paint (juce::Graphics&) {}

void TessaronEditor::resized()
{
    content.setBounds (0, 0, designWidth, designHeight);
}

void TessaronEditor::loadScalaFile() {}
void TessaronEditor::saveScalaFile() {}
void TessaronEditor::loadScalaFrom (const juce::File&) {}
void TessaronEditor::saveScalaTo (const juce::File&) {}
void TessaronEditor::showPage (int) {}
