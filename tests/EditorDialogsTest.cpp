#include "EditorHarness.h"
#include "Snapshots.h"

#include "editor/Marzel.h"

#include <functional>

/**
    The windows the editor opens outside its own tree: the context menu of a piano key,
    the step dialog and the step-0 note, the Scala warning and the two file choosers.
    Each is a real window on the display, drawn with the kit and speaking German.
*/
class EditorDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        harness.open();
        before = windows();
    }

    void TearDown() override { closeAll(); }

    static std::vector<juce::Component*> windows()
    {
        std::vector<juce::Component*> all;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            all.push_back (juce::Desktop::getInstance().getComponent (i));
        return all;
    }

    /** The visible window that appeared since the test began, waiting for it up to 2 s. */
    juce::Component* newWindow()
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            for (auto* w : windows())
                if (w->isVisible() && w->getWidth() > 0 && std::find (before.begin(), before.end(), w) == before.end())
                    return w;
            EditorHarness::pump();
        }
        return nullptr;
    }

    void closeAll()
    {
        harness.editor->chooser.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        for (auto* w : windows())
            if (std::find (before.begin(), before.end(), w) == before.end())
                w->exitModalState (0);
        EditorHarness::pump (100);
    }

    static void collectTexts (juce::Component& c, juce::StringArray& texts)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            texts.add (button->getButtonText());
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText());
        for (auto* child : c.getChildren())
            collectTexts (*child, texts);
    }

    /** Where the keys go while a window has them. Other programs on a shared display
        may keep taking the display's focus; the window is given it back, as a click
        would, and if it cannot keep it, the answer is where its focus would go. */
    static juce::Component* keysOf (juce::Component& window)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            EditorHarness::pump (50);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (auto* peer = window.getPeer(); peer != nullptr && peer->isFocused() && focused != nullptr
                                               && (focused == &window || window.isParentOf (focused)))
                return focused;
            window.toFront (true);
        }
        if (window.getWantsKeyboardFocus())
            return &window;
        const auto traverser = window.createKeyboardFocusTraverser();
        return traverser != nullptr ? traverser->getDefaultComponent (&window) : nullptr;
    }

    /** Return pressed in a dialog, which then closes. */
    static bool returnKey (juce::Component& window)
    {
        const juce::Component::SafePointer<juce::Component> open (&window);
        const bool taken = window.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        for (int attempt = 0; attempt < 100 && open != nullptr; ++attempt)
            EditorHarness::pump();
        return taken && open == nullptr;
    }

    static bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) < 12;
    }

    EditorHarness harness;
    std::vector<juce::Component*> before;
};

TEST_F (EditorDialogs, EveryDialogIsDrawnWithTheKit)
{
    auto& editor = *harness.editor;
    const auto badScala = juce::File::createTempFile (".scl");
    ASSERT_TRUE (badScala.replaceWithText ("Kaputt\nzwei\n"));

    struct Opener { const char* name; std::function<void()> open; };
    const Opener openers[] = {
        { "context-menu", [&] { editor.showPage (1); editor.mappingPanel.showNoteMenu (64); } },
        { "step-edit-dialog", [&] { editor.stepKeyboard.editStep (7); } },
        { "step-zero-box", [&] { editor.stepKeyboard.editStep (0); } },
        { "scala-error-box", [&] { editor.loadScalaFrom (badScala); } },
        { "file-chooser-save", [&] { editor.saveScalaFile(); } },
        { "file-chooser-load", [&] { editor.loadScalaFile(); } },
    };

    for (const auto& o : openers)
    {
        SCOPED_TRACE (o.name);
        o.open();
        auto* window = newWindow();
        ASSERT_NE (window, nullptr) << "no window opened";

        EXPECT_NE (dynamic_cast<MarzelLookAndFeel*> (&window->getLookAndFeel()), nullptr);
        EXPECT_FLOAT_EQ (window->getLookAndFeel().getPopupMenuFont().getHeight(), 14.0f);
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (window))
        {
            EXPECT_EQ (alert->getLookAndFeel().getAlertWindowMessageFont().getTypefaceName(), "Lato");
        }

        const auto picture = window->createComponentSnapshot (window->getLocalBounds());
        saveSnapshot (picture, (juce::String (o.name) + ".png").toRawUTF8());
        const juce::Point<int> inside (picture.getWidth() - 8, 8);   // clear of the outline, the icon and the texts
        EXPECT_TRUE (near (picture.getPixelAt (inside.x, inside.y), marzel::ink))
            << picture.getPixelAt (inside.x, inside.y).toDisplayString (false);
        closeAll();
    }

    badScala.deleteFile();
}

