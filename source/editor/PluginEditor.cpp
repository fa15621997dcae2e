#include "PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "plugin/Utf8.h"

namespace
{
    juce::RangedAudioParameter& parameterOf (TessaronProcessor& p, const char* id)
    {
        return *p.parameters.getParameter (id);
    }

    constexpr int pageButtonGroup = 4711;
}

TessaronEditor::TessaronEditor (TessaronProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      tooltipWindow (this, 600),
      layoutButtons (parameterOf (p, "layout"),
                     { utf8 ("Jede MIDI-Taste spielt die nächste Stufe – ideal für Stimmungen mit mehr oder weniger als 12 Tönen"),
                       utf8 ("Zwölf Tasten = eine Periode, jede Taste spielt die nächstgelegene Stufe. Gewohnte Griffe, "
                             "andere Stimmung (z. B. Werckmeister oder reine Stimmung)") }),
      glideModeButtons (parameterOf (p, "glidemode"),
                        { utf8 ("Stufenlos von Ton zu Ton gleiten"),
                          utf8 ("Glissando: springt beim Gleiten über jede Stufe der Stimmung") }),
      filterTypeButtons (parameterOf (p, "ftype"),
                         { utf8 ("Tiefpass"), utf8 ("Bandpass"), utf8 ("Hochpass"),
                           utf8 ("Kerbfilter: nimmt ein schmales Band heraus") }),
      tuningWheel (p),
      scope (p),
      ampEnvelopeView (p, { "attack", "decay", "sustain", "release" }),
      filterEnvelopeView (p, { "fattack", "fdecay", "fsustain", "frelease" }),
      stepKeyboard (p),
      mappingPanel (p)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);

    // An invisible link over the badge, the wordmark and the title.
    websiteButton.setURL (juce::URL (websiteUrl));
    websiteButton.setTooltip (juce::URL (websiteUrl).getDomain());
    websiteButton.setTitle ("Orvane Website");
    websiteButton.setButtonText ({});
    content.addAndMakeVisible (websiteButton);

    addHeaderControls();

    tuningInfoLabel.setFont (marzel::font (12.0f, juce::Font::plain));
    tuningInfoLabel.setColour (juce::Label::textColourId, marzel::text);
    tuningInfoLabel.setJustificationType (juce::Justification::centredLeft);
    tuningInfoLabel.setMinimumHorizontalScale (0.75f);
    content.addAndMakeVisible (tuningInfoLabel);

    addSoundControls();

    pressedLabel.setFont (marzel::font (12.0f, juce::Font::bold));
    pressedLabel.setColour (juce::Label::textColourId, marzel::sun);
    pressedLabel.setJustificationType (juce::Justification::centredLeft);
    pressedLabel.setMinimumHorizontalScale (0.7f);
    content.addAndMakeVisible (pressedLabel);

    for (auto* widget : std::initializer_list<juce::Component*> { &tuningWheel, &scope, &ampEnvelopeView,
                                                                  &filterEnvelopeView, &stepKeyboard })
        content.addAndMakeVisible (widget);

    // Everything added so far belongs to the play page, except the header.
    const std::initializer_list<const juce::Component*> shared {
        &websiteButton, &presetCaption, &presetBox, &systemCaption, &systemBox, &loadScalaButton,
        &rootCaption, &rootBox, &layoutCaption, &layoutButtons, &saveScalaButton, &tuningInfoLabel };

    for (auto* child : content.getChildren())
        if (std::find (shared.begin(), shared.end(), child) == shared.end())
            playPageComponents.push_back (child);

    content.addChildComponent (mappingPanel);

    playPageButton.setButtonText ("SPIELEN");
    mappingPageButton.setButtonText ("MIDI-MAPPING");
    playPageButton.setTooltip ("Klang, Stimmung und Stufen-Klaviatur");
    mappingPageButton.setTooltip (utf8 ("Welche Taste der Klaviatur (oder des Master-Keyboards) welche Stufe der Tonleiter spielt"));
    playPageButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    mappingPageButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    for (auto* button : { &playPageButton, &mappingPageButton })
    {
        button->setRadioGroupId (pageButtonGroup);
        button->setClickingTogglesState (true);
        button->setColour (juce::TextButton::buttonColourId, marzel::ink);
        content.addAndMakeVisible (button);
    }

    // Within the radio group a click on the page already shown leaves its button on.
    playPageButton.onClick = [this] { if (playPageButton.getToggleState()) showPage (0); };
    mappingPageButton.onClick = [this] { if (mappingPageButton.getToggleState()) showPage (1); };

    content.sendLookAndFeelChange();

    showPage (processor.editorPage < 1 ? 0 : 1);

    updateTuningInfo();
    updateEnabledStates();

    setResizable (true, true);
    setResizeLimits (786, 574, 2360, 1724);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (designWidth, designHeight);

    startTimerHz (30);
}

TessaronEditor::~TessaronEditor()
{
    setLookAndFeel (nullptr);
}

void TessaronEditor::paint (juce::Graphics&)
{
    // The content component covers the whole editor.
}

