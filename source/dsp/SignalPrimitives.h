#pragma once

#include "dsp/InstructionSet.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/**
    The voice's signal blocks: band-limited oscillator shapes, the envelope generator,
    the state-variable filter and the white-noise source.

    Plain single-precision arithmetic (double only where noted), no allocation, no
    references to the rest of the system. The voice owns all state; everything here
    runs on the thread that renders the voice.

    The kernels use these functions on vectors, compiled for each instruction set, so
    every function lives in that set's namespace (dsp/InstructionSet.h); the records
    the voice holds (VoiceEnvelope, SvfState, SvfCoefficients) are the same for all.
*/

//==============================================================================
// Oscillators

/** The value of the `wave1` / `wave2` parameters. */
enum class Waveform : int { Sine = 0, Triangle = 1, Saw = 2, Square = 3, Pulse = 4 };

inline namespace TESSARON_ISA
{

/*  The shapes below are templates over the sample type: float for one copy, or a GNU
    vector of floats holding several unison copies, one per lane. Values are computed
    and then selected lane by lane, so both give the same results, and loops over
    copies run as vector code. */

/** A float or a vector of floats with every lane set to v. */
template <typename T>
inline T splat (float v) noexcept
{
    return T {} + v;
}

/** Whether a comparison holds: for a vector mask, in any lane. */
inline bool anyLane (bool condition) noexcept { return condition; }
inline bool anyLane (int condition) noexcept { return condition != 0; }   // bool | bool

template <typename Mask>
inline bool anyLane (Mask mask) noexcept
{
    static_assert (sizeof (Mask) % sizeof (std::uint64_t) == 0, "a vector mask");
    std::uint64_t words[sizeof (Mask) / sizeof (std::uint64_t)];
    std::memcpy (words, &mask, sizeof (mask));
    std::uint64_t any = 0;
    for (auto w : words)
        any |= w;
    return any != 0;
}

/** The value where a comparison holds, else +0 (a bit mask for vectors). */
inline float where (bool condition, float value) noexcept { return condition ? value : 0.0f; }
inline float where (int condition, float value) noexcept { return condition != 0 ? value : 0.0f; }

template <typename Mask, typename T>
inline T where (Mask condition, T value) noexcept
{
    return (T) (condition & (Mask) value);
}

/** Whether phase t lies within one increment d of the step at phase 0, where the
    poly-BLEP residual is not zero (a bit mask for vectors). */
template <typename T>
inline auto nearStep (T t, T d) noexcept
{
    return (t < d) | (t > 1.0f - d);
}

/** The poly-BLEP residual for phase t and increment d (both in cycles): the correction
    that rounds off a unit step at phase 0. 2x - x^2 - 1 with x = t / d just after the
    step (t < d), x^2 + 2x + 1 with x = (t - 1) / d just before it (t > 1 - d), else 0.
    Every lane is computed, then selected. */
template <typename T>
inline T polyBlepEveryLane (T t, T d) noexcept
{
    const auto afterStep = t < d;
    const T x = (afterStep ? t : t - 1.0f) / d;
    const T x2 = x * x;
    const T twoX = 2.0f * x;
    const T after = twoX - x2 - 1.0f;
    const T before = x2 + twoX + 1.0f;
    return where (nearStep (t, d), afterStep ? after : before);
}

/** The same residual with a shortcut for the common case: far from the step in every lane. */
template <typename T>
inline T polyBlep (T t, T d) noexcept
{
    if (! anyLane (nearStep (t, d)))
        return splat<T> (0.0f);
    return polyBlepEveryLane (t, d);
}

/** The residuals as function objects: the shapes below take one as their last argument. */
struct PolyBlep
{
    template <typename T>
    T operator() (T t, T d) const noexcept { return polyBlep (t, d); }
};

struct PolyBlepEveryLane
{
    template <typename T>
    T operator() (T t, T d) const noexcept { return polyBlepEveryLane (t, d); }
};

/** Advances a phase by an increment; a result above 1 wraps (exactly 1 stays 1). */
template <typename T>
inline T advancePhase (T phase, T increment) noexcept
{
    const T next = phase + increment;
    return next - where (next > 1.0f, splat<T> (1.0f));
}

/** sin(2 pi t), computed in double precision. */
inline float sineShape (float t) noexcept
{
    return (float) std::sin (6.283185307179586 * (double) t);
}

template <typename T, typename Residual = PolyBlep>
inline T sawShape (T t, T d, Residual residual = {}) noexcept
{
    return 2.0f * t - 1.0f - residual (t, d);
}

/** Band-limited pulse: +1 while t < w, else -1, less its mean 2w - 1, so that a
    narrow pulse carries no DC into the filter and the soft clipper (at w = 0.5, the
    square, the mean is 0 and the samples are those of the plain +-1). */
template <typename T, typename Residual = PolyBlep>
inline T pulseShape (T t, T d, T w, Residual residual = {}) noexcept
{
    const T naive = where (t < w, splat<T> (2.0f)) - 1.0f - (2.0f * w - 1.0f);
    const T u = t - w;   // never -0, so adding +0 leaves it as it is
    return naive + residual (t, d) - residual (u + where (u < 0.0f, splat<T> (1.0f)), d);
}

template <typename T, typename Residual = PolyBlep>
inline T squareShape (T t, T d, Residual residual = {}) noexcept
{
    return pulseShape (t, d, splat<T> (0.5f), residual);
}

/** The square the triangle integrates; its second edge is found by adding half a cycle. */
template <typename T>
inline T triangleSquare (T t, T d) noexcept
{
    const T naive = where (t < 0.5f, splat<T> (2.0f)) - 1.0f;
    const T u = t + 0.5f;
    return naive + polyBlep (t, d) - polyBlep (u - where (u > 1.0f, splat<T> (1.0f)), d);
}

/** Where the triangle's integrator starts for phase t: the value the settled triangle
    has there (rising from -1 at t = 0 to +1 at t = 0.5, falling back after it). Started
    from 0 instead, it would carry an offset that the leak removes only over some 40 ms,
    a thump at every note start. */
template <typename T>
inline T triangleStart (T t) noexcept
{
    return t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
}

/** Leaky integral of a band-limited square; the leak removes DC drift and 4d scales
    the peak to about 1. Updates and returns the integrator. */
template <typename T>
inline T triangleShape (T& triState, T t, T d) noexcept
{
    triState = 0.9995f * triState + 4.0f * d * triangleSquare (t, d);
    return triState;
}

/** One sample of a shape at phase t (before it advances); unknown shapes are silent. */
inline float oscillatorSample (int shape, float t, float d, float pulseWidth, float& triState) noexcept
{
    switch ((Waveform) shape)
    {
        case Waveform::Sine:     return sineShape (t);
        case Waveform::Triangle: return triangleShape (triState, t, d);
        case Waveform::Saw:      return sawShape (t, d);
        case Waveform::Square:   return squareShape (t, d);
        case Waveform::Pulse:    return pulseShape (t, d, pulseWidth);
    }
    return 0.0f;
}

} // namespace TESSARON_ISA

