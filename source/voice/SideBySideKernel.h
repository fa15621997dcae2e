#pragma once

#include "CopyKernel.h"
#include "FilterKernel.h"

/**
    Voices side by side: where each voice has a single copy, up to eight voices share the
    vectors instead of one voice's copies, voice v in lane v, oscillators, envelopes and
    filters alike, with the same arithmetic per voice as the copy kernel and the group
    filter. One loop takes every sample from the oscillators through the filter to the
    voice's gain, its state in registers; each voice's control tick runs inside it, before
    its own sample, so that voices started at different times still share the loop.
*/
namespace unison
{
    /** Samples a side-by-side piece renders at most: longer than the group filter's
        pieces, since its state stays in the kernel between the control ticks. */
    constexpr int sideBySideLength = 256;

    /** The voices of a side-by-side piece: their copy, pan gains, norms, velocity gains,
        envelopes, noise generators and filters. */
    struct LaneVoices
    {
        int count = 0;   ///< voices in lanes 0 .. count - 1
        CopyOscillator osc1, osc2;
        EightValues leftGain, rightGain, norm, voiceGain;
        EightValues filterG, filterK;         ///< the filter coefficients
        voicegroup::FilterState filterState;
        VoiceEnvelope amp[maxCopies], filter[maxCopies];
        std::uint32_t random[maxCopies];
        float noiseLevel = 0.0f;
    };

    /** Runs the control tick of the voice in a lane, inside a side-by-side piece. The
        lane's envelopes hold the voice's envelope state up to the tick; the tick writes
        what it sets back into the lane: the increments, the gains and norm, the filter
        coefficients, and the envelopes' coefficients and stages (a tick may release the
        note). */
    class LaneTicker
    {
    public:
        virtual ~LaneTicker() = default;
        virtual void tick (int lane, LaneVoices& voices) noexcept = 0;
    };

    /** Where a side-by-side piece adds its voices, voice after voice, each sample's sum in
        the voices' order: left and right into two channels, or their mean into one. */
    struct LaneOutput
    {
        float* left = nullptr;    ///< channel 0 from the piece's first sample; nullptr: no channel
        float* right = nullptr;   ///< channel 1; nullptr: a single channel
        float scale = 1.0f;       ///< every voice's filtered samples join the mix at this scale
    };

    /** Renders `numSamples` (at most sideBySideLength) of the voices side by side
        through their filters and adds them to the output; end[v] becomes each voice's
        samples up to the one where its amplitude envelope finished, the samples it adds.
        Lane v's control tick comes before sample firstTick[v] and every segmentLength
        samples after it; a lane idle from the start (or once it ends) ticks no more. The
        settings' shapes, pulse width, mix and noise switch apply to all; their copies,
        gains and norm are taken from `voices` instead. */
    void renderSideBySide (const SegmentSettings& settings, FilterMode mode, LaneVoices& voices, LaneTicker& ticker,
                           const int* firstTick, int numSamples, const LaneOutput& output, int* end) noexcept;
}
