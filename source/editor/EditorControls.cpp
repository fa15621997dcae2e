#include "PluginEditor.h"

#include "GermanNumberEntry.h"

#include "plugin/PluginProcessor.h"
#include "plugin/Utf8.h"
#include "tuning/SystemsCatalogue.h"

namespace
{
    /** The tuning selector's sections: a heading and the systems under it. */
    struct SystemGroup
    {
        const char* heading;
        std::vector<mt::System> systems;
    };

    const std::vector<SystemGroup>& systemGroups()
    {
        using S = mt::System;
        static const std::vector<SystemGroup> groups {
            { "Gleichstufig",             { S::equalFree, S::bohlenPierceEqual } },
            { "Historisch (12 Töne)",     { S::justFiveLimit, S::pythagorean, S::meantoneQuarterComma,
                                            S::werckmeister3, S::kirnberger3, S::vallotti } },
            { "Rein / Naturtöne",         { S::harmonics8to16, S::harmonics16to32, S::subharmonics16to8,
                                            S::partch43, S::bohlenPierceJust } },
            { "Ohne Oktave / makrotonal", { S::carlosAlpha, S::carlosBeta, S::carlosGamma, S::goldenSteps } },
            { "Weltmusik",                { S::slendro, S::pelog, S::maqamRast, S::maqamBayati,
                                            S::shruti22, S::safiAlDin17 } },
            { "Eigene",                   { S::scalaFile, S::customEdited } } };
        return groups;
    }
}

//==============================================================================
void TessaronEditor::addCaption (juce::Label& label, const juce::String& captionText)
{
    label.setText (captionText, juce::dontSendNotification);
    label.setFont (marzel::font (11.0f, juce::Font::bold).withExtraKerningFactor (0.2f));
    label.setColour (juce::Label::textColourId, marzel::muted);
    label.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (label);
}

void TessaronEditor::addKnob (Param p)
{
    const auto& control = params::row (p).control;
    jassert (control.caption != nullptr);

    auto knob = std::make_unique<Knob>();

    auto& slider = knob->slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 76, 16);
    slider.setTooltip (utf8 (control.tooltip));
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                                juce::MathConstants<float>::pi * 2.75f, true);
    slider.setPopupDisplayEnabled (false, false, nullptr);
    content.addAndMakeVisible (slider);

    auto& label = knob->label;
    label.setText (utf8 (control.caption), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (marzel::font (11.5f, juce::Font::bold));
    label.setMinimumHorizontalScale (0.7f);
    content.addAndMakeVisible (label);

    // The attachment brings the range, the default for a double-click and the value text.
    knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, params::id (p), slider);

    // Typed values are read the German way; text that is not a number keeps the value.
    slider.valueFromTextFunction = [&slider] (const juce::String& typed)
    {
        return readGermanNumber (typed, slider.getTextFromValue (slider.getValue())).value_or (slider.getValue());
    };

    knobs[p] = std::move (knob);
}

void TessaronEditor::addCombo (juce::ComboBox& box,
                               std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                               Param p)
{
    const auto choices = processor.parameter (p).getAllValueStrings();
    for (int i = 0; i < choices.size(); ++i)
        box.addItem (choices[i], i + 1);

    box.setTooltip (utf8 (params::row (p).control.tooltip));
    box.setJustificationType (juce::Justification::centredLeft);
    content.addAndMakeVisible (box);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.parameters, params::id (p), box);
}

void TessaronEditor::buildSystemMenu()
{
    // Item IDs are the `system` index plus 1; the sections order the menu by kind.
    const auto names = processor.parameter (Param::system).getAllValueStrings();
    for (const auto& group : systemGroups())
    {
        systemBox.addSectionHeading (utf8 (group.heading));
        for (const auto system : group.systems)
            systemBox.addItem (names[(int) system], (int) system + 1);
    }
}

//==============================================================================
void TessaronEditor::addHeaderControls()
{
    addCaption (presetCaption, "KLANG");
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (const auto name = processor.getProgramName (i); name.isNotEmpty())
            presetBox.addItem (name, i + 1);

    presetBox.setTextWhenNothingSelected (utf8 ("– Werksklang wählen –"));
    presetBox.setTooltip (utf8 ("Werksklänge: Stimmung und Klang zusammen"));
    presetBox.onChange = [this]
    {
        const int index = presetBox.getSelectedItemIndex();
        if (index >= 0)
        {
            processor.setCurrentProgram (index);
            lastProgram = index;
        }
    };
    content.addAndMakeVisible (presetBox);

    // The grouped menu orders items differently from their IDs, so the box is bound
    // by item ID rather than by a stock combo-box attachment.
    addCaption (systemCaption, "STIMMUNG");
    buildSystemMenu();
    systemBox.setJustificationType (juce::Justification::centredLeft);
    content.addAndMakeVisible (systemBox);

    systemAttachment = std::make_unique<juce::ParameterAttachment> (
        processor.parameter (Param::system),
        [this] (float value) { systemBox.setSelectedId (juce::roundToInt (value) + 1, juce::dontSendNotification); });

    systemBox.onChange = [this]
    {
        const int id = systemBox.getSelectedId();
        if (id >= 1)
            systemAttachment->setValueAsCompleteGesture ((float) (id - 1));
    };
    systemAttachment->sendInitialUpdate();

    loadScalaButton.setButtonText (utf8 ("Scala laden …"));
    loadScalaButton.setTooltip (utf8 ("Scala-Datei (.scl) laden – z. B. aus dem Scala-Archiv mit über 5000 Stimmungen"));
    loadScalaButton.onClick = [this] { loadScalaFile(); };
    saveScalaButton.setButtonText (utf8 ("Als .scl sichern …"));
    saveScalaButton.setTooltip (utf8 ("Die gerade eingestellte Stimmung als Scala-Datei speichern (für andere Synthesizer)"));
    saveScalaButton.onClick = [this] { saveScalaFile(); };
    content.addAndMakeVisible (loadScalaButton);
    content.addAndMakeVisible (saveScalaButton);

    addCaption (rootCaption, "GRUNDTON");
    addCombo (rootBox, rootAttachment, Param::root);

    addCaption (layoutCaption, "TASTEN");
    content.addAndMakeVisible (layoutButtons);
}

void TessaronEditor::addSoundControls()
{
    // The combo boxes and button rows come between the knob rows, in reading order.
    const auto& rows = knobRows();
    auto addKnobRows = [this, &rows] (size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            for (const auto p : rows[i].knobs)
                addKnob (p);
    };

    addKnobRows (0, 2);

    addCaption (wavesCaption, "WELLEN");
    addCombo (wave1Box, wave1Attachment, Param::wave1);
    addCombo (wave2Box, wave2Attachment, Param::wave2);

    addKnobRows (2, 4);
    content.addAndMakeVisible (filterTypeButtons);
    addKnobRows (4, 8);
    content.addAndMakeVisible (glideModeButtons);
    addKnobRows (8, rows.size());
}
