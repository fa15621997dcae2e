#include "EditorHarness.h"

#include <set>

/**
    The editor's frame and controls in a real window: where everything sits, how the
    window may be resized, the two pages, and how the controls talk to the parameters.
*/
class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        harness.open();
    }

    TessaronEditor& editor() { return *harness.editor; }
    TessaronEditor::Knob& knob (Param id) { return *editor().knobs.at (id); }
    float plain (Param id) { return harness.processor.plainValue (id); }
    void set (Param id, float value) { harness.processor.setPlainValueNotifyingHost (id, value); }

    static std::vector<juce::TextButton*> buttonsOf (juce::Component& row)
    {
        std::vector<juce::TextButton*> buttons;
        for (auto* child : row.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back (button);
        return buttons;
    }

    /** Every placed component with its bounds in design units, from the layout table. */
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> fixedBounds()
    {
        auto& e = editor();
        return {
            { &e.websiteButton, { 20, 14, 330, 92 } },
            { &e.presetCaption, { 438, 22, 70, 26 } },      { &e.presetBox, { 514, 22, 220, 26 } },
            { &e.systemCaption, { 738, 22, 74, 26 } },      { &e.systemBox, { 818, 22, 200, 26 } },
            { &e.loadScalaButton, { 1026, 22, 130, 26 } },  { &e.rootCaption, { 438, 54, 70, 26 } },
            { &e.rootBox, { 514, 54, 80, 26 } },            { &e.layoutCaption, { 598, 54, 60, 26 } },
            { &e.layoutButtons, { 664, 54, 260, 26 } },     { &e.saveScalaButton, { 1026, 54, 130, 26 } },
            { &e.tuningInfoLabel, { 442, 84, 710, 20 } },   { &e.playPageButton, { 14, 118, 150, 30 } },
            { &e.mappingPageButton, { 164, 118, 170, 30 } },
            { &e.mappingPanel, { 26, 188, 1128, 652 } },    { &e.tuningWheel, { 20, 188, 238, 206 } },
            { &e.scope, { 732, 188, 422, 172 } },           { &e.pressedLabel, { 732, 366, 422, 24 } },
            { &e.wavesCaption, { 164, 414, 60, 22 } },      { &e.wave1Box, { 228, 414, 100, 22 } },
            { &e.wave2Box, { 336, 414, 108, 22 } },         { &e.filterTypeButtons, { 874, 414, 282, 22 } },
            { &e.ampEnvelopeView, { 144, 587, 158, 20 } },  { &e.filterEnvelopeView, { 492, 587, 120, 20 } },
            { &e.glideModeButtons, { 964, 585, 192, 22 } }, { &e.stepKeyboard, { 22, 756, 1136, 88 } },
        };
    }

    /** The knob rows of the layout table: the knobs of a row share its area in equal
        columns, each caption a 16-unit strip above its dial, 2 units wider on each side. */
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> knobBounds()
    {
        const std::vector<std::pair<std::vector<Param>, juce::Rectangle<int>>> rows {
            { { Param::divisions, Param::period, Param::stretch, Param::transpose },     { 280, 188, 424, 100 } },
            { { Param::a4, Param::fine, Param::bend },                              { 280, 294, 318, 100 } },
            { { Param::osc2steps, Param::osc2fine, Param::mix, Param::pw, Param::noise },     { 20, 450, 428, 108 } },
            { { Param::unison, Param::detune, Param::spread, Param::drift },             { 470, 450, 278, 108 } },
            { { Param::cutoff, Param::resonance, Param::fenv, Param::keytrack },         { 770, 450, 390, 108 } },
            { { Param::attack, Param::decay, Param::sustain, Param::release },           { 20, 612, 288, 100 } },
            { { Param::fattack, Param::fdecay, Param::fsustain, Param::frelease },       { 330, 612, 288, 100 } },
            { { Param::lforate, Param::vibrato, Param::lfofilter },                 { 640, 612, 198, 100 } },
            { { Param::glide, Param::velocity, Param::hall, Param::gain },               { 860, 612, 300, 100 } } };

        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> bounds;
        for (const auto& [ids, area] : rows)
        {
            const int column = area.getWidth() / (int) ids.size();
            for (size_t i = 0; i < ids.size(); ++i)
            {
                const int x = area.getX() - 2 + (int) i * column;
                bounds.push_back ({ &knob (ids[i]).label, { x, area.getY(), column + 4, 16 } });
                bounds.push_back ({ &knob (ids[i]).slider, { x + 4, area.getY() + 16, column - 4, area.getHeight() - 16 } });
            }
        }
        return bounds;
    }

    EditorHarness harness;
};

