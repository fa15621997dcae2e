#include "PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "plugin/Utf8.h"

namespace
{
    /** The tuning selector's sections: a heading and the `system` indices under it. */
    struct SystemGroup
    {
        const char* heading;
        std::vector<int> systems;
    };

    const std::vector<SystemGroup>& systemGroups()
    {
        static const std::vector<SystemGroup> groups {
            { "Gleichstufig",             { 0, 12 } },
            { "Historisch (12 Töne)",     { 1, 2, 3, 4, 5, 6 } },
            { "Rein / Naturtöne",         { 7, 8, 9, 10, 11 } },
            { "Ohne Oktave / makrotonal", { 13, 14, 15, 22 } },
            { "Weltmusik",                { 16, 17, 18, 19, 20, 21 } },
            { "Eigene",                   { 23, 24 } } };
        return groups;
    }

    struct KnobText
    {
        const char* id;
        const char* caption;
        const char* tooltip;
    };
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

void TessaronEditor::addKnob (const juce::String& paramID, const juce::String& caption, const juce::String& tooltip)
{
    auto knob = std::make_unique<Knob>();

    auto& slider = knob->slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 76, 16);
    slider.setTooltip (tooltip);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                                juce::MathConstants<float>::pi * 2.75f, true);
    slider.setPopupDisplayEnabled (false, false, nullptr);
    content.addAndMakeVisible (slider);

    auto& label = knob->label;
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (marzel::font (11.5f, juce::Font::bold));
    label.setMinimumHorizontalScale (0.7f);
    content.addAndMakeVisible (label);

    // The attachment brings the range, the default for a double-click and the value text.
    knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, paramID, slider);

    knobs[paramID] = std::move (knob);
}

void TessaronEditor::addCombo (juce::ComboBox& box,
                               std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                               const juce::String& paramID, const juce::String& tooltip)
{
    const auto choices = processor.parameters.getParameter (paramID)->getAllValueStrings();
    for (int i = 0; i < choices.size(); ++i)
        box.addItem (choices[i], i + 1);

    box.setTooltip (tooltip);
    box.setJustificationType (juce::Justification::centredLeft);
    content.addAndMakeVisible (box);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.parameters, paramID, box);
}

void TessaronEditor::buildSystemMenu()
{
    // Item IDs are the `system` index plus 1; the sections order the menu by kind.
    const auto names = processor.parameters.getParameter ("system")->getAllValueStrings();
    for (const auto& group : systemGroups())
    {
        systemBox.addSectionHeading (utf8 (group.heading));
        for (const int system : group.systems)
            systemBox.addItem (names[system], system + 1);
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
        *processor.parameters.getParameter ("system"),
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
    addCombo (rootBox, rootAttachment, "root",
              utf8 ("Taste, auf der Stufe 0 liegt. Ihre Frequenz ergibt sich aus Kammerton und Feinstimmung."));

    addCaption (layoutCaption, "TASTEN");
    content.addAndMakeVisible (layoutButtons);
}

void TessaronEditor::addSoundControls()
{
    auto addKnobs = [this] (std::initializer_list<KnobText> knobTexts)
    {
        for (const auto& knob : knobTexts)
            addKnob (knob.id, utf8 (knob.caption), utf8 (knob.tooltip));
    };

    addKnobs ({
        { "divisions", "Teilung",
          "In wie viele gleiche Schritte die Periode geteilt wird (1 bis 96). Nur bei „Gleichstufig (frei)“." },
        { "period", "Periode",
          "Intervall, das sich wiederholt: 1200 ct = Oktave, 1902 ct = Duodezime, 2400 ct = zwei Oktaven. "
          "Nur bei „Gleichstufig (frei)“." },
        { "stretch", "Spreizung",
          "Verbreitert oder staucht jede Periode um so viele Cent – wie die gestreckte Stimmung eines Klaviers" },
        { "transpose", "Transponieren", "Verschiebt alle Tasten um ganze Stufen der Stimmung" },
        { "a4", "Kammerton",
          "Frequenz von A4, aus der sich die Frequenz des Grundtons ergibt (440 Hz, Barock 415 Hz, …)" },
        { "fine", "Feinstimmung", "Verschiebt den Grundton um bis zu ±100 ct" },
        { "bend", "Bend-Bereich", "Wie weit das Pitchbend-Rad die Tonhöhe verändert, in Cent" } });

    addCaption (wavesCaption, "WELLEN");
    addCombo (wave1Box, wave1Attachment, "wave1", "Wellenform von Oszillator 1");
    addCombo (wave2Box, wave2Attachment, "wave2", "Wellenform von Oszillator 2");

    addKnobs ({
        { "osc2steps", "Intervall",
          "Abstand von Oszillator 2 in Stufen der Stimmung: in 19-TET ist +19 eine Oktave, "
          "in Bohlen-Pierce +13 eine Duodezime" },
        { "osc2fine", "Fein 2", "Feinverstimmung von Oszillator 2 in Cent (Schwebung)" },
        { "mix", "Mischung", "0 % nur Oszillator 1, 100 % nur Oszillator 2" },
        { "pw", "Pulsbreite", "Breite der Pulswelle" },
        { "noise", "Rauschen", "Weißes Rauschen dazumischen (Atem, Anblasgeräusch)" },
        { "unison", "Unison", "Bis zu acht Kopien je Oszillator" },
        { "detune", "Verstimmung", "Abstand der äußersten Unison-Kopien in Cent" },
        { "spread", "Breite", "Stereobreite der Unison-Kopien" },
        { "drift", "Drift",
          "Zufällige, langsam wandernde Verstimmung je Kopie – wie ein alter Analogsynthesizer" } });

    content.addAndMakeVisible (filterTypeButtons);

    addKnobs ({
        { "cutoff", "Cutoff", "Grenzfrequenz des Filters" },
        { "resonance", "Resonanz", "Betonung an der Grenzfrequenz" },
        { "fenv", "Hüllkurve", "Wie weit die Filter-Hüllkurve den Cutoff verschiebt (±5 Oktaven)" },
        { "keytrack", "Mitlauf", "Wie weit der Cutoff der gespielten Tonhöhe folgt" },
        { "attack", "Anstieg", "Attack der Lautstärke" },
        { "decay", "Abfall", "Decay der Lautstärke" },
        { "sustain", "Halten", "Sustain der Lautstärke" },
        { "release", "Ausklang", "Release der Lautstärke" },
        { "fattack", "Anstieg", "Attack des Filters" },
        { "fdecay", "Abfall", "Decay des Filters" },
        { "fsustain", "Halten", "Sustain des Filters" },
        { "frelease", "Ausklang", "Release des Filters" },
        { "lforate", "Tempo", "Geschwindigkeit des LFO" },
        { "vibrato", "Vibrato", "Tonhöhen-Modulation in Cent – klein für Gesang, groß für Sirene" },
        { "lfofilter", "Filter", "LFO auf den Cutoff (bis ±2 Oktaven)" } });

    content.addAndMakeVisible (glideModeButtons);

    addKnobs ({
        { "glide", "Gleiten", "Portamento: Zeit, um von einem Ton zum nächsten zu gleiten" },
        { "velocity", "Anschlag", "Wie stark die Anschlagsstärke die Lautstärke beeinflusst" },
        { "hall", "Hall", "Raumanteil" },
        { "gain", "Lautstärke", "Ausgangspegel" } });
}
