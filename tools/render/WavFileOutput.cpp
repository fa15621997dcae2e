#include "WavFileOutput.h"

#include "StopSignals.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{

/** An output stream on a file descriptor. On a stream the WAV writer's header, which it
    puts down before the first sample, is held back until sendHeader() has marked its
    lengths unknown, since they are only filled in where the descriptor can seek back. */
class WavFileOutput::DescriptorStream : public juce::OutputStream
{
public:
    /** error receives the errno of the first failed write; it outlives the stream,
        whose last write comes when the writer goes. */
    DescriptorStream (int fd, bool ownsFd, bool seekable, bool holdHeader, int& errorNumber)
        : descriptor (fd), ownsDescriptor (ownsFd), start (seekable ? ::lseek (fd, 0, SEEK_CUR) : -1),
          holdingHeader (holdHeader), error (errorNumber) {}

    ~DescriptorStream() override
    {
        if (ownsDescriptor)
            ::close (descriptor);
    }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (start < 0 || ::lseek (descriptor, start + newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t size) override
    {
        if (holdingHeader)
            header.append (data, size);
        else if (! send (data, size))
            return false;
        position += (juce::int64) size;
        return true;
    }

    bool sendHeader()
    {
        holdingHeader = false;
        auto* bytes = static_cast<char*> (header.getData());
        const auto size = header.getSize();
        const juce::uint32 unknown = 0xffffffff;
        if (size >= 16 && std::memcmp (bytes, "RIFF", 4) == 0 && std::memcmp (bytes + size - 8, "data", 4) == 0)
        {
            std::memcpy (bytes + 4, &unknown, 4);          // the RIFF chunk's length
            std::memcpy (bytes + size - 4, &unknown, 4);   // the data chunk's length
        }
        return send (bytes, size);
    }

private:
    bool send (const void* data, size_t size)
    {
        if (error == 0)
            error = writeUnlessStopped (descriptor, data, size);
        return error == 0;
    }

    int descriptor;
    bool ownsDescriptor;
    juce::int64 start;               ///< where the WAV begins; negative when it cannot be rewritten
    juce::int64 position = 0;
    bool holdingHeader;
    juce::MemoryBlock header;
    int& error;
};

namespace
{
    /** Opens a named pipe for writing once its reader has opened it, or fails with
        EINTR at a stop signal: the open itself never blocks, so no signal is missed. */
    int openPipe (const char* path)
    {
        for (;;)
        {
            if (stopSignal() != 0)
                return errno = EINTR, -1;
            const auto descriptor = ::open (path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0)
            {
                ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
                return descriptor;
            }
            if (errno != ENXIO && errno != EINTR)
                return -1;
            ::poll (nullptr, 0, 20);   // no reader yet
        }
    }
}

juce::String WavFileOutput::open (const juce::File& target, double rate, int channels, SampleFormat sampleFormat)
{
    sampleRate = rate;
    numChannels = channels;
    format = sampleFormat;
    displayName = "'" + target.getFullPathName() + "'";

    const auto path = AtomicFile::followLinks (target).getFullPathName();
    struct stat info;
    if (::stat (path.toRawUTF8(), &info) != 0 || S_ISREG (info.st_mode) || S_ISDIR (info.st_mode))
        return openFile (target);   // a new or a regular file; AtomicFile words the rest
    if (! S_ISFIFO (info.st_mode) && ! S_ISCHR (info.st_mode))
        return "cannot write " + displayName + ": it is neither a regular file, a named pipe nor a character device";

    const auto descriptor = S_ISFIFO (info.st_mode) ? openPipe (path.toRawUTF8())
                                                     : ::open (path.toRawUTF8(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return "cannot write " + displayName + ": " + juce::String (std::strerror (errno));
    return openStream (descriptor, true, false);
}

juce::String WavFileOutput::openStandardOutput (double rate, int channels, SampleFormat sampleFormat)
{
    sampleRate = rate;
    numChannels = channels;
    format = sampleFormat;
    displayName = "standard output";

    // A regular file is rewritten in place with its lengths, unless it was opened for
    // appending: every write then goes to its end, the header's second time too.
    struct stat info;
    const auto flags = ::fcntl (STDOUT_FILENO, F_GETFL);
    const bool inPlace = ::fstat (STDOUT_FILENO, &info) == 0 && S_ISREG (info.st_mode)
                         && flags >= 0 && (flags & O_APPEND) == 0;
    return openStream (STDOUT_FILENO, false, inPlace);
}

juce::String WavFileOutput::openFile (const juce::File& target)
{
    if (auto error = file.open (target); error.isNotEmpty())
        return "cannot write " + displayName + ": " + error;
    return startWriter (file.descriptor(), false, true);
}

juce::String WavFileOutput::openStream (int descriptor, bool ownsDescriptor, bool seekable)
{
    streaming = true;
    if (auto error = startWriter (descriptor, ownsDescriptor, seekable); error.isNotEmpty())
        return error;
    if (! stream->sendHeader())
        return writeFailure();
    return {};
}

juce::String WavFileOutput::startWriter (int descriptor, bool ownsDescriptor, bool seekable)
{
    auto out = std::make_unique<DescriptorStream> (descriptor, ownsDescriptor, seekable, streaming, streamError);
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, bitsPerSample (format), {}, 0));
    if (writer == nullptr)
        return "cannot write " + displayName + ": WAV does not support this rate, channel count or sample format";

    stream = out.release();   // the writer owns it now
    return {};
}

bool WavFileOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

juce::String WavFileOutput::writeFailure() const
{
    if (streamError != 0)
        return "cannot write " + displayName + ": " + juce::String (std::strerror (streamError));
    return "cannot write " + displayName + ": writing the samples failed";
}

juce::String WavFileOutput::commit()
{
    if (writer == nullptr)
        return "cannot write " + displayName;

    // The writer's last act is to fill in the lengths where the output can seek back.
    writer.reset();
    stream = nullptr;
    if (streamError != 0)
        return writeFailure();

    if (streaming)
        return {};
    if (auto reason = file.commit(); reason.isNotEmpty())
        return "cannot write " + displayName + ": " + reason;
    return {};
}

WavFileOutput::~WavFileOutput()
{
    writer.reset();   // closes the stream before the temporary file goes
}

} // namespace render
