// The editor's display and playing widgets, painted into images and driven with
// synthetic mouse events, each with a real processor behind it.

#include "plugin/PluginProcessor.h"
#include "editor/EnvelopeView.h"
#include "editor/Marzel.h"
#include "editor/Scope.h"
#include "editor/StepKeyboard.h"
#include "editor/TuningWheel.h"
#include "Snapshots.h"
#include "tuning/SystemsCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
    const juce::Colour background { 0xFF000000 };

    /** The component painted at the given size over black. */
    juce::Image snapshot (juce::Component& c, int w, int h)
    {
        c.setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (background);
        c.paintEntireComponent (g, false);
        return image;
    }

    float distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen())
             + std::abs (a.getFloatBlue() - b.getFloatBlue());
    }

    bool near (juce::Colour a, juce::Colour b, float tolerance = 0.12f) { return distance (a, b) < tolerance; }

    /** The brightest pixel in a 3 x 3 neighbourhood, for thin anti-aliased lines. */
    float brightestAround (const juce::Image& image, juce::Point<float> p)
    {
        float best = 0.0f;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = juce::jmax (best, image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy).getBrightness());
        return best;
    }

    void set (TessaronProcessor& p, Param id, float value) { p.setPlainValueNotifyingHost (id, value); }

    bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }
}

//==============================================================================
// Tuning wheel at the editor's size: radius min(238, 206) / 2 - 14 = 89.
class TuningWheelDrawing : public ::testing::Test
{
protected:
    static constexpr int w = 238, h = 206;
    static constexpr float radius = 89.0f;

    juce::Point<float> at (double cents, double span, float rho) const
    {
        const double theta = cents / span * juce::MathConstants<double>::twoPi;
        return { w / 2.0f + rho * (float) std::sin (theta), h / 2.0f - rho * (float) std::cos (theta) };
    }

    /** Walks once round the ring in 0.25 degree steps, from a point between dots, and
        returns the colours of the dots met. */
    std::vector<juce::Colour> dotsOnRing (const juce::Image& image) const
    {
        auto colourAt = [&] (int i) {
            const auto p = at (i, 1440, radius);
            return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
        };
        auto isDot = [&] (int i) { return near (colourAt (i), marzel::paper) || near (colourAt (i), marzel::red); };

        int start = 0;
        while (start < 1440 && isDot (start))
            ++start;
        std::vector<juce::Colour> dots;
        bool inside = false;
        for (int i = start; i < start + 1440; ++i)
        {
            const bool dot = isDot (i);
            if (dot && ! inside)
                dots.push_back (colourAt (i));
            inside = dot;
        }
        return dots;
    }

    static size_t countNear (const std::vector<juce::Colour>& colours, juce::Colour c)
    {
        return (size_t) std::count_if (colours.begin(), colours.end(), [c] (juce::Colour x) { return near (x, c); });
    }

    TessaronProcessor processor;
    TuningWheel wheel { processor };
};

TEST_F (TuningWheelDrawing, TwelveToneWheelHasADotOnEveryMarkAndTheRootInRed)
{
    const auto image = snapshot (wheel, w, h);
    const auto dots = dotsOnRing (image);
    EXPECT_EQ (dots.size(), 12u);
    EXPECT_EQ (countNear (dots, marzel::red), 1u) << "the root, at the top";
    EXPECT_EQ (countNear (dots, marzel::paper), 11u);

    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_TRUE (near (image.getPixelAt (juce::roundToInt (at (k * 100.0, 1200, radius).x), juce::roundToInt (at (k * 100.0, 1200, radius).y)),
                           k == 0 ? marzel::red : marzel::paper))
            << "each degree's dot is centred on its 100-cent mark";
        // The polygon's corner sits on the same spoke: the spoke passes the corner.
        EXPECT_GT (brightestAround (image, at (k * 100.0, 1200, 0.8f * radius)), 0.2f);
        EXPECT_LT (brightestAround (image, at (k * 100.0 + 50.0, 1200, 0.8f * radius)), 0.12f) << "no spoke between the marks";
    }
}

