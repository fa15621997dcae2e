#include "PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "plugin/Utf8.h"

namespace
{
    /** The tooltips of a button row, by choice. */
    juce::StringArray choiceTooltips (Param p)
    {
        juce::StringArray tooltips;
        for (const char* tooltip : params::row (p).control.choiceTooltips)
            tooltips.add (tooltip != nullptr ? juce::String::fromUTF8 (tooltip) : juce::String());
        return tooltips;
    }

    constexpr int pageButtonGroup = 4711;
    constexpr int minimumWidth = 786, minimumHeight = 574;
}

// The processor's editor is made here, so that the processor's own files need not
// know the editor.
juce::AudioProcessorEditor* TessaronProcessor::createEditor()
{
    return new TessaronEditor (*this);
}

TessaronEditor::TessaronEditor (TessaronProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      tooltipWindow (this, 600),
      layoutButtons (p.parameter (Param::layout), choiceTooltips (Param::layout)),
      glideModeButtons (p.parameter (Param::glidemode), choiceTooltips (Param::glidemode)),
      filterTypeButtons (p.parameter (Param::ftype), choiceTooltips (Param::ftype)),
      tuningWheel (p),
      scope (p),
      ampEnvelopeView (p, { Param::attack, Param::decay, Param::sustain, Param::release }),
      filterEnvelopeView (p, { Param::fattack, Param::fdecay, Param::fsustain, Param::frelease }),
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
    setResizeLimits (minimumWidth, minimumHeight, 2 * designWidth, 2 * designHeight);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    updateSizeLimits();
    setSize (designWidth, designHeight);

    startTimerHz (30);
}

TessaronEditor::~TessaronEditor()
{
    setLookAndFeel (nullptr);
}

juce::Point<int> TessaronEditor::maximumSizeFor (juce::Rectangle<int> usableArea, juce::Point<int> frame)
{
    const double aspect = (double) designWidth / (double) designHeight;
    const int roomW = usableArea.getWidth() - frame.x;
    const int roomH = usableArea.getHeight() - frame.y;
    const int w = juce::jlimit (minimumWidth, 2 * designWidth,
                                juce::jmin (roomW, (int) std::floor (roomH * aspect)));
    return { w, juce::jmax (minimumHeight, juce::roundToInt (w / aspect)) };
}

void TessaronEditor::updateSizeLimits()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* window = getTopLevelComponent();
    const auto* display = window->isOnDesktop() ? displays.getDisplayForRect (window->getScreenBounds())
                                                : displays.getPrimaryDisplay();
    if (display == nullptr)
        return;

    // The window around the editor (the standalone's title bar and border) needs room too.
    const juce::Point<int> frame { juce::jmax (0, window->getWidth() - getWidth()),
                                   juce::jmax (0, window->getHeight() - getHeight()) };
    const auto maximum = maximumSizeFor (display->userArea, window == this ? juce::Point<int>() : frame);

    const auto* limits = getConstrainer();
    if (limits->getMaximumWidth() != maximum.x || limits->getMaximumHeight() != maximum.y)
        setResizeLimits (minimumWidth, minimumHeight, maximum.x, maximum.y);
}

void TessaronEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    updateSizeLimits();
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

    card ("OSZILLOSKOP", { 720, 160, 446, 240 }, 0);
    scope.setBounds (732, 188, 422, 172);
    pressedLabel.setBounds (732, 366, 422, 24);

    card ("OSZILLATOREN", { 14, 410, 440, 160 }, 0);
    wavesCaption.setBounds (164, 414, 60, 22);
    wave1Box.setBounds (228, 414, 100, 22);
    wave2Box.setBounds (336, 414, 108, 22);

    card ("UNISON", { 464, 410, 290, 160 }, 0);

    card ("FILTER", { 764, 410, 402, 160 }, 0);
    filterTypeButtons.setBounds (874, 414, 282, 22);

    card ("LAUTSTÄRKE", { 14, 580, 300, 140 }, 0);
    ampEnvelopeView.setBounds (144, 587, 158, 20);

    card ("FILTER-HÜLLKURVE", { 324, 580, 300, 140 }, 0);
    filterEnvelopeView.setBounds (492, 587, 120, 20);

    card ("LFO", { 634, 580, 210, 140 }, 0);

    card ("SPIEL", { 854, 580, 312, 140 }, 0);
    glideModeButtons.setBounds (964, 585, 192, 22);

    card ("STUFEN-KLAVIATUR  ·  Stufe / Cent / Hz / Abweichung zum Klavier  ·  Doppelklick ändert eine Stufe",
          { 14, 730, 1152, 122 }, 0);
    stepKeyboard.setBounds (22, 756, 1136, 88);

    for (const auto& row : knobRows())
        placeKnobs (row);

    content.repaint();
}

const std::vector<TessaronEditor::KnobRow>& TessaronEditor::knobRows()
{
    using P = Param;
    static const std::vector<KnobRow> rows {
        { { P::divisions, P::period, P::stretch, P::transpose }, { 280, 188, 424, 100 } },
        { { P::a4, P::fine, P::bend },                            { 280, 294, 318, 100 } },
        { { P::osc2steps, P::osc2fine, P::mix, P::pw, P::noise }, { 20, 450, 428, 108 } },
        { { P::unison, P::detune, P::spread, P::drift },          { 470, 450, 278, 108 } },
        { { P::cutoff, P::resonance, P::fenv, P::keytrack },      { 770, 450, 390, 108 } },
        { { P::attack, P::decay, P::sustain, P::release },        { 20, 612, 288, 100 } },
        { { P::fattack, P::fdecay, P::fsustain, P::frelease },    { 330, 612, 288, 100 } },
        { { P::lforate, P::vibrato, P::lfofilter },               { 640, 612, 198, 100 } },
        { { P::glide, P::velocity, P::hall, P::gain },            { 860, 612, 300, 100 } } };
    return rows;
}

void TessaronEditor::placeKnobs (const KnobRow& row)
{
    const auto& area = row.area;
    const int n = (int) row.knobs.size();
    if (n == 0)
        return;

    // Each caption sits in a strip above its dial, 2 units wider than the column on each side.
    const int column = area.getWidth() / n;
    int i = 0;
    for (const auto p : row.knobs)
    {
        auto& knob = *knobs.at (p);
        const int x = area.getX() - 2 + i++ * column;
        knob.label.setBounds (x, area.getY(), column + 4, 16);
        knob.slider.setBounds (x + 4, area.getY() + 16, column - 4, area.getHeight() - 16);
    }
}
