#include "CopyKernel.h"

#include <algorithm>
#include <cstring>

namespace
{
    using namespace unison;

    /** A segment of one oscillator's copies, row j for sample j: the phase each sample was
        computed at and the sample. `nearStep` lists the copies near a step, whose samples
        still lack their poly-BLEP residual, as row x 8 + copy. */
    struct CopySamples
    {
        EightValues phase[segmentLength], value[segmentLength];
        std::uint16_t nearStep[segmentLength * maxCopies + maxCopies];
        int nearStepCount = 0;

        const float* phases() const noexcept { return phase[0].data(); }
        float* values() noexcept { return value[0].data(); }
    };

    /** Stands in for the poly-BLEP residual in the vector loop: it contributes nothing and
        records the lanes where the real residual would not be zero. Far from the steps,
        which is nearly always, x - 0 is the exact sample; the lanes near a step are computed
        again afterwards with the real residual. This keeps the divisions and the rarely
        taken branches out of the loop. */
    template <typename Vec>
    struct DeferredResidual
    {
        using Mask = decltype (Vec {} < Vec {});
        Mask& near;

        Vec operator() (const Vec& t, const Vec& d) const noexcept
        {
            near |= nearStep (t, d);
            return Vec {};
        }
    };

    /** Calls `use` with the shape as a function (vector index, phases, increments,
        triangle states, result, lanes near a step) on vectors of copies. Square is
        the pulse of width 0.5. The triangle integrates its residual, so it takes it at
        once. Vectors go by reference, so no eight-lane vector is passed by value outside
        the AVX function. */
    template <typename Vec, typename Use>
    forcedInline void withShape (int shape, float pulseWidth, int copies, Use&& use)
    {
        constexpr int width = (int) (sizeof (Vec) / sizeof (float));
        using Mask = typename DeferredResidual<Vec>::Mask;

        switch ((Waveform) shape)
        {
            case Waveform::Sine:
                use ([copies] (size_t part, const Vec& t, const Vec&, Vec&, Vec& out, Mask&) {
                    out = Vec {};
                    for (int k = 0; k < width; ++k)
                        if ((int) part * width + k < copies)   // a sine per played copy only
                            out[k] = sineShape (t[k]);
                });
                break;

            case Waveform::Triangle:
                use ([] (size_t, const Vec& t, const Vec& d, Vec& tri, Vec& out, Mask&) { out = triangleShape (tri, t, d); });
                break;

            case Waveform::Saw:
                use ([] (size_t, const Vec& t, const Vec& d, Vec&, Vec& out, Mask& near) {
                    out = sawShape (t, d, DeferredResidual<Vec> { near });
                });
                break;

            case Waveform::Square:
            case Waveform::Pulse:
            {
                const Vec w = splat<Vec> ((Waveform) shape == Waveform::Square ? 0.5f : pulseWidth);
                use ([&w] (size_t, const Vec& t, const Vec& d, Vec&, Vec& out, Mask& near) {
                    out = pulseShape (t, d, w, DeferredResidual<Vec> { near });
                });
                break;
            }

            default:
                use ([] (size_t, const Vec&, const Vec&, Vec&, Vec& out, Mask&) { out = Vec {}; });
                break;
        }
    }

    /** The set bits of every byte, as a count and a list of bit positions. */
    struct BitList
    {
        Index8 positions;
        int count;
    };

    const std::array<BitList, 256> bitLists = [] {
        std::array<BitList, 256> lists {};
        for (unsigned bits = 0; bits < 256; ++bits)
            for (std::uint16_t k = 0; k < 8; ++k)
                if ((bits >> k) & 1u)
                    lists[bits].positions[lists[bits].count++] = k;
        return lists;
    }();

    /** Samples with their residual for a vector of copies, each with its own phase and
        increment. The shapes that take their residual at once never leave a copy near a
        step. */
    template <typename Vec>
    forcedInline void exactSamples (int shape, const Vec& t, const Vec& d, float pulseWidth, Vec& out) noexcept
    {
        switch ((Waveform) shape)
        {
            case Waveform::Saw:    out = sawShape (t, d, PolyBlepEveryLane {}); break;
            case Waveform::Square: out = squareShape (t, d, PolyBlepEveryLane {}); break;
            case Waveform::Pulse:  out = pulseShape (t, d, splat<Vec> (pulseWidth), PolyBlepEveryLane {}); break;
            case Waveform::Sine:
            case Waveform::Triangle:
            default:               out = Vec {}; break;
        }
    }