TEST_F (TuningWheelDrawing, SingleDegreeScaleBelowHalfAnOctaveSharesOneOctaveCircle)
{
    set (processor, Param::system, (float) mt::System::carlosAlpha);
    const auto image = snapshot (wheel, w, h);
    const auto dots = dotsOnRing (image);
    EXPECT_EQ (dots.size(), 16u) << "steps of 77.965 ct below 1200 ct: 0 .. 15";
    EXPECT_EQ (countNear (dots, marzel::red), 1u);
    EXPECT_TRUE (near (image.getPixelAt (juce::roundToInt (at (0, 1200, radius).x), juce::roundToInt (at (0, 1200, radius).y)), marzel::red));
    EXPECT_TRUE (near (image.getPixelAt (juce::roundToInt (at (15 * 77.965, 1200, radius).x), juce::roundToInt (at (15 * 77.965, 1200, radius).y)),
                       marzel::paper));
}

TEST_F (TuningWheelDrawing, BohlenPierceMarksRunToNineteenHundredWithBrightMarksAtTheOctaves)
{
    set (processor, Param::system, (float) mt::System::bohlenPierceEqual);
    mt::Tuning t;
    processor.buildTuning (t, false);
    ASSERT_NEAR (t.period, 1902.0, 0.5);
    // The mark at 1900 ct lies 0.6 px beside the root's, so the count is checked by angle:
    // 20 marks, 0 .. 1900, none at 2000 (beyond the period).
    const double span = t.period;

    const auto image = snapshot (wheel, w, h);
    auto markAt = [&] (double cents) { return brightestAround (image, at (cents, span, radius + 5.5f)); };

    struct Case { double cents; float low, high; const char* what; };
    const Case cases[] = {
        { 0, 0.45f, 1.0f, "bright mark at the root" },
        { 1200, 0.45f, 1.0f, "bright mark at the octave" },
        { 1100, 0.08f, 0.4f, "dim 100-cent mark" },
        { 1800, 0.08f, 0.4f, "a dim mark beyond the octave" },
        { 1850, 0.0f, 0.05f, "nothing between marks beyond the octave" },
        { 1150, 0.0f, 0.05f, "nothing between marks" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SCOPED_TRACE (c.cents);
        EXPECT_GE (markAt (c.cents), c.low);
        EXPECT_LE (markAt (c.cents), c.high);
    }
}

TEST_F (TuningWheelDrawing, SoundingDegreeIsMarkedInRedWithinThePeriod)
{
    processor.keyboardState.noteOn (1, 60 + 12 + 4, 1.0f);   // E, one period up: shown at degree 4
    const auto image = snapshot (wheel, w, h);
    EXPECT_TRUE (near (image.getPixelAt (juce::roundToInt (at (400, 1200, radius).x), juce::roundToInt (at (400, 1200, radius).y)), marzel::red));
    EXPECT_TRUE (near (image.getPixelAt (juce::roundToInt (at (400, 1200, radius * 0.6f).x), juce::roundToInt (at (400, 1200, radius * 0.6f).y)), marzel::red, 0.3f))
        << "the line from the centre";
    EXPECT_TRUE (near (image.getPixelAt (juce::roundToInt (at (500, 1200, radius).x), juce::roundToInt (at (500, 1200, radius).y)), marzel::paper));
}

//==============================================================================
class ScopeDrawing : public ::testing::Test
{
protected:
    static constexpr int w = 422, h = 172;

    void fill (std::function<float (int)> signal, int writePos)
    {
        for (int i = 0; i < 4096; ++i)
            processor.scopeBuffer[(size_t) i].store (signal (i));
        processor.scopeWritePos.store (writePos);
    }

    /** The row where a column is greenest: the trace's light stroke, not its red glow. */
    int traceRow (const juce::Image& image, int x) const
    {
        int best = 0;
        for (int y = 0; y < h; ++y)
            if (image.getPixelAt (x, y).getGreen() > image.getPixelAt (x, best).getGreen())
                best = y;
        return best;
    }

    TessaronProcessor processor;
    Scope scope { processor };
};

TEST_F (ScopeDrawing, SineStartsAtARisingZeroCrossingOnTheLeftEdge)
{
    constexpr double periodSamples = 512.0;   // divides the ring, so the ring holds no phase jump
    for (int writePos : { 0, 1000, 2345, 4095 })
    {
        SCOPED_TRACE (writePos);
        // A sine whose phase at the write position is arbitrary.
        fill ([] (int i) { return 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * (i + 0.37) / periodSamples); }, writePos);
        const auto image = snapshot (scope, w, h);

        EXPECT_NEAR (traceRow (image, 0), h / 2, 2) << "the trace starts on the zero line";
        EXPECT_LT (traceRow (image, 8), h / 2 - 4) << "rising";
        const int quarter = juce::roundToInt (128.0 * w / 1023.0);
        EXPECT_NEAR (traceRow (image, quarter), h / 2.0 - 0.45 * h * 0.8, 3) << "and rises to the crest a quarter period later";
        EXPECT_TRUE (near (image.getPixelAt (quarter, traceRow (image, quarter)), marzel::paper, 0.3f));
    }
}