void TessaronEditor::showPage (int page)
{
    const bool play = page == 0;

    content.page = play ? 0 : 1;
    processor.editorPage = content.page;

    for (auto* component : playPageComponents)
        component->setVisible (play);

    mappingPanel.setVisible (! play);
    playPageButton.setToggleState (play, juce::dontSendNotification);
    mappingPageButton.setToggleState (! play, juce::dontSendNotification);

    if (! play)
        mappingPanel.refresh (true);

    content.repaint();
}

//==============================================================================
void TessaronEditor::resized()
{
    // One transform scales the fixed design to the window; the layout never changes.
    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    auto& cards = content.cards;
    cards.clear();
    auto card = [&cards] (const char* title, juce::Rectangle<int> area, int page)
    {
        cards.push_back ({ juce::String::fromUTF8 (title), area, page });
    };

    card ("", { 14, 12, 404, 98 }, -1);
    websiteButton.setBounds (20, 14, 330, 92);

    card ("", { 428, 12, 738, 98 }, -1);
    presetCaption.setBounds (438, 22, 70, 26);
    presetBox.setBounds (514, 22, 220, 26);
    systemCaption.setBounds (738, 22, 74, 26);
    systemBox.setBounds (818, 22, 200, 26);
    loadScalaButton.setBounds (1026, 22, 130, 26);
    rootCaption.setBounds (438, 54, 70, 26);
    rootBox.setBounds (514, 54, 80, 26);
    layoutCaption.setBounds (598, 54, 60, 26);
    layoutButtons.setBounds (664, 54, 260, 26);
    saveScalaButton.setBounds (1026, 54, 130, 26);
    tuningInfoLabel.setBounds (442, 84, 710, 20);
    playPageButton.setBounds (14, 118, 150, 30);
    mappingPageButton.setBounds (164, 118, 170, 30);

    card ("MIDI-MAPPING", { 14, 158, 1152, 692 }, 1);
    mappingPanel.setBounds (26, 188, 1128, 652);

    card ("STIMMUNGSRAD", { 14, 160, 250, 240 }, 0);
    tuningWheel.setBounds (20, 188, 238, 206);

    card ("STIMMUNG", { 274, 160, 436, 240 }, 0);
    placeKnobs ({ "divisions", "period", "stretch", "transpose" }, { 280, 188, 424, 100 });
    placeKnobs ({ "a4", "fine", "bend" }, { 280, 294, 318, 100 });

    card ("OSZILLOSKOP", { 720, 160, 446, 240 }, 0);
    scope.setBounds (732, 188, 422, 172);
    pressedLabel.setBounds (732, 366, 422, 24);

    card ("OSZILLATOREN", { 14, 410, 440, 160 }, 0);
    wavesCaption.setBounds (164, 414, 60, 22);
    wave1Box.setBounds (228, 414, 100, 22);
    wave2Box.setBounds (336, 414, 108, 22);
    placeKnobs ({ "osc2steps", "osc2fine", "mix", "pw", "noise" }, { 20, 450, 428, 108 });

    card ("UNISON", { 464, 410, 290, 160 }, 0);
    placeKnobs ({ "unison", "detune", "spread", "drift" }, { 470, 450, 278, 108 });

    card ("FILTER", { 764, 410, 402, 160 }, 0);
    filterTypeButtons.setBounds (874, 414, 282, 22);
    placeKnobs ({ "cutoff", "resonance", "fenv", "keytrack" }, { 770, 450, 390, 108 });

    card ("LAUTSTÄRKE", { 14, 580, 300, 140 }, 0);
    ampEnvelopeView.setBounds (144, 587, 158, 20);
    placeKnobs ({ "attack", "decay", "sustain", "release" }, { 20, 612, 288, 100 });

    card ("FILTER-HÜLLKURVE", { 324, 580, 300, 140 }, 0);
    filterEnvelopeView.setBounds (492, 587, 120, 20);
    placeKnobs ({ "fattack", "fdecay", "fsustain", "frelease" }, { 330, 612, 288, 100 });

    card ("LFO", { 634, 580, 210, 140 }, 0);
    placeKnobs ({ "lforate", "vibrato", "lfofilter" }, { 640, 612, 198, 100 });

    card ("SPIEL", { 854, 580, 312, 140 }, 0);
    glideModeButtons.setBounds (964, 585, 192, 22);
    placeKnobs ({ "glide", "velocity", "hall", "gain" }, { 860, 612, 300, 100 });

    card ("STUFEN-KLAVIATUR  ·  Stufe / Cent / Hz / Abweichung zum Klavier  ·  Doppelklick ändert eine Stufe",
          { 14, 730, 1152, 122 }, 0);
    stepKeyboard.setBounds (22, 756, 1136, 88);

    content.repaint();
}

void TessaronEditor::placeKnobs (std::initializer_list<const char*> ids, juce::Rectangle<int> area)
{
    const int n = (int) ids.size();
    if (n == 0)
        return;

    // Each caption sits in a strip above its dial, 2 units wider than the column on each side.
    const int column = area.getWidth() / n;
    int i = 0;
    for (const char* id : ids)
    {
        auto& knob = *knobs.at (id);
        const int x = area.getX() - 2 + i++ * column;
        knob.label.setBounds (x, area.getY(), column + 4, 16);
        knob.slider.setBounds (x + 4, area.getY() + 16, column - 4, area.getHeight() - 16);
    }
}
