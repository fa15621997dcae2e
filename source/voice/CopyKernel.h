#pragma once

#include "dsp/EightValues.h"
#include "dsp/SignalPrimitives.h"

#include <array>
#include <cstdint>
#include <cstring>

/**
    The oscillator-copy kernel: one segment (up to a control interval) of a voice's
    unison copies, both oscillators of every copy side by side on vector lanes, with the
    voice's envelopes and noise alongside, mixed and panned into the voice's left and
    right filter input. Four copies take one four-lane vector; more take one eight-lane
    vector where the AVX kernels run, else two four-lane ones.
*/
namespace unison
{
    constexpr int maxCopies = 8;

    /** Samples between control ticks: the most a segment holds. */
    constexpr int segmentLength = 32;

    static_assert (segmentLength % widestVector == 0, "segments are read as whole vectors");

    /** One oscillator's eight copies. */
    struct CopyOscillator
    {
        EightValues phase, increment, triState;
    };

    /** What a segment of a voice's copies takes from the voice and its parameters. */
    struct SegmentSettings
    {
        int shape1, shape2;
        float pulseWidth;
        int copies;
        EightValues leftGains, rightGains;
        float dry, wet;   ///< the oscillators' mix: 1 - mix and mix
        float norm, voiceGain;
        bool noisy;
    };

    /** The per-sample scalar work of a segment, which the vector loop carries along so
        that its short dependency chains overlap with the oscillators: both envelopes and
        the noise. Samples after the one where the amplitude envelope finishes are never
        used, so their steps need not stop. */
    struct SegmentSteps
    {
        VoiceEnvelope amp, filter;
        std::uint32_t random;
        float noiseLevel;
        int end;   ///< the samples up to the one where `amp` finished, or all of them
        float amplitude[segmentLength], noise[segmentLength];
    };

    /** A segment's filter input, left and right, and its gain (amplitude x velocity gain),
        sample by sample. */
    struct MixedSegment
    {
        float left[segmentLength], right[segmentLength], gain[segmentLength];
    };

    using CopyArray = std::array<float, maxCopies>;

    /** The first `copies` copies of an oscillator in lanes; the lanes not played get
        harmless values and are never written back. */
    inline CopyOscillator loadCopies (const CopyArray& phase, const CopyArray& increment, const CopyArray& triState,
                                      int copies) noexcept
    {
        CopyOscillator oscillator;
        float* phases = oscillator.phase.data();
        float* increments = oscillator.increment.data();
        float* triStates = oscillator.triState.data();
        for (int i = 0; i < maxCopies; ++i)
        {
            const bool played = i < copies;
            phases[i] = played ? phase[(size_t) i] : 0.0f;
            increments[i] = played ? increment[(size_t) i] : 0.01f;
            triStates[i] = played ? triState[(size_t) i] : 0.0f;
        }
        return oscillator;
    }

    /** Writes the played copies' phases and triangle states back. */
    inline void storeCopies (const CopyOscillator& oscillator, CopyArray& phase, CopyArray& triState, int copies) noexcept
    {
        for (int i = 0; i < copies; ++i)
        {
            phase[(size_t) i] = oscillator.phase.data()[i];
            triState[(size_t) i] = oscillator.triState.data()[i];
        }
    }

    /** Renders `numSamples` (at most segmentLength) of both oscillators' copies, steps the
        envelopes and the noise, and mixes the samples up to the one where the amplitude
        envelope finished (steps.end) into `mixed`. */
    void renderSegment (const SegmentSettings& settings, CopyOscillator& osc1, CopyOscillator& osc2, int numSamples,
                        SegmentSteps& steps, MixedSegment& mixed) noexcept;
}