TEST_F (ScopeDrawing, SilenceIsAFlatDimTraceAtTheCentre)
{
    fill ([] (int) { return 0.0f; }, 777);
    const auto image = snapshot (scope, w, h);
    for (int x : { 10, w / 3, w - 10 })
    {
        SCOPED_TRACE (x);
        EXPECT_NEAR (traceRow (image, x), h / 2, 1);
        const float green = image.getPixelAt (x, traceRow (image, x)).getFloatGreen();
        EXPECT_GT (green, 0.15f);
        EXPECT_LT (green, 0.4f) << "drawn in white at alpha 0x40, not in paper";
    }
}

//==============================================================================
class EnvelopeDrawing : public ::testing::Test
{
protected:
    static constexpr int w = 158, h = 20;

    void setEnvelope (float a, float d, float s, float r)
    {
        set (processor, Param::attack, a);
        set (processor, Param::decay, d);
        set (processor, Param::sustain, s);
        set (processor, Param::release, r);
    }

    bool redAt (const juce::Image& image, int x, int y) const { return image.getPixelAt (x, y).getRed() > 0x90; }

    TessaronProcessor processor;
    EnvelopeView view { processor, { Param::attack, Param::decay, Param::sustain, Param::release } };
};

TEST_F (EnvelopeDrawing, ShortestTimesGiveSteepEdgesAndAPlateauOfFiveSixths)
{
    setEnvelope (0.001f, 0.001f, 0.5f, 0.001f);
    ASSERT_NEAR (processor.plainValue (Param::attack), 0.001f, 1e-6f) << "the shortest time";
    const auto image = snapshot (view, w, h);

    const float bottom = h - 1.0f;
    const int sustainRow = juce::roundToInt (bottom - (bottom - 1.0f) * 0.5f);
    // The red run along the sustain row through the middle: the plateau.
    int first = w / 2, last = w / 2;
    ASSERT_TRUE (redAt (image, w / 2, sustainRow));
    while (first > 0 && redAt (image, first - 1, sustainRow))
        --first;
    while (last < w - 1 && redAt (image, last + 1, sustainRow))
        ++last;
    EXPECT_NEAR ((last - first) / (float) w, 5.0 / 6.0, 0.06) << first << " .. " << last;

    EXPECT_TRUE (redAt (image, 4, h / 2) || redAt (image, 5, h / 2) || redAt (image, 6, h / 2)) << "the attack rises almost vertically";
    EXPECT_TRUE (redAt (image, w - 6, h - 4) || redAt (image, w - 5, h - 4) || redAt (image, w - 7, h - 4)) << "and the release falls almost vertically";
    EXPECT_FALSE (redAt (image, w / 2, sustainRow - 4)) << "nothing above the plateau";
    EXPECT_GT (image.getPixelAt (w / 2, sustainRow + 4).getRed(), 0x10) << "the area under it is filled";
}

TEST_F (EnvelopeDrawing, SustainZeroPutsThePlateauOnTheBottomLine)
{
    setEnvelope (0.1f, 0.1f, 0.0f, 0.1f);
    const auto image = snapshot (view, w, h);

    const float unit = (w - 2.0f) / (3.0f * std::sqrt (0.1f) + 0.5f);
    const int plateau = juce::roundToInt (1.0f + 2.0f * std::sqrt (0.1f) * unit + 0.25f * unit);
    EXPECT_TRUE (redAt (image, plateau, h - 1) || redAt (image, plateau, h - 2)) << "stroke on the bottom line";
    EXPECT_FALSE (redAt (image, plateau, h / 2)) << "nothing above it";
    EXPECT_LT (image.getPixelAt (plateau, h / 2).getRed(), 0x10) << "and no fill either";
}

