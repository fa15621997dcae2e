#include "dsp/SignalPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (PolyBlep, ResidualRoundsOffTheStepOnly)
{
    const float d = 0.01f;
    EXPECT_FLOAT_EQ (polyBlep (0.0f, d), -1.0f);
    EXPECT_NEAR (polyBlep (0.99999f, d), 1.0f, 0.003f);   // x = -0.001
    EXPECT_NEAR (polyBlep (0.005f, d), -0.25f, 1e-5f);   // x = 0.5
    EXPECT_NEAR (polyBlep (0.995f, d), 0.25f, 1e-5f);    // x = -0.5

    for (float t : { 0.01f, 0.02f, 0.3f, 0.5f, 0.7f, 0.98f, 0.99f })
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (polyBlep (t, d), 0.0f);
    }

    EXPECT_EQ (sawShape (0.5f, d), 0.0f);
    EXPECT_FLOAT_EQ (sawShape (0.25f, d), -0.5f);
}

TEST (Oscillators, PulseOfHalfWidthIsTheSquare)
{
    const float d = 0.01f;
    for (int i = 0; i <= 1000; ++i)
    {
        const float t = (float) i / 1000.0f;
        SCOPED_TRACE (t);
        EXPECT_EQ (pulseShape (t, d, 0.5f), squareShape (t, d));
    }

    EXPECT_EQ (squareShape (0.25f, d), 1.0f);
    EXPECT_EQ (squareShape (0.75f, d), -1.0f);
    // A narrower pulse is shifted by its mean 2w - 1: +1.4 and -0.6 at w = 0.3.
    EXPECT_FLOAT_EQ (pulseShape (0.2f, d, 0.3f), 1.4f);
    EXPECT_FLOAT_EQ (pulseShape (0.5f, d, 0.3f), -0.6f);
    // Both edges are smoothed: at the falling edge the residual of the shifted phase applies.
    EXPECT_FLOAT_EQ (pulseShape (0.3f, d, 0.3f), -0.6f - polyBlep (0.0f, d));
}

TEST (Oscillators, PulseHasNoMeanAtAnyWidth)
{
    for (float w : { 0.05f, 0.2f, 0.5f, 0.73f, 0.95f })
    {
        SCOPED_TRACE (w);
        const float d = 1.0f / 480.0f;   // 100 Hz at 48 kHz: one cycle is 480 samples
        double sum = 0.0;
        float t = 0.0f;
        for (int i = 0; i < 4800; ++i)
        {
            sum += pulseShape (t, d, w);
            t = advancePhase (t, d);
        }
        EXPECT_NEAR (sum / 4800.0, 0.0, 2e-3);
    }
}

TEST (Oscillators, TriangleIntegratesTheSquareWithALeak)
{
    float state = 0.0f;
    EXPECT_FLOAT_EQ (triangleShape (state, 0.25f, 0.01f), 0.04f);
    EXPECT_FLOAT_EQ (state, 0.04f);

    // With no input left (increment 0), an offset decays by 0.9995 per sample.
    state = 0.5f;
    for (int i = 0; i < 100; ++i)
        triangleShape (state, 0.25f, 0.0f);
    EXPECT_NEAR (state, 0.5 * std::pow (0.9995, 100), 1e-5);

    // A full-rate run settles to a peak of about 1.
    state = 0.0f;
    float t = 0.0f, peak = 0.0f;
    const float d = 220.0f / 48000.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float s = triangleShape (state, t, d);
        if (i > 24000)
            peak = std::max (peak, std::abs (s));
        t = advancePhase (t, d);
    }
    EXPECT_NEAR (peak, 1.0f, 0.05f);
}

TEST (Oscillators, TriangleStartsWithoutAnOffset)
{
    // Ten whole cycles of 192 samples from the start of a note: started where the settled
    // triangle is, they carry no DC; started from 0 they would.
    auto meanOfTenCycles = [] (float start, float state) {
        const float d = 1.0f / 192.0f;
        float t = start;
        double sum = 0.0;
        for (int i = 0; i < 1920; ++i)
        {
            sum += triangleShape (state, t, d);
            t = advancePhase (t, d);
        }
        return sum / 1920.0;
    };
    for (float start : { 0.0f, 0.13f, 0.5f, 0.81f })
    {
        SCOPED_TRACE (start);
        EXPECT_NEAR (meanOfTenCycles (start, triangleStart (start)), 0.0, 0.03);   // the leak bends the edges a little
    }
    EXPECT_GT (std::abs (meanOfTenCycles (0.0f, 0.0f)), 0.3);
    EXPECT_GT (std::abs (meanOfTenCycles (0.5f, 0.0f)), 0.3);

    EXPECT_EQ (triangleStart (0.0f), -1.0f);
    EXPECT_EQ (triangleStart (0.25f), 0.0f);
    EXPECT_EQ (triangleStart (0.5f), 1.0f);
    EXPECT_EQ (triangleStart (0.75f), 0.0f);
}