//==============================================================================
// Envelope

enum class EnvelopeStage : int { Idle = 0, Attack = 1, DecaySustain = 2, Release = 3, Fade = 4 };

/** Linear attack, exponential decay towards the sustain level, exponential release.
    Each exponential stage covers 60 dB of its distance within its stage time. A fade
    (fadeOut) ends a note in a fixed short time whatever its stage and times. */
struct VoiceEnvelope
{
    EnvelopeStage stage = EnvelopeStage::Idle;
    float sampleRate = 48000.0f;
    float level = 0.0f;
    float attackStep = 1.0f;      ///< level added per sample
    float decayCoeff = 0.01f;
    float sustainLevel = 1.0f;
    float releaseCoeff = 0.01f;

    float fadeFrom = 0.0f;        ///< the level a fade started from
    float fadeScale = 1.0f;       ///< 1 / the fade's length in samples
    int fadeLeft = 0;             ///< steps until the fade reaches zero

    /** Samples for a time in seconds, at least one. */
    float samplesFor (float seconds) const noexcept { return std::fmax (seconds * sampleRate, 1.0f); }

    /** Coefficient of an exponential stage that falls by e^-6.9 (about 60 dB) over n samples. */
    static float coefficientFor (float n) noexcept { return 1.0f - std::exp (-6.9f / n); }

    /** Derives the per-sample values from stage times in seconds and a sustain level. */
    void setup (float attack, float decay, float sustain, float release) noexcept
    {
        attackStep = 1.0f / samplesFor (attack);
        decayCoeff = coefficientFor (samplesFor (decay));
        sustainLevel = sustain;
        releaseCoeff = coefficientFor (samplesFor (release));
    }

    /** Starts from zero (no legato). */
    void trigger() noexcept { level = 0.0f; stage = EnvelopeStage::Attack; }

    /** Releases, unless idle or fading. */
    void release() noexcept
    {
        if (stage != EnvelopeStage::Idle && stage != EnvelopeStage::Fade)
            stage = EnvelopeStage::Release;
    }

    /** Falls from the current level to zero in `samples` steps along an S-curve, whose
        slope is zero at both ends so that neither end is heard as a click, and becomes
        Idle on the last. A level of zero becomes Idle at once; an idle or fading
        envelope is left as it is. */
    void fadeOut (int samples) noexcept
    {
        if (stage == EnvelopeStage::Idle || stage == EnvelopeStage::Fade)
            return;
        if (level == 0.0f || samples < 1)
        {
            kill();
            return;
        }
        fadeFrom = level;
        fadeScale = 1.0f / (float) samples;
        fadeLeft = samples;
        stage = EnvelopeStage::Fade;
    }

    void kill() noexcept { level = 0.0f; stage = EnvelopeStage::Idle; }

    bool isIdle() const noexcept { return stage == EnvelopeStage::Idle; }

