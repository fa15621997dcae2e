#pragma once

/**
    Takes the DC off the output stage's signal: the soft clipper bends a lopsided wave
    more on its larger side, which leaves an offset. A one-pole high-pass per channel,
    y[n] = x[n] - x[n-1] + r y[n-1] with r = e^(-2 pi fc / fs), whose few hertz leave
    every audible note alone.

    Plain float arithmetic, sample after sample: every build and vector width gives the
    same bits. Once the input is silent, an output below flushLevel becomes exact zero,
    so silence after a note is digital silence again rather than a decaying residue.
*/
class DcBlocker
{
public:
    static constexpr double cutoffHz = 5.0;
    static constexpr float flushLevel = 1.0e-5f;   // -100 dB
    static constexpr int maxChannels = 2;

    /** Sets the pole for the sample rate and clears the state. */
    void prepare (double sampleRate) noexcept;

    void reset() noexcept;

    /** Filters `count` samples from `offset` of the first channels (at most
        maxChannels; any further ones are left alone) in place. */
    void process (float* const* channels, int numChannels, int offset, int count) noexcept;

private:
    float pole = 0.9993f;
    float lastInput[maxChannels] {}, lastOutput[maxChannels] {};
};