//==============================================================================
// Step keyboard at the editor's size, 1136 x 88: a key area 1072 wide.
class StepKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override { keyboard.setSize (1136, 88); }

    void equalDivision (int divisions, float period = 1200.0f)
    {
        set (processor, Param::system, 0);
        set (processor, Param::divisions, (float) divisions);
        set (processor, Param::period, period);
        keyboard.rebuild();
    }

    juce::MouseEvent mouse (juce::Point<float> p, int clicks = 1)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return { source, p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &keyboard, &keyboard,
                 juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, false };
    }

    juce::Point<float> inKey (size_t i, float fraction = 0.5f) const
    {
        const auto b = keyboard.getKeys()[i].bounds;
        return { b.getCentreX(), b.getY() + fraction * b.getHeight() };
    }

    /** Records the notes the keyboard plays into the processor's keyboard state. */
    struct Recorder : juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
        {
            events.add ("on " + juce::String (note) + " ch" + juce::String (channel));
            velocities.add (velocity);
        }
        void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { events.add ("off " + juce::String (note)); }
        juce::StringArray events;
        juce::Array<float> velocities;
    };

    TessaronProcessor processor;
    StepKeyboard keyboard { processor };
};

TEST_F (StepKeyboardTest, KeyCountFollowsTheDegreesWithAtLeastTwelveStepsShown)
{
    struct Case { int divisions; size_t keys; bool fourLines; };
    const Case cases[] = {
        { 12, 13, true }, { 5, 16, true }, { 96, 49, false }, { 1, 13, true },
        { 31, 32, true },    // keys 30.5 px wide
        { 32, 33, false },   // keys 29.5 px wide
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.divisions);
        equalDivision (c.divisions);
        const auto& keys = keyboard.getKeys();
        ASSERT_EQ (keys.size(), c.keys);
        EXPECT_EQ (keys.front().step, 0);
        EXPECT_EQ (keys.back().step, (int64_t) c.keys - 1);
        EXPECT_NEAR (keys[1].bounds.getX() - keys[0].bounds.getRight(), 3.0f, 1e-3f) << "3 px between keys";
        EXPECT_NEAR (keys.front().bounds.getX(), 26.0f + 6.0f + 1.5f, 1e-3f);

        // The three lines under the number are there exactly on wide keys.
        const auto image = snapshot (keyboard, 1136, 88);
        const auto b = keys[1].bounds;
        const auto fill = image.getPixelAt ((int) b.getX() + 3, 40);
        int inked = 0;
        for (int y = 24; y < 64; ++y)
            for (int x = (int) b.getX() + 2; x < (int) b.getRight() - 2; ++x)
                inked += distance (image.getPixelAt (x, y), fill) > 0.3f ? 1 : 0;
        EXPECT_EQ (inked > 20, c.fourLines) << inked << " text pixels under the number";
    }
}

TEST_F (StepKeyboardTest, FacesShowPitchDeviationAndPianoKeyColour)
{
    mt::Tuning twelve;
    processor.buildTuning (twelve, false);
    set (processor, Param::divisions, 19);
    mt::Tuning nineteen;
    processor.buildTuning (nineteen, false);

    const auto plusMinus = juce::String::fromUTF8 ("\xc2\xb1");
    struct Case { const mt::Tuning* t; int64_t step; bool sounding, hasNote; juce::Colour fill, text; const char* cents; const char* hz; juce::String deviation; };
    const Case cases[] = {
        { &twelve, 0, false, true, marzel::paper, marzel::ink, "0,0", "261,6", plusMinus + "0" },
        { &twelve, 1, false, true, marzel::ink, marzel::paper, "100,0", "277,2", plusMinus + "0" },
        { &twelve, 9, false, true, marzel::paper, marzel::ink, "900,0", "440,0", plusMinus + "0" },
        { &twelve, -1, false, true, marzel::paper, marzel::ink, "-100,0", "246,9", plusMinus + "0" },
        { &twelve, 4, true, true, marzel::sun, marzel::ink, "400,0", "329,6", plusMinus + "0" },
        { &nineteen, 1, false, true, marzel::red, juce::Colours::white, "63,2", "271,3", "-37" },
        { &nineteen, 3, false, true, marzel::paper, marzel::ink, "189,5", "291,9", "-11" },
        { &nineteen, 4, false, true, marzel::red, juce::Colours::white, "252,6", "302,7", "-47" },
        { &nineteen, 13, false, true, marzel::red, juce::Colours::white, "821,1", "420,4", "+21" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cents);
        const auto face = StepKeyboard::faceFor (*c.t, c.step, c.sounding, c.hasNote);
        EXPECT_EQ (face.fill, c.fill);
        EXPECT_EQ (face.text, c.text);
        EXPECT_EQ (face.number, juce::String ((juce::int64) c.step));
        EXPECT_EQ (face.cents, juce::String (c.cents));
        EXPECT_EQ (face.hz, juce::String (c.hz));
        EXPECT_EQ (face.deviation, c.deviation);
    }

    const auto unreachable = StepKeyboard::faceFor (twelve, 1, false, false);
    EXPECT_EQ (unreachable.fill.getAlpha(), 89) << "35 % of the fill alpha";
    EXPECT_EQ (unreachable.fill.withAlpha (1.0f), marzel::ink);
}

