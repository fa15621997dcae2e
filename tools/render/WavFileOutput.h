#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{

/**
    A WAV file written through a temporary file beside its target: the target is
    replaced only by commit(), so a failed or abandoned render leaves it untouched.
*/
class WavFileOutput
{
public:
    /** Creates the temporary file and its writer; returns an English message when
        the target's folder does not exist or cannot be written. */
    juce::String open (const juce::File& target, double sampleRate, int numChannels, SampleFormat format);

    /** Appends the first numSamples of every channel; false when writing failed. */
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Finishes the file and moves it over the target; returns a message on failure. */
    juce::String commit();

    /** The temporary file is deleted if it was not committed. */
    ~WavFileOutput();

private:
    juce::File target;
    SampleFormat format = SampleFormat::int24;
    juce::int64 dataBytes = 0;        ///< sample bytes handed to the writer so far
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

} // namespace render
