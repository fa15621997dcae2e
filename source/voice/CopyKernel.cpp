#include "OscillatorLoop.h"

#include <algorithm>

// Compiled once per instruction set (dsp/InstructionSet.h): the entry points of each.
namespace unison
{
    namespace baseline
    {
        void renderSegmentOnFour (const SegmentSettings&, CopyOscillator&, CopyOscillator&, int, SegmentSteps&,
                                  MixedSegment&) noexcept;
        void renderSegmentOnTwoFours (const SegmentSettings&, CopyOscillator&, CopyOscillator&, int, SegmentSteps&,
                                      MixedSegment&) noexcept;
    }
    namespace avx
    {
        void renderSegmentOnEight (const SegmentSettings&, CopyOscillator&, CopyOscillator&, int, SegmentSteps&,
                                   MixedSegment&) noexcept;
    }
}

namespace
{
    using namespace unison;
    using namespace unison::lanes;

    /** A voice's envelopes and noise, stepped sample by sample inside the oscillator loop;
        its state in locals, so that it stays in registers. */
    struct VoiceSteps
    {
        VoiceSteps (SegmentSteps& stepsToFill, int numSamples) noexcept
            : steps (stepsToFill), amp (steps.amp), filter (steps.filter), random (steps.random),
              noiseLevel (steps.noiseLevel), end (numSamples) {}

        SegmentSteps& steps;
        VoiceEnvelope amp, filter;
        std::uint32_t random;
        const float noiseLevel;
        int end;
        /** Both envelopes in DecaySustain, which they leave only at a tick. */
        const bool decaying = amp.stage == EnvelopeStage::DecaySustain && filter.stage == EnvelopeStage::DecaySustain;

        /** Nothing stops a voice's own segment: its tick comes before it. */
        template <typename Increments>
        forcedInline int stop (int, int numSamples, const Increments&, const Increments&) const noexcept
        {
            return numSamples;
        }

        forcedInline void step (int j) noexcept
        {
            if (decaying)   // nearly always while a note is held: no stage changes, no end
            {
                amp.level += (amp.sustainLevel - amp.level) * amp.decayCoeff;
                filter.level += (filter.sustainLevel - filter.level) * filter.decayCoeff;
                steps.amplitude[j] = amp.level;
            }
            else
            {
                steps.amplitude[j] = stepEnvelope (amp);
                stepEnvelope (filter);
                if (amp.stage == EnvelopeStage::Idle && end > j)
                    end = j + 1;
            }
            steps.noise[j] = noiseSample (random, noiseLevel);
        }

        forcedInline void finish() noexcept
        {
            steps.amp = amp;
            steps.filter = filter;
            steps.random = random;
            steps.end = end;
        }
    };

    /** Mixes, pans and sums the copies of the first `end` samples in copy order, with the
        noise and the unison norm, `width` samples at a time: each block of width samples
        by width copies of the mixed oscillators is transposed, so that the panning and
        the sums run as vectors over samples, adding copy after copy. A row's copies are
        `parts` vectors; the samples up to the next whole vector after `end` must be readable. */
    template <typename Vec, size_t parts>
    forcedInline void mixCopiesOn (const CopySamples& samples1, const CopySamples& samples2, const SegmentSteps& steps,
                                   const SegmentSettings& m, int end, MixedSegment& mixed) noexcept
    {
        constexpr size_t width = sizeof (Vec) / sizeof (float);
        static_assert (parts * width <= (size_t) maxCopies, "a row holds the copies");
        Vec leftGains[parts * width], rightGains[parts * width];   // copy c's gain in every lane
        for (size_t c = 0; c < parts * width; ++c)
        {
            leftGains[c] = splat<Vec> (m.leftGains.values[c]);
            rightGains[c] = splat<Vec> (m.rightGains.values[c]);
        }
        const Vec dry = splat<Vec> (m.dry), wet = splat<Vec> (m.wet);
        const Vec norm = splat<Vec> (m.norm), voiceGain = splat<Vec> (m.voiceGain);

        for (int j = 0; j < end; j += (int) width)
        {
            Vec left = splat<Vec> (0.0f), right = splat<Vec> (0.0f);
            for (size_t h = 0; h < parts; ++h)
            {
                Vec block[width];
                for (size_t c = 0; c < width; ++c)
                {
                    Vec s1, s2;
                    std::memcpy (&s1, samples1.value[(size_t) j + c].data() + h * width, sizeof (Vec));
                    std::memcpy (&s2, samples2.value[(size_t) j + c].data() + h * width, sizeof (Vec));
                    block[c] = s1 * dry + s2 * wet;
                }
                transpose (block);
                for (size_t c = 0; c < width; ++c)
                    if ((int) (h * width + c) < m.copies)
                    {
                        left += block[c] * leftGains[h * width + c];
                        right += block[c] * rightGains[h * width + c];
                    }
            }

            if (m.noisy)
            {
                Vec noise;
                std::memcpy (&noise, steps.noise + j, sizeof (noise));
                left += noise;
                right += noise;
            }
            left *= norm;
            right *= norm;

            Vec amplitude;
            std::memcpy (&amplitude, steps.amplitude + j, sizeof (amplitude));
            const Vec gain = amplitude * voiceGain;
            std::memcpy (mixed.left + j, &left, sizeof (left));
            std::memcpy (mixed.right + j, &right, sizeof (right));
            std::memcpy (mixed.gain + j, &gain, sizeof (gain));
        }
    }

