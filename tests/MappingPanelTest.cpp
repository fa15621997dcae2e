// The mapping page with a real processor behind it: driven with synthetic mouse
// events, button clicks, typed text and MIDI input, and painted into images.

#include "ProcessorHarness.h"
#include "Snapshots.h"
#include "editor/MappingPanel.h"
#include "editor/Marzel.h"
#include "plugin/Utf8.h"

#include <gtest/gtest.h>

namespace
{
    void dispatchMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }
}

class MappingPanelTest : public ::testing::Test
{
protected:
    MappingPanelTest()
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (1128, 652);   // the editor's size for it
    }

    ~MappingPanelTest() override { panel.setLookAndFeel (nullptr); }

    TessaronProcessor& processor() { return harness.processor; }
    int entry (int key) { return processor().effectiveKeyMap()[(size_t) key]; }
    int layout() { return juce::roundToInt (processor().plainValue (Param::layout)); }

    juce::MouseEvent mouse (juce::Point<float> at, juce::Point<float> pressedAt,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return { source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, now, pressedAt, now, 1, at != pressedAt };
    }

    /** Presses at `from`, moves through `path` and releases at its last point. */
    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> path)
    {
        panel.mouseDown (mouse (from, from));
        auto last = from;
        for (auto p : path)
        {
            panel.mouseDrag (mouse (p, from));
            last = p;
        }
        panel.mouseUp (mouse (last, from));
    }

    void click (juce::Point<float> at) { drag (at, {}); }

    /** Middle of a key, low enough on a white key to miss the black ones. */
    juce::Point<float> onKey (int key) const
    {
        const auto b = panel.pianoKeyBounds (key);
        return { b.getCentreX(), b.getY() + b.getHeight() * 0.8f };
    }

    juce::Point<float> onStep (std::int64_t step) const { return panel.stepCellBounds (step).getCentre(); }

    juce::TextButton& button (const juce::String& text, int index = 0)
    {
        for (auto* child : panel.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text && index-- == 0)
                return *b;
        ADD_FAILURE() << "no button " << text;
        throw std::runtime_error ("missing button");
    }

    void press (const juce::String& text, int index = 0)
    {
        button (text, index).triggerClick();
        dispatchMessages();
    }

    juce::ListBox& list()
    {
        for (auto* child : panel.getChildren())
            if (auto* l = dynamic_cast<juce::ListBox*> (child))
                return *l;
        throw std::runtime_error ("no list");
    }

    /** The editable step field of a key's row, scrolled into view. */
    juce::Label& stepField (int key)
    {
        list().scrollToEnsureRowIsOnscreen (key);
        auto* row = list().getComponentForRowNumber (key);
        if (row != nullptr)
            for (auto* child : row->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return *label;
        ADD_FAILURE() << "no row for key " << key;
        throw std::runtime_error ("no row");
    }

    juce::Image snapshot()
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (marzel::card.withAlpha (1.0f));   // the editor's card behind the panel
        panel.paintEntireComponent (g, false);
        return image;
    }

    ProcessorHarness harness;
    MarzelLookAndFeel lookAndFeel;
    MappingPanel panel { harness.processor };
};

