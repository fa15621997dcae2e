#pragma once

#include "CopyKernel.h"

/**
    Voices side by side: where each voice has a single copy, up to eight voices share the
    vectors instead of one voice's copies, voice v in lane v, oscillators and envelopes
    alike, with the same arithmetic per voice as the copy kernel. A segment ends where
    the next control tick of any of the voices is due.
*/
namespace unison
{
    /** The voices of a side-by-side segment: their copy, pan gains, norms, velocity gains,
        envelopes and noise generators. */
    struct LaneVoices
    {
        int count = 0;   ///< voices in lanes 0 .. count - 1
        CopyOscillator osc1, osc2;
        EightValues leftGain, rightGain, norm, voiceGain;
        VoiceEnvelope amp[maxCopies], filter[maxCopies];
        std::uint32_t random[maxCopies];
        float noiseLevel = 0.0f;
    };

    /** A side-by-side segment's results, sample j in row j, voice v in lane v. */
    struct LaneSegment
    {
        EightValues left[segmentLength], right[segmentLength], gain[segmentLength];
        EightValues amplitude[segmentLength], noise[segmentLength];
        int end[maxCopies];   ///< each voice's samples up to the one where its amplitude envelope finished
    };

    /** Renders `numSamples` (at most segmentLength) of the voices side by side. The settings'
        shapes, pulse width, mix and noise switch apply to all; their copies, gains and norm
        are taken from `voices` instead. */
    void renderSideBySide (const SegmentSettings& settings, LaneVoices& voices, int numSamples, LaneSegment& out) noexcept;
}
