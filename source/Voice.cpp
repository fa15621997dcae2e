#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace
{
    constexpr int maxCopies = TessaronVoice::maxCopies;
    constexpr int controlInterval = TessaronVoice::controlInterval;
    constexpr double twoPi = 6.283185307179586;
    constexpr double middleC = 261.6255653;

    /** Copy i's place among n copies, [n][i], from -1 for the first to +1 for the last;
        0 for a single copy. A table, because the ticks need it for every copy. */
    const auto unisonPositions = [] {
        std::array<std::array<double, maxCopies>, maxCopies + 1> positions {};
        for (int n = 2; n <= maxCopies; ++n)
            for (int i = 0; i < n; ++i)
                positions[(size_t) n][(size_t) i] = 2.0 * (double) i / (n - 1) - 1.0;
        return positions;
    }();

    /** Four unison copies, one per lane (GNU vector extension, SSE on x86-64). */
    typedef float Float4 __attribute__ ((vector_size (16)));
    constexpr int halves = maxCopies / 4;

    /** Eight lanes as two vectors: the copies of a voice, or the voices of a group. */
    struct Lanes
    {
        Float4 half[halves];

        float get (int i) const noexcept { return half[i >> 2][i & 3]; }
        void set (int i, float value) noexcept { half[i >> 2][i & 3] = value; }
    };

    Lanes load (const std::array<float, maxCopies>& values) noexcept
    {
        Lanes lanes;
        std::memcpy (lanes.half, values.data(), sizeof (lanes.half));
        return lanes;
    }

   #if defined (__GNUC__) || defined (__clang__)
    #define forcedInline inline __attribute__ ((always_inline))   // also into the AVX clone below
    #define inlinedLambda __attribute__ ((always_inline))
   #else
    #define forcedInline inline
    #define inlinedLambda
   #endif

    /** Rows become columns: afterwards rows[i] holds element i of every former row. */
    template <typename Vec, size_t n>
    forcedInline void transpose (Vec (&rows)[n]) noexcept
    {
        static_assert (n * sizeof (float) == sizeof (Vec), "a square block");
       #if defined (__clang__) || __GNUC__ >= 12
        if constexpr (n == 4)
        {
            const Vec ab0 = __builtin_shufflevector (rows[0], rows[1], 0, 4, 1, 5);
            const Vec ab1 = __builtin_shufflevector (rows[0], rows[1], 2, 6, 3, 7);
            const Vec cd0 = __builtin_shufflevector (rows[2], rows[3], 0, 4, 1, 5);
            const Vec cd1 = __builtin_shufflevector (rows[2], rows[3], 2, 6, 3, 7);
            rows[0] = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
            rows[1] = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
            rows[2] = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
            rows[3] = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
            return;
        }
        else if constexpr (n == 8)
        {
            // Pairs of rows interleaved, then pairs of pairs, then the 128-bit halves.
            Vec pairs[8], quads[8];
            for (size_t r = 0; r < 8; r += 2)
            {
                pairs[r] = __builtin_shufflevector (rows[r], rows[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
                pairs[r + 1] = __builtin_shufflevector (rows[r], rows[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
            }
            for (size_t r = 0; r < 8; r += 4)
                for (size_t q = 0; q < 2; ++q)
                {
                    quads[r + 2 * q] = __builtin_shufflevector (pairs[r + q], pairs[r + q + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                    quads[r + 2 * q + 1] = __builtin_shufflevector (pairs[r + q], pairs[r + q + 2], 2, 3, 10, 11, 6, 7, 14, 15);
                }
            for (size_t c = 0; c < 4; ++c)
            {
                rows[c] = __builtin_shufflevector (quads[c], quads[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
                rows[c + 4] = __builtin_shufflevector (quads[c], quads[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
            }
            return;
        }
       #endif
        Vec columns[n];
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < n; ++k)
                columns[i][k] = rows[k][i];
        for (size_t i = 0; i < n; ++i)
            rows[i] = columns[i];
    }

    /** One control interval of all copies: sample j is row j. */
    using SegmentLanes = Lanes[controlInterval];

    /** One oscillator's eight copies. */
    struct CopyState
    {
        Lanes phase, increment, triState;
    };

    /** A segment of one oscillator's copies, row j for sample j: the phase each sample was
        computed at and the sample. `marked` lists the copies near a step, whose samples
        still lack their poly-BLEP residual, as row x 8 + copy. */
    struct OscillatorRows
    {
        SegmentLanes phase, out;
        std::uint16_t marked[controlInterval * maxCopies + maxCopies];
        int markedCount = 0;

        float* phases() noexcept { return reinterpret_cast<float*> (phase); }
        float* samples() noexcept { return reinterpret_cast<float*> (out); }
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

    typedef int Int4 __attribute__ ((vector_size (16)));

    /** One bit per lane of a comparison mask, lane 0 in bit 0. */
    forcedInline unsigned laneBits (const Int4& mask) noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        return (unsigned) __builtin_ia32_movmskps ((Float4) mask);
       #else
        return (mask[0] & 1u) | (mask[1] & 2u) | (mask[2] & 4u) | (mask[3] & 8u);
       #endif
    }

   #if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
    #define TESSARON_AVX_COPIES 1
    // Eight lanes at once where the processor has AVX (without FMA, so every operation
    // rounds exactly as on four lanes).
    typedef float Float8 __attribute__ ((vector_size (32)));
    typedef int Int8 __attribute__ ((vector_size (32)));

    __attribute__ ((target ("avx"))) inline unsigned laneBits (const Int8& mask) noexcept   // inlined into the AVX functions
    {
        return (unsigned) __builtin_ia32_movmskps256 ((Float8) mask);
    }
   #endif

    typedef std::uint16_t Index8 __attribute__ ((vector_size (16)));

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

    /** Gives the copies the vector loop marked their samples with the residual, a vector
        of them at a time, so that the loop does not branch but at its end. */
    template <typename Vec>
    forcedInline void completeNearStepsOn (OscillatorRows& rows, int shape, const Lanes& increment,
                                           float pulseWidth) noexcept
    {
        constexpr int width = (int) (sizeof (Vec) / sizeof (float));
        const int count = rows.markedCount;
        if (count == 0)
            return;
        for (int n = count; n % width != 0; ++n)   // the last vector repeats the last copy
            rows.marked[n] = rows.marked[count - 1];

        const float* increments = reinterpret_cast<const float*> (&increment);
        float* phases = rows.phases();
        float* samples = rows.samples();

        for (int n = 0; n < count; n += width)
        {
            Vec t, d, out;
            for (int i = 0; i < width; ++i)
            {
                t[i] = phases[rows.marked[n + i]];
                d[i] = increments[rows.marked[n + i] % maxCopies];
            }
            exactSamples (shape, t, d, pulseWidth, out);
            for (int i = 0; i < width; ++i)
                samples[rows.marked[n + i]] = out[i];
        }
    }

    /** The per-sample scalar work of a segment, which the vector loop carries along so
        that its short dependency chains overlap with the oscillators: both envelopes and
        the noise. Samples after the one where the amplitude envelope finishes are never
        used, so their steps need not stop. */
    struct SampleSteps
    {
        VoiceEnvelope amp, filter;
        std::uint32_t random;
        float noiseLevel;
        int end;   ///< the samples up to the one where `amp` finished, or all of them
        float amplitude[controlInterval], noise[controlInterval];
    };

    /** Both oscillators of the copies for a segment on `parts` vectors of type Vec (four
        or eight copies each), into rows as far as the parts reach. The two oscillators run
        in one loop, so their phase updates overlap; the copies near a step are marked in
        the rows. */
    template <typename Vec, size_t parts>
    forcedInline void renderCopiesOn (int shape1, int shape2, CopyState& osc1, CopyState& osc2, float pulseWidth,
                                      int copies, int numSamples, OscillatorRows& rows1, OscillatorRows& rows2,
                                      SampleSteps& steps) noexcept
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
        int marked1 = 0, marked2 = 0;

        // The scalar state in locals, so that it stays in registers.
        VoiceEnvelope amp = steps.amp, filter = steps.filter;
        std::uint32_t random = steps.random;
        const float noiseLevel = steps.noiseLevel;
        int end = numSamples;

        withShape<Vec> (shape1, pulseWidth, copies, [&] (auto&& first) inlinedLambda {
            withShape<Vec> (shape2, pulseWidth, copies, [&] (auto&& second) inlinedLambda {
                for (int j = 0; j < numSamples; ++j)
                {
                    steps.amplitude[j] = amp.step();
                    filter.step();
                    steps.noise[j] = noiseSample (random, noiseLevel);
                    if (amp.isIdle() && end > j)
                        end = j + 1;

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
                        std::memcpy (&rows1.phase[j].half[h * sizeof (Vec) / sizeof (Float4)], &t1[h], sizeof (Vec));
                        std::memcpy (&rows2.phase[j].half[h * sizeof (Vec) / sizeof (Float4)], &t2[h], sizeof (Vec));
                        std::memcpy (&rows1.out[j].half[h * sizeof (Vec) / sizeof (Float4)], &s1[h], sizeof (Vec));
                        std::memcpy (&rows2.out[j].half[h * sizeof (Vec) / sizeof (Float4)], &s2[h], sizeof (Vec));
                    }
                    const auto rowStart = (std::uint16_t) (j * maxCopies);
                    const auto& list1 = bitLists[near1 & played];
                    const auto& list2 = bitLists[near2 & played];
                    const Index8 marks1 = list1.positions + rowStart, marks2 = list2.positions + rowStart;
                    std::memcpy (rows1.marked + marked1, &marks1, sizeof (marks1));
                    std::memcpy (rows2.marked + marked2, &marks2, sizeof (marks2));
                    marked1 += list1.count;
                    marked2 += list2.count;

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
        steps.amp = amp;
        steps.filter = filter;
        steps.random = random;
        steps.end = end;
        rows1.markedCount = marked1;
        rows2.markedCount = marked2;
    }

    /** What a segment of a voice's copies takes from the voice and its parameters. */
    struct SegmentSettings
    {
        int shape1, shape2;
        float pulseWidth;
        int copies;
        Lanes leftGains, rightGains;
        float dry, wet, norm, voiceGain;
        bool noisy;
    };

    /** A segment's filter input, left and right, and its gain (amplitude x velocity gain),
        sample by sample. */
    struct MixedSegment
    {
        float left[controlInterval], right[controlInterval], gain[controlInterval];
    };

    /** Mixes, pans and sums the copies of the first `end` samples in copy order, with the
        noise and the unison norm, `width` samples at a time: each block of width samples
        by width copies of the mixed oscillators is transposed, so that the panning and
        the sums run as vectors over samples, adding copy after copy. A row's copies are
        `parts` vectors; the rows up to the next whole vector after `end` must be readable. */
    template <typename Vec, size_t parts>
    forcedInline void mixCopiesOn (const OscillatorRows& rows1, const OscillatorRows& rows2, const SampleSteps& steps,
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
                    std::memcpy (&s1, reinterpret_cast<const float*> (&rows1.out[(size_t) j + c]) + h * width, sizeof (Vec));
                    std::memcpy (&s2, reinterpret_cast<const float*> (&rows2.out[(size_t) j + c]) + h * width, sizeof (Vec));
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
    forcedInline void renderSegmentOn (const SegmentSettings& s, CopyState& osc1, CopyState& osc2, int numSamples,
                                       OscillatorRows& rows1, OscillatorRows& rows2, SampleSteps& steps,
                                       MixedSegment& mixed) noexcept
    {
        renderCopiesOn<Vec, parts> (s.shape1, s.shape2, osc1, osc2, s.pulseWidth, s.copies, numSamples, rows1, rows2,
                                    steps);
        completeNearStepsOn<Vec> (rows1, s.shape1, osc1.increment, s.pulseWidth);
        completeNearStepsOn<Vec> (rows2, s.shape2, osc2.increment, s.pulseWidth);

        for (int j = numSamples; j < (numSamples + 7) / 8 * 8; ++j)   // the last vectors, filled up
        {
            rows1.out[j] = rows2.out[j] = Lanes {};
            steps.amplitude[j] = steps.noise[j] = 0.0f;
        }
        mixCopiesOn<Vec, parts> (rows1, rows2, steps, s, steps.end, mixed);
    }

   #ifdef TESSARON_AVX_COPIES
    __attribute__ ((target ("avx"), flatten))   // everything inlined: no call may take an AVX vector
    void renderSegmentAvx (const SegmentSettings& s, CopyState& osc1, CopyState& osc2, int numSamples,
                           OscillatorRows& rows1, OscillatorRows& rows2, SampleSteps& steps, MixedSegment& mixed) noexcept
    {
        renderSegmentOn<Float8, 1> (s, osc1, osc2, numSamples, rows1, rows2, steps, mixed);
    }

    // TESSARON_NO_AVX in the environment keeps the four-lane code, to test or time it.
    const bool useAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0 && std::getenv ("TESSARON_NO_AVX") == nullptr;
    }();
   #endif

    /** Copies the arrays of the first `copies` copies into lanes; the lanes not played get
        harmless values and are never written back. */
    CopyState copyLanes (const std::array<float, maxCopies>& phase, const std::array<float, maxCopies>& increment,
                         const std::array<float, maxCopies>& triState, int copies) noexcept
    {
        CopyState state { load (phase), load (increment), load (triState) };
        for (int i = copies; i < maxCopies; ++i)
        {
            state.phase.set (i, 0.0f);
            state.increment.set (i, 0.01f);
            state.triState.set (i, 0.0f);
        }
        return state;
    }

    void storeLanes (const CopyState& state, std::array<float, maxCopies>& phase,
                     std::array<float, maxCopies>& triState, int copies) noexcept
    {
        for (int i = 0; i < copies; ++i)
        {
            phase[(size_t) i] = state.phase.get (i);
            triState[(size_t) i] = state.triState.get (i);
        }
    }
}

//==============================================================================
/** What the voices of a group hand to their shared filter stage for a piece of up to
    `length` samples: each voice writes its own lane, sample after sample. */
struct TessaronVoice::FilterLanes
{
    static constexpr int length = 64;
    using Rows = float[lanesPerGroup][length];

    Rows input[2];   ///< left and right, summed over the copies, with noise and the unison norm
    Rows gain;       ///< amplitude x velocity gain
    Rows g, k;

    /** Silences every lane's first samples, `count` rounded up to a multiple of eight
        (the filter reads whole vectors). */
    void clear (int count) noexcept
    {
        const auto rounded = (size_t) (count + 7) / 8 * 8;
        for (auto* rows : { &input[0], &input[1], &gain, &g, &k })
            for (auto& lane : *rows)
                std::fill (lane, lane + rounded, 0.0f);
    }

    /** Fills samples [from, to) of a lane with a value. */
    static void fill (Rows& rows, int lane, int from, int to, float value) noexcept
    {
        std::fill (rows[lane] + from, rows[lane] + to, value);
    }
};

namespace
{
    static_assert (TessaronVoice::lanesPerGroup == (int) (sizeof (Lanes) / sizeof (float)), "one lane per voice");

    /** The filter states of a group's voices, left [0] and right [1]. */
    struct SvfLanes
    {
        Lanes ic1[2], ic2[2];
    };

    /** A group's filtered samples, gain applied: left [0] and right [1], voice by voice. */
    using FilteredLanes = float[2][TessaronVoice::lanesPerGroup][TessaronVoice::FilterLanes::length];

    /** For vectors of `width` lanes: `width` samples from `from` of the lanes of vector
        `part`, as one vector per sample. */
    template <typename Vec, size_t width = sizeof (Vec) / sizeof (float)>
    forcedInline void samplesOfLanes (const TessaronVoice::FilterLanes::Rows& rows, size_t part, int from,
                                      Vec (&samples)[width]) noexcept
    {
        for (size_t i = 0; i < width; ++i)
            std::memcpy (&samples[i], rows[width * part + i] + from, sizeof (Vec));
        transpose (samples);
    }

    /** The state-variable filter of every lane, each with its own coefficients from its
        rows; the same arithmetic as svfProcess, lane by lane. The lanes are `parts`
        vectors of type Vec; as many samples as a vector has lanes are turned from lanes
        into vectors and back at a time. The parts and both channels run in one loop, so
        that their chains of dependent steps overlap. */
    template <typename Vec, size_t parts, FilterMode mode>
    forcedInline void filterLanesOn (const TessaronVoice::FilterLanes& lanes, SvfLanes& states, int length,
                                     FilteredLanes& filtered) noexcept
    {
        constexpr size_t width = sizeof (Vec) / sizeof (float);
        Vec ic1[parts][2], ic2[parts][2];
        for (size_t h = 0; h < parts; ++h)
            for (int ch = 0; ch < 2; ++ch)
            {
                std::memcpy (&ic1[h][ch], reinterpret_cast<const float*> (&states.ic1[ch]) + h * width, sizeof (Vec));
                std::memcpy (&ic2[h][ch], reinterpret_cast<const float*> (&states.ic2[ch]) + h * width, sizeof (Vec));
            }

        for (int from = 0; from < length; from += (int) width)
        {
            Vec g[parts][width], k[parts][width], gain[parts][width], x[parts][2][width];
            for (size_t h = 0; h < parts; ++h)
            {
                samplesOfLanes (lanes.g, h, from, g[h]);
                samplesOfLanes (lanes.k, h, from, k[h]);
                samplesOfLanes (lanes.gain, h, from, gain[h]);
                samplesOfLanes (lanes.input[0], h, from, x[h][0]);
                samplesOfLanes (lanes.input[1], h, from, x[h][1]);
            }

            Vec y[parts][2][width];
            auto filterSample = [&] (size_t i) inlinedLambda {
                for (size_t h = 0; h < parts; ++h)
                {
                    const Vec a1 = 1.0f / (1.0f + g[h][i] * (g[h][i] + k[h][i]));
                    const Vec a2 = g[h][i] * a1;
                    const Vec a3 = g[h][i] * a2;

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        Vec& s1 = ic1[h][ch];
                        Vec& s2 = ic2[h][ch];
                        const Vec in = x[h][ch][i];
                        const Vec w = in - s2;
                        const Vec band = a1 * s1 + a2 * w;
                        const Vec low = s2 + a2 * s1 + a3 * w;
                        s1 = 2.0f * band - s1;
                        s2 = 2.0f * low - s2;

                        Vec out;
                        switch (mode)
                        {
                            case FilterMode::BandPass: out = k[h][i] * band; break;
                            case FilterMode::HighPass: out = in - k[h][i] * band - low; break;
                            case FilterMode::Notch:    out = in - k[h][i] * band; break;
                            case FilterMode::LowPass:
                            default:                   out = low; break;
                        }
                        y[h][ch][i] = out * gain[h][i];
                    }
                }
            };
            const int count = std::min ((int) width, length - from);
            if (count == (int) width)
                for (size_t i = 0; i < width; ++i)
                    filterSample (i);
            else   // the end of the piece: the samples after it are not filtered
            {
                std::memset (y, 0, sizeof (y));
                for (size_t i = 0; i < (size_t) count; ++i)
                    filterSample (i);
            }

            for (size_t h = 0; h < parts; ++h)
                for (int ch = 0; ch < 2; ++ch)
                {
                    transpose (y[h][ch]);
                    for (size_t i = 0; i < width; ++i)
                        std::memcpy (filtered[ch][width * h + i] + from, &y[h][ch][i], sizeof (Vec));
                }
        }

        for (size_t h = 0; h < parts; ++h)
            for (int ch = 0; ch < 2; ++ch)
            {
                std::memcpy (reinterpret_cast<float*> (&states.ic1[ch]) + h * width, &ic1[h][ch], sizeof (Vec));
                std::memcpy (reinterpret_cast<float*> (&states.ic2[ch]) + h * width, &ic2[h][ch], sizeof (Vec));
            }
    }

    /** The filter on vectors of type Vec in `parts` vectors, for a mode given at run time. */
    template <typename Vec, size_t parts>
    forcedInline void filterLanesOn (FilterMode mode, const TessaronVoice::FilterLanes& lanes, SvfLanes& states,
                                     int length, FilteredLanes& filtered) noexcept
    {
        switch (mode)
        {
            case FilterMode::BandPass: filterLanesOn<Vec, parts, FilterMode::BandPass> (lanes, states, length, filtered); break;
            case FilterMode::HighPass: filterLanesOn<Vec, parts, FilterMode::HighPass> (lanes, states, length, filtered); break;
            case FilterMode::Notch:    filterLanesOn<Vec, parts, FilterMode::Notch> (lanes, states, length, filtered); break;
            case FilterMode::LowPass:
            default:                   filterLanesOn<Vec, parts, FilterMode::LowPass> (lanes, states, length, filtered); break;
        }
    }

   #ifdef TESSARON_AVX_COPIES
    __attribute__ ((target ("avx"), flatten))   // everything inlined: no call may take an AVX vector
    void filterLanesAvx (FilterMode mode, const TessaronVoice::FilterLanes& lanes, SvfLanes& states, int length,
                         FilteredLanes& filtered) noexcept
    {
        filterLanesOn<Float8, 1> (mode, lanes, states, length, filtered);
    }
   #endif

    /** Filters the lanes of the first `voices` voices (those beyond them are silent). */
    void filterLanes (FilterMode mode, const TessaronVoice::FilterLanes& lanes, SvfLanes& states, int voices,
                      int length, FilteredLanes& filtered) noexcept
    {
        if (voices <= 4)
            filterLanesOn<Float4, 1> (mode, lanes, states, length, filtered);
       #ifdef TESSARON_AVX_COPIES
        else if (useAvx)
            filterLanesAvx (mode, lanes, states, length, filtered);
       #endif
        else
            filterLanesOn<Float4, halves> (mode, lanes, states, length, filtered);
    }
}

//==============================================================================
juce::SynthesiserVoice* TessaronSynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const
{
    // Oldest first; the lowest and the highest held (not released) notes are protected.
    std::array<juce::SynthesiserVoice*, maxStealableVoices> usable {};
    int count = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (count == maxStealableVoices || ! voice->canPlaySound (sound))
            continue;

        usable[(size_t) count++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const int playing = voice->getCurrentlyPlayingNote();
            if (low == nullptr || playing < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || playing > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    std::sort (usable.begin(), usable.begin() + count,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    if (top == low)   // a single held note: the low one keeps its protection
        top = nullptr;

    auto oldestWhere = [&] (auto&& condition) -> juce::SynthesiserVoice* {
        for (int i = 0; i < count; ++i)
            if (condition (usable[(size_t) i]))
                return usable[(size_t) i];
        return nullptr;
    };
    auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    if (auto* v = oldestWhere ([&] (auto* x) { return x->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* x) { return unprotected (x) && x->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* x) { return unprotected (x) && ! x->isKeyDown(); }))
        return v;
    if (auto* v = oldestWhere (unprotected))
        return v;

    return top != nullptr ? top : low;
}

void TessaronSynthesiser::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The voices render together, in their order, so their filters run side by side;
    // a voice of another kind renders on its own, in its place.
    std::array<TessaronVoice*, maxStealableVoices> ours {};
    int count = 0;
    auto renderOurs = [&] {
        TessaronVoice::renderVoices (ours.data(), count, output, startSample, numSamples);
        count = 0;
    };

    for (auto* voice : voices)
    {
        auto* ourVoice = dynamic_cast<TessaronVoice*> (voice);
        if (ourVoice == nullptr || count == maxStealableVoices)
            renderOurs();

        if (ourVoice != nullptr)
            ours[(size_t) count++] = ourVoice;
        else
            voice->renderNextBlock (output, startSample, numSamples);
    }
    renderOurs();
}

//==============================================================================
TessaronVoice::TessaronVoice (VoiceContext* contextToUse) : context (contextToUse) {}

bool TessaronVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<TessaronSound*> (sound) != nullptr;
}

void TessaronVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    if (newRate > 0.0)
    {
        sampleRate = (float) newRate;
        ampEnv.sampleRate = sampleRate;
        filterEnv.sampleRate = sampleRate;
        ampInputs = {};
        filterInputs = {};
        pitch = {};
    }
}

void TessaronVoice::startNote (int midiNote, float velocity, juce::SynthesiserSound*, int pitchWheelPosition)
{
    auto& ctx = *context;
    ctx.noteSeed = ctx.noteSeed * 1664525u + 1013904223u;

    const double target = ctx.tuning.stepForNote (midiNote);
    const bool glides = ctx.voiceParams.glide > 0.0005f && std::isfinite (ctx.lastStep);
    upcoming = { midiNote, velocity, pitchWheelPosition, ctx.noteSeed | 1u, glides ? ctx.lastStep : target };
    ctx.lastStep = target;

    // A stolen note is still fading out: this one starts when the fade ends.
    upcoming.waiting = ampEnv.stage == EnvelopeStage::Fade;
    if (! upcoming.waiting)
        beginNote();
}

void TessaronVoice::beginNote()
{
    const auto& p = context->voiceParams;

    pitchWheel = upcoming.pitchWheel;
    note = upcoming.note;
    noteVelocity = upcoming.velocity;
    rng = upcoming.seed;
    glidePosition = upcoming.glideFrom;

    // Every copy's draws, whatever the unison setting, so a note's randomness does not
    // depend on it.
    for (size_t i = 0; i < (size_t) maxCopies; ++i)
    {
        phase1[i] = uniformRandom (rng);
        phase2[i] = uniformRandom (rng);
        driftOffset[i] = 2.0f * uniformRandom (rng) - 1.0f;
        driftPhase[i] = uniformRandom (rng);
        driftRate[i] = 0.08f + 0.25f * uniformRandom (rng);
        triState1[i] = triangleStart (phase1[i]);
        triState2[i] = triangleStart (phase2[i]);
    }

    lfoPhase = 0.0f;
    filterEnv.level = 0.0f;
    svfLeft = {};
    svfRight = {};

    setupEnvelope (ampEnv, ampInputs, p.attack, p.decay, p.sustain, p.release);
    setupEnvelope (filterEnv, filterInputs, p.filterAttack, p.filterDecay, p.filterSustain, p.filterRelease);
    ampEnv.trigger();
    filterEnv.trigger();
    controlCounter = 0;

    if (upcoming.released)   // let go before it could start: it ends at once
    {
        ampEnv.release();
        filterEnv.release();
    }
    upcoming.waiting = upcoming.released = false;
}

void TessaronVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        upcoming.released = upcoming.waiting;
        ampEnv.release();
        filterEnv.release();
        return;
    }

    // Free at once, but the sound fades out rather than stopping dead, which would click;
    // a note waiting for an earlier fade is dropped.
    upcoming.waiting = upcoming.released = false;
    ampEnv.fadeOut (std::max (1, (int) std::lround (stopFadeSeconds * sampleRate)));
    clearCurrentNote();
}

void TessaronVoice::pitchWheelMoved (int newValue)
{
    (upcoming.waiting ? upcoming.pitchWheel : pitchWheel) = newValue;
}

//==============================================================================
void TessaronVoice::setupEnvelope (VoiceEnvelope& envelope, EnvelopeInputs& applied,
                                   float attack, float decay, float sustain, float release)
{
    if (attack == applied.attack && decay == applied.decay && sustain == applied.sustain && release == applied.release)
        return;

    envelope.setup (attack, decay, sustain, release);
    applied = { attack, decay, sustain, release };
}

void TessaronVoice::controlTick (double bendCents)
{
    const auto& ctx = *context;
    const auto& p = ctx.voiceParams;
    const auto& tuning = ctx.tuning;
    const double rate = sampleRate;
    const double dt = controlInterval / rate;

    setupEnvelope (ampEnv, ampInputs, p.attack, p.decay, p.sustain, p.release);
    setupEnvelope (filterEnv, filterInputs, p.filterAttack, p.filterDecay, p.filterSustain, p.filterRelease);

    // Glide: exponential with a time constant of a quarter of the glide time.
    const double target = tuning.stepForNote (note);
    if (p.glide > 0.0005f)
    {
        glidePosition += (target - glidePosition) * (1.0 - std::exp (-4.0 * dt / p.glide));
        if (std::abs (target - glidePosition) < 0.0001)
            glidePosition = target;
    }
    else
    {
        glidePosition = target;
    }

    const double step = p.steppedGlide == 1 ? std::round (glidePosition) : glidePosition;

    lfoPhase = (float) (lfoPhase + p.lfoRate * dt);
    if (lfoPhase > 1.0f)
        lfoPhase -= std::floor (lfoPhase);
    const double lfo = std::sin (twoPi * lfoPhase);
    const double vibratoCents = p.vibrato * lfo;

    const double cents1 = tuning.centsForStep (step) + bendCents + vibratoCents;
    const double cents2 = tuning.centsForStep (step + p.osc2Steps) + p.osc2Fine + bendCents + vibratoCents;

    // The frequencies and the key tracking's octaves are kept while cents and root stay.
    const bool pitchChanged = cents1 != pitch.cents1 || cents2 != pitch.cents2 || tuning.rootFrequency != pitch.root;
    if (pitchChanged)
    {
        pitch.cents1 = cents1;
        pitch.cents2 = cents2;
        pitch.root = tuning.rootFrequency;
        pitch.hz1 = tuning.rootFrequency * std::exp2 (cents1 / 1200.0);
        pitch.hz2 = tuning.rootFrequency * std::exp2 (cents2 / 1200.0);
        pitch.octaves = std::log2 (std::max (pitch.hz1, 1.0) / middleC);
    }
    const double f1 = pitch.hz1, f2 = pitch.hz2;

    // Unison copies, spread evenly from -1 to +1 in detune and pan.
    const int n = juce::jlimit (1, maxCopies, p.unison);
    const double fmax = 0.45 * rate;
    copies = n;
    const bool panChanged = n != panCopies || p.spread != panSpread;
    panCopies = n;
    panSpread = p.spread;
    const bool ratioChanged = n != ratioCopies || p.detune != ratioDetune || ratioDrifted;
    ratioCopies = n;
    ratioDetune = p.detune;
    ratioDrifted = p.drift != 0.0f;
    const bool incrementsChanged = pitchChanged || ratioChanged || ratioDrifted;

    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const double position = unisonPositions[(size_t) n][i];

        driftPhase[i] = (float) (driftPhase[i] + driftRate[i] * dt);
        if (driftPhase[i] > 1.0f)
            driftPhase[i] -= 1.0f;

        // Without drift a copy's ratio depends on the detune alone and is kept.
        double ratio = detuneRatio[i];
        if (p.drift != 0.0f)
        {
            const double driftValue = 0.6 * driftOffset[i] + 0.4 * std::sin (twoPi * driftPhase[i]);
            ratio = std::exp2 ((position * p.detune + driftValue * p.drift) / 1200.0);
        }
        else if (ratioChanged)
        {
            ratio = std::exp2 (position * p.detune / 1200.0);
            detuneRatio[i] = ratio;
        }

        if (incrementsChanged)
        {
            increment1[i] = (float) (std::min (f1 * ratio, fmax) / rate);
            increment2[i] = (float) (std::min (f2 * ratio, fmax) / rate);
        }

        if (panChanged)
        {
            const double angle = n == 1 ? juce::MathConstants<double>::pi / 4.0
                                        : (1.0 + position * p.spread) * juce::MathConstants<double>::pi / 4.0;
            gainLeft[i] = (float) (juce::MathConstants<double>::sqrt2 * std::cos (angle));
            gainRight[i] = (float) (juce::MathConstants<double>::sqrt2 * std::sin (angle));
        }
    }

    unisonNorm = (float) (1.0 / std::sqrt ((double) n));

    // Filter: key tracking follows oscillator 1; the envelope spans +-5 octaves, the LFO +-2.
    double cutoff = p.cutoff * std::exp2 (p.keyTrack * pitch.octaves + p.filterEnvAmount * 5.0 * filterEnv.level
                                          + p.lfoToFilter * 2.0 * lfo);
    cutoff = cutoff < 16.0 ? 16.0 : std::min (cutoff, 0.46 * rate);
    filterCoeffs = SvfCoefficients::make (cutoff, p.resonance, rate);

    velocityGain = p.velocitySens * (noteVelocity * noteVelocity) + (1.0f - p.velocitySens);
}

int TessaronVoice::renderSegment (FilterLanes& lanes, int lane, int offset, int numSamples)
{
    const auto& p = context->voiceParams;

    // The oscillators do not depend on the envelopes, so all copies are rendered for the
    // whole segment, the envelopes and the noise alongside. Should the amplitude envelope
    // finish inside it, the note is over and the rest of the segment no longer matters.
    OscillatorRows rows1, rows2;
    SampleSteps steps;
    steps.amp = ampEnv;
    steps.filter = filterEnv;
    steps.random = rng;
    steps.noiseLevel = p.noise;
    const SegmentSettings settings { p.wave1, p.wave2, p.pulseWidth, copies, load (gainLeft), load (gainRight),
                                     1.0f - p.mix, p.mix, unisonNorm, velocityGain, p.noise > 0.0f };
    MixedSegment mixed;
    auto osc1 = copyLanes (phase1, increment1, triState1, copies);
    auto osc2 = copyLanes (phase2, increment2, triState2, copies);
    if (copies <= 4)   // one vector of four holds them all
        renderSegmentOn<Float4, 1> (settings, osc1, osc2, numSamples, rows1, rows2, steps, mixed);
   #ifdef TESSARON_AVX_COPIES
    else if (useAvx)
        renderSegmentAvx (settings, osc1, osc2, numSamples, rows1, rows2, steps, mixed);
   #endif
    else
        renderSegmentOn<Float4, halves> (settings, osc1, osc2, numSamples, rows1, rows2, steps, mixed);
    storeLanes (osc1, phase1, triState1, copies);
    storeLanes (osc2, phase2, triState2, copies);

    // Into this voice's lane for the shared filter.
    const size_t bytes = (size_t) steps.end * sizeof (float);
    std::memcpy (lanes.input[0][lane] + offset, mixed.left, bytes);
    std::memcpy (lanes.input[1][lane] + offset, mixed.right, bytes);
    std::memcpy (lanes.gain[lane] + offset, mixed.gain, bytes);
    FilterLanes::fill (lanes.g, lane, offset, offset + steps.end, filterCoeffs.g);
    FilterLanes::fill (lanes.k, lane, offset, offset + steps.end, filterCoeffs.k);

    ampEnv = steps.amp;
    filterEnv = steps.filter;
    rng = steps.random;
    return steps.end;
}

int TessaronVoice::renderFront (FilterLanes& lanes, int lane, int numSamples, double bendCents)
{
    int done = 0;
    while (done < numSamples && ! ampEnv.isIdle())
    {
        if (controlCounter == 0)
            controlTick (bendCents);

        const int rendered = renderSegment (lanes, lane, done, std::min (numSamples - done, controlInterval - controlCounter));
        controlCounter = (controlCounter + rendered) % controlInterval;
        done += rendered;
    }

    for (auto* rows : { &lanes.input[0], &lanes.input[1], &lanes.gain, &lanes.g, &lanes.k })   // silent after the note's end
        FilterLanes::fill (*rows, lane, done, numSamples, 0.0f);
    return done;
}

void TessaronVoice::renderVoices (TessaronVoice* const* voices, int count, juce::AudioBuffer<float>& output,
                                  int startSample, int numSamples)
{
    for (int first = 0; first < count; first += lanesPerGroup)
        renderGroup (voices + first, std::min (count - first, lanesPerGroup), output, startSample, numSamples);
}

void TessaronVoice::renderGroup (TessaronVoice* const* voices, int count, juce::AudioBuffer<float>& output,
                                 int startSample, int numSamples)
{
    TessaronVoice* sounding[lanesPerGroup];
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (! voices[i]->ampEnv.isIdle())
            sounding[n++] = voices[i];

    if (n == 0)
        return;

    // All voices of a synthesiser share the processor's context, so one filter mode.
    const auto mode = (FilterMode) sounding[0]->context->voiceParams.filterType;

    double bendCents[lanesPerGroup];
    SvfLanes states {};
    for (int i = 0; i < n; ++i)
    {
        const auto& v = *sounding[i];
        jassert (v.context == sounding[0]->context);
        bendCents[i] = (v.pitchWheel - 8192) / 8192.0 * v.context->bendRange;
        states.ic1[0].set (i, v.svfLeft.ic1eq);
        states.ic2[0].set (i, v.svfLeft.ic2eq);
        states.ic1[1].set (i, v.svfRight.ic1eq);
        states.ic2[1].set (i, v.svfRight.ic2eq);
    }

    FilterLanes lanes;
    lanes.clear (std::min (numSamples, FilterLanes::length));   // lanes without a voice stay silent
    FilteredLanes filtered;
    const int numChannels = output.getNumChannels();

    for (int offset = 0, length = 0; offset < numSamples; offset += length)
    {
        // A piece ends where a fade ends that a note waits for, so that the note starts on
        // a cleared filter right after it.
        length = std::min (FilterLanes::length, numSamples - offset);
        for (int i = 0; i < n; ++i)
            if (sounding[i]->upcoming.waiting)
                length = std::min (length, sounding[i]->ampEnv.fadeLeft);

        int rendered[lanesPerGroup];
        int longest = 0;
        for (int i = 0; i < n; ++i)
        {
            rendered[i] = sounding[i]->renderFront (lanes, i, length, bendCents[i]);
            longest = std::max (longest, rendered[i]);
        }
        if (longest == 0)
            break;

        filterLanes (mode, lanes, states, n, longest, filtered);

        // Voice after voice, each adding its lane into the output at the 0.28 scale.
        for (int i = 0; i < n; ++i)
        {
            if (numChannels >= 2)
            {
                float* outLeft = output.getWritePointer (0, startSample + offset);
                float* outRight = output.getWritePointer (1, startSample + offset);
                const float* left = filtered[0][i];
                const float* right = filtered[1][i];
                for (int j = 0; j < rendered[i]; ++j)
                {
                    outLeft[j] += left[j] * 0.28f;
                    outRight[j] += right[j] * 0.28f;
                }
            }
            else if (numChannels == 1)
            {
                float* out = output.getWritePointer (0, startSample + offset);
                const float* left = filtered[0][i];
                const float* right = filtered[1][i];
                for (int j = 0; j < rendered[i]; ++j)
                    out[j] += (left[j] + right[j]) * 0.5f * 0.28f;
            }
        }

        for (int i = 0; i < n; ++i)
        {
            auto& v = *sounding[i];
            if (v.upcoming.waiting && v.ampEnv.isIdle())
            {
                v.beginNote();
                bendCents[i] = (v.pitchWheel - 8192) / 8192.0 * v.context->bendRange;
                for (int ch = 0; ch < 2; ++ch)
                {
                    states.ic1[ch].set (i, 0.0f);
                    states.ic2[ch].set (i, 0.0f);
                }
            }
        }
    }

    for (int i = 0; i < n; ++i)
    {
        auto& v = *sounding[i];
        v.svfLeft = { states.ic1[0].get (i), states.ic2[0].get (i) };
        v.svfRight = { states.ic1[1].get (i), states.ic2[1].get (i) };
        if (v.ampEnv.isIdle())
            v.clearCurrentNote();
    }
}

void TessaronVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    TessaronVoice* const self[] = { this };
    renderVoices (self, 1, output, startSample, numSamples);
}
