// Plays the step keyboard of the real standalone application as a user does: a click
// gives it the focus and plays a key, letter keys typed on the computer keyboard play
// the first sixteen keys. What the processor's keyboard state holds shows in the window:
// the sounding keys turn sun yellow and the tuning wheel marks their degrees.

#include "plugin/PluginProcessor.h"
#include "Snapshots.h"
#include "editor/Marzel.h"

#include "StandaloneApplication.h"

#include <gtest/gtest.h>

using namespace standalone;

namespace
{
    // Design coordinates of a fresh application (12 equal steps on C4): the step keyboard
    // at (22, 756, 1136, 88) with its key area 1072 wide after the 26-unit arrow and a
    // 6-unit gap, 13 keys; the tuning wheel at (20, 188, 238, 206), radius 89.
    constexpr float keyWidth = 1072.0f / 13.0f;
    juce::Point<float> keyCentre (int i) { return { 22 + 32 + (i + 0.5f) * keyWidth, 756 + 60 }; }
    juce::Point<int> keyFill (int i) { return { juce::roundToInt (22 + 32 + i * keyWidth + 6), 756 + 30 }; }
    juce::Point<int> wheelDot (int degree)
    {
        const double theta = degree / 12.0 * juce::MathConstants<double>::twoPi;
        return { juce::roundToInt (20 + 119 + 89 * std::sin (theta)), juce::roundToInt (188 + 103 - 89 * std::cos (theta)) };
    }

    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen())
             + std::abs (a.getFloatBlue() - b.getFloatBlue()) < 0.12f;
    }

    /** Which of the 13 keys are drawn sounding, as a string of 0 and 1. */
    std::string soundingKeys (const juce::Image& image)
    {
        std::string keys;
        for (int i = 0; i < 13; ++i)
            keys += near (image.getPixelAt (keyFill (i).x, keyFill (i).y), marzel::sun) ? '1' : '0';
        return keys;
    }

    bool wheelMarks (const juce::Image& image, int degree)
    {
        return near (image.getPixelAt (wheelDot (degree).x, wheelDot (degree).y), marzel::red);
    }

    /** Waits until the keys show `expected` (the editor repaints at 30 Hz), at most 3 s. */
    juce::Image waitForKeys (const EditorOnScreen& editor, const std::string& expected)
    {
        auto image = editor.capture();
        for (int i = 0; i < 100 && soundingKeys (image) != expected; ++i)   // up to 10 s on a slow machine
        {
            juce::Thread::sleep (100);
            image = editor.capture();
        }
        return image;
    }
}

class StepKeyboardStandalone : public PrivateDisplayTest {};

TEST_F (StepKeyboardStandalone, MouseAndLetterKeysPlayTheProcessor)
{
    Application app (home, server->name());
    const auto window = app.waitForWindow (server->connection());
    ASSERT_NE (window, 0u) << "no window titled Tessaron appeared";
    juce::Thread::sleep (800);   // let it settle, as a user would

    const EditorOnScreen editor (*server, window);
    ASSERT_EQ (soundingKeys (editor.capture()), "0000000000000") << "nothing sounds at start";

    // The mouse held on key 4 (E4): a click gives the keyboard the focus and plays the key.
    editor.moveTo (keyCentre (4));
    editor.input ({ "mousedown", "1" });
    auto image = waitForKeys (editor, "0000100000000");
    saveSnapshot (image, "standalone-step-keyboard-mouse.png");
    EXPECT_EQ (soundingKeys (image), "0000100000000");
    EXPECT_TRUE (wheelMarks (image, 4)) << "the wheel marks the sounding degree";

    // Dragging to the next key glides there.
    editor.moveTo (keyCentre (5));
    EXPECT_EQ (soundingKeys (waitForKeys (editor, "0000010000000")), "0000010000000");
    editor.input ({ "mouseup", "1" });
    image = waitForKeys (editor, "0000000000000");
    EXPECT_EQ (soundingKeys (image), "0000000000000") << "released with the button";
    EXPECT_FALSE (wheelMarks (image, 5)) << "and the wheel follows";

    // Letter keys while the keyboard has the focus: A plays key 0, G key 7, K key 12.
    editor.input ({ "keydown", "a" });
    editor.input ({ "keydown", "g" });
    editor.input ({ "keydown", "k" });
    image = waitForKeys (editor, "1000000100001");
    saveSnapshot (image, "standalone-step-keyboard-letters.png");
    EXPECT_EQ (soundingKeys (image), "1000000100001");
    EXPECT_TRUE (wheelMarks (image, 0));
    EXPECT_TRUE (wheelMarks (image, 7));

    editor.input ({ "keyup", "g" });
    EXPECT_EQ (soundingKeys (waitForKeys (editor, "1000000000001")), "1000000000001") << "each letter releases its own key";
    editor.input ({ "keyup", "a" });
    editor.input ({ "keyup", "k" });
    EXPECT_EQ (soundingKeys (waitForKeys (editor, "0000000000000")), "0000000000000");

    // A letter that plays nothing leaves the keys alone.
    editor.input ({ "key", "q" });
    juce::Thread::sleep (200);
    EXPECT_EQ (soundingKeys (editor.capture()), "0000000000000");

    EXPECT_TRUE (app.quit (server->connection(), window));
}
