#include "ChildProgram.h"
#include "EditorHarness.h"
#include "TempFolder.h"
#include "UnreadableFile.h"

#include <cstdlib>
#include <functional>

/**
    The two Scala dialogs of the editor, driven through what they do once a file has
    been chosen: the warning boxes are real windows on the display.
*/
class ScalaDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_TRUE (folder.isDirectory());
        harness.open();
    }

    void TearDown() override
    {
        dismissWarnings();
        if (immutable)
            runProgram ("chattr", { "-i", folder.getFullPathName() });
        folder.setReadOnly (false, true);   // for the folder's removal
    }

    static juce::AlertWindow* findWarning()
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    return alert;
            EditorHarness::pump();
        }
        return nullptr;
    }

    static bool warningShown()
    {
        EditorHarness::pump (100);
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
                return true;
        return false;
    }

    static void dismissWarnings()
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                alert->exitModalState (0);
        EditorHarness::pump (50);
    }

    /** The warning box's title and text, as it offers them to a screen reader. */
    static void expectWarning (const juce::String& text)
    {
        auto* alert = findWarning();
        ASSERT_NE (alert, nullptr) << "no warning box";
        EXPECT_EQ (alert->getName(), "Scala-Datei");
        EXPECT_EQ (alert->getDescription(), "Scala-Datei. " + text);
        dismissWarnings();
    }

    /** Makes `folder` unwritable, even for root (with chattr where chmod is not enough). */
    bool lockFolder()
    {
        folder.setReadOnly (true, false);
        if (! folder.getChildFile ("probe").create().wasOk())
            return true;

        folder.getChildFile ("probe").deleteFile();
        immutable = runProgram ("chattr", { "+i", folder.getFullPathName() }).exitCode == 0;
        return immutable && ! folder.getChildFile ("probe").create().wasOk();
    }

    TessaronProcessor& processor() { return harness.processor; }

    EditorHarness harness;
    const TempFolder temp;
    const juce::File& folder = temp.dir;
    bool immutable = false;
};

TEST_F (ScalaDialogs, BadFileShowsTheReaderMessageAndChangesNothing)
{
    const auto file = folder.getChildFile ("kaputt.scl");
    ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 ("Beschreibung\n! Kommentar\nzwölf\n100.0\n")));

    const int version = processor().tuningVersion.load();
    const auto scale = processor().scalaScaleCopy();
    const auto name = processor().scalaNameCopy();

    harness.editor->loadScalaFrom (file);

    expectWarning (juce::String::fromUTF8 ("kaputt.scl:\nZeile 3: Anzahl der Stufen fehlt oder ist ungültig"));
    EXPECT_EQ (processor().tuningVersion.load(), version);
    EXPECT_EQ (processor().scalaScaleCopy(), scale);
    EXPECT_EQ (processor().scalaNameCopy(), name);
    EXPECT_EQ (processor().plainValue (Param::system), 0.0f);
}

TEST_F (ScalaDialogs, GoodFileSelectsTheScalaSystemOnce)
{
    const auto file = folder.getChildFile ("Viertel.scl");
    ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 ("Vierteltöne\n 2\n!\n 50.0\n 2/1\n")));

    const int version = processor().tuningVersion.load();
    harness.editor->loadScalaFrom (file);

    EXPECT_FALSE (warningShown());
    EXPECT_EQ (processor().tuningVersion.load(), version + 1);
    EXPECT_EQ (processor().plainValue (Param::system), (float) mt::System::scalaFile);
    EXPECT_EQ (harness.editor->systemBox.getText(), "Scala-Datei");
    EXPECT_EQ (processor().scalaScaleCopy(), (std::vector<double> { 50.0, 1200.0 }));
    EXPECT_EQ (processor().describeScale(), juce::String::fromUTF8 ("Viertel – Vierteltöne"));
}

TEST_F (ScalaDialogs, AFileThatCannotBeReadSaysSo)
{
    const UnreadableFile unreadable (folder.getChildFile ("gesperrt.scl"));
    ASSERT_TRUE (unreadable.isThere());
    const int version = processor().tuningVersion.load();

    harness.editor->loadScalaFrom (unreadable.file);

    expectWarning ("gesperrt.scl:\nDie Datei kann nicht gelesen werden (keine Leseberechtigung).");
    EXPECT_EQ (processor().tuningVersion.load(), version);
}