TEST_F (StepKeyboardTest, PeriodRootsAreOutlinedInRed)
{
    const auto image = snapshot (keyboard, 1136, 88);
    auto edge = [&] (size_t i) { const auto b = keyboard.getKeys()[i].bounds; return image.getPixelAt ((int) b.getX() + 1, 44); };
    EXPECT_TRUE (near (edge (0), marzel::red, 0.4f));
    EXPECT_TRUE (near (edge (12), marzel::red, 0.4f)) << "the next period's root closes the span";
    EXPECT_FALSE (near (edge (5), marzel::red, 0.4f));
}

TEST_F (StepKeyboardTest, MousePlaysWithVelocityByHeightAndGlidesStepByStep)
{
    Recorder recorder;
    processor.keyboardState.addListener (&recorder);

    keyboard.mouseDown (mouse (inKey (2, 0.02f)));
    keyboard.mouseDown (mouse (inKey (2, 0.5f)));   // same key again: no retrigger
    keyboard.mouseUp (mouse (inKey (2)));
    keyboard.mouseDown (mouse (inKey (4, 0.99f)));
    keyboard.mouseDrag (mouse ({ keyboard.getKeys()[4].bounds.getRight() + 1.5f, 40.0f }));   // in the gap: keeps sounding
    keyboard.mouseDrag (mouse (inKey (5)));
    keyboard.mouseDrag (mouse (inKey (6)));
    keyboard.mouseUp (mouse (inKey (6)));

    processor.keyboardState.removeListener (&recorder);
    EXPECT_EQ (recorder.events.joinIntoString (", "), "on 62 ch1, off 62, on 64 ch1, off 64, on 65 ch1, off 65, on 66 ch1, off 66");
    ASSERT_EQ (recorder.velocities.size(), 4);
    EXPECT_NEAR (recorder.velocities[0], 0.3f, 1e-6f) << "the top of a key plays softly";
    EXPECT_NEAR (recorder.velocities[1], 1.0f, 1e-6f) << "the bottom loudly";
    EXPECT_NEAR (recorder.velocities[2], 0.8f, 1e-6f) << "gliding plays at 0.8";
}

TEST_F (StepKeyboardTest, StepsNoKeyReachesAreDimmedAndSilent)
{
    processor.setKeyMapEntry (62, mt::mutedKey);
    keyboard.rebuild();
    ASSERT_EQ (keyboard.getKeys()[2].note, -1);
    EXPECT_EQ (keyboard.getKeys()[4].note, 64);

    keyboard.mouseDown (mouse (inKey (2)));
    keyboard.mouseUp (mouse (inKey (2)));
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, note));

    const auto image = snapshot (keyboard, 1136, 88);
    const auto dimmed = image.getPixelAt ((int) keyboard.getKeys()[2].bounds.getX() + 4, 30);
    EXPECT_TRUE (near (dimmed, background.interpolatedWith (marzel::paper, 0.35f), 0.06f)) << "paper at 35 % over the card";
    const auto reached = image.getPixelAt ((int) keyboard.getKeys()[4].bounds.getX() + 4, 30);
    EXPECT_TRUE (near (reached, marzel::paper, 0.06f)) << "a reachable white key is drawn in full";
}

TEST_F (StepKeyboardTest, PianoFingeringAndKeyMapFindTheLowestKeyOfAStep)
{
    set (processor, Param::layout, 1);
    set (processor, Param::divisions, 5);
    keyboard.rebuild();
    // Five steps in piano fingering: step 1 (240 ct) is nearest to keys 62 and 63; the lowest wins.
    EXPECT_EQ (keyboard.getKeys()[1].note, 62);

    set (processor, Param::layout, 0);
    set (processor, Param::transpose, 3);
    keyboard.rebuild();
    EXPECT_EQ (keyboard.getKeys()[0].note, 57) << "continuous: step - transpose + root";
}

