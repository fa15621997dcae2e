#include "AudioAnalysis.h"
#include "Rendering.h"
#include "Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    constexpr double middleC = 261.6255653005986;   // 440 * 2^(-9/12)

    struct Setting
    {
        const char* id;
        float value;
    };

    double frequencyOf (const Rendering& r, double fromSeconds, double toSeconds)
    {
        return analysis::frequencyByZeroCrossings (r.channel (0), r.samplesFor (fromSeconds), r.samplesFor (toSeconds), r.rate);
    }
}

//==============================================================================
// Pitch: a rendered note sounds at the tuning's frequency for its key.

struct PitchCase
{
    const char* name;
    std::vector<Setting> settings;
    int key;
    double expectedHz;
};

class NotePitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P (NotePitch, FundamentalMatchesTheTuning)
{
    const auto& c = GetParam();
    Rendering r;
    r.setPureSine();
    for (const auto& s : c.settings)
        r.set (s.id, s.value);

    r.render (1.0, Rendering::noteOn (c.key));

    const double measured = frequencyOf (r, 0.1, 1.0);
    EXPECT_NEAR (analysis::centsBetween (measured, c.expectedHz), 0.0, 0.5) << measured << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Tunings, NotePitch, ::testing::Values (
    PitchCase { "TwelveTetA4", {}, 69, 440.0 },
    PitchCase { "TwelveTetLowC", {}, 36, middleC / 4.0 },
    PitchCase { "TwelveTetRootA3At432", { { "a4", 432.0f }, { "root", 33.0f } }, 64, 216.0 * std::pow (2.0, 7.0 / 12.0) },
    PitchCase { "ThirteenStepsOf1902Cents", { { "divisions", 13.0f }, { "period", 1902.0f } }, 72,
                middleC * std::pow (2.0, 12.0 * 1902.0 / 13.0 / 1200.0) },
    PitchCase { "BohlenPierceEqual", { { "system", 12.0f } }, 65, middleC * std::pow (3.0, 5.0 / 13.0) },
    PitchCase { "CarlosAlphaBelowRoot", { { "system", 13.0f } }, 40, middleC * std::pow (2.0, -20.0 * 77.965 / 1200.0) },
    PitchCase { "NineteenTetPianoFingering", { { "divisions", 19.0f }, { "layout", 1.0f } }, 61,
                middleC * std::pow (2.0, 2.0 / 19.0) },
    PitchCase { "StretchAndTranspose", { { "stretch", 12.0f }, { "transpose", 3.0f } }, 69,
                middleC * std::pow (2.0, 1212.0 / 1200.0) }),
    [] (const ::testing::TestParamInfo<PitchCase>& testCase) { return std::string (testCase.param.name); });

TEST (NotePitchLimit, FrequenciesAboveTheLimitAreHeldThere)
{
    for (int key : { 120, 127 })
    {
        SCOPED_TRACE (key);
        Rendering r;
        r.setPureSine();
        r.set ("transpose", 48.0f);   // far above 21.6 kHz
        r.render (1.0, Rendering::noteOn (key));

        const auto crossings = analysis::risingZeroCrossings (r.channel (0).data() + r.samplesFor (0.1), r.samplesFor (0.9));
        EXPECT_NEAR ((double) crossings.size() / 0.9, 0.45 * r.rate, 3.0);
    }
}

TEST (NotePitch, HeldNoteFollowsTranspositionWithin32Samples)
{
    Rendering r;
    r.setPureSine();
    r.render (0.25, Rendering::noteOn (60));
    EXPECT_NEAR (analysis::centsBetween (frequencyOf (r, 0.05, 0.25), middleC), 0.0, 0.5);

    r.set ("transpose", 2.0f);
    const int changedAt = r.position();
    r.render (2048);

    const double moved = analysis::frequencyByZeroCrossings (r.channel (0), changedAt + 32, changedAt + 2048, r.rate);
    EXPECT_NEAR (analysis::centsBetween (moved, middleC), 200.0, 0.5);
}

//==============================================================================
// Glide