TEST_F (EditorDialogs, FileChoosersSpeakGerman)
{
    for (const bool saving : { true, false })
    {
        SCOPED_TRACE (saving ? "save" : "load");
        if (saving)
            harness.editor->saveScalaFile();
        else
            harness.editor->loadScalaFile();

        auto* window = newWindow();
        ASSERT_NE (window, nullptr);
        juce::StringArray texts;
        collectTexts (*window, texts);
        EXPECT_TRUE (texts.contains (saving ? "Sichern" : juce::String::fromUTF8 ("Öffnen"))) << texts.joinIntoString ("|");
        EXPECT_TRUE (texts.contains ("Abbrechen")) << texts.joinIntoString ("|");
        EXPECT_TRUE (texts.contains ("Datei:")) << texts.joinIntoString ("|");
        for (const auto* english : { "Cancel", "Open", "Save", "file:" })
            EXPECT_FALSE (texts.contains (english)) << english;

        // The file name field has the keys, so a name can be typed at once.
        auto* focused = keysOf (*window);
        EXPECT_NE (dynamic_cast<juce::TextEditor*> (focused), nullptr);
        EXPECT_TRUE (focused != nullptr && window->isParentOf (focused));
        closeAll();
    }
}

TEST_F (EditorDialogs, StepDialogTakesTheKeysAndAnUnchangedValueChangesNothing)
{
    auto& processor = harness.processor;
    auto& keyboard = harness.editor->stepKeyboard;

    keyboard.editStep (7);
    auto* window = dynamic_cast<juce::AlertWindow*> (newWindow());
    ASSERT_NE (window, nullptr);
    auto* field = window->getTextEditor ("value");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (keysOf (*window), field) << "typed text would be lost";
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars())) << "typing replaces the value";

    // Return on the value as offered: the tuning stays what it was.
    const int version = processor.tuningVersion.load();
    EXPECT_TRUE (returnKey (*window));
    EditorHarness::pump (100);
    EXPECT_EQ (juce::roundToInt (processor.plainValue (Param::system)), 0);
    EXPECT_EQ (processor.tuningVersion.load(), version);

    // The same number typed another way is no change either; a new one is.
    struct Case { const char* typed; int system; double degree; };
    for (const auto& c : { Case { "700", 0, 700.0 }, Case { "700,0004 ct", 0, 700.0 }, Case { "650", 24, 650.0 } })
    {
        SCOPED_TRACE (c.typed);
        keyboard.editStep (7);
        window = dynamic_cast<juce::AlertWindow*> (newWindow());
        ASSERT_NE (window, nullptr);
        EditorHarness::pump (100);   // as a hand is slower than the dialog's own set-up
        auto* typedInto = window->getTextEditor ("value");
        for (auto character : juce::String::fromUTF8 (c.typed))   // key by key, over the selection
            typedInto->keyPressed (juce::KeyPress (0, juce::ModifierKeys(), character));
        EXPECT_TRUE (returnKey (*window));
        EditorHarness::pump (100);
        EXPECT_EQ (juce::roundToInt (processor.plainValue (Param::system)), c.system);
        EXPECT_NEAR (processor.customScaleCopy()[6], c.degree, 1e-9);
    }
}