    /** One sample; returns the new level (stepEnvelope). */
    float step() noexcept;
};

inline namespace TESSARON_ISA
{

/** One step of an envelope; returns its new level. */
inline float stepEnvelope (VoiceEnvelope& e) noexcept
{
    switch (e.stage)
    {
        case EnvelopeStage::Attack:
            e.level += e.attackStep;
            if (e.level >= 1.0f)
            {
                e.level = 1.0f;
                e.stage = EnvelopeStage::DecaySustain;
            }
            break;

        case EnvelopeStage::DecaySustain:
            e.level += (e.sustainLevel - e.level) * e.decayCoeff;
            break;

        case EnvelopeStage::Release:
            e.level -= e.releaseCoeff * e.level;
            if (e.level < 0.0001f)
            {
                e.level = 0.0f;
                e.stage = EnvelopeStage::Idle;
            }
            break;

        case EnvelopeStage::Fade:
        {
            const float rest = (float) --e.fadeLeft * e.fadeScale;   // 1 towards 0
            e.level = e.fadeFrom * rest * rest * (3.0f - 2.0f * rest);
            if (e.fadeLeft == 0)
            {
                e.level = 0.0f;
                e.stage = EnvelopeStage::Idle;
            }
            break;
        }

        case EnvelopeStage::Idle:
            break;
    }
    return e.level;
}

} // namespace TESSARON_ISA

//==============================================================================
// State-variable filter (trapezoidal, zero-delay feedback)

/** The value of the `ftype` parameter. */
enum class FilterMode : int { LowPass = 0, BandPass = 1, HighPass = 2, Notch = 3 };

struct SvfState
{
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
};

struct SvfCoefficients
{
    float g = 0.5f;
    float k = 1.4f;

    /** From a cutoff in Hz (the caller keeps it within 16 Hz .. 0.46 x sample rate) and a
        resonance 0..1: resonance 0 gives Q 0.5, resonance 1 gives Q 25. */
    static SvfCoefficients make (double cutoff, float resonance, double sampleRate) noexcept
    {
        SvfCoefficients c;
        c.g = (float) std::tan (cutoff * 3.14159265 / sampleRate);
        c.k = resonance > 0.0f ? 2.0f - 1.96f * std::fmin (resonance, 1.0f) : 2.0f;
        return c;
    }
};

inline namespace TESSARON_ISA
{

/** The per-sample gains derived from g and k, for a float or for vectors of lanes each
    with its own g and k; worth keeping while g and k stay. */
template <typename T>
struct SvfGainsOf
{
    T a1, a2, a3, k;

    SvfGainsOf() = default;
    SvfGainsOf (T g, T damping) noexcept
        : a1 (1.0f / (1.0f + g * (g + damping))), a2 (g * a1), a3 (g * a2), k (damping) {}
};

struct SvfGains : SvfGainsOf<float>
{
    explicit SvfGains (const SvfCoefficients& c) noexcept : SvfGainsOf<float> (c.g, c.k) {}
};

/** Filters one sample: the filter's arithmetic, written once for a float and for vectors
    of lanes (each with its own state and gains), so both give the same bits. Band-pass
    has unity gain at the centre; notch = low + high. */
template <typename T>
inline T svfTick (T& ic1eq, T& ic2eq, const SvfGainsOf<T>& c, FilterMode mode, T x) noexcept
{
    const T w = x - ic2eq;
    const T band = c.a1 * ic1eq + c.a2 * w;
    const T low = ic2eq + c.a2 * ic1eq + c.a3 * w;
    ic1eq = 2.0f * band - ic1eq;
    ic2eq = 2.0f * low - ic2eq;

    switch (mode)
    {
        case FilterMode::BandPass: return c.k * band;
        case FilterMode::HighPass: return x - c.k * band - low;
        case FilterMode::Notch:    return x - c.k * band;
        case FilterMode::LowPass:  break;
    }
    return low;
}

inline float svfProcess (SvfState& s, const SvfGains& c, FilterMode mode, float x) noexcept
{
    return svfTick (s.ic1eq, s.ic2eq, c, mode, x);
}

inline float svfProcess (SvfState& s, const SvfCoefficients& c, FilterMode mode, float x) noexcept
{
    return svfProcess (s, SvfGains (c), mode, x);
}

//==============================================================================
// Random numbers and noise

/** One xorshift32 step; the state must never be zero. Returns the new state. */
inline std::uint32_t xorshift32 (std::uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** A uniform value in [0, 1) from the low 24 bits of the next state. */
inline float uniformRandom (std::uint32_t& x) noexcept
{
    return (float) (xorshift32 (x) & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

/** White noise at level a; draws a number only when a > 0. */
inline float noiseSample (std::uint32_t& x, float level) noexcept
{
    if (! (level > 0.0f))
        return 0.0f;
    return level * (2.0f * uniformRandom (x) - 1.0f) * 0.7f;
}

} // namespace TESSARON_ISA