TEST (Glide, CoversNinetyEightPercentInTheGlideTimeAndLandsExactly)
{
    Rendering r;
    r.setPureSine();
    r.set ("release", 0.001f);
    r.render (0.2, Rendering::noteOn (67));

    r.set ("glide", 0.4f);
    juce::MidiBuffer events = Rendering::noteOff (67);
    events.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127), 0);
    const int start = r.position();
    r.render (1.5, events);

    auto centsBelowTarget = [&] (double from, double to) {
        const double f = analysis::frequencyByZeroCrossings (r.channel (0), start + r.samplesFor (from),
                                                             start + r.samplesFor (to), r.rate);
        return -analysis::centsBetween (f, middleC * 2.0);
    };

    // Starts five steps (500 ct) below, the distance falling as e^(-10 t): a window from
    // a to b (past the 1 ms release of the previous note) reads its mean. After 0.4 s
    // e^-4 of the distance is left.
    auto expectedMean = [] (double a, double b) { return 500.0 * (std::exp (-10.0 * a) - std::exp (-10.0 * b)) / (10.0 * (b - a)); };
    EXPECT_NEAR (centsBelowTarget (0.003, 0.012), expectedMean (0.003, 0.012), 10.0);
    EXPECT_NEAR (centsBelowTarget (0.1, 0.12), expectedMean (0.1, 0.12), 3.0);
    EXPECT_NEAR (centsBelowTarget (0.39, 0.41), 500.0 * std::exp (-4.0), 1.5);
    EXPECT_NEAR (centsBelowTarget (1.2, 1.5), 0.0, 0.05);
}

TEST (Glide, FirstNoteAfterConstructionNeverGlides)
{
    Rendering r;
    r.setPureSine();
    r.set ("glide", 1.0f);
    r.render (0.3, Rendering::noteOn (69));
    EXPECT_NEAR (analysis::centsBetween (frequencyOf (r, 0.01, 0.3), 440.0), 0.0, 0.5);
}

TEST (Glide, InStufenOnlyTakesScaleDegrees)
{
    const double degree = 1200.0 / 19.0;
    // Returns how many single periods lie off every degree, and how many there are.
    auto offDegreePeriods = [&] (int glideMode, std::set<int>& visited) {
        Rendering r;
        r.setPureSine();
        r.set ("divisions", 19.0f);
        r.set ("release", 0.001f);
        r.set ("glidemode", (float) glideMode);
        r.render (0.1, Rendering::noteOn (60));

        r.set ("glide", 0.3f);
        juce::MidiBuffer events = Rendering::noteOff (60);
        events.addEvent (juce::MidiMessage::noteOn (1, 66, (juce::uint8) 127), 0);
        const int start = r.position();
        r.render (0.4, events);

        const auto periods = analysis::periodFrequencies (r.channel (0).data() + start, r.samplesFor (0.4), r.rate);
        int off = 0;
        for (double f : periods)
        {
            const double steps = analysis::centsBetween (f, middleC) / degree;
            const double nearestStep = std::round (steps);
            if (std::abs (steps - nearestStep) * degree > 1.5)
                ++off;
            else
                visited.insert ((int) nearestStep);
        }
        return std::make_pair (off, (int) periods.size());
    };

    std::set<int> stepped, continuous;
    // Each of the six changes of degree blurs the one or two periods around it.
    const auto [steppedOff, steppedTotal] = offDegreePeriods (1, stepped);
    EXPECT_GT (steppedTotal, 100);
    EXPECT_LE (steppedOff, 12);
    // Degree 0 lasts only about two periods before the glide rounds to degree 1.
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ (stepped.count (k), 1u) << k;
    EXPECT_GE (*stepped.begin(), 0);
    EXPECT_LE (*stepped.rbegin(), 6);

    const auto [continuousOff, continuousTotal] = offDegreePeriods (0, continuous);
    EXPECT_GT (continuousOff, continuousTotal / 4);
}

//==============================================================================
// Velocity response, measured as the level of a sustained sine (far below the clipper).

TEST (Velocity, SensitivityScalesTheSquaredVelocity)
{
    const double soft = 64.0 / 127.0;
    const double gain = std::pow (10.0, -24.0 / 20.0);

    for (float sensitivity : { 0.0f, 0.6f, 1.0f })
    {
        SCOPED_TRACE (sensitivity);
        auto levelAt = [&] (juce::uint8 velocity) {
            Rendering r;
            r.setPureSine();
            r.set ("velocity", sensitivity);
            r.set ("gain", -24.0f);
            r.prepare();
            r.render (0.6, Rendering::noteOn (69, velocity));
            return analysis::rms (r.channel (0), r.samplesFor (0.4), r.samplesFor (0.6));
        };

        const double full = levelAt (127);
        // Voice scale 0.28, the reverb's dry path doubles, then the output gain.
        EXPECT_NEAR (full, 0.28 * 2.0 * gain / std::sqrt (2.0), 0.01 * full);
        EXPECT_NEAR (levelAt (64) / full, sensitivity * soft * soft + (1.0 - sensitivity), 0.003);
    }
}

//==============================================================================
// Unison: the copies spread evenly over +-detune.