TEST_F (ScalaDialogs, NothingChosenOrNoSuchFileDoesNothing)
{
    const int version = processor().tuningVersion.load();
    harness.editor->loadScalaFrom ({});
    harness.editor->loadScalaFrom (folder.getChildFile ("fehlt.scl"));
    harness.editor->loadScalaFrom (folder);
    harness.editor->saveScalaTo ({});

    EXPECT_FALSE (warningShown());
    EXPECT_EQ (processor().tuningVersion.load(), version);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (ScalaDialogs, SaveWritesTheCurrentTuning)
{
    harness.editor->saveScalaTo (folder.getChildFile ("Zwölf"));

    const auto written = folder.getChildFile (juce::String::fromUTF8 ("Zwölf.scl"));
    ASSERT_TRUE (written.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    juce::String expected = "! Tessaron (Orvane)\r\n!\r\n12-TET\r\n 12\r\n!\r\n";
    for (int i = 1; i <= 12; ++i)
        expected += " " + juce::String (i * 100) + ".00000\r\n";
    EXPECT_EQ (bytes.toString(), expected);
    EXPECT_FALSE (warningShown());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST_F (ScalaDialogs, FailedWriteLeavesTheTargetAndSaysSo)
{
    const auto target = folder.getChildFile ("Alt.scl");
    ASSERT_TRUE (target.replaceWithText ("alter Inhalt\n"));

    if (! lockFolder())
        GTEST_SKIP() << "cannot make " << folder.getFullPathName() << " unwritable here";

    harness.editor->saveScalaTo (target);

    expectWarning (target.getFullPathName() + "\nkonnte nicht geschrieben werden.");
    EXPECT_EQ (target.loadFileAsString(), juce::String ("alter Inhalt\r\n"));   // as replaceWithText wrote it
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (ScalaDialogs, ClosingTheEditorWithADialogOpenIsSafe)
{
    harness.editor->loadScalaFile();
    ASSERT_NE (harness.editor->chooser, nullptr);
    EditorHarness::pump (100);
    harness.editor->saveScalaFile();   // replaces the first dialog
    EditorHarness::pump (100);
    harness.close();
    EditorHarness::pump (100);
    EXPECT_EQ (processor().tuningVersion.load(), 0);
}

TEST_F (ScalaDialogs, SaveStartsInAFolderThatExistsAndThenInTheLastOneUsed)
{
    // A home of the test's own, first without a documents folder.
    const auto home = folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    const juce::String realHome (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    struct RestoreHome { juce::String path; ~RestoreHome() { setenv ("HOME", path.toRawUTF8(), 1); } } restore { realHome };

    // What an earlier test may have left to remember is gone.
    const auto gone = folder.getChildFile ("gone");
    ASSERT_TRUE (gone.createDirectory());
    TessaronEditor::rememberScalaFolder (gone.getChildFile ("x.scl"));
    ASSERT_TRUE (gone.deleteRecursively());

    // The folder the save dialog's browser shows when it opens.
    const auto startOfSaveDialog = [this]
    {
        harness.editor->saveScalaFile();
        std::function<juce::File (juce::Component&)> rootIn = [&] (juce::Component& c)
        {
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&c))
                return browser->getRoot();
            for (auto* child : c.getChildren())
                if (const auto root = rootIn (*child); root != juce::File())
                    return root;
            return juce::File();
        };
        juce::File root;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
                root = rootIn (*box);
        harness.editor->chooser.reset();
        EditorHarness::pump (50);
        return root;
    };

    EXPECT_EQ (TessaronEditor::scalaFolder (true), home) << "no documents folder: the home folder";
    EXPECT_EQ (startOfSaveDialog(), home);

    const auto documents = home.getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory());
    EXPECT_EQ (TessaronEditor::scalaFolder (true), documents);
    EXPECT_EQ (TessaronEditor::scalaFolder (false), home) << "loading starts at home";
    EXPECT_EQ (startOfSaveDialog(), documents);

    // Saving where the dialog starts works, and a folder chosen once is where both start next.
    harness.editor->saveScalaTo (documents.getChildFile ("Erste"));
    EXPECT_TRUE (documents.getChildFile ("Erste.scl").existsAsFile());
    EXPECT_FALSE (warningShown());

    const auto elsewhere = folder.getChildFile ("anderswo");
    ASSERT_TRUE (elsewhere.createDirectory());
    harness.editor->saveScalaTo (elsewhere.getChildFile ("Zweite.scl"));
    EXPECT_EQ (TessaronEditor::scalaFolder (true), elsewhere);
    EXPECT_EQ (TessaronEditor::scalaFolder (false), elsewhere);
    EXPECT_EQ (startOfSaveDialog(), elsewhere);

    ASSERT_TRUE (elsewhere.deleteRecursively());
    EXPECT_EQ (TessaronEditor::scalaFolder (true), documents) << "a remembered folder that is gone is forgotten";
}

TEST_F (ScalaDialogs, TunAndSyxFilesLoadAKeyTableOrSayWhatIsWrong)
{
    const auto tun = folder.getChildFile ("viertel.tun");
    ASSERT_TRUE (tun.replaceWithText ("[Exact Tuning]\r\nBaseFreq = 8.415368110219505\r\n"));
    const int version = processor().tuningVersion.load();
    harness.editor->loadScalaFrom (tun);
    EXPECT_FALSE (warningShown());
    EXPECT_EQ (processor().tuningVersion.load(), version + 1);
    EXPECT_EQ (processor().describeScale(), juce::String::fromUTF8 ("Tastentabelle ‹viertel› · aus .tun-Datei"));
    EditorHarness::pump (120);
    EXPECT_EQ (harness.editor->tuningInfoLabel.getText(), juce::String::fromUTF8 ("Tastentabelle ‹viertel› · aus .tun-Datei  ·  A4 = 452,89 Hz"));

    const auto syx = folder.getChildFile ("kaputt.syx");
    const unsigned char truncated[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x02, 60, 0x3d, 0x00, 0x00, 0xf7 };
    ASSERT_TRUE (syx.replaceWithData (truncated, sizeof (truncated)));
    harness.editor->loadScalaFrom (syx);
    expectWarning (juce::String::fromUTF8 ("kaputt.syx:\nByte 0: keine gültige Stimmungsnachricht (MTS)"));
    EXPECT_EQ (processor().tuningVersion.load(), version + 1);
    EXPECT_EQ (processor().describeScale(), juce::String::fromUTF8 ("Tastentabelle ‹viertel› · aus .tun-Datei"));
}
