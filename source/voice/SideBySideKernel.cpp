#include "SideBySideKernel.h"

#include "OscillatorLoop.h"

#include <algorithm>

// Compiled once per instruction set (dsp/InstructionSet.h): the entry points of each.
namespace unison
{
    namespace baseline
    {
        void renderSideBySideOnFour (const SegmentSettings&, FilterMode, LaneVoices&, LaneTicker&, const int*, int,
                                     const LaneOutput&, int*) noexcept;
        void renderSideBySideOnTwoFours (const SegmentSettings&, FilterMode, LaneVoices&, LaneTicker&, const int*, int,
                                         const LaneOutput&, int*) noexcept;
    }
    namespace avx
    {
        void renderSideBySideOnEight (const SegmentSettings&, FilterMode, LaneVoices&, LaneTicker&, const int*, int,
                                      const LaneOutput&, int*) noexcept;
    }
}

namespace
{
    using namespace unison;
    using namespace unison::lanes;

    /** Lane k of a vector, read through a copy, so that the vector itself is never
        indexed at run time (which would keep it out of registers). */
    template <typename Vec>
    forcedInline float laneOf (const Vec& v, size_t k) noexcept
    {
        float lanes[sizeof (Vec) / sizeof (float)];
        std::memcpy (lanes, &v, sizeof (v));
        return lanes[k];
    }

    /** 0, 1, 2, ... in the lanes. */
    template <typename Vec>
    forcedInline Vec laneIndices() noexcept
    {
        Vec indices {};
        for (size_t i = 0; i < sizeof (Vec) / sizeof (float); ++i)
            indices[i] = (float) i;
        return indices;
    }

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

        /** Every lane's value of a field of the envelopes, as a vector. */
        template <typename Field>
        static forcedInline Vec gather (const VoiceEnvelope* envelopes, Field&& field) noexcept
        {
            float values[width];
            for (size_t v = 0; v < width; ++v)
                values[v] = field (envelopes[v]);
            Vec result;
            std::memcpy (&result, values, sizeof (result));
            return result;
        }