TEST_F (MappingPanelTest, DefaultPageShowsThreeOctavesAndTheStepsTheyPlay)
{
    EXPECT_EQ (panel.getFirstKey(), 48);
    EXPECT_EQ (panel.getSelectedKey(), 60);
    EXPECT_EQ (panel.getFirstDegree(), -13);
    EXPECT_EQ (panel.getDegreeCells(), 39);
    EXPECT_EQ (panel.getStatusText(), utf8 ("Ausgewählt: C4 → Stufe 0  ·  0,0 ct  ·  261,63 Hz  ·  klingt wie C4 +0,0 ct"));

    // The layout at the editor's size.
    const std::pair<const char*, juce::Rectangle<int>> bounds[] = {
        { "Fortlaufend füllen", { 314, 0, 148, 28 } },  { "Klaviergriff füllen", { 468, 0, 148, 28 } },
        { "Nur weiße Tasten", { 622, 0, 148, 28 } },     { "Alle stumm", { 776, 0, 100, 28 } },
        { "Lernen", { 1018, 0, 110, 28 } } };
    for (const auto& [text, expected] : bounds)
        EXPECT_EQ (button (utf8 (text)).getBounds(), expected) << text;
    EXPECT_EQ (button (utf8 ("◀"), 0).getBounds(), juce::Rectangle<int> (0, 106, 30, 40));
    EXPECT_EQ (button (utf8 ("▶"), 0).getBounds(), juce::Rectangle<int> (704, 106, 30, 40));
    EXPECT_EQ (button (utf8 ("◀"), 1).getBounds(), juce::Rectangle<int> (0, 539, 30, 40));
    EXPECT_EQ (list().getBounds(), juce::Rectangle<int> (748, 84, 380, 568));

    // 22 white keys over 666 px from x = 34; black keys 0.62 wide on the border before their white key.
    const float ww = 666.0f / 22.0f;
    EXPECT_EQ (panel.pianoKeyBounds (48), juce::Rectangle<float> (34, 484, ww, 150));
    EXPECT_EQ (panel.pianoKeyBounds (84), juce::Rectangle<float> (34 + 21 * ww, 484, ww, 150));
    EXPECT_EQ (panel.pianoKeyBounds (61), juce::Rectangle<float> (34 + 8 * ww - 0.31f * ww, 484, 0.62f * ww, 90));
    EXPECT_EQ (panel.stepCellBounds (-13), juce::Rectangle<float> (34, 80, 666.0f / 39, 92));
}

TEST_F (MappingPanelTest, FillButtonsReplaceTheMapAndTheStripFollows)
{
    press ("Alle stumm");
    EXPECT_EQ (layout(), 2);
    EXPECT_EQ (panel.getFirstDegree(), -7) << "no visible key mapped: the strip shows -7..31";
    EXPECT_EQ (panel.getDegreeCells(), 39);
    EXPECT_TRUE (panel.getStatusText().endsWith ("stumm"));
    press ("Lernen");
    EXPECT_TRUE (panel.getStatusText().endsWith ("stumm")) << "nothing follows a muted key, even in learn mode";
    for (int key : { 0, 60, 127 })
        EXPECT_EQ (stepField (key).getText(), utf8 ("–")) << key;

    press (utf8 ("Nur weiße Tasten"));
    const std::pair<int, int> whiteKeys[] = { { 60, 0 }, { 62, 1 }, { 72, 7 }, { 59, -1 }, { 61, mt::mutedKey } };
    for (auto [key, step] : whiteKeys)
        EXPECT_EQ (entry (key), step) << key;
    EXPECT_EQ (panel.getFirstDegree(), -8) << "keys 48..84 play -7..14: span 21 plus one step each side";
    EXPECT_EQ (panel.getDegreeCells(), 24);

    // The step arrows shift by a third of the strip; a fill takes the shift back, "Alle stumm" keeps it.
    press (utf8 ("▶"), 0);
    EXPECT_EQ (panel.getFirstDegree(), -8 + 8);
    press ("Alle stumm");
    EXPECT_EQ (panel.getFirstDegree(), -7 + 8);
    press (utf8 ("Fortlaufend füllen"));
    EXPECT_EQ (panel.getFirstDegree(), -13);
    EXPECT_EQ (entry (61), 1);
}

TEST_F (MappingPanelTest, LearnModeTakesTheKeyFromTheMidiKeyboardAndTheStepFromAClick)
{
    harness.render (512, ProcessorHarness::noteOn (50));
    panel.refresh (false);
    EXPECT_EQ (panel.getSelectedKey(), 60) << "outside learn mode MIDI input selects nothing";

    press ("Lernen");
    harness.render (512, ProcessorHarness::noteOn (62));
    panel.refresh (false);
    EXPECT_EQ (panel.getSelectedKey(), 62);
    EXPECT_TRUE (panel.getStatusText().endsWith ("Lernen: jetzt die Stufe oben anklicken"));

    panel.mouseDown (mouse (onStep (4), onStep (4)));
    EXPECT_EQ (entry (62), 4);
    EXPECT_EQ (layout(), 2);
    EXPECT_TRUE (processor().keyboardState.isNoteOn (1, 62)) << "the learnt key sounds while the step is pressed";
    panel.mouseUp (mouse (onStep (4), onStep (4)));
    EXPECT_EQ (panel.getSelectedKey(), 63) << "the next key is ready to be learnt";
    EXPECT_EQ (entry (63), 3) << "only the learnt key changed";

    // The same key pressed twice is still new input.
    harness.render (512, ProcessorHarness::noteOff (62) );
    harness.render (512, ProcessorHarness::noteOn (62));
    panel.refresh (false);
    EXPECT_EQ (panel.getSelectedKey(), 62);
}

