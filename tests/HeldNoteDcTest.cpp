#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

// A held note must carry no DC: it would shift the soft clipper's operating point and
// thump at every note start and end. At -24 dB the soft clipper is almost linear, so
// that measures the voice; at the default gain the clipper bends a lopsided wave (a
// pulse, a sine with a square an octave up) more on its larger side, and the output
// stage must take the offset that leaves off again.

namespace
{
    struct DcAndPeak
    {
        double dc = 0.0, peak = 0.0;
    };

    struct Gain
    {
        const char* name;
        std::optional<float> decibels;   ///< none: the default
    };
    const Gain gains[] = { { "at -24 dB", -24.0f }, { "at the default gain", std::nullopt } };

    /** Holds C4 for three seconds: the note's peak, and the mean of its settled part from
        0.5 s on under a Hann window (so that the cycles cut at the window's edges do not
        read as DC); the larger of both channels. */
    DcAndPeak heldNote (ProcessorHarness& r, const Gain& gain)
    {
        if (gain.decibels)
            r.set (Param::gain, *gain.decibels);
        r.prepare();
        r.render (3.0, ProcessorHarness::noteOn (60));

        DcAndPeak result;
        const int start = r.samplesFor (0.5), end = r.position();
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& x = r.channel (ch);
            double weighted = 0.0, weights = 0.0;
            for (int i = start; i < end; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (i - start) / (end - start - 1));
                weighted += w * x[(size_t) i];
                weights += w;
            }
            result.dc = std::max (result.dc, std::abs (weighted / weights));
            for (float sample : x)
                result.peak = std::max (result.peak, (double) std::abs (sample));
        }
        return result;
    }
}

TEST (HeldNoteDc, NoWaveformCarriesDc)
{
    const struct Case { const char* name; int wave; float width; } cases[] = {
        { "Sinus", 0, 0.3f }, { "Dreieck", 1, 0.3f }, { "Saegezahn", 2, 0.3f }, { "Rechteck", 3, 0.3f },
        { "Puls 5 %", 4, 0.05f }, { "Puls 20 %", 4, 0.2f }, { "Puls 90 %", 4, 0.9f },
    };
    for (const auto& gain : gains)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " " + gain.name);
            ProcessorHarness r;
            r.set (Param::wave1, (float) c.wave);
            r.set (Param::wave2, (float) c.wave);
            r.set (Param::pw, c.width);
            r.set (Param::noise, 0.0f);

            const auto note = heldNote (r, gain);
            ASSERT_GT (note.peak, 0.005);
            EXPECT_LT (note.dc, 0.001 * note.peak) << "DC " << note.dc << " at peak " << note.peak;
        }
}

// The case the clipper's offset was found in: one pulse, filter open, no reverb.
TEST (HeldNoteDc, LopsidedPulseThroughTheSoftClipperAtTheDefaultGain)
{
    ProcessorHarness r;
    r.set (Param::wave1, 4.0f);
    r.set (Param::pw, 0.2f);
    r.set (Param::mix, 0.0f);
    r.set (Param::noise, 0.0f);
    r.set (Param::cutoff, 20000.0f);
    r.set (Param::hall, 0.0f);

    const auto note = heldNote (r, gains[1]);
    ASSERT_GT (note.peak, 0.3);   // loud enough for the clipper to bend it
    EXPECT_LT (note.dc, 0.001 * note.peak) << "DC " << note.dc << " at peak " << note.peak;
}

TEST (HeldNoteDc, NoFactorySoundCarriesDc)
{
    for (const auto& gain : gains)
        for (int program = 0; program < 18; ++program)
        {
            ProcessorHarness r;
            r.processor.setCurrentProgram (program);
            SCOPED_TRACE (r.processor.getProgramName (program).toStdString() + " " + gain.name);

            const auto note = heldNote (r, gain);
            ASSERT_GT (note.peak, 0.0005);
            EXPECT_LT (note.dc, 0.001 * note.peak) << "DC " << note.dc << " at peak " << note.peak;
        }
}

// One step of 3600 cents: C4 sounds at 261.6 Hz, the keys below it at 32.7, 4.1 and
// 0.51 Hz, and far down practically 0 Hz. An oscillator that slow is heard only as its
// start and end, an offset that jumps: such notes stay silent, the rest sound.
TEST (HeldNoteDc, KeysBelowHearingAreSilent)
{
    const struct Case { int key; float mix; float osc2Steps; bool sounds; } cases[] = {
        { 60, 0.0f, 0.0f, true }, { 59, 0.0f, 0.0f, true }, { 58, 0.0f, 0.0f, false }, { 57, 0.0f, 0.0f, false },
        { 0, 0.0f, 0.0f, false }, { 59, 0.5f, 0.0f, true },
        { 60, 1.0f, -2.0f, false },   // only oscillator 2 is heard, two steps down at 4.1 Hz
        { 60, 0.0f, -2.0f, true },    // the same with oscillator 2 unheard
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("key " + std::to_string (c.key) + ", mix " + std::to_string (c.mix));
        ProcessorHarness r;
        r.set (Param::divisions, 1.0f);
        r.set (Param::period, 3600.0f);
        r.set (Param::mix, c.mix);
        r.set (Param::osc2steps, c.osc2Steps);
        r.set (Param::hall, 0.0f);
        r.prepare();
        r.render (0.5, ProcessorHarness::noteOn (c.key));
        r.render (1.0, ProcessorHarness::noteOff (c.key));

        float peak = 0.0f, biggestStep = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& x = r.channel (ch);
            for (size_t i = 0; i < x.size(); ++i)
            {
                peak = std::max (peak, std::abs (x[i]));
                if (i > 0)
                    biggestStep = std::max (biggestStep, std::abs (x[i] - x[i - 1]));
            }
        }
        if (c.sounds)
            EXPECT_GT (peak, 0.01f);
        else
            EXPECT_EQ (peak, 0.0f) << "a step of " << biggestStep;
    }
}

