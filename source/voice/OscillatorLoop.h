#pragma once

#include "CopyKernel.h"
#include "dsp/VectorTypes.h"

#include <array>
#include <cstring>

/**
    The oscillator shapes on vector lanes that the copy kernel and the side-by-side
    kernel share, and the copy kernel's oscillator loop: both oscillators of up to eight
    copies, sample by sample, with the per-sample scalar work of the caller alongside,
    and the completion of the samples near a step. Included by those kernels only, so
    it belongs to the instruction set they are compiled for.
*/
namespace unison::lanes
{
inline namespace TESSARON_ISA
{
    /** A segment of one oscillator's copies, row j for sample j: the phase each sample was
        computed at and the sample. `nearRows` lists the rows with a copy near a step, whose
        samples still lack their poly-BLEP residual. */
    struct CopySamples
    {
        EightValues phase[segmentLength], value[segmentLength];
        std::uint8_t nearRows[segmentLength];
        std::uint8_t nearCopies[segmentLength];   ///< of each listed row: a bit per copy near a step
        int nearRowCount = 0;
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

    /** Gives the rows the vector loop found with a copy near a step their samples with
        the residual, every copy of a vector with one near a step computed again: far from
        a step that gives the same sample. So the loop does not branch but at its end. */
    template <typename Vec>
    forcedInline void completeNearStepsOn (CopySamples& segment, int shape, const EightValues& increment,
                                           float pulseWidth) noexcept
    {
        constexpr size_t width = sizeof (Vec) / sizeof (float);
        for (int n = 0; n < segment.nearRowCount; ++n)
        {
            const int j = segment.nearRows[n];
            for (size_t h = 0; h < (size_t) maxCopies / width; ++h)
            {
                if ((((unsigned) segment.nearCopies[n] >> (h * width)) & ((1u << width) - 1u)) == 0)
                    continue;   // no copy of these near a step
                Vec t, d, out;
                std::memcpy (&t, segment.phase[j].data() + h * width, sizeof (Vec));
                std::memcpy (&d, increment.data() + h * width, sizeof (Vec));
                exactSamples (shape, t, d, pulseWidth, out);
                std::memcpy (segment.value[j].data() + h * width, &out, sizeof (Vec));
            }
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
        int nearRows1 = 0, nearRows2 = 0;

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
                        samples1.nearRows[nearRows1] = samples2.nearRows[nearRows2] = (std::uint8_t) j;
                        samples1.nearCopies[nearRows1] = (std::uint8_t) (near1 & played);
                        samples2.nearCopies[nearRows2] = (std::uint8_t) (near2 & played);
                        nearRows1 += (near1 & played) != 0;
                        nearRows2 += (near2 & played) != 0;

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
        samples1.nearRowCount = nearRows1;
        samples2.nearRowCount = nearRows2;
    }
} // namespace TESSARON_ISA
} // namespace unison::lanes