TEST (Oscillators, SineAndPhaseWrapping)
{
    EXPECT_FLOAT_EQ (sineShape (0.25f), 1.0f);
    EXPECT_EQ (sineShape (0.0f), 0.0f);
    EXPECT_EQ (sineShape (0.1f), (float) std::sin (6.283185307179586 * (double) 0.1f));

    EXPECT_FLOAT_EQ (advancePhase (0.9f, 0.2f), 0.1f);
    EXPECT_EQ (advancePhase (0.75f, 0.25f), 1.0f);   // exactly 1 stays
    EXPECT_EQ (advancePhase (0.5f, 0.25f), 0.75f);

    float tri = 0.0f;
    EXPECT_EQ (oscillatorSample (7, 0.3f, 0.01f, 0.5f, tri), 0.0f);   // unknown shape: silence
}

//==============================================================================
namespace
{
    int stepsUntil (VoiceEnvelope& env, EnvelopeStage stage, int limit = 1000000)
    {
        int steps = 0;
        while (env.stage != stage && steps < limit)
        {
            env.step();
            ++steps;
        }
        return steps;
    }
}

TEST (Envelope, AttackRisesLinearlyToOne)
{
    VoiceEnvelope env;
    env.setup (0.01f, 0.3f, 0.75f, 0.35f);
    EXPECT_FLOAT_EQ (env.attackStep, 1.0f / 480.0f);

    env.trigger();
    EXPECT_EQ (env.level, 0.0f);
    env.step();
    EXPECT_FLOAT_EQ (env.level, 1.0f / 480.0f);

    const int steps = 1 + stepsUntil (env, EnvelopeStage::DecaySustain);
    EXPECT_NEAR (steps, 480, 1);
    EXPECT_EQ (env.level, 1.0f);
}

TEST (Envelope, DecayApproachesSustainAndFollowsItsChanges)
{
    VoiceEnvelope env;
    env.setup (0.0f, 0.0f, 0.5f, 0.1f);   // shorter than a sample: n = 1
    EXPECT_NEAR (env.decayCoeff, 0.9989922f, 1e-6f);

    env.trigger();
    env.step();   // attack step 1 reaches the top at once
    EXPECT_EQ (env.stage, EnvelopeStage::DecaySustain);
    env.step();
    EXPECT_NEAR (env.level, 0.5f, 0.5f * 0.00101f);   // e^-6.9 of the distance left

    env.setup (0.0f, 0.1f, 0.2f, 0.1f);   // 4800 samples to cover 60 dB
    for (int i = 0; i < 4800; ++i)
        env.step();
    EXPECT_NEAR (env.level, 0.2f, 0.3f * 0.0011f);
}

TEST (Envelope, FadeFallsSmoothlyToZeroInItsFixedLengthThenIdles)
{
    VoiceEnvelope e;
    e.trigger();
    e.level = 0.8f;
    e.stage = EnvelopeStage::DecaySustain;
    e.fadeOut (240);
    e.release();   // a fading envelope keeps fading
    EXPECT_EQ (e.stage, EnvelopeStage::Fade);

    float previous = 0.8f, biggestStep = 0.0f;
    for (int i = 1; i < 240; ++i)
    {
        const float level = e.step();
        ASSERT_LT (level, previous) << i;
        biggestStep = std::max (biggestStep, previous - level);
        if (i == 1 || i == 239)   // no corner at either end: the first and last steps are tiny
        {
            EXPECT_LT (previous - level, 2e-4f) << i;
        }
        previous = level;
    }
    EXPECT_NEAR (biggestStep, 0.8f * 1.5f / 240.0f, 1e-4f);   // the S-curve's slope at its middle
    EXPECT_EQ (e.stage, EnvelopeStage::Fade);
    EXPECT_EQ (e.step(), 0.0f);
    EXPECT_TRUE (e.isIdle());

    // Nothing to fade: silent at once.
    e.trigger();
    e.fadeOut (240);
    EXPECT_TRUE (e.isIdle());
}