TEST_F (StepKeyboardTest, EveryLetterKeyShowsItsLetterClearOfTheDotAndTheText)
{
    const juce::String letters ("AWSEDFTGZHUJKOLP");
    for (const int divisions : { 12, 31, 72 })
    {
        equalDivision (divisions);
        const auto& keys = keyboard.getKeys();
        const bool narrow = keys.front().bounds.getWidth() < 30.0f;
        EXPECT_EQ (narrow, divisions == 72);

        for (int i = 0; i < juce::jmin (16, (int) keys.size()); ++i)
        {
            SCOPED_TRACE (juce::String (divisions) + " steps, key " + juce::String (i));
            const auto b = keys[(size_t) i].bounds;
            const auto hint = StepKeyboard::letterHintFor (b, narrow);
            const float width = marzel::font (hint.fontHeight, juce::Font::bold).getStringWidthFloat (juce::String::charToString (letters[i]));
            const auto dot = juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ b.getCentreX(), b.getBottom() - 12.0f });
            const float textBottom = b.getY() + 6.0f + 16.0f + (narrow ? 0.0f : 42.0f);

            EXPECT_GE (hint.fontHeight, 7.0f) << "too small to read";
            EXPECT_LE (width, hint.area.getWidth()) << "the letter would be cut off";
            EXPECT_TRUE (b.contains (hint.area));
            EXPECT_GE (hint.area.getY(), textBottom) << "over the text lines";

            // Where the letter really is: its box as justified, against the dot.
            const auto ink = hint.area.withSizeKeepingCentre (width, hint.fontHeight);
            const auto letterArea = hint.justification == juce::Justification::centredLeft
                                        ? ink.withX (hint.area.getX()) : ink;
            EXPECT_FALSE (letterArea.expanded (0.5f).intersects (dot)) << "touches the dot";
        }

        // Wide keys keep the bottom left corner with the full size.
        if (divisions == 12)
        {
            const auto b = keys[1].bounds;
            const auto hint = StepKeyboard::letterHintFor (b, false);
            EXPECT_EQ (hint.area, juce::Rectangle<float> (b.getX() + 3.0f, b.getBottom() - 18.0f, b.getWidth() / 2.0f - 8.0f, 12.0f));
            EXPECT_FLOAT_EQ (hint.fontHeight, 9.5f);
        }

        juce::Image picture (juce::Image::ARGB, keyboard.getWidth(), keyboard.getHeight(), true);
        {
            juce::Graphics g (picture);
            g.fillAll (marzel::ink.overlaidWith (marzel::card));
            keyboard.paintEntireComponent (g, false);
        }
        saveSnapshot (picture, ("step-keyboard-" + juce::String (divisions) + ".png").toRawUTF8());
    }
}

TEST_F (StepKeyboardTest, LetterKeysAreConsumedAndPeriodShiftsStayInBounds)
{
    EXPECT_TRUE (keyboard.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_TRUE (keyboard.keyPressed (juce::KeyPress ('P', juce::ModifierKeys::shiftModifier, 'P')));
    EXPECT_TRUE (keyboard.keyPressed (juce::KeyPress ('z', {}, 'z')));
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('q', {}, 'q')));
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));

    keyboard.shiftPeriod (1);
    EXPECT_EQ (keyboard.getFirstStep(), 12);
    EXPECT_EQ (keyboard.getKeys()[0].note, 72);
    for (int i = 0; i < 40; ++i)
        keyboard.shiftPeriod (1);
    EXPECT_EQ (keyboard.getFirstStep(), 400);
    EXPECT_EQ (keyboard.getKeys()[0].note, -1) << "far beyond the MIDI range";
    for (int i = 0; i < 80; ++i)
        keyboard.shiftPeriod (-1);
    EXPECT_EQ (keyboard.getFirstStep(), -400);
}

TEST_F (StepKeyboardTest, RefreshFollowsTuningChanges)
{
    set (processor, Param::root, 37);   // C#4
    EXPECT_EQ (keyboard.getKeys()[0].note, 60) << "until the next refresh";
    keyboard.refresh();
    EXPECT_EQ (keyboard.getKeys()[0].note, 61);

    processor.setKeyMapEntry (63, mt::mutedKey);
    keyboard.refresh();
    EXPECT_EQ (keyboard.getKeys()[2].note, -1) << "a key-map edit reaches the keys";
}