        /** Every field, each vector written whole, never lane by lane, so that it can stay
            in a register. */
        forcedInline void load (const VoiceEnvelope* envelopes) noexcept
        {
            level = gather (envelopes, [] (const VoiceEnvelope& e) { return e.level; });
            fadeFrom = gather (envelopes, [] (const VoiceEnvelope& e) { return e.fadeFrom; });
            fadeScale = gather (envelopes, [] (const VoiceEnvelope& e) { return e.fadeScale; });
            fadeLeft = gather (envelopes, [] (const VoiceEnvelope& e) { return (float) e.fadeLeft; });
            attackStep = gather (envelopes, [] (const VoiceEnvelope& e) { return e.attackStep; });
            decayCoeff = gather (envelopes, [] (const VoiceEnvelope& e) { return e.decayCoeff; });
            sustainLevel = gather (envelopes, [] (const VoiceEnvelope& e) { return e.sustainLevel; });
            releaseCoeff = gather (envelopes, [] (const VoiceEnvelope& e) { return e.releaseCoeff; });
            stage = gather (envelopes, [] (const VoiceEnvelope& e) { return (float) (int) e.stage; });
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

        /** The stepping state of lane k into its envelope, for the voice's control tick. */
        forcedInline void storeLane (size_t k, VoiceEnvelope& envelope) const noexcept
        {
            envelope.level = laneOf (level, k);
            envelope.stage = (EnvelopeStage) (int) laneOf (stage, k);
            envelope.fadeLeft = (int) laneOf (fadeLeft, k);
        }

        /** What a control tick sets, from the envelope into the lane of `lane`, a mask of
            one lane: the coefficients, and the stage, for a tick that releases the note. */
        forcedInline void loadTicked (const Mask& lane, const VoiceEnvelope& envelope) noexcept
        {
            attackStep = lane ? splat<Vec> (envelope.attackStep) : attackStep;
            decayCoeff = lane ? splat<Vec> (envelope.decayCoeff) : decayCoeff;
            sustainLevel = lane ? splat<Vec> (envelope.sustainLevel) : sustainLevel;
            releaseCoeff = lane ? splat<Vec> (envelope.releaseCoeff) : releaseCoeff;
            stage = lane ? splat<Vec> ((float) (int) envelope.stage) : stage;
        }

        /** The lanes of `still` keep their level while every lane decays. */
        forcedInline void holdStill (const Mask& still) noexcept
        {
            decayCoeff = still ? splat<Vec> (0.0f) : decayCoeff;
        }

        /** One sample in every lane where all are in DecaySustain (or hold still, with a
            decay coefficient of 0): that stage's step of `step` alone. */
        forcedInline Vec decayStep() noexcept
        {
            level = level + (sustainLevel - level) * decayCoeff;
            return level;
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

    /** A lane of an eight-lane row as part h of vectors of type Vec. */
    template <typename Vec>
    forcedInline Vec lanesOf (const EightValues& values, size_t h) noexcept
    {
        Vec v;
        std::memcpy (&v, values.data() + h * (sizeof (Vec) / sizeof (float)), sizeof (v));
        return v;
    }

    template <typename Vec>
    forcedInline void storeLanes (EightValues& values, size_t h, const Vec& v) noexcept
    {
        std::memcpy (values.data() + h * (sizeof (Vec) / sizeof (float)), &v, sizeof (v));
    }

    /** Adds the rows of filtered voices (sample j in row j, voice v in lane v) to the
        output at its scale, voice after voice in each sample's sum, each voice's first
        end[v] samples only. As many samples as a vector has lanes are turned into a
        vector per voice at a time. Rows up to the next whole vector must be readable. */
    template <typename Vec, size_t parts>
    forcedInline void addLanesToOutput (const EightValues (&rows)[2][sideBySideLength], int voices, const int* end,
                                        int numSamples, const LaneOutput& output) noexcept
    {
        constexpr int width = (int) (sizeof (Vec) / sizeof (float));
        if (output.left == nullptr)
            return;
        const Vec scale = splat<Vec> (output.scale);
        const Vec sampleIndex = laneIndices<Vec>();
        const int channels = output.right != nullptr ? 2 : 1;

        for (int from = 0; from < numSamples; from += width)
        {
            const int count = std::min (width, numSamples - from);
            for (int ch = 0; ch < channels; ++ch)
            {
                float* out = ch == 0 ? output.left : output.right;
                Vec sum {};
                if (count == width)
                    std::memcpy (&sum, out + from, sizeof (sum));
                else
                    for (int j = 0; j < count; ++j)
                        sum[j] = out[from + j];
                for (size_t h = 0; h < parts; ++h)
                {
                    Vec block[(size_t) width];
                    for (int i = 0; i < width; ++i)
                        block[i] = channels == 2 ? lanesOf<Vec> (rows[ch][from + i], h) * scale
                                                 : (lanesOf<Vec> (rows[0][from + i], h) + lanesOf<Vec> (rows[1][from + i], h))
                                                       * 0.5f * scale;
                    transpose (block);
                    for (int i = 0; i < width; ++i)
                    {
                        const int v = (int) h * width + i;
                        if (v >= voices)
                            break;
                        if (end[v] >= from + count)
                            sum += block[i];
                        else   // rarely: the voice ends before or inside these samples
                            sum = sampleIndex < (float) (end[v] - from) ? sum + block[i] : sum;
                    }
                }
                if (count == width)
                    std::memcpy (out + from, &sum, sizeof (sum));
                else
                    for (int j = 0; j < count; ++j)
                        out[from + j] = sum[j];
            }
        }
    }

    /** Everything the sample loop of a side-by-side piece reads and writes, lane v for
        voice v: the oscillators, the mix's gains, the envelopes and the filters. */
    template <typename Vec, size_t parts>
    struct LaneState
    {
        static constexpr int width = (int) (sizeof (Vec) / sizeof (float));
        using Mask = BitsOf<Vec>;

        Vec t1[parts], d1[parts], tri1[parts], t2[parts], d2[parts], tri2[parts];
        Vec leftGain[parts], rightGain[parts], norm[parts], voiceGain[parts];
        Vec ic1[parts][2], ic2[parts][2];
        SvfGainsOf<Vec> gains[parts];
        EnvelopeLanes<Vec> amp[parts], filter[parts];

        forcedInline void load (const LaneVoices& voices) noexcept
        {
            for (size_t h = 0; h < parts; ++h)
            {
                t1[h] = lanesOf<Vec> (voices.osc1.phase, h);
                tri1[h] = lanesOf<Vec> (voices.osc1.triState, h);
                t2[h] = lanesOf<Vec> (voices.osc2.phase, h);
                tri2[h] = lanesOf<Vec> (voices.osc2.triState, h);
                for (int ch = 0; ch < 2; ++ch)
                {
                    ic1[h][ch] = lanesOf<Vec> (voices.filterState.ic1[ch], h);
                    ic2[h][ch] = lanesOf<Vec> (voices.filterState.ic2[ch], h);
                }
                amp[h].load (voices.amp + h * (size_t) width);
                filter[h].load (voices.filter + h * (size_t) width);
            }
            for (size_t h = 0; h < parts; ++h)
            {
                d1[h] = lanesOf<Vec> (voices.osc1.increment, h);
                d2[h] = lanesOf<Vec> (voices.osc2.increment, h);
                leftGain[h] = lanesOf<Vec> (voices.leftGain, h);
                rightGain[h] = lanesOf<Vec> (voices.rightGain, h);
                norm[h] = lanesOf<Vec> (voices.norm, h);
                voiceGain[h] = lanesOf<Vec> (voices.voiceGain, h);
                gains[h] = SvfGainsOf<Vec> (lanesOf<Vec> (voices.filterG, h), lanesOf<Vec> (voices.filterK, h));
            }
        }

        /** What a control tick set in one lane, `here` the mask of that lane in part h. */
        forcedInline void loadControlValues (const LaneVoices& voices, int lane, size_t h, const Mask& here) noexcept
        {
            auto take = [&] (Vec& v, const EightValues& values) inlinedLambda {
                v = here ? splat<Vec> (values.values[lane]) : v;
            };
            take (d1[h], voices.osc1.increment);
            take (d2[h], voices.osc2.increment);
            take (leftGain[h], voices.leftGain);
            take (rightGain[h], voices.rightGain);
            take (norm[h], voices.norm);
            take (voiceGain[h], voices.voiceGain);
        }

        forcedInline void storeEnvelopes (LaneVoices& voices) const noexcept
        {
            for (size_t h = 0; h < parts; ++h)
            {
                amp[h].store (voices.amp + h * (size_t) width);
                filter[h].store (voices.filter + h * (size_t) width);
            }
        }

        forcedInline void store (LaneVoices& voices) const noexcept
        {
            for (size_t h = 0; h < parts; ++h)
            {
                storeLanes (voices.osc1.phase, h, t1[h]);
                storeLanes (voices.osc1.triState, h, tri1[h]);
                storeLanes (voices.osc2.phase, h, t2[h]);
                storeLanes (voices.osc2.triState, h, tri2[h]);
                for (int ch = 0; ch < 2; ++ch)
                {
                    storeLanes (voices.filterState.ic1[ch], h, ic1[h][ch]);
                    storeLanes (voices.filterState.ic2[ch], h, ic2[h][ch]);
                }
            }
            storeEnvelopes (voices);
        }
    };

    /** A piece of voices side by side on `parts` vectors of type Vec: every sample from
        both oscillators through the mix and the filter to the voice's gain, in one loop.
        A lane near a step takes its residual in the loop, the whole vector computed
        again with it; far from the step that gives the same samples, so only the rare
        vectors with a lane near a step pay for it. The filter mode is asked per sample, a
        branch that always goes the same way, rather than compiled into four copies of
        the loop for each pair of shapes. */
    template <typename Vec, size_t parts>
    forcedInline void renderSideBySideOn (const SegmentSettings& s, const FilterMode mode, LaneVoices& voices,
                                          LaneTicker& ticker, const int* firstTick, int numSamples,
                                          const LaneOutput& output, int* end) noexcept
    {
        using State = LaneState<Vec, parts>;
        constexpr int width = State::width;
        constexpr int interval = segmentLength;
        using Mask = typename DeferredResidual<Vec>::Mask;

        unsigned ended = 0;
        bool decaying = true;   // every voice's envelopes in DecaySustain, which they leave only at a tick
        auto inDecay = [] (const VoiceEnvelope& e) { return e.stage == EnvelopeStage::DecaySustain; };
        int nextTick[maxCopies];
        for (int v = 0; v < voices.count; ++v)
        {
            end[v] = numSamples;
            nextTick[v] = firstTick[v];
            if (voices.amp[v].isIdle())
            {
                end[v] = 0;
                ended |= 1u << v;
            }
            else
                decaying = decaying && inDecay (voices.amp[v]) && inDecay (voices.filter[v]);
        }
        const unsigned played = (1u << voices.count) - 1u;

        State state;
        state.load (voices);

        // The lanes of no voice, or of a voice idle from the start, hold still while the
        // voices decay.
        Mask still[parts];
        {
            EightValues lanesStill {};
            for (int lane = 0; lane < EightValues::size; ++lane)
                lanesStill.values[lane] = lane >= voices.count || ((ended >> lane) & 1u) ? 1.0f : 0.0f;
            for (size_t h = 0; h < parts; ++h)
            {
                still[h] = lanesOf<Vec> (lanesStill, h) != 0.0f;
                state.amp[h].holdStill (still[h]);
                state.filter[h].holdStill (still[h]);
            }
        }

        EightValues rows[2][sideBySideLength];
        for (int j = numSamples; j < roundUpToWidestVector (numSamples); ++j)   // the last vectors, filled up
            rows[0][j] = rows[1][j] = EightValues {};

        // The ticks due before a sample: each lane's envelope state out to its voice, the
        // voice's tick, and what it set back into its lane of the vectors. No vector is
        // written lane by lane, so that the loop can keep them in registers.
        const Vec indices = laneIndices<Vec>();
        auto tick = [&] (const unsigned ticking) inlinedLambda {
            const bool several = (ticking & (ticking - 1)) != 0;
            if (several)   // as in a chord struck at once: every lane's envelope state out at once
                state.storeEnvelopes (voices);
            for (unsigned due = ticking; due != 0; due &= due - 1)
            {
                const int lane = lowestSetBit (due);
                const auto k = (size_t) lane % (size_t) width;
                const Mask here = indices == (float) k;
                for (size_t h = 0; h < parts; ++h)
                {
                    if ((size_t) lane / (size_t) width != h)
                        continue;
                    if (! several)
                    {
                        state.amp[h].storeLane (k, voices.amp[lane]);
                        state.filter[h].storeLane (k, voices.filter[lane]);
                    }
                    ticker.tick (lane, voices);
                    state.amp[h].loadTicked (here, voices.amp[lane]);
                    state.filter[h].loadTicked (here, voices.filter[lane]);
                    state.loadControlValues (voices, lane, h, here);
                }
                decaying = decaying && inDecay (voices.amp[lane]) && inDecay (voices.filter[lane]);
            }
            // The filter's gains take a division: once per vector, for all its lanes that ticked.
            for (size_t h = 0; h < parts; ++h)
                if (((ticking >> (h * (size_t) width)) & ((1u << width) - 1u)) != 0)
                    state.gains[h] = SvfGainsOf<Vec> (lanesOf<Vec> (voices.filterG, h), lanesOf<Vec> (voices.filterK, h));
        };

        const Vec dry = splat<Vec> (s.dry), wet = splat<Vec> (s.wet);
        const bool noisy = s.noisy;
        const int shape1 = s.shape1, shape2 = s.shape2;
        const float pulseWidth = s.pulseWidth;

        withShape<Vec> (shape1, pulseWidth, voices.count, [&] (auto&& first) inlinedLambda {
            withShape<Vec> (shape2, pulseWidth, voices.count, [&] (auto&& second) inlinedLambda {
                // Samples [from, to), without ticks.
                auto run = [&] (int from, int to) inlinedLambda {
                    auto& st = state;   // short: the loop names it on every line
                    for (int j = from; j < to; ++j)
                    {
                        Vec level[parts];
                        if (decaying)   // nearly always while notes are held: no stage changes, no note ends
                        {
                            for (size_t h = 0; h < parts; ++h)
                            {
                                level[h] = st.amp[h].decayStep();
                                st.filter[h].decayStep();
                            }
                        }
                        else
                        {
                            unsigned idle = 0;
                            for (size_t h = 0; h < parts; ++h)
                            {
                                level[h] = st.amp[h].step();
                                st.filter[h].step();
                                idle |= laneBits (EnvelopeLanes<Vec>::stageIs (st.amp[h].stage, EnvelopeStage::Idle))
                                        << (h * width);
                            }
                            if (const unsigned newlyEnded = idle & played & ~ended)   // rarely: a note ends here
                            {
                                for (int v = 0; v < voices.count; ++v)
                                    if ((newlyEnded >> v) & 1u)
                                        end[v] = j + 1;
                                ended |= newlyEnded;
                            }
                        }

                        EightValues noise;
                        if (noisy)
                        {
                            noise = EightValues {};
                            for (int v = 0; v < voices.count; ++v)
                                noise.values[v] = noiseSample (voices.random[v], voices.noiseLevel);
                        }

                        for (size_t h = 0; h < parts; ++h)
                        {
                            Vec s1, s2;
                            Mask m1 {}, m2 {};
                            first (h, st.t1[h], st.d1[h], st.tri1[h], s1, m1);
                            second (h, st.t2[h], st.d2[h], st.tri2[h], s2, m2);
                            if (laneBits (m1) != 0)   // rarely: a lane near a step
                                exactSamples (shape1, st.t1[h], st.d1[h], pulseWidth, s1);
                            if (laneBits (m2) != 0)
                                exactSamples (shape2, st.t2[h], st.d2[h], pulseWidth, s2);

                            const Vec mix = s1 * dry + s2 * wet;
                            Vec left = splat<Vec> (0.0f) + mix * st.leftGain[h];
                            Vec right = splat<Vec> (0.0f) + mix * st.rightGain[h];
                            if (noisy)
                            {
                                const Vec n = lanesOf<Vec> (noise, h);
                                left += n;
                                right += n;
                            }
                            const Vec gain = level[h] * st.voiceGain[h];
                            const Vec yl = svfTick (st.ic1[h][0], st.ic2[h][0], st.gains[h], mode, left * st.norm[h]) * gain;
                            const Vec yr = svfTick (st.ic1[h][1], st.ic2[h][1], st.gains[h], mode, right * st.norm[h]) * gain;
                            storeLanes (rows[0][j], h, yl);
                            storeLanes (rows[1][j], h, yr);

                            st.t1[h] = advancePhase (st.t1[h], st.d1[h]);
                            st.t2[h] = advancePhase (st.t2[h], st.d2[h]);
                        }
                    }
                };

                for (int from = 0; from < numSamples;)
                {
                    unsigned due = 0;
                    int to = numSamples;
                    for (int v = 0; v < voices.count; ++v)
                    {
                        if ((ended >> v) & 1u)
                            continue;
                        if (nextTick[v] == from)
                        {
                            due |= 1u << v;
                            nextTick[v] += interval;
                        }
                        to = std::min (to, nextTick[v]);
                    }
                    if (due != 0)
                        tick (due);
                    run (from, to);
                    from = to;
                }
            });
        });

        state.store (voices);
        addLanesToOutput<Vec, parts> (rows, voices.count, end, numSamples, output);
    }
}

#if TESSARON_AVX_VARIANT
TESSARON_KERNEL void unison::avx::renderSideBySideOnEight (const SegmentSettings& s, FilterMode mode, LaneVoices& voices,
                                                           LaneTicker& ticker, const int* firstTick, int numSamples,
                                                           const LaneOutput& output, int* end) noexcept
{
    renderSideBySideOn<Float8, 1> (s, mode, voices, ticker, firstTick, numSamples, output, end);
}
#else
TESSARON_KERNEL void unison::baseline::renderSideBySideOnFour (const SegmentSettings& s, FilterMode mode,
                                                               LaneVoices& voices, LaneTicker& ticker,
                                                               const int* firstTick, int numSamples,
                                                               const LaneOutput& output, int* end) noexcept
{
    renderSideBySideOn<Float4, 1> (s, mode, voices, ticker, firstTick, numSamples, output, end);
}

TESSARON_KERNEL void unison::baseline::renderSideBySideOnTwoFours (const SegmentSettings& s, FilterMode mode,
                                                                   LaneVoices& voices, LaneTicker& ticker,
                                                                   const int* firstTick, int numSamples,
                                                                   const LaneOutput& output, int* end) noexcept
{
    renderSideBySideOn<Float4, 2> (s, mode, voices, ticker, firstTick, numSamples, output, end);
}

void unison::renderSideBySide (const SegmentSettings& settings, FilterMode mode, LaneVoices& voices, LaneTicker& ticker,
                               const int* firstTick, int numSamples, const LaneOutput& output, int* end) noexcept
{
    if (voices.count <= 4)
        return baseline::renderSideBySideOnFour (settings, mode, voices, ticker, firstTick, numSamples, output, end);
   #if TESSARON_AVX_OBJECTS
    if (avxKernelsEnabled())
        return avx::renderSideBySideOnEight (settings, mode, voices, ticker, firstTick, numSamples, output, end);
   #endif
    baseline::renderSideBySideOnTwoFours (settings, mode, voices, ticker, firstTick, numSamples, output, end);
}
#endif
