#pragma once

#include <vector>

/**
    The vector code of the hall reverb (HallReverb): Freeverb's eight combs and four
    all-passes per channel, computed exactly as juce::Reverb computes them sample by
    sample, but a run of samples at a time.

    Within a run no longer than the shortest comb, every comb reads only what it wrote
    before the run, so a run's comb outputs are copied out of the lines as rows, turned
    into one vector per sample (a lane per comb) for the one-pole recursion, and turned
    back into rows to be written. The comb sum, the all-passes (each split where its line
    wraps, so it only reads what earlier samples wrote) and the mix run over time on
    vectors of samples. Every step is the same float operation in the same order as in
    juce::Reverb, so the samples are the same to the bit.
*/
namespace reverbkernel
{
    constexpr int combsPerChannel = 8;
    constexpr int allPassesPerChannel = 4;

    /** The longest run: the scratch rows hold this many samples per comb. */
    constexpr int maxRunLength = 128;

    /** A delay line read and then written at one position, which steps on by one a
        sample: it gives back what was written `size` samples before. */
    struct DelayLine
    {
        std::vector<float> samples;
        int position = 0;

        int size() const noexcept { return (int) samples.size(); }

        /** Allocates: message thread. */
        void setSize (int size);
        void clear() noexcept;
    };

    /** One channel of the reverb: its lines and the combs' damping filter states. */
    struct Channel
    {
        DelayLine comb[combsPerChannel];
        DelayLine allPass[allPassesPerChannel];
        float combFilterState[combsPerChannel] {};

        void clear() noexcept;
    };

    /** The values the reverb's gains take on each sample of a run. */
    struct RunGains
    {
        float input = 0.0f;                   ///< the gain into the combs (constant)
        float damping[maxRunLength];
        float undamped[maxRunLength];         ///< 1 - damping
        float feedback[maxRunLength];
        float dry[maxRunLength];
        float wet1[maxRunLength];
        float wet2[maxRunLength];             ///< stereo only: the other channel's share
    };

    /** Working space for a run: comb rows, the combs' input and the channels' wet signals. */
    struct Scratch
    {
        alignas (32) float combOutput[2 * combsPerChannel][maxRunLength];
        alignas (32) float combWritten[2 * combsPerChannel][maxRunLength];
        alignas (32) float input[maxRunLength];
        alignas (32) float wet[2][maxRunLength];
    };

    /** Runs `length` (1 to maxRunLength, and no more than the shortest comb) samples of
        `samples` through the reverb in place: one channel (channels[0] alone), or two
        (left and right, fed by their sum). */
    void processRun (Channel* channels, int numChannels, const RunGains& gains, Scratch& scratch,
                     float* const* samples, int length) noexcept;
}