    /** Gives the copies the vector loop found near a step their samples with the residual,
        a vector of them at a time, so that the loop does not branch but at its end. */
    template <typename Vec>
    forcedInline void completeNearStepsOn (CopySamples& segment, int shape, const EightValues& increment,
                                           float pulseWidth) noexcept
    {
        constexpr int width = (int) (sizeof (Vec) / sizeof (float));
        const int count = segment.nearStepCount;
        if (count == 0)
            return;
        for (int n = count; n % width != 0; ++n)   // the last vector repeats the last copy
            segment.nearStep[n] = segment.nearStep[count - 1];

        const float* increments = increment.data();
        const float* phases = segment.phases();
        float* values = segment.values();

        for (int n = 0; n < count; n += width)
        {
            Vec t, d, out;
            for (int i = 0; i < width; ++i)
            {
                t[i] = phases[segment.nearStep[n + i]];
                d[i] = increments[segment.nearStep[n + i] % maxCopies];
            }
            exactSamples (shape, t, d, pulseWidth, out);
            for (int i = 0; i < width; ++i)
                values[segment.nearStep[n + i]] = out[i];
        }
    }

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

        forcedInline void step (int j) noexcept
        {
            steps.amplitude[j] = amp.step();
            filter.step();
            steps.noise[j] = noiseSample (random, noiseLevel);
            if (amp.isIdle() && end > j)
                end = j + 1;
        }

