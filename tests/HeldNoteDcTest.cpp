#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

// A held note must carry no DC: it would shift the soft clipper's operating point and
// thump at every note start and end. The output gain is -24 dB, where the soft clipper
// is almost linear: its own even products of a lopsided wave (a sine with a square an
// octave up, say) are not what is measured here.

namespace
{
    struct DcAndPeak
    {
        double dc = 0.0, peak = 0.0;
    };

    /** Holds C4 for three seconds: the note's peak, and the mean of its settled part from
        0.5 s on under a Hann window (so that the cycles cut at the window's edges do not
        read as DC); the larger of both channels. */
    DcAndPeak heldNote (ProcessorHarness& r)
    {
        r.set (Param::gain, -24.0f);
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
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness r;
        r.set (Param::wave1, (float) c.wave);
        r.set (Param::wave2, (float) c.wave);
        r.set (Param::pw, c.width);
        r.set (Param::noise, 0.0f);

        const auto note = heldNote (r);
        ASSERT_GT (note.peak, 0.005);
        EXPECT_LT (note.dc, 0.001 * note.peak) << "DC " << note.dc << " at peak " << note.peak;
    }
}

TEST (HeldNoteDc, NoFactorySoundCarriesDc)
{
    for (int program = 0; program < 18; ++program)
    {
        ProcessorHarness r;
        r.processor.setCurrentProgram (program);
        SCOPED_TRACE (r.processor.getProgramName (program).toStdString());

        const auto note = heldNote (r);
        ASSERT_GT (note.peak, 0.0005);
        EXPECT_LT (note.dc, 0.001 * note.peak) << "DC " << note.dc << " at peak " << note.peak;
    }
}

