#include "SideBySideKernel.h"

#include "OscillatorLoop.h"

namespace
{
    using namespace unison;
    using namespace unison::lanes;

    /** Envelopes side by side, one per lane: VoiceEnvelope::step in every lane at once,
        each stage's result computed and the lane's own selected, so that every lane
        rounds as the envelope on its own does. The stage and the fade's count are held as
        floats (small whole numbers, exact), so that AVX without its integer half does all. */
    template <typename Vec>
    struct EnvelopeLanes
    {
        using Mask = BitsOf<Vec>;
        static constexpr size_t width = sizeof (Vec) / sizeof (float);

        Vec level, attackStep, decayCoeff, sustainLevel, releaseCoeff, fadeFrom, fadeScale, stage, fadeLeft;

        static Mask stageIs (const Vec& stage, EnvelopeStage s) noexcept { return stage == (float) (int) s; }

        forcedInline void load (const VoiceEnvelope* envelopes) noexcept
        {
            float values[9][width];
            for (size_t v = 0; v < width; ++v)
            {
                const auto& e = envelopes[v];
                values[0][v] = e.level;
                values[1][v] = e.attackStep;
                values[2][v] = e.decayCoeff;
                values[3][v] = e.sustainLevel;
                values[4][v] = e.releaseCoeff;
                values[5][v] = e.fadeFrom;
                values[6][v] = e.fadeScale;
                values[7][v] = (float) (int) e.stage;
                values[8][v] = (float) e.fadeLeft;
            }
            Vec* fields[] = { &level, &attackStep, &decayCoeff, &sustainLevel, &releaseCoeff, &fadeFrom, &fadeScale,
                              &stage, &fadeLeft };
            for (int f = 0; f < 9; ++f)
                std::memcpy (fields[f], values[f], sizeof (Vec));
        }

        /** Only the state that steps changes goes back. */
        forcedInline void store (VoiceEnvelope* envelopes) const noexcept
        {
            float levels[width], stages[width], fades[width];
            std::memcpy (levels, &level, sizeof (levels));
            std::memcpy (stages, &stage, sizeof (stages));
            std::memcpy (fades, &fadeLeft, sizeof (fades));
            for (size_t v = 0; v < width; ++v)
            {
                envelopes[v].level = levels[v];
                envelopes[v].stage = (EnvelopeStage) (int) stages[v];
                envelopes[v].fadeLeft = (int) fades[v];
            }
        }

        /** One sample in every lane; returns the new levels. */
        forcedInline Vec step() noexcept
        {
            const Vec one = splat<Vec> (1.0f), zero = splat<Vec> (0.0f);

            const Vec attack = level + attackStep;
            const Mask attackDone = attack >= one;
            const Vec decay = level + (sustainLevel - level) * decayCoeff;
            const Vec release = level - releaseCoeff * level;
            const Mask releaseDone = release < 0.0001f;
            const Vec fadeNext = fadeLeft - 1.0f;
            const Vec rest = fadeNext * fadeScale;
            const Vec fade = fadeFrom * rest * rest * (3.0f - 2.0f * rest);
            const Mask fadeDone = fadeNext == 0.0f;

            const Mask inAttack = stageIs (stage, EnvelopeStage::Attack);
            const Mask inDecay = stageIs (stage, EnvelopeStage::DecaySustain);
            const Mask inRelease = stageIs (stage, EnvelopeStage::Release);
            const Mask inFade = stageIs (stage, EnvelopeStage::Fade);

            Vec next = level;
            next = inAttack ? (attackDone ? one : attack) : next;
            next = inDecay ? decay : next;
            next = inRelease ? (releaseDone ? zero : release) : next;
            next = inFade ? (fadeDone ? zero : fade) : next;
            level = next;

            Vec nextStage = stage;
            nextStage = (inAttack & attackDone) ? splat<Vec> ((float) (int) EnvelopeStage::DecaySustain) : nextStage;
            nextStage = ((inRelease & releaseDone) | (inFade & fadeDone)) ? splat<Vec> ((float) (int) EnvelopeStage::Idle)
                                                                          : nextStage;
            stage = nextStage;
            fadeLeft = inFade ? fadeNext : fadeLeft;
            return level;
        }
    };

    /** Every lane's voice's envelopes, side by side, and its noise. */
    template <typename Vec, size_t parts>
    struct LaneSteps
    {
        static constexpr int width = (int) (sizeof (Vec) / sizeof (float));

        LaneSteps (LaneVoices& voicesToStep, LaneSegment& segment) noexcept
            : voices (voicesToStep), out (segment), played ((1u << voices.count) - 1u)
        {
            for (size_t h = 0; h < parts; ++h)
            {
                amp[h].load (voices.amp + h * width);
                filter[h].load (voices.filter + h * width);
            }
        }

        LaneVoices& voices;
        LaneSegment& out;
        EnvelopeLanes<Vec> amp[parts], filter[parts];
        const unsigned played;
        unsigned ended = 0;