TEST (StepKeyboardInput, TypedPitchesInCentsOrHertz)
{
    const double root = 261.6255653005986;
    const double hz392 = 1200.0 * std::log2 (392.0 / root);
    struct Case { const char* text; bool accepted; double cents; };
    const Case cases[] = {
        { "392 Hz", true, hz392 }, { "392hz", true, hz392 }, { "392 HZ", true, hz392 }, { " 392,0 hZ ", true, hz392 },
        { "701,96", true, 701.96 }, { "701.96 ct", true, 701.96 }, { " 701.96 cent ", true, 701.96 },
        { "-50", true, -50.0 }, { "abc", true, 0.0 },
        { "0 Hz", false, 0.0 }, { "-5 Hz", false, 0.0 }, { "Hz", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        double cents = 12345.0;
        EXPECT_EQ (StepKeyboard::parsePitch (juce::String::fromUTF8 (c.text), root, cents), c.accepted);
        if (c.accepted)
        {
            EXPECT_NEAR (cents, c.cents, 1e-9);
        }
    }
}

//==============================================================================
// The edit dialog itself: a real modal window, so these need a display.
class StepEditDialog : public StepKeyboardTest
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no display (run the suite through xvfb-run)";
        StepKeyboardTest::SetUp();
    }

    juce::AlertWindow* dialog() const
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return dynamic_cast<juce::AlertWindow*> (modal);
    }

    void answer (juce::AlertWindow* window, const juce::String& text, int result)
    {
        window->getTextEditor ("value")->setText (text);
        window->exitModalState (result);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
};

TEST_F (StepEditDialog, EditsADegreeAndTurnsTheTuningIntoTheOwnOne)
{
    keyboard.editStep (7);
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), juce::String::fromUTF8 ("Stufe 7 \xc3\xa4ndern"));
    EXPECT_EQ (window->getTextEditorContents ("value"), "700,000");

    answer (window, "701,96", 1);
    EXPECT_EQ (juce::roundToInt (processor.plainValue (Param::system)), (int) mt::System::customEdited);
    EXPECT_NEAR (processor.customScaleCopy()[6], 701.96, 1e-9);
    EXPECT_EQ (processor.customNameCopy(), "12-TET, bearbeitet");
    EXPECT_EQ (StepKeyboard::faceFor ([&] { mt::Tuning t; processor.buildTuning (t, false); return t; }(), 7, false, true).cents, "702,0");
}

TEST_F (StepEditDialog, CancelAndZeroHertzChangeNothing)
{
    keyboard.editStep (7);
    ASSERT_NE (dialog(), nullptr);
    answer (dialog(), "650", 0);
    keyboard.editStep (7);
    ASSERT_NE (dialog(), nullptr);
    answer (dialog(), "0 Hz", 1);
    EXPECT_EQ (juce::roundToInt (processor.plainValue (Param::system)), 0);
    EXPECT_NEAR (processor.customScaleCopy()[6], 700.0, 1e-9);
}

TEST_F (StepEditDialog, TheRootOnePeriodUpEditsThePeriod)
{
    keyboard.editStep (12);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTextEditorContents ("value"), "1200,000");
    answer (dialog(), "1902", 1);
    EXPECT_NEAR (processor.customScaleCopy().back(), 1902.0, 1e-9);
    EXPECT_EQ (processor.customScaleCopy().size(), 12u);
}

TEST_F (StepEditDialog, StretchAndHigherPeriodsAreTakenOut)
{
    set (processor, Param::stretch, 12);   // every period 1212 ct
    keyboard.rebuild();
    keyboard.editStep (14);           // degree 2 of the second period
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTextEditorContents ("value"), "1414,000");
    answer (dialog(), "1515", 1);     // = (1200 + x) * 1.01
    EXPECT_NEAR (processor.customScaleCopy()[1], 300.0, 1e-9);
}

TEST_F (StepEditDialog, StepZeroOnlyExplains)
{
    keyboard.editStep (0);
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Tessaron");
    EXPECT_EQ (window->getTextEditor ("value"), nullptr);
    window->exitModalState (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (juce::roundToInt (processor.plainValue (Param::system)), 0);
    EXPECT_EQ (dialog(), nullptr);

    keyboard.editStep (-12);   // a root below it, too
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Tessaron");
    dialog()->exitModalState (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
