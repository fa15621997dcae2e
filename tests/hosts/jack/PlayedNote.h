#pragma once

// The note every host plays, and what a listener must hear of it: nothing before it, its
// pitch while it is held, and after the release and the reverb tail nothing again.

#include "AudioAnalysis.h"
#include "JackSession.h"
#include "tuning/SystemsCatalogue.h"
#include "tuning/Tuning.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace jackhost
{
    /** A clean sine from oscillator 1 alone, so that zero crossings give the pitch, with the
        reverb left at its default (0.2) unless `hall` says otherwise. Plain values by ID. */
    inline std::vector<std::pair<const char*, float>> sineVoice (float hall = 0.2f, int system = 0)
    {
        return { { "system", (float) system }, { "wave1", 0 }, { "wave2", 0 }, { "mix", 0 }, { "osc2fine", 0 },
                 { "cutoff", 20000 }, { "resonance", 0 }, { "fenv", 0 }, { "sustain", 1 }, { "hall", hall } };
    }

    /** The frequency of a scale step with the tuning parameters at their defaults but
        `system`: root C4 (MIDI 60) at 440 * 2^(-9/12) Hz, as A4 = 440 Hz sits 9 semitones
        above it; 12 equal steps for system 0, the built-in scale otherwise. */
    inline double stepFrequency (int system, int step)
    {
        mt::Tuning tuning;
        tuning.rootFrequency = 440.0 * std::pow (2.0, -9.0 / 12.0);
        if (system != 0)
        {
            const auto scale = mt::builtInScale ((mt::System) system);
            tuning.setScale (scale.data(), scale.size());
        }
        return tuning.frequencyForStep (step);
    }

    constexpr long frames (double seconds) { return (long) (seconds * rate + 0.5); }

    /** The note in a recording: silent for at least `silentBefore` frames from the start,
        at `hz` within a cent on every channel from 0.1 s after its onset to `heldUntil`,
        and exactly silent from at most `tailEndsWithin` frames after `heldUntil` to the end
        (0.3 s at least); no xruns. Prints one line of the hosts' table. */
    inline void expectPlayedNote (const char* host, const Recording& r, long silentBefore, long heldUntil, double hz, long tailEndsWithin)
    {
        SCOPED_TRACE (host);
        ASSERT_FALSE (r.channels.empty());
        const auto length = (long) r.channels[0].size();

        EXPECT_EQ (r["xruns"], 0) << "xruns while recording";
        EXPECT_GE (r.onset(), silentBefore) << "exact silence before the note";

        std::vector<double> cents;
        for (const auto& channel : r.channels)
        {
            const double measured = analysis::frequencyByZeroCrossings (channel, (int) (r.onset() + frames (0.1)), (int) heldUntil, rate);
            cents.push_back (analysis::centsBetween (measured, hz));
            EXPECT_NEAR (cents.back(), 0.0, 1.0) << measured << " Hz, expected " << hz << " Hz";
        }

        EXPECT_GT (r.lastSound(), heldUntil) << "the note sounds until its release";
        EXPECT_LE (r.lastSound(), heldUntil + tailEndsWithin) << "the tail ends in exact zeros";
        EXPECT_GE (length - 1 - r.lastSound(), frames (0.3)) << "and stays silent to the end of the recording";

        std::printf ("[ host     ] %-24s onset frame %ld, %.3f Hz expected, %+.3f / %+.3f ct, last sound %.3f s after the hold, %ld zero frames after, %ld xruns\n",
                     host, r.onset(), hz, cents.front(), cents.back(), (double) (r.lastSound() - heldUntil) / rate,
                     length - 1 - r.lastSound(), r["xruns"]);
    }
}
