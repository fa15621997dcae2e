#include "WavFileOutput.h"

namespace render
{

juce::String WavFileOutput::open (const juce::File& targetFile, double sampleRate, int numChannels, SampleFormat sampleFormat)
{
    target = targetFile;
    format = sampleFormat;
    const auto name = "'" + target.getFullPathName() + "'";
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return "cannot write " + name + ": it is a directory";
    if (! folder.isDirectory())
        return "cannot write " + name + ": the folder '" + folder.getFullPathName() + "' does not exist";
    if (target.existsAsFile() && ! target.hasWriteAccess())
        return "cannot write " + name + ": the file is read-only";

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile(), 1 << 16);
    if (! stream->openedOk())
        return "cannot write " + name + ": " + stream->getStatus().getErrorMessage();

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                       bitsPerSample (format), {}, 0));
    if (writer == nullptr)
        return "cannot write " + name + ": WAV does not support this rate, channel count or sample format";

    stream.release();   // the writer owns it now
    return {};
}

bool WavFileOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
        return false;
    dataBytes += (juce::int64) numSamples * buffer.getNumChannels() * bitsPerSample (format) / 8;
    return true;
}

juce::String WavFileOutput::commit()
{
    const auto name = "'" + target.getFullPathName() + "'";
    if (writer == nullptr)
        return "cannot write " + name;

    // Closing the writer completes the header; the stream's buffered errors only
    // show in the size of the file it leaves.
    writer.reset();
    if (temporary->getFile().getSize() < dataBytes)
        return "cannot write " + name + ": the disk is full or the file was cut short";

    if (! temporary->overwriteTargetFileWithTemporary())
        return "cannot write " + name + ": replacing it with the rendered file failed";
    return {};
}

WavFileOutput::~WavFileOutput()
{
    writer.reset();   // closes the stream before the temporary file goes
}

} // namespace render
