// Draws a mapping with the mouse in the real standalone application, as a user
// would: the mapping page opened, a line dragged from a piano key to a step, the
// application quit and started again. The key must play the new step afterwards.

#include "AudioAnalysis.h"
#include "ProcessorHarness.h"
#include "Snapshots.h"

#include "StandaloneApplication.h"

#include <gtest/gtest.h>

#include <functional>

using namespace standalone;

namespace
{
    /** The state the application saved, restored into a fresh processor. */
    std::unique_ptr<TessaronProcessor> savedProcessor (const juce::File& home)
    {
        const auto block = savedState (home);
        auto processor = std::make_unique<TessaronProcessor>();
        processor->setStateInformation (block.getData(), (int) block.getSize());
        return processor;
    }

    // Design coordinates of the editor: the page button, and the mapping panel at (26, 188)
    // with its keyboard (34, 484, 666, 150) showing keys 48..84 and its strip (34, 80, 666, 92)
    // showing steps -13..25, as they are for a fresh application.
    const juce::Point<float> mappingPageButton { 249, 133 };
    const juce::Point<float> panelOrigin { 26, 188 };

    juce::Point<float> whiteKey (int whiteKeysBefore) { return panelOrigin + juce::Point<float> (34 + (whiteKeysBefore + 0.5f) * 666.0f / 22, 484 + 130); }
    juce::Point<float> stepCell (int step) { return panelOrigin + juce::Point<float> (34 + (step + 13 + 0.5f) * 666.0f / 39, 80 + 46); }
}

class MappingPageStandalone : public PrivateDisplayTest
{
protected:
    /** Starts the application, opens the mapping page, does what the user does there,
        keeps a picture of the editor and quits the way a window manager's close button does. */
    void useMappingPage (const std::function<void (const EditorOnScreen&)>& whatTheUserDoes, const char* snapshotName)
    {
        Application app (home, server->name());
        const auto window = app.waitForWindow (server->connection());
        ASSERT_NE (window, 0u) << "no window titled Tessaron appeared";
        juce::Thread::sleep (800);   // let it settle, as a user would

        const EditorOnScreen editor (*server, window);
        editor.click (mappingPageButton);
        whatTheUserDoes (editor);
        saveSnapshot (editor.capture(), snapshotName);

        ASSERT_TRUE (app.quit (server->connection(), window));
    }
};

TEST_F (MappingPageStandalone, LineDrawnWithTheMouseSurvivesARestart)
{
    const int d4 = 62, whiteKeysBeforeD4 = 8, newStep = 9;

    const auto expectMapped = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        mt::Tuning tuning;
        savedProcessor (home)->buildTuning (tuning, false);
        EXPECT_EQ (tuning.layout, mt::keyMapLayout) << "drawing a line switches to the own key map";
        EXPECT_EQ (tuning.stepForNote (d4), newStep) << "D4 plays the step the line was drawn to";
        EXPECT_EQ (tuning.stepForNote (d4 - 1), 1);
        EXPECT_EQ (tuning.stepForNote (d4 + 1), 3) << "every other key plays as before";
        EXPECT_EQ (tuning.keyMap[d4 + 2], mt::mutedKey) << "E4 muted from its context menu";
    };

    useMappingPage ([&] (const EditorOnScreen& editor)
                    {
                        editor.dragLine (whiteKey (whiteKeysBeforeD4), stepCell (newStep));
                        // The context menu of E4: its first item mutes the key.
                        editor.click (whiteKey (whiteKeysBeforeD4 + 1), 3);
                        editor.input ({ "key", "Down", "Return" });
                        juce::Thread::sleep (300);
                    },
                    "mapping-standalone-drawn.png");
    expectMapped ("saved on quit");

    useMappingPage ([] (const EditorOnScreen&) {}, "mapping-standalone-restarted.png");
    expectMapped ("saved again after a restart");

    // And it sounds: D4 now plays step 9 of 12-TET on C4, which is A4.
    ProcessorHarness harness;
    juce::MemoryBlock state;
    savedProcessor (home)->getStateInformation (state);
    harness.processor.setStateInformation (state.getData(), (int) state.getSize());
    harness.setPureSine();
    harness.render (0.5, ProcessorHarness::noteOn (d4));
    const double hz = analysis::frequencyByZeroCrossings (harness.channel (0), harness.samplesFor (0.1), harness.samplesFor (0.5), harness.rate);
    EXPECT_NEAR (analysis::centsBetween (hz, 440.0), 0.0, 1.0) << hz << " Hz";
}