TEST (Unison, EightCopiesSpreadEvenlyOverTheDetune)
{
    Rendering r;
    r.setPureSine();
    r.set ("unison", 8.0f);
    r.set ("detune", 100.0f);
    r.set ("spread", 0.0f);
    r.set ("gain", -24.0f);   // far below the clipper, so no intermodulation
    r.prepare();
    r.render (1.2, Rendering::noteOn (96));   // C7, 2093 Hz; copies about 35 Hz apart

    const float* x = r.channel (0).data() + r.samplesFor (0.2);
    const int n = r.samplesFor (1.0);
    const double centre = middleC * 8.0;

    double weakest = 1.0;
    for (int i = 0; i < 8; ++i)
        weakest = std::min (weakest, analysis::amplitudeAt (x, n, centre * std::pow (2.0, (2.0 * i / 7.0 - 1.0) * 100.0 / 1200.0), r.rate));

    double strongestBetween = 0.0;
    for (int i = 0; i < 7; ++i)
        strongestBetween = std::max (strongestBetween, analysis::amplitudeAt (x, n, centre * std::pow (2.0, (2.0 * i / 7.0 - 1.0 + 1.0 / 7.0) * 100.0 / 1200.0), r.rate));

    EXPECT_GT (weakest, 10.0 * strongestBetween);
    EXPECT_LT (analysis::amplitudeAt (x, n, centre, r.rate), 0.1 * weakest);   // no copy in the middle for n = 8
}

//==============================================================================
// The voice on its own, for what the processor cannot show.

namespace
{
    struct LoneVoice
    {
        LoneVoice()
        {
            voice.setCurrentPlaybackSampleRate (48000.0);
            context.voiceParams.attack = 0.001f;
            context.voiceParams.release = 0.01f;
        }

        float render (int samples)
        {
            juce::AudioBuffer<float> buffer (2, samples);
            buffer.clear();
            voice.renderNextBlock (buffer, 0, samples);
            return buffer.getMagnitude (0, samples);
        }

        VoiceContext context;
        TessaronVoice voice { &context };
        TessaronSound sound;
    };
}

TEST (VoiceLifecycle, StopWithoutTailOffFreesAtOnceWithTailOffAfterTheRelease)
{
    LoneVoice v;
    EXPECT_TRUE (v.voice.canPlaySound (&v.sound));

    v.voice.startNote (60, 1.0f, &v.sound, 8192);
    EXPECT_GT (v.render (512), 0.01f);
    v.voice.stopNote (0.0f, true);
    v.render (256);
    EXPECT_GT (v.render (32), 0.0f);    // still releasing
    v.render (48000);
    EXPECT_EQ (v.render (512), 0.0f);   // finished: silent and renders nothing
    v.voice.stopNote (0.0f, true);      // no effect on a finished voice
    EXPECT_EQ (v.render (512), 0.0f);

    v.voice.startNote (62, 1.0f, &v.sound, 8192);
    EXPECT_GT (v.render (512), 0.01f);
    v.voice.stopNote (0.0f, false);
    EXPECT_EQ (v.render (512), 0.0f);
}

TEST (VoiceLifecycle, NoteStartsAdvanceTheSharedSeedAndRecordTheGlideOrigin)
{
    LoneVoice v;
    v.context.tuning.transpose = 4;
    const auto seed = v.context.noteSeed;

    v.voice.startNote (65, 1.0f, &v.sound, 8192);
    EXPECT_EQ (v.context.noteSeed, seed * 1664525u + 1013904223u);
    EXPECT_EQ (v.context.lastStep, 9.0);
}

TEST (VoiceLifecycle, MonoOutputIsTheMeanOfLeftAndRight)
{
    // Same note twice from the same seed, once into a stereo and once into a mono buffer.
    auto renderInto = [] (int channels) {
        LoneVoice v;
        v.context.voiceParams.unison = 4;
        v.context.voiceParams.spread = 1.0f;
        v.context.voiceParams.detune = 30.0f;
        v.voice.startNote (57, 0.8f, &v.sound, 8192);
        juce::AudioBuffer<float> buffer (channels, 2000);
        buffer.clear();
        v.voice.renderNextBlock (buffer, 0, 2000);
        return buffer;
    };

    const auto stereo = renderInto (2);
    const auto mono = renderInto (1);
    float leftRightDifference = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        leftRightDifference = std::max (leftRightDifference, std::abs (stereo.getSample (0, i) - stereo.getSample (1, i)));
        ASSERT_NEAR (mono.getSample (0, i), (stereo.getSample (0, i) + stereo.getSample (1, i)) * 0.5f, 1e-6f) << i;
    }
    EXPECT_GT (leftRightDifference, 0.01f);   // the spread really made the sides differ
}