TEST_F (MappingPanelTest, DragsMapOnceAndShortDragsOnlyPlay)
{
    struct Case { const char* what; bool fromKey; float distance; int key; std::int64_t step; int expected; };
    const Case cases[] = {
        { "key 64 dragged to step 9", true, 0, 64, 9, 9 },
        { "step -5 dragged to key 55", false, 0, 55, -5, -5 },
        { "step 2 moved 5 px", false, 5, 50, 2, -10 },
        { "key 50 moved 5 px", true, 5, 50, 2, -10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor().fillKeyMap (mt::KeyMapFill::Continuous);
        panel.refresh (true);
        const int versionBefore = processor().tuningVersion.load();

        const auto start = c.fromKey ? onKey (c.key) : onStep (c.step);
        const auto target = c.fromKey ? onStep (c.step) : onKey (c.key);
        const bool shortDrag = c.distance > 0;
        const auto end = shortDrag ? start + juce::Point<float> (c.distance, 0) : target;

        panel.mouseDown (mouse (start, start));
        const int heard = c.fromKey ? c.key : (int) c.step + 60;
        EXPECT_TRUE (processor().keyboardState.isNoteOn (1, heard)) << "a press plays what it is on";
        panel.mouseDrag (mouse ((start + end) / 2.0f, start));
        panel.mouseDrag (mouse (end, start));
        panel.mouseUp (mouse (end, start));

        EXPECT_EQ (entry (c.key), c.expected);
        EXPECT_EQ (processor().tuningVersion.load() - versionBefore, shortDrag ? 0 : 1) << "one key-map edit per drag";
        EXPECT_FALSE (processor().keyboardState.isNoteOn (1, heard)) << "the release stops the preview";
    }

    // A drag that leaves and comes back within 6 px is no drag.
    const int versionBefore = processor().tuningVersion.load();
    drag (onStep (3), { onKey (70), onStep (3) + juce::Point<float> (4, 0) });
    EXPECT_EQ (processor().tuningVersion.load(), versionBefore);

    // Step to key selects the key; the drag only counts from one to the other.
    drag (onStep (7), { onKey (52) });
    EXPECT_EQ (entry (52), 7);
    EXPECT_EQ (panel.getSelectedKey(), 52);
    const int before = processor().tuningVersion.load();
    drag (onKey (52), { onKey (57) });
    drag (onStep (1), { onStep (6) });
    drag (onStep (1), { { 720.0f, 300.0f } });
    EXPECT_EQ (processor().tuningVersion.load(), before) << "key to key, step to step and step to nowhere change nothing";
}

TEST_F (MappingPanelTest, BlackKeysAreHitBeforeTheWhiteKeysUnderThem)
{
    const auto black = panel.pianoKeyBounds (61);
    click ({ black.getCentreX(), black.getY() + 10 });
    EXPECT_EQ (panel.getSelectedKey(), 61);
    click ({ black.getX() + 2, black.getBottom() + 10 });
    EXPECT_EQ (panel.getSelectedKey(), 60) << "below the black key the white key is hit";
    click ({ black.getX(), black.getY() + 10 });
    EXPECT_EQ (panel.getSelectedKey(), 61) << "the left edge belongs to the key";
}

TEST_F (MappingPanelTest, ContextMenuOffersWhatTheKeyAllows)
{
    const auto items = [this] (int key)
    {
        juce::StringArray texts;
        juce::String enabled;
        const auto menu = panel.noteMenu (key);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            texts.add (item.text);
            if (! item.isSectionHeader)
                enabled << (item.isEnabled ? "1" : "0");
        }
        return std::make_pair (texts.joinIntoString ("|"), enabled);
    };

    const auto entries = utf8 ("|Stumm schalten|Wie „Fortlaufend“|Wie „Klaviergriff“|Eine Stufe höher|Eine Stufe tiefer");
    EXPECT_EQ (items (64), std::make_pair ("E4" + entries, juce::String ("11111"))) << "unmapped: continuous layout";

    processor().setKeyMapEntry (64, 7);
    processor().setKeyMapEntry (66, mt::mutedKey);
    panel.refresh (true);
    EXPECT_EQ (items (64), std::make_pair ("E4" + entries, juce::String ("11111"))) << "mapped";
    EXPECT_EQ (items (66), std::make_pair ("F#4" + entries, juce::String ("01100"))) << "muted";

    struct Choice { int key, choice, expected; };
    const Choice choices[] = {
        { 64, 4, 8 }, { 64, 5, 7 }, { 64, 0, 7 }, { 64, 1, mt::mutedKey }, { 64, 4, mt::mutedKey },
        { 64, 2, 4 }, { 66, 2, 6 }, { 30, 3, -30 } };
    for (const auto& c : choices)
    {
        panel.applyNoteMenuChoice (c.key, c.choice);
        EXPECT_EQ (entry (c.key), c.expected) << "key " << c.key << ", item " << c.choice;
    }

    // "Wie „Klaviergriff“" gives the nearest degree of 19 equal steps, without transposition.
    harness.set (Param::divisions, 19);
    harness.set (Param::transpose, 5);
    panel.refresh (true);
    panel.applyNoteMenuChoice (61, 3);
    EXPECT_EQ (entry (61), 2);
    EXPECT_EQ (entry (64), 4) << "the other keys stay";
}