TEST_F (Editor, OpensAtItsDesignSizeWithEveryBoundOfTheLayoutTable)
{
    EXPECT_EQ (editor().getBounds().getWidth(), 1180);
    EXPECT_EQ (editor().getBounds().getHeight(), 862);
    EXPECT_EQ (editor().content.getBounds(), juce::Rectangle<int> (0, 0, 1180, 862));

    // Two knobs by hand, so the table formula above is itself pinned down.
    EXPECT_EQ (knob (Param::divisions).label.getBounds(), juce::Rectangle<int> (278, 188, 110, 16));
    EXPECT_EQ (knob (Param::divisions).slider.getBounds(), juce::Rectangle<int> (282, 204, 102, 84));
    EXPECT_EQ (knob (Param::gain).slider.getBounds(), juce::Rectangle<int> (1087, 628, 71, 84));

    for (const auto& table : { fixedBounds(), knobBounds() })
        for (const auto& [component, bounds] : table)
        {
            SCOPED_TRACE (bounds.toString());
            EXPECT_EQ (component->getParentComponent(), &editor().content);
            EXPECT_EQ (component->getBounds(), bounds);
            EXPECT_EQ (harness.boundsInEditor (*component), bounds);
        }

    const std::vector<std::tuple<juce::String, juce::Rectangle<int>, int>> cards {
        { "", { 14, 12, 404, 98 }, -1 },                      { "", { 428, 12, 738, 98 }, -1 },
        { "MIDI-MAPPING", { 14, 158, 1152, 692 }, 1 },        { "STIMMUNGSRAD", { 14, 160, 250, 240 }, 0 },
        { "STIMMUNG", { 274, 160, 436, 240 }, 0 },            { "OSZILLOSKOP", { 720, 160, 446, 240 }, 0 },
        { "OSZILLATOREN", { 14, 410, 440, 160 }, 0 },         { "UNISON", { 464, 410, 290, 160 }, 0 },
        { "FILTER", { 764, 410, 402, 160 }, 0 },
        { juce::String::fromUTF8 ("LAUTSTÄRKE"), { 14, 580, 300, 140 }, 0 },
        { juce::String::fromUTF8 ("FILTER-HÜLLKURVE"), { 324, 580, 300, 140 }, 0 },
        { "LFO", { 634, 580, 210, 140 }, 0 },                 { "SPIEL", { 854, 580, 312, 140 }, 0 },
        { juce::String::fromUTF8 ("STUFEN-KLAVIATUR  ·  Stufe / Cent / Hz / Abweichung zum Klavier  ·  "
                                  "Doppelklick ändert eine Stufe"), { 14, 730, 1152, 122 }, 0 } };

    ASSERT_EQ (editor().content.cards.size(), cards.size());
    for (size_t i = 0; i < cards.size(); ++i)
    {
        const auto& card = editor().content.cards[i];
        EXPECT_EQ (card.title, std::get<0> (cards[i]));
        EXPECT_EQ (card.area, std::get<1> (cards[i]));
        EXPECT_EQ (card.page, std::get<2> (cards[i]));
    }
}