TEST (Envelope, ReleaseFallsSixtyDecibelsPerStageTimeThenIdles)
{
    VoiceEnvelope env;
    env.sampleRate = 1000.0f;
    env.setup (0.001f, 0.1f, 1.0f, 0.1f);   // release n = 100 samples
    env.trigger();
    stepsUntil (env, EnvelopeStage::DecaySustain);
    EXPECT_EQ (env.level, 1.0f);

    env.release();
    EXPECT_EQ (env.stage, EnvelopeStage::Release);
    for (int i = 0; i < 100; ++i)
        env.step();
    EXPECT_NEAR (env.level, 0.001f, 0.00005f);

    const int total = 100 + stepsUntil (env, EnvelopeStage::Idle);
    EXPECT_NEAR (total, 134, 1);
    EXPECT_EQ (env.level, 0.0f);

    env.release();   // an idle envelope stays idle
    EXPECT_EQ (env.stage, EnvelopeStage::Idle);

    env.trigger();
    env.step();
    env.kill();
    EXPECT_EQ (env.stage, EnvelopeStage::Idle);
    EXPECT_EQ (env.level, 0.0f);
}

//==============================================================================
TEST (StateVariableFilter, DcResponsePerMode)
{
    const auto coeffs = SvfCoefficients::make (1000.0, 0.5f, 48000.0);
    const struct { FilterMode mode; float dc; } cases[] = {
        { FilterMode::LowPass, 1.0f }, { FilterMode::BandPass, 0.0f },
        { FilterMode::HighPass, 0.0f }, { FilterMode::Notch, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.mode);
        SvfState state;
        float out = 0.0f;
        for (int i = 0; i < 20000; ++i)
            out = svfProcess (state, coeffs, c.mode, 1.0f);
        EXPECT_NEAR (out, c.dc, 1e-5f);
    }
}

TEST (StateVariableFilter, NotchIsLowPlusHigh)
{
    const auto coeffs = SvfCoefficients::make (2500.0, 0.8f, 48000.0);
    SvfState state;
    std::uint32_t rng = 99;

    for (int i = 0; i < 2000; ++i)
    {
        const float x = 2.0f * uniformRandom (rng) - 1.0f;
        SvfState low = state, high = state;
        const float notch = svfProcess (state, coeffs, FilterMode::Notch, x);
        const float sum = svfProcess (low, coeffs, FilterMode::LowPass, x) + svfProcess (high, coeffs, FilterMode::HighPass, x);
        ASSERT_NEAR (notch, sum, 1e-5f) << "sample " << i;
    }
}

//==============================================================================
TEST (Noise, XorshiftAndUniformValues)
{
    std::uint32_t x = 1;
    EXPECT_EQ (xorshift32 (x), 270369u);
    EXPECT_EQ (x, 270369u);

    x = 1;
    EXPECT_EQ (uniformRandom (x), (float) (270369u & 0xFFFFFFu) / 16777216.0f);

    x = 0xFFFFFFFFu;
    for (int i = 0; i < 10000; ++i)
    {
        const float u = uniformRandom (x);
        ASSERT_GE (u, 0.0f);
        ASSERT_LT (u, 1.0f);
        ASSERT_NE (x, 0u);
    }
}

TEST (Noise, LevelZeroDrawsNothing)
{
    std::uint32_t x = 12345;
    EXPECT_EQ (noiseSample (x, 0.0f), 0.0f);
    EXPECT_EQ (x, 12345u);

    std::uint32_t expected = 12345;
    const float u = uniformRandom (expected);
    EXPECT_FLOAT_EQ (noiseSample (x, 0.5f), 0.5f * (2.0f * u - 1.0f) * 0.7f);
    EXPECT_EQ (x, expected);

    float peak = 0.0f;
    for (int i = 0; i < 10000; ++i)
        peak = std::max (peak, std::abs (noiseSample (x, 1.0f)));
    EXPECT_LE (peak, 0.7f);
    EXPECT_GT (peak, 0.69f);
}
