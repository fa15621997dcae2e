#include "dsp/HallReverb.h"

#include <algorithm>

namespace
{
    // Freeverb's tunings at 44.1 kHz, the right channel's lines longer by the spread.
    constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr short allPassTunings[] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    constexpr double smoothingSeconds = 0.01;

    static_assert (std::size (combTunings) == reverbkernel::combsPerChannel, "a tuning per comb");
    static_assert (std::size (allPassTunings) == reverbkernel::allPassesPerChannel, "a tuning per all-pass");

    /** A smoothed value's next `count` values, each as getNextValue gives it. */
    void fillWithNextValues (juce::SmoothedValue<float>& value, float* values, int count) noexcept
    {
        if (! value.isSmoothing())
        {
            std::fill (values, values + count, value.getTargetValue());
            return;
        }
        for (int i = 0; i < count; ++i)
            values[i] = value.getNextValue();
    }
}

HallReverb::HallReverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void HallReverb::setParameters (const Parameters& newParameters) noexcept
{
    // juce::Reverb's scaling, operation by operation.
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    const bool frozen = newParameters.freezeMode >= 0.5f;
    inputGain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;

    const float roomScaleFactor = 0.28f;
    const float roomOffset = 0.7f;
    const float dampScaleFactor = 0.4f;
    damping.setTargetValue (frozen ? 0.0f : parameters.damping * dampScaleFactor);
    feedback.setTargetValue (frozen ? 1.0f : parameters.roomSize * roomScaleFactor + roomOffset);
}

void HallReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0);
    const int rate = (int) sampleRate;

    for (int i = 0; i < reverbkernel::combsPerChannel; ++i)
    {
        channels[0].comb[i].setSize ((rate * combTunings[i]) / 44100);
        channels[1].comb[i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
    }
    for (int i = 0; i < reverbkernel::allPassesPerChannel; ++i)
    {
        channels[0].allPass[i].setSize ((rate * allPassTunings[i]) / 44100);
        channels[1].allPass[i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }
    reset();

    runLength = reverbkernel::maxRunLength;
    for (const auto& channel : channels)
        for (const auto& comb : channel.comb)
            runLength = std::min (runLength, comb.size());

    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, smoothingSeconds);
}

void HallReverb::reset() noexcept
{
    for (auto& channel : channels)
        channel.clear();
}

void HallReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    jassert (left != nullptr && right != nullptr);
    float* const samples[] = { left, right };
    process (samples, 2, numSamples);
}

void HallReverb::processMono (float* samples, int numSamples) noexcept
{
    jassert (samples != nullptr);
    process (&samples, 1, numSamples);
}

void HallReverb::process (float* const* samples, int numChannels, int numSamples) noexcept
{
    gains.input = inputGain;
    for (int from = 0; from < numSamples; from += runLength)
    {
        const int length = std::min (runLength, numSamples - from);

        fillWithNextValues (damping, gains.damping, length);
        for (int i = 0; i < length; ++i)
            gains.undamped[i] = 1.0f - gains.damping[i];
        fillWithNextValues (feedback, gains.feedback, length);
        fillWithNextValues (dryGain, gains.dry, length);
        fillWithNextValues (wetGain1, gains.wet1, length);
        if (numChannels == 2)   // mono leaves the second wet gain where it is, as juce::Reverb does
            fillWithNextValues (wetGain2, gains.wet2, length);

        float* const run[] = { samples[0] + from, samples[numChannels - 1] + from };
        reverbkernel::processRun (channels, numChannels, gains, scratch, run, length);
    }
}