TEST_F (Editor, ScalesAsAWholeAndKeepsItsAspectRatioAndLimits)
{
    editor().setSize (2360, 1724);

    // The layout stays in design units; only the transform doubles it.
    EXPECT_EQ (editor().content.getBounds(), juce::Rectangle<int> (0, 0, 1180, 862));
    for (const auto& table : { fixedBounds(), knobBounds() })
        for (const auto& [component, bounds] : table)
        {
            SCOPED_TRACE (bounds.toString());
            EXPECT_EQ (component->getBounds(), bounds);
            EXPECT_EQ (harness.boundsInEditor (*component), bounds * 2);
        }
    EXPECT_EQ (editor().content.cards.size(), 14u);

    // Sizes as a host or the corner resizer asks for them go through the constrainer.
    // The largest is the design size doubled, or less where the display is smaller.
    const auto largest = TessaronEditor::maximumSizeFor (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea, {});
    struct Request { int w, h; int expectedW, expectedH; };
    const Request requests[] = {
        { 1400, 900, 1400, 1023 },    // another aspect ratio: the height follows the width
        { 1180, 1000, 1369, 1000 },   // or the width the height
        { 400, 300, 786, 574 },       // nothing below the minimum
        { 5000, 4000, largest.x, largest.y },   // nor above the maximum
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h));
        editor().setBoundsConstrained ({ 0, 0, r.w, r.h });
        EXPECT_NEAR (editor().getWidth(), r.expectedW, 1);
        EXPECT_NEAR (editor().getHeight(), r.expectedH, 1);
        EXPECT_GE (editor().getWidth(), 786);
        EXPECT_GE (editor().getHeight(), 574);
        EXPECT_NEAR ((double) editor().getWidth() / editor().getHeight(), 1180.0 / 862.0, 0.002);
    }

    EXPECT_TRUE (editor().isResizable());
    EXPECT_EQ (editor().getConstrainer()->getMinimumWidth(), 786);
    EXPECT_EQ (editor().getConstrainer()->getMaximumHeight(), largest.y);
}

TEST (EditorSize, LargestSizeFitsTheDisplayWithTheWindowFrame)
{
    struct Case { juce::Rectangle<int> usable; juce::Point<int> frame; juce::Point<int> expected; };
    const Case cases[] = {
        { { 0, 0, 3840, 2160 }, {}, { 2360, 1724 } },           // room enough: twice the design size
        { { 0, 0, 1600, 1200 }, {}, { 1600, 1169 } },           // the width limits
        { { 0, 28, 1920, 1052 }, { 8, 36 }, { 1390, 1015 } },   // the height, less the title bar and border
        { { 0, 0, 800, 600 }, { 0, 40 }, { 786, 574 } },        // never below the smallest size
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.usable.toString());
        const auto size = TessaronEditor::maximumSizeFor (c.usable, c.frame);
        EXPECT_EQ (size, c.expected);
        EXPECT_NEAR ((double) size.x / size.y, 1180.0 / 862.0, 0.002);
    }
}

TEST_F (Editor, WindowNeverGrowsBeyondTheScreen)
{
    const auto usable = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor().getScreenBounds())->userArea;
    editor().setBoundsConstrained ({ 0, 0, 10000, 8000 });
    EXPECT_LE (editor().getWidth(), usable.getWidth());
    EXPECT_LE (editor().getHeight(), usable.getHeight());
    EXPECT_LE (editor().getConstrainer()->getMaximumWidth(), usable.getWidth());
    EXPECT_LE (editor().getConstrainer()->getMaximumHeight(), usable.getHeight());
}

TEST_F (Editor, MappingPageHidesExactlyThePlayPage)
{
    auto& e = editor();
    const std::vector<juce::Component*> shared {
        &e.websiteButton, &e.presetCaption, &e.presetBox, &e.systemCaption, &e.systemBox, &e.loadScalaButton,
        &e.rootCaption, &e.rootBox, &e.layoutCaption, &e.layoutButtons, &e.saveScalaButton, &e.tuningInfoLabel,
        &e.playPageButton, &e.mappingPageButton };

    // The play page: everything but the mapping panel and the shared header.
    std::vector<juce::Component*> playPage;
    for (auto& [id, k] : e.knobs)
    {
        playPage.push_back (&k->slider);
        playPage.push_back (&k->label);
    }
    for (auto* c : std::initializer_list<juce::Component*> {
             &e.wavesCaption, &e.wave1Box, &e.wave2Box, &e.filterTypeButtons, &e.glideModeButtons, &e.pressedLabel,
             &e.tuningWheel, &e.scope, &e.ampEnvelopeView, &e.filterEnvelopeView, &e.stepKeyboard })
        playPage.push_back (c);

    EXPECT_EQ (std::set<juce::Component*> (e.playPageComponents.begin(), e.playPageComponents.end()),
               std::set<juce::Component*> (playPage.begin(), playPage.end()));
    EXPECT_EQ (e.content.getNumChildComponents(), (int) (shared.size() + playPage.size() + 1));

    auto expectPage = [&] (int page)
    {
        SCOPED_TRACE ("page " + juce::String (page));
        EXPECT_EQ (e.content.page, page);
        EXPECT_EQ (harness.processor.editorPage, page);
        EXPECT_EQ (static_cast<juce::Component&> (e.mappingPanel).isVisible(), page == 1);
        EXPECT_EQ (e.playPageButton.getToggleState(), page == 0);
        EXPECT_EQ (e.mappingPageButton.getToggleState(), page == 1);
        for (auto* c : playPage)
            EXPECT_EQ (c->isVisible(), page == 0);
        for (auto* c : shared)
            EXPECT_TRUE (c->isVisible());
    };

    expectPage (0);

    e.mappingPageButton.triggerClick();
    EditorHarness::pump();
    expectPage (1);

    e.mappingPageButton.triggerClick();   // the page already shown stays
    EditorHarness::pump();
    expectPage (1);

    e.playPageButton.triggerClick();
    EditorHarness::pump();
    expectPage (0);

    e.playPageButton.triggerClick();
    EditorHarness::pump();
    expectPage (0);
}