    /** A segment of a voice's copies on vectors of type Vec, `parts` of them to a row of
        copies: both oscillators with the envelopes and the noise, the samples near a step
        completed, then mixed into `mixed` up to the sample where the note ended. */
    template <typename Vec, size_t parts>
    forcedInline void renderSegmentOn (const SegmentSettings& s, CopyOscillator& osc1, CopyOscillator& osc2, int numSamples,
                                       SegmentSteps& steps, MixedSegment& mixed) noexcept
    {
        CopySamples samples1, samples2;
        VoiceSteps voiceSteps { steps, numSamples };
        renderCopiesOn<Vec, parts> (s.shape1, s.shape2, osc1, osc2, s.pulseWidth, s.copies, numSamples, samples1, samples2,
                                    voiceSteps);
        completeNearStepsOn<Vec> (samples1, s.shape1, osc1.increment, s.pulseWidth);
        completeNearStepsOn<Vec> (samples2, s.shape2, osc2.increment, s.pulseWidth);

        for (int j = numSamples; j < roundUpToWidestVector (numSamples); ++j)   // the last vectors, filled up
        {
            samples1.value[j] = samples2.value[j] = EightValues {};
            steps.amplitude[j] = steps.noise[j] = 0.0f;
        }
        mixCopiesOn<Vec, parts> (samples1, samples2, steps, s, steps.end, mixed);
    }
}

#if TESSARON_AVX_VARIANT
TESSARON_KERNEL void unison::avx::renderSegmentOnEight (const SegmentSettings& s, CopyOscillator& osc1, CopyOscillator& osc2,
                                                        int numSamples, SegmentSteps& steps, MixedSegment& mixed) noexcept
{
    renderSegmentOn<Float8, 1> (s, osc1, osc2, numSamples, steps, mixed);
}
#else
TESSARON_KERNEL void unison::baseline::renderSegmentOnFour (const SegmentSettings& s, CopyOscillator& osc1,
                                                            CopyOscillator& osc2, int numSamples, SegmentSteps& steps,
                                                            MixedSegment& mixed) noexcept
{
    renderSegmentOn<Float4, 1> (s, osc1, osc2, numSamples, steps, mixed);
}

TESSARON_KERNEL void unison::baseline::renderSegmentOnTwoFours (const SegmentSettings& s, CopyOscillator& osc1,
                                                                CopyOscillator& osc2, int numSamples, SegmentSteps& steps,
                                                                MixedSegment& mixed) noexcept
{
    renderSegmentOn<Float4, 2> (s, osc1, osc2, numSamples, steps, mixed);
}

void unison::renderSegment (const SegmentSettings& settings, CopyOscillator& osc1, CopyOscillator& osc2,
                            int numSamples, SegmentSteps& steps, MixedSegment& mixed) noexcept
{
    if (settings.copies <= 4)   // one vector of four holds them all
        return baseline::renderSegmentOnFour (settings, osc1, osc2, numSamples, steps, mixed);
   #if TESSARON_AVX_OBJECTS
    if (avxKernelsEnabled())
        return avx::renderSegmentOnEight (settings, osc1, osc2, numSamples, steps, mixed);
   #endif
    baseline::renderSegmentOnTwoFours (settings, osc1, osc2, numSamples, steps, mixed);
}
#endif