        forcedInline void finish() noexcept
        {
            steps.amp = amp;
            steps.filter = filter;
            steps.random = random;
            steps.end = end;
        }
    };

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

    /** Both oscillators of the copies for a segment on `parts` vectors of type Vec (four
        or eight copies each), into the segments as far as the parts reach. The two oscillators run
        in one loop, so their phase updates overlap; the copies near a step are listed in
        the segments. */
    template <typename Vec, size_t parts, typename Steps>
    forcedInline void renderCopiesOn (int shape1, int shape2, CopyOscillator& osc1, CopyOscillator& osc2, float pulseWidth,
                                      int copies, int numSamples, CopySamples& samples1, CopySamples& samples2,
                                      Steps& steps) noexcept
    {
        constexpr int width = (int) (sizeof (Vec) / sizeof (float));
        using Mask = typename DeferredResidual<Vec>::Mask;

        Vec t1[parts], d1[parts], tri1[parts], t2[parts], d2[parts], tri2[parts];
        std::memcpy (t1, &osc1.phase, sizeof (t1));
        std::memcpy (d1, &osc1.increment, sizeof (d1));
        std::memcpy (tri1, &osc1.triState, sizeof (tri1));
        std::memcpy (t2, &osc2.phase, sizeof (t2));
        std::memcpy (d2, &osc2.increment, sizeof (d2));
        std::memcpy (tri2, &osc2.triState, sizeof (tri2));
        const unsigned played = (1u << copies) - 1u;
        int nearSteps1 = 0, nearSteps2 = 0;

        withShape<Vec> (shape1, pulseWidth, copies, [&] (auto&& first) inlinedLambda {
            withShape<Vec> (shape2, pulseWidth, copies, [&] (auto&& second) inlinedLambda {
                for (int j = 0; j < numSamples; ++j)
                {
                    steps.step (j);

                    Vec s1[parts], s2[parts];
                    unsigned near1 = 0, near2 = 0;
                    for (size_t h = 0; h < parts; ++h)
                    {
                        Mask m1 {}, m2 {};
                        first (h, t1[h], d1[h], tri1[h], s1[h], m1);
                        second (h, t2[h], d2[h], tri2[h], s2[h], m2);
                        near1 |= laneBits (m1) << (h * width);
                        near2 |= laneBits (m2) << (h * width);
                    }
                    for (size_t h = 0; h < parts; ++h)   // vector by vector, so the values stay in registers
                    {
                        std::memcpy (&samples1.phase[j].part[h * sizeof (Vec) / sizeof (Float4)], &t1[h], sizeof (Vec));
                        std::memcpy (&samples2.phase[j].part[h * sizeof (Vec) / sizeof (Float4)], &t2[h], sizeof (Vec));
                        std::memcpy (&samples1.value[j].part[h * sizeof (Vec) / sizeof (Float4)], &s1[h], sizeof (Vec));
                        std::memcpy (&samples2.value[j].part[h * sizeof (Vec) / sizeof (Float4)], &s2[h], sizeof (Vec));
                    }
                    const auto rowStart = (std::uint16_t) (j * maxCopies);
                    const auto& list1 = bitLists[near1 & played];
                    const auto& list2 = bitLists[near2 & played];
                    const Index8 marks1 = list1.positions + rowStart, marks2 = list2.positions + rowStart;
                    std::memcpy (samples1.nearStep + nearSteps1, &marks1, sizeof (marks1));
                    std::memcpy (samples2.nearStep + nearSteps2, &marks2, sizeof (marks2));
                    nearSteps1 += list1.count;
                    nearSteps2 += list2.count;

                    for (size_t h = 0; h < parts; ++h)
                    {
                        t1[h] = advancePhase (t1[h], d1[h]);
                        t2[h] = advancePhase (t2[h], d2[h]);
                    }
                }
            });
        });

        std::memcpy (&osc1.phase, t1, sizeof (t1));
        std::memcpy (&osc1.triState, tri1, sizeof (tri1));
        std::memcpy (&osc2.phase, t2, sizeof (t2));
        std::memcpy (&osc2.triState, tri2, sizeof (tri2));
        steps.finish();
        samples1.nearStepCount = nearSteps1;
        samples2.nearStepCount = nearSteps2;
    }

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
            leftGains[c] = splat<Vec> (m.leftGains.get ((int) c));
            rightGains[c] = splat<Vec> (m.rightGains.get ((int) c));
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
                    std::memcpy (&s1, reinterpret_cast<const float*> (&samples1.value[(size_t) j + c]) + h * width, sizeof (Vec));
                    std::memcpy (&s2, reinterpret_cast<const float*> (&samples2.value[(size_t) j + c]) + h * width, sizeof (Vec));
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
                                       CopySamples& samples1, CopySamples& samples2, SegmentSteps& steps,
                                       MixedSegment& mixed) noexcept
    {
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

    TESSARON_KERNEL void renderSegmentOnFour (const SegmentSettings& s, CopyOscillator& osc1, CopyOscillator& osc2,
                                              int numSamples, CopySamples& samples1, CopySamples& samples2,
                                              SegmentSteps& steps, MixedSegment& mixed) noexcept
    {
        renderSegmentOn<Float4, 1> (s, osc1, osc2, numSamples, samples1, samples2, steps, mixed);
    }

    TESSARON_KERNEL void renderSegmentOnTwoFours (const SegmentSettings& s, CopyOscillator& osc1, CopyOscillator& osc2,
                                                  int numSamples, CopySamples& samples1, CopySamples& samples2,
                                                  SegmentSteps& steps, MixedSegment& mixed) noexcept
    {
        renderSegmentOn<Float4, EightValues::float4Count> (s, osc1, osc2, numSamples, samples1, samples2, steps, mixed);
    }

   #ifdef TESSARON_HAS_AVX_KERNELS
    TESSARON_AVX_KERNEL void renderSegmentAvx (const SegmentSettings& s, CopyOscillator& osc1, CopyOscillator& osc2,
                                               int numSamples, CopySamples& samples1, CopySamples& samples2,
                                               SegmentSteps& steps, MixedSegment& mixed) noexcept
    {
        renderSegmentOn<Float8, 1> (s, osc1, osc2, numSamples, samples1, samples2, steps, mixed);
    }
   #endif
}

void unison::renderSegment (const SegmentSettings& settings, CopyOscillator& osc1, CopyOscillator& osc2,
                            int numSamples, SegmentSteps& steps, MixedSegment& mixed) noexcept
{
    CopySamples samples1, samples2;
    if (settings.copies <= 4)   // one vector of four holds them all
        renderSegmentOnFour (settings, osc1, osc2, numSamples, samples1, samples2, steps, mixed);
   #ifdef TESSARON_HAS_AVX_KERNELS
    else if (avxKernelsEnabled())
        renderSegmentAvx (settings, osc1, osc2, numSamples, samples1, samples2, steps, mixed);
   #endif
    else
        renderSegmentOnTwoFours (settings, osc1, osc2, numSamples, samples1, samples2, steps, mixed);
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
