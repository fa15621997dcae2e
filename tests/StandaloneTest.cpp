// Starts the real standalone application on an X server of the test's own, finds its
// window, closes it the way a window manager does, and checks what it saved.

#include "plugin/PluginProcessor.h"

#include "Snapshots.h"
#include "StandaloneApplication.h"
#include "editor/Marzel.h"

#include <gtest/gtest.h>

using namespace standalone;

namespace
{
    /** Runs the application once: window up, close it, clean exit. */
    void runOnce (const PrivateDisplay& display, const juce::File& home)
    {
        auto* d = display.connection();
        Application app (home, display.name());
        const auto window = app.waitForWindow (d);
        ASSERT_NE (window, 0u) << "no window titled Tessaron appeared";
        juce::Thread::sleep (500);   // let it settle, as a user would
        EXPECT_TRUE (app.quit (d, window));
    }
}

class Standalone : public PrivateDisplayTest {};

TEST_F (Standalone, OpensItsWindowAndQuitsCleanly)
{
    runOnce (*server, home);
    EXPECT_TRUE (settingsFile (home).existsAsFile()) << "the shell saves its settings on quit";

    TessaronProcessor fresh;
    juce::MemoryBlock expected;
    fresh.getStateInformation (expected);
    EXPECT_EQ (savedState (home), expected) << "an untouched application saves the initial state";
}

TEST_F (Standalone, StateSurvivesARestart)
{
    // The state a user made: parameters, a Scala scale, an edited scale and a key map.
    TessaronProcessor made;
    made.setCurrentProgram (11);
    made.setPlainValueNotifyingHost (Param::cutoff, 1234);
    ASSERT_TRUE (made.loadScala ("Quarter tones\n3\n150.0\n3/2\n2/1\n", "quarter").isEmpty());
    made.setPlainValueNotifyingHost (Param::system, (float) mt::System::werckmeister3);
    made.editDegree (2, 205.25);
    made.setKeyMapEntry (61, mt::mutedKey);
    made.setKeyMapEntry (62, -7);
    juce::MemoryBlock state;
    made.getStateInformation (state);

    {
        juce::PropertiesFile settings (settingsFile (home), {});
        settings.setValue ("filterState", state.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    runOnce (*server, home);
    runOnce (*server, home);

    TessaronProcessor restored;
    const auto back = savedState (home);
    restored.setStateInformation (back.getData(), (int) back.getSize());

    for (int i = 0; i < made.getParameters().size(); ++i)
        EXPECT_NEAR (restored.getParameters()[i]->getValue(), made.getParameters()[i]->getValue(), 1e-6)
            << made.getParameters()[i]->getName (100);
    auto expectNear = [] (const std::vector<double>& a, const std::vector<double>& b) {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR (a[i], b[i], 5e-7);   // the state keeps six decimals
    };
    expectNear (restored.scalaScaleCopy(), made.scalaScaleCopy());
    expectNear (restored.customScaleCopy(), made.customScaleCopy());
    EXPECT_EQ (restored.scalaNameCopy(), made.scalaNameCopy());
    EXPECT_EQ (restored.customNameCopy(), juce::String ("Werckmeister III, bearbeitet"));
    EXPECT_EQ (restored.keyMapCopy(), made.keyMapCopy());
}

TEST_F (Standalone, SaysWhenThereIsNoAudioDeviceAndKeepsJacksSearchOffStderr)
{
    // Only on a machine without sound card and JACK server, as the test machines are.
    const juce::File cards ("/proc/asound/cards");
    if ((cards.existsAsFile() && ! cards.loadFileAsString().contains ("no soundcards"))
        || run ({ "pgrep", "-x", "jackd" }).isNotEmpty())
        GTEST_SKIP() << "this machine has an audio device";

    const auto errors = home.getChildFile ("stderr.txt");
    auto* d = server->connection();
    Application app (home, server->name(), errors);
    const auto window = app.waitForWindow (d);
    ASSERT_NE (window, 0u);

    // The notice lies across the middle of the scope (732, 188, 422, 172), in sun yellow.
    const EditorOnScreen editor (*server, window);
    const auto countNoticePixels = [] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 188 + 86 - 10; y < 188 + 86 + 10; ++y)
            for (int x = 742; x < 1144; ++x)
                count += image.getPixelAt (x, y).getPerceivedBrightness() > 0.5f
                         && std::abs (image.getPixelAt (x, y).getHue() - marzel::sun.getHue()) < 0.05f;
        return count;
    };
    auto image = editor.capture();
    for (int i = 0; i < 50 && countNoticePixels (image) < 200; ++i)
    {
        juce::Thread::sleep (100);
        image = editor.capture();
    }
    saveSnapshot (image, "standalone-no-audio-device.png");
    EXPECT_GE (countNoticePixels (image), 200) << "no notice in the scope";
    EXPECT_TRUE (app.quit (d, window));

    const auto printed = errors.loadFileAsString();
    for (const auto* noise : { "Cannot connect to server", "jack server is not running", "JackShmReadWritePtr" })
        EXPECT_FALSE (printed.contains (noise)) << printed;
}
