#pragma once

#include "dsp/ReverbKernel.h"

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The hall: juce::Reverb's Freeverb, giving the same samples to the bit for the same
    parameters, sample rate and calls, whatever the block sizes, at a fraction of its
    cost. The gains are juce::Reverb's smoothed values, stepped once per sample as it
    steps them; the filters run a run of samples at a time on vectors (ReverbKernel.h).

        HallReverb hall;
        hall.setSampleRate (48000.0);           // allocates the delay lines
        hall.setParameters (parameters);
        hall.processStereo (left, right, numSamples);

    Threads: the constructor and setSampleRate allocate (message thread, audio stopped);
    everything else runs on the audio thread and neither allocates nor waits.
*/
class HallReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    HallReverb();

    const Parameters& getParameters() const noexcept { return parameters; }

    /** New parameters; the gains and the damping glide to them over 10 ms. */
    void setParameters (const Parameters& newParameters) noexcept;

    /** Sizes and clears the delay lines for the rate; ends any glide. */
    void setSampleRate (double sampleRate);

    /** Clears the delay lines and filter states. */
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

private:
    void process (float* const* samples, int numChannels, int numSamples) noexcept;

    Parameters parameters;
    float inputGain = 0.0f;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    reverbkernel::Channel channels[2];
    int runLength = reverbkernel::maxRunLength;   ///< no longer than the shortest comb
    reverbkernel::RunGains gains {};
    reverbkernel::Scratch scratch {};

    JUCE_DECLARE_NON_COPYABLE (HallReverb)
};
