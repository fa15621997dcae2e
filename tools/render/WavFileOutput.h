#pragma once

#include "RenderOptions.h"
#include "state/AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{

/**
    Where the rendered WAV goes.

    A regular file, a path that does not exist yet, or the file a symbolic link leads
    to is written through an AtomicFile and replaced only by commit(), so a failed or
    abandoned render leaves it untouched and a replaced file keeps its mode. A named
    pipe, a character device or standard output is written straight through as a
    stream: its header gives the lengths as unknown (0xffffffff, as WAV streams do),
    unless standard output is a regular file that can be rewritten in place, where they
    are filled in at the end; a file opened for appending is a stream. Other kinds of
    file (sockets, block devices) are refused.
*/
class WavFileOutput
{
public:
    /** Opens target (a pipe is opened once a reader has opened it too, or a stop signal
        came); returns an English message when it cannot be written. */
    juce::String open (const juce::File& target, double sampleRate, int numChannels, SampleFormat format);

    /** Opens standard output as the stream. */
    juce::String openStandardOutput (double sampleRate, int numChannels, SampleFormat format);

    /** Appends the first numSamples of every channel; false when writing failed. */
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Finishes the WAV: a file is moved over its target, a stream is closed.
        Returns a message on failure. */
    juce::String commit();

    /** Why write() failed, as one sentence naming the output. */
    juce::String writeFailure() const;

    /** True when the output is written straight through, so that stopping early
        leaves a short stream rather than the old file. */
    bool isStream() const { return streaming; }

    /** The output as messages name it: the path in quotes, or "standard output". */
    juce::String name() const { return displayName; }

    /** The temporary file is removed if it was not committed. */
    ~WavFileOutput();

private:
    class DescriptorStream;

    juce::String openFile (const juce::File& target);
    juce::String openStream (int descriptor, bool ownsDescriptor, bool seekable);
    juce::String startWriter (int descriptor, bool ownsDescriptor, bool seekable);

    juce::String displayName;
    double sampleRate = 48000.0;
    int numChannels = 2;
    SampleFormat format = SampleFormat::int24;
    bool streaming = false;
    int streamError = 0;                      ///< errno of the first failed write
    AtomicFile file;
    DescriptorStream* stream = nullptr;       ///< owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

} // namespace render