        forcedInline void step (int j) noexcept
        {
            unsigned idle = 0;
            for (size_t h = 0; h < parts; ++h)
            {
                const Vec level = amp[h].step();
                filter[h].step();
                std::memcpy (out.amplitude[j].data() + h * width, &level, sizeof (level));
                idle |= laneBits (EnvelopeLanes<Vec>::stageIs (amp[h].stage, EnvelopeStage::Idle)) << (h * width);
            }

            if (voices.noiseLevel > 0.0f)
                for (int v = 0; v < voices.count; ++v)
                    out.noise[j].data()[v] = noiseSample (voices.random[v], voices.noiseLevel);

            if (const unsigned newlyEnded = idle & played & ~ended)   // rarely: a note ends here
            {
                for (int v = 0; v < voices.count; ++v)
                    if ((newlyEnded >> v) & 1u)
                        out.end[v] = j + 1;
                ended |= newlyEnded;
            }
        }

        forcedInline void finish() noexcept
        {
            for (size_t h = 0; h < parts; ++h)
            {
                amp[h].store (voices.amp + h * width);
                filter[h].store (voices.filter + h * width);
            }
        }
    };

    /** Mixes and pans each lane's voice on its own, sample by sample: the same operations
        as mixCopiesOn for a single copy, on vectors over voices instead of over samples. */
    template <typename Vec, size_t parts>
    forcedInline void mixLanesOn (const CopySamples& samples1, const CopySamples& samples2, const LaneVoices& voices,
                                  const SegmentSettings& m, int numSamples, LaneSegment& out) noexcept
    {
        constexpr size_t width = sizeof (Vec) / sizeof (float);
        const Vec dry = splat<Vec> (m.dry), wet = splat<Vec> (m.wet);
        auto load = [] (const EightValues& values, size_t h) inlinedLambda {
            Vec v;
            std::memcpy (&v, values.data() + h * width, sizeof (v));
            return v;
        };
        auto store = [] (EightValues& values, size_t h, const Vec& v) inlinedLambda {
            std::memcpy (values.data() + h * width, &v, sizeof (v));
        };

        for (size_t h = 0; h < parts; ++h)
        {
            const Vec leftGain = load (voices.leftGain, h), rightGain = load (voices.rightGain, h);
            const Vec norm = load (voices.norm, h), voiceGain = load (voices.voiceGain, h);
            for (int j = 0; j < numSamples; ++j)
            {
                const Vec mix = load (samples1.value[j], h) * dry + load (samples2.value[j], h) * wet;
                Vec left = splat<Vec> (0.0f) + mix * leftGain;
                Vec right = splat<Vec> (0.0f) + mix * rightGain;
                if (m.noisy)
                {
                    const Vec noise = load (out.noise[j], h);
                    left += noise;
                    right += noise;
                }
                store (out.left[j], h, left * norm);
                store (out.right[j], h, right * norm);
                store (out.gain[j], h, load (out.amplitude[j], h) * voiceGain);
            }
        }
    }

    /** A segment of voices side by side, on vectors of type Vec, `parts` of them: both
        oscillators of every voice with its envelopes and noise, the samples near a step
        completed, then each voice mixed in its lane. */
    template <typename Vec, size_t parts>
    forcedInline void renderSideBySideOn (const SegmentSettings& s, LaneVoices& voices, int numSamples,
                                          CopySamples& samples1, CopySamples& samples2, LaneSegment& out) noexcept
    {
        for (int v = 0; v < voices.count; ++v)
            out.end[v] = numSamples;
        LaneSteps<Vec, parts> laneSteps (voices, out);
        renderCopiesOn<Vec, parts> (s.shape1, s.shape2, voices.osc1, voices.osc2, s.pulseWidth, voices.count, numSamples,
                                    samples1, samples2, laneSteps);
        completeNearStepsOn<Vec> (samples1, s.shape1, voices.osc1.increment, s.pulseWidth);
        completeNearStepsOn<Vec> (samples2, s.shape2, voices.osc2.increment, s.pulseWidth);
        mixLanesOn<Vec, parts> (samples1, samples2, voices, s, numSamples, out);
    }

    TESSARON_KERNEL void renderSideBySideOnFour (const SegmentSettings& s, LaneVoices& voices, int numSamples,
                                                 CopySamples& samples1, CopySamples& samples2, LaneSegment& out) noexcept
    {
        renderSideBySideOn<Float4, 1> (s, voices, numSamples, samples1, samples2, out);
    }

    TESSARON_KERNEL void renderSideBySideOnTwoFours (const SegmentSettings& s, LaneVoices& voices, int numSamples,
                                                     CopySamples& samples1, CopySamples& samples2, LaneSegment& out) noexcept
    {
        renderSideBySideOn<Float4, EightValues::float4Count> (s, voices, numSamples, samples1, samples2, out);
    }

   #ifdef TESSARON_HAS_AVX_KERNELS
    TESSARON_AVX_KERNEL void renderSideBySideAvx (const SegmentSettings& s, LaneVoices& voices, int numSamples,
                                                  CopySamples& samples1, CopySamples& samples2, LaneSegment& out) noexcept
    {
        renderSideBySideOn<Float8, 1> (s, voices, numSamples, samples1, samples2, out);
    }
   #endif
}

void unison::renderSideBySide (const SegmentSettings& settings, LaneVoices& voices, int numSamples,
                               LaneSegment& out) noexcept
{
    CopySamples samples1, samples2;
    if (voices.count <= 4)
        renderSideBySideOnFour (settings, voices, numSamples, samples1, samples2, out);
   #ifdef TESSARON_HAS_AVX_KERNELS
    else if (avxKernelsEnabled())
        renderSideBySideAvx (settings, voices, numSamples, samples1, samples2, out);
   #endif
    else
        renderSideBySideOnTwoFours (settings, voices, numSamples, samples1, samples2, out);
}