TEST_F (MappingPanelTest, OctaveArrowsStopAtTheEndsOfTheKeyboard)
{
    const int down[] = { 36, 24, 12, 0, 0 };
    for (int expected : down)
    {
        press (utf8 ("◀"), 1);
        EXPECT_EQ (panel.getFirstKey(), expected);
    }
    const int up[] = { 12, 24, 36, 48, 60, 72, 84, 91, 91 };
    for (int expected : up)
    {
        press (utf8 ("▶"), 1);
        EXPECT_EQ (panel.getFirstKey(), expected);
    }
    press (utf8 ("◀"), 1);
    EXPECT_EQ (panel.getFirstKey(), 79);
    EXPECT_EQ (panel.pianoKeyBounds (79).getX(), 34.0f) << "G5 is the first key shown";
}

TEST_F (MappingPanelTest, TypedStepsMapOrMuteTheKey)
{
    harness.set (Param::transpose, 2);
    panel.refresh (true);

    struct Case { const char* typed; int expected; const char* shown; };
    const Case cases[] = {
        { "3", 1, "3" }, { "+3", 1, "3" }, { " 5-3 ", 3, "5" }, { "drei", 3, "5" }, { "3a", 3, "5" },
        { "-12", -14, "-12" }, { "Stumm", mt::mutedKey, "–" }, { "7", 5, "7" }, { "–", mt::mutedKey, "–" },
        { "8", 6, "8" }, { "", mt::mutedKey, "–" }, { "9", 7, "9" }, { "-", mt::mutedKey, "–" },
        { "10", 8, "10" }, { "STUMM!", mt::mutedKey, "–" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed ") + utf8 (c.typed));
        stepField (60).setText (utf8 (c.typed), juce::sendNotificationSync);
        EXPECT_EQ (entry (60), c.expected);
        EXPECT_EQ (stepField (60).getText(), utf8 (c.shown));
    }
    EXPECT_EQ (layout(), 2);
    EXPECT_EQ (entry (61), 1) << "the other keys keep what they played";

    EXPECT_TRUE (stepField (60).isEditableOnDoubleClick());
    EXPECT_FALSE (stepField (60).isEditableOnSingleClick());
}

TEST_F (MappingPanelTest, RecycledRowsShowOnlyTheirLatestKey)
{
    processor().setKeyMapEntry (70, mt::mutedKey);
    panel.refresh (true);

    const auto paintRow = [] (juce::Component& row)
    {
        row.setSize (380, 22);
        juce::Image image (juce::Image::ARGB, 380, 22, true);
        juce::Graphics g (image);
        row.paintEntireComponent (g, false);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    std::unique_ptr<juce::Component> fresh (panel.refreshComponentForRow (70, false, nullptr));
    std::unique_ptr<juce::Component> recycled (panel.refreshComponentForRow (61, true, nullptr));
    ASSERT_NE (dynamic_cast<MappingPanel::Row*> (recycled.get()), nullptr);
    const auto first = paintRow (*recycled);
    EXPECT_EQ (panel.refreshComponentForRow (70, false, recycled.get()), recycled.get()) << "a row is reused";
    EXPECT_TRUE (same (paintRow (*recycled), paintRow (*fresh)));
    EXPECT_FALSE (same (paintRow (*recycled), first));

    // Any other component is replaced by a row.
    auto* replaced = panel.refreshComponentForRow (70, false, new juce::Component());
    EXPECT_NE (dynamic_cast<MappingPanel::Row*> (replaced), nullptr);
    delete replaced;
}

TEST_F (MappingPanelTest, ListSelectionSelectsTheKey)
{
    list().selectRow (100);
    EXPECT_EQ (panel.getSelectedKey(), 100);
    EXPECT_EQ (panel.getFirstKey(), 84) << "the keyboard moves to show the key";
    EXPECT_TRUE (panel.getStatusText().startsWith (utf8 ("Ausgewählt: E7 → Stufe 40")));

    list().selectRow (50);
    EXPECT_EQ (panel.getSelectedKey(), 50);
    EXPECT_EQ (panel.getFirstKey(), 36);
    click (onKey (57));
    EXPECT_EQ (list().getSelectedRow(), 57) << "and the other way round";
}

TEST_F (MappingPanelTest, DrawingShowsLinesCrossesSoundingKeysAndTheDrag)
{
    const auto keyTop = [this] (int key) { return juce::Point<int> ((int) panel.pianoKeyBounds (key).getCentreX(), 484); };
    const auto colourNear = [] (const juce::Image& image, juce::Point<int> p, juce::Colour c, int radius = 3)
    {
        for (int y = p.y - radius; y <= p.y + radius; ++y)
            for (int x = p.x - radius; x <= p.x + radius; ++x)
                if (image.getPixelAt (x, y) == c)
                    return true;
        return false;
    };

    auto image = snapshot();
    ASSERT_TRUE (saveSnapshot (image, "mapping-default.png"));
    EXPECT_TRUE (colourNear (image, keyTop (60) + juce::Point<int> (0, -20), marzel::red)) << "the selected key's line is red";
    EXPECT_TRUE (colourNear (image, { (int) panel.stepCellBounds (0).getCentreX(), 172 }, marzel::red)) << "and ends on its cell";

    // Cells: red far from a piano key (more than 12 ct), dark on a black key's pitch, light otherwise.
    harness.set (Param::divisions, 19);
    panel.refresh (true);
    image = snapshot();
    struct Cell { int step; juce::Colour fill; const char* why; };
    const Cell cells[] = {
        { 0, marzel::paper, "C4" }, { 1, marzel::red, "63 ct: C#4 -37" }, { 2, marzel::red, "126 ct: C#4 +26" },
        { 3, marzel::paper, "189 ct: D4 -11" }, { 19, marzel::paper, "C5" } };
    for (const auto& c : cells)
        EXPECT_EQ (image.getPixelAt ((int) panel.stepCellBounds (c.step).getCentreX(), 140), c.fill) << c.why;
    harness.set (Param::divisions, 12);
    panel.refresh (true);
    EXPECT_EQ (snapshot().getPixelAt ((int) panel.stepCellBounds (1).getCentreX(), 140), marzel::ink) << "C#4 in 12-TET";

    // A held key turns the key and its cell yellow.
    processor().keyboardState.noteOn (1, 64, 1.0f);
    panel.refresh (false);
    image = snapshot();
    EXPECT_EQ (image.getPixelAt ((int) panel.pianoKeyBounds (64).getCentreX(), 560), marzel::sun);
    EXPECT_EQ (image.getPixelAt ((int) panel.stepCellBounds (4).getCentreX(), 140), marzel::sun);
    processor().keyboardState.noteOff (1, 64, 0.0f);

    press (utf8 ("Nur weiße Tasten"));
    image = snapshot();
    ASSERT_TRUE (saveSnapshot (image, "mapping-white-keys.png"));
    EXPECT_TRUE (colourNear (image, keyTop (61) + juce::Point<int> (0, -7), marzel::red, 1)) << "a muted key has a red cross above it";
    EXPECT_FALSE (colourNear (image, keyTop (62) + juce::Point<int> (0, -7), marzel::red, 1)) << "a mapped key has none";

    // During a drag the dashed line and its dot follow the mouse.
    const auto from = onKey (53);
    const juce::Point<float> to (250.0f, 250.0f);
    panel.mouseDown (mouse (from, from));
    panel.mouseDrag (mouse (to, from));
    image = snapshot();
    ASSERT_TRUE (saveSnapshot (image, "mapping-drag.png"));
    EXPECT_EQ (image.getPixelAt (250, 250), marzel::sun);
    panel.mouseUp (mouse (to, from));
    EXPECT_NE (snapshot().getPixelAt (250, 250), marzel::sun) << "the drag line goes with the release";

    // A step shifted off the strip gets a faint line to the strip's edge, at 35 % of the lines' height.
    press ("Alle stumm");
    processor().setKeyMapEntry (48, 0);
    processor().setKeyMapEntry (60, 12);
    panel.refresh (true);
    const juce::Point<int> leftEdge (35, (int) (172 + 0.35f * 312));
    const auto edgeBrightness = [&] { return snapshot().getPixelAt (leftEdge.x, leftEdge.y).getBrightness(); };
    const float background = edgeBrightness();
    press (utf8 ("▶"), 0);
    EXPECT_EQ (panel.getFirstDegree(), 4) << "steps -1..13 shifted by a third of 15 cells";
    const float faint = edgeBrightness();
    EXPECT_GT (faint, background + 0.05f) << "key 48 (step 0) ends at the left edge";
    EXPECT_LT (faint, 0.6f) << "at 40 % of their strength";
    press (utf8 ("◀"), 0);
    EXPECT_NEAR (edgeBrightness(), background, 0.02f) << "back on the strip, the lines end on their cells";

    // Few mapped keys: wide cells with cents and deviation under the number.
    press ("Alle stumm");
    processor().setKeyMapEntry (55, -2);
    processor().setKeyMapEntry (60, 0);
    processor().setKeyMapEntry (64, 4);
    panel.refresh (true);
    EXPECT_EQ (panel.getDegreeCells(), 15);
    ASSERT_TRUE (saveSnapshot (snapshot(), "mapping-wide-cells.png"));

    // With every key muted no lines are drawn.
    press ("Alle stumm");
    image = snapshot();
    int light = 0;
    for (int y = 200; y < 440; ++y)
        for (int x = 40; x < 690; ++x)
            light += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_EQ (light, 0);
}

TEST_F (MappingPanelTest, MidiInputModeIsChosenInTheTopRow)
{
    auto* box = dynamic_cast<juce::ComboBox*> (panel.findChildWithID ("midiInput"));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (882, 0, 130, 28)) << "between „Alle stumm“ and „Lernen“";

    const std::pair<MidiInputMode, const char*> modes[] = {
        { MidiInputMode::normal, "Normal" }, { MidiInputMode::mpe, "MPE" }, { MidiInputMode::channelPeriod, "Kanal = Periode" } };
    ASSERT_EQ (box->getNumItems(), 3);
    for (const auto& [mode, name] : modes)
    {
        SCOPED_TRACE (name);
        box->setSelectedId ((int) mode + 1, juce::sendNotificationSync);
        EXPECT_EQ (box->getText(), utf8 (name));
        EXPECT_EQ (harness.processor.getMidiInputMode(), mode);
    }

    // A mode set elsewhere (a restored state) shows at the next refresh.
    harness.processor.setMidiInputMode (MidiInputMode::mpe);
    panel.refresh (false);
    EXPECT_EQ (box->getText(), "MPE");
}