TEST (EditorPages, StoredPageOpensAndIsWrittenBackAsZeroOrOne)
{
    REQUIRE_DISPLAY();

    for (const auto& [stored, shown] : { std::pair { -3, 0 }, { 0, 0 }, { 1, 1 }, { 7, 1 } })
    {
        SCOPED_TRACE ("editorPage " + juce::String (stored));
        EditorHarness harness;
        harness.open (stored);
        EXPECT_EQ (harness.editor->content.page, shown);
        EXPECT_EQ (harness.processor.editorPage, shown);
        EXPECT_EQ (static_cast<juce::Component&> (harness.editor->mappingPanel).isVisible(), shown == 1);
        EXPECT_EQ (harness.editor->scope.isVisible(), shown == 0);

        // A reopened editor shows the page last chosen.
        harness.editor->showPage (1 - shown);
        harness.close();
        harness.open (harness.processor.editorPage);
        EXPECT_EQ (harness.editor->content.page, 1 - shown);
    }
}

TEST_F (Editor, EveryParameterHasExactlyOneControl)
{
    std::set<Param> controlled { Param::system, Param::root, Param::wave1, Param::wave2, Param::layout, Param::glidemode, Param::ftype };
    for (auto& [id, k] : editor().knobs)
    {
        SCOPED_TRACE (params::id (id));
        EXPECT_TRUE (controlled.insert (id).second);

        // Bound to its parameter: the same range, a caption, a tooltip, the 270° sweep.
        auto* parameter = &harness.processor.parameter (id);
        EXPECT_EQ (parameter->getParameterID(), params::id (id));
        const auto range = parameter->getNormalisableRange();
        EXPECT_DOUBLE_EQ (k->slider.getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (k->slider.getMaximum(), range.end);
        EXPECT_TRUE (k->label.getText().isNotEmpty());
        EXPECT_TRUE (k->slider.getTooltip().isNotEmpty());
        EXPECT_EQ (k->slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_NEAR (k->slider.getRotaryParameters().startAngleRadians, 1.25 * juce::MathConstants<double>::pi, 1e-6);
        EXPECT_NEAR (k->slider.getRotaryParameters().endAngleRadians, 2.75 * juce::MathConstants<double>::pi, 1e-6);
        EXPECT_EQ (k->slider.getTextFromValue (k->slider.getValue()), parameter->getCurrentValueAsText());
    }

    EXPECT_EQ (editor().knobs.size(), 35u);

    std::set<juce::String> all, controlledIds;
    for (auto* parameter : harness.processor.getParameters())
        all.insert (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
    for (const auto p : controlled)
        controlledIds.insert (params::id (p));
    EXPECT_EQ (controlledIds, all);

    // Same captions on both envelopes; the cards tell them apart.
    EXPECT_EQ (knob (Param::attack).label.getText(), "Anstieg");
    EXPECT_EQ (knob (Param::fattack).label.getText(), "Anstieg");
    EXPECT_EQ (knob (Param::fenv).label.getText(), juce::String::fromUTF8 ("Hüllkurve"));
    EXPECT_EQ (editor().loadScalaButton.getButtonText(), juce::String::fromUTF8 ("Scala laden …"));
    EXPECT_EQ (editor().saveScalaButton.getButtonText(), juce::String::fromUTF8 ("Als .scl sichern …"));
}

TEST_F (Editor, KnobsAndParametersMoveEachOther)
{
    auto& cutoff = knob (Param::cutoff).slider;

    cutoff.setValue (2000.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain (Param::cutoff), 2000.0f);

    set (Param::cutoff, 300.0f);   // host automation
    EXPECT_DOUBLE_EQ (cutoff.getValue(), 300.0);
    EXPECT_EQ (cutoff.getTextFromValue (cutoff.getValue()), "300 Hz");

    // A factory sound chosen in the selector moves every control it touches.
    editor().presetBox.setSelectedItemIndex (13, juce::sendNotificationSync);   // "5-TET – Makro-Bass"
    EXPECT_EQ (harness.processor.getCurrentProgram(), 13);
    EXPECT_EQ (editor().lastProgram, 13);
    EXPECT_DOUBLE_EQ (cutoff.getValue(), 600.0);
    EXPECT_DOUBLE_EQ (knob (Param::divisions).slider.getValue(), 5.0);
    EXPECT_DOUBLE_EQ (knob (Param::osc2steps).slider.getValue(), -5.0);
    EXPECT_EQ (editor().rootBox.getText(), "C2");   // MIDI note 36
    EXPECT_EQ (editor().wave2Box.getText(), "Rechteck");

    harness.processor.setCurrentProgram (14);   // "Goldene Stufen – Treppe", from the host
    EXPECT_EQ (editor().systemBox.getText(), juce::String::fromUTF8 ("Goldene Stufen (φ)"));
    EXPECT_TRUE (buttonsOf (editor().glideModeButtons)[1]->getToggleState());
    EXPECT_FALSE (buttonsOf (editor().glideModeButtons)[0]->getToggleState());
}

TEST_F (Editor, DoubleClickReturnsAKnobToItsDefault)
{
    for (const auto id : { Param::cutoff, Param::fine, Param::transpose, Param::attack })
    {
        SCOPED_TRACE (params::id (id));
        auto& slider = knob (id).slider;
        auto* parameter = &harness.processor.parameter (id);
        slider.setValue (slider.getMinimum() + 0.9 * (slider.getMaximum() - slider.getMinimum()), juce::sendNotificationSync);
        ASSERT_NE (parameter->getValue(), parameter->getDefaultValue());

        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &slider, &slider, juce::Time::getCurrentTime(), centre,
                                            juce::Time::getCurrentTime(), 2, false);
        slider.mouseDoubleClick (doubleClick);

        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
    }
}

TEST_F (Editor, TuningMenuIsGroupedWithIdsByChoiceIndex)
{
    const std::vector<std::pair<const char*, std::vector<int>>> groups {
        { "Gleichstufig", { 1, 13 } },
        { "Historisch (12 Töne)", { 2, 3, 4, 5, 6, 7 } },
        { "Rein / Naturtöne", { 8, 9, 10, 11, 12 } },
        { "Ohne Oktave / makrotonal", { 14, 15, 16, 23 } },
        { "Weltmusik", { 17, 18, 19, 20, 21, 22 } },
        { "Eigene", { 24, 25 } } };

    std::vector<juce::String> expected, actual;
    for (const auto& [heading, ids] : groups)
    {
        expected.push_back ("# " + juce::String::fromUTF8 (heading));
        for (int id : ids)
            expected.push_back (juce::String (id));
    }

    const auto names = harness.processor.parameter (Param::system).getAllValueStrings();
    for (juce::PopupMenu::MenuItemIterator it (*editor().systemBox.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            actual.push_back ("# " + item.text);
        else
        {
            actual.push_back (juce::String (item.itemID));
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.text, names[item.itemID - 1]);
        }
    }
    EXPECT_EQ (actual, expected);

    set (Param::system, 12.0f);
    EXPECT_EQ (editor().systemBox.getSelectedId(), 13);
    EXPECT_EQ (editor().systemBox.getSelectedItemIndex(), 1);
    EXPECT_EQ (editor().systemBox.getText(), "Bohlen-Pierce (13 ED3)");

    editor().systemBox.setSelectedId (1, juce::sendNotificationSync);   // "Gleichstufig (frei)"
    EXPECT_EQ (plain (Param::system), 0.0f);
    editor().systemBox.setSelectedId (25, juce::sendNotificationSync);
    EXPECT_EQ (plain (Param::system), 24.0f);

    // An empty selection writes nothing.
    editor().systemBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (plain (Param::system), 24.0f);

    EXPECT_EQ (editor().presetBox.getNumItems(), harness.processor.getNumPrograms());
    EXPECT_EQ (editor().presetBox.getTextWhenNothingSelected(), juce::String::fromUTF8 ("– Werksklang wählen –"));
}

TEST_F (Editor, ChoiceButtonsShareTheRowByTextWidth)
{
    const auto font = marzel::font (12.5f, juce::Font::bold);

    for (auto* row : std::initializer_list<ChoiceButtons*> { &editor().layoutButtons, &editor().glideModeButtons,
                                                             &editor().filterTypeButtons })
    {
        const auto buttons = buttonsOf (*row);
        ASSERT_FALSE (buttons.empty());

        float total = 0.0f;
        for (auto* b : buttons)
            total += font.getStringWidthFloat (b->getButtonText()) + 20.0f;

        int x = 0;
        for (auto* b : buttons)
        {
            SCOPED_TRACE (b->getButtonText());
            const float share = (float) row->getWidth() * (font.getStringWidthFloat (b->getButtonText()) + 20.0f) / total;
            EXPECT_EQ (b->getX(), x);   // no gaps, no overlaps
            EXPECT_NEAR ((float) b->getWidth(), share, 1.0f);
            EXPECT_EQ (b->getY(), 0);
            EXPECT_EQ (b->getHeight(), row->getHeight());
            x = b->getRight();
        }
        EXPECT_EQ (x, row->getWidth());
    }

    const auto filter = buttonsOf (editor().filterTypeButtons);
    ASSERT_EQ (filter.size(), 4u);
    EXPECT_GT (filter[1]->getWidth(), filter[3]->getWidth());   // "Bandpass" wider than "Kerbe"
    EXPECT_GT (filter[2]->getWidth(), filter[3]->getWidth());

    // A segmented control: inner edges connected; "Mapping" has no tooltip.
    const auto layout = buttonsOf (editor().layoutButtons);
    ASSERT_EQ (layout.size(), 3u);
    EXPECT_EQ (layout[0]->getButtonText(), "Fortlaufend");
    EXPECT_EQ (layout[2]->getButtonText(), "Mapping");
    EXPECT_TRUE (layout[2]->getTooltip().isEmpty());
    EXPECT_TRUE (layout[0]->getTooltip().isNotEmpty());
    EXPECT_FALSE (layout[0]->isConnectedOnLeft());
    EXPECT_TRUE (layout[0]->isConnectedOnRight());
    EXPECT_TRUE (layout[1]->isConnectedOnLeft());
    EXPECT_TRUE (layout[1]->isConnectedOnRight());
    EXPECT_TRUE (layout[2]->isConnectedOnLeft());
    EXPECT_FALSE (layout[2]->isConnectedOnRight());
}

TEST_F (Editor, ChoiceButtonsFollowAndSetTheirParameter)
{
    const auto layout = buttonsOf (editor().layoutButtons);

    auto toggles = [&] { return std::vector<bool> { layout[0]->getToggleState(), layout[1]->getToggleState(),
                                                    layout[2]->getToggleState() }; };
    EXPECT_EQ (toggles(), (std::vector<bool> { true, false, false }));

    layout[1]->triggerClick();
    EditorHarness::pump();
    EXPECT_EQ (plain (Param::layout), 1.0f);
    EXPECT_EQ (toggles(), (std::vector<bool> { false, true, false }));

    layout[1]->triggerClick();   // clicking the choice shown changes nothing
    EditorHarness::pump();
    EXPECT_EQ (plain (Param::layout), 1.0f);
    EXPECT_EQ (toggles(), (std::vector<bool> { false, true, false }));

    set (Param::layout, 2.0f);
    EXPECT_EQ (toggles(), (std::vector<bool> { false, false, true }));
}
