#pragma once

#include "CopyKernel.h"
#include "dsp/VectorTypes.h"

#include <array>
#include <cstring>

/**
    The oscillator loop the copy kernel and the side-by-side kernel share: both
    oscillators of up to eight lanes (a voice's copies, or voices with one copy each),
    sample by sample, with the per-sample scalar or vector work of the caller alongside,
    and the completion of the samples near a step. Included by those kernels only, so
    it belongs to the instruction set they are compiled for.
*/
namespace unison::lanes
{
inline namespace TESSARON_ISA
{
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

    inline const std::array<BitList, 256> bitLists = [] {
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
        a vector of them at a time, so that the loop does not branch but at its end. Where
        control ticks inside the segment changed the increments, copy c ran at
        incrementBefore[c] in the rows before changedFrom[c] and at `increment` from there. */
    template <typename Vec>
    forcedInline void completeNearStepsOn (CopySamples& segment, int shape, const EightValues& increment,
                                           float pulseWidth, const EightValues* incrementBefore = nullptr,
                                           const int* changedFrom = nullptr) noexcept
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
                const int at = segment.nearStep[n + i], copy = at % maxCopies;
                t[i] = phases[at];
                d[i] = changedFrom != nullptr && at / maxCopies < changedFrom[copy] ? incrementBefore->values[copy]
                                                                                    : increments[copy];
            }
            exactSamples (shape, t, d, pulseWidth, out);
            for (int i = 0; i < width; ++i)
                values[segment.nearStep[n + i]] = out[i];
        }
    }

    /** Both oscillators of the copies for a segment on `parts` vectors of type Vec (four
        or eight copies each), into the segments as far as the parts reach. The two oscillators run
        in one loop, so their phase updates overlap; the copies near a step are listed in
        the segments. `steps` does each sample's work before it; where it stops the loop,
        it may set new increments. */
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
                for (int from = 0; from < numSamples;)
                {
                    // Between the stops the loop runs without calls, its state in registers.
                    const int to = steps.stop (from, numSamples, d1, d2);
                    for (int j = from; j < to; ++j)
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
                            std::memcpy (samples1.phase[j].data() + h * width, &t1[h], sizeof (Vec));
                            std::memcpy (samples2.phase[j].data() + h * width, &t2[h], sizeof (Vec));
                            std::memcpy (samples1.value[j].data() + h * width, &s1[h], sizeof (Vec));
                            std::memcpy (samples2.value[j].data() + h * width, &s2[h], sizeof (Vec));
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
                    from = to;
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
} // namespace TESSARON_ISA
} // namespace unison::lanes
