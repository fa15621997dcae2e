#include "WavFileOutput.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{

/** An output stream on a file descriptor. The WAV writer puts its whole header down
    before the first sample; the header is held back until sendHeader() has marked its
    lengths unknown, since a stream that cannot seek never gets them filled in. */
class WavFileOutput::DescriptorStream : public juce::OutputStream
{
public:
    DescriptorStream (int fd, bool ownsFd)
        : descriptor (fd), ownsDescriptor (ownsFd), start (::lseek (fd, 0, SEEK_CUR)) {}

    ~DescriptorStream() override
    {
        if (ownsDescriptor)
            ::close (descriptor);
    }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    /** Only where the descriptor can seek (a file behind standard output). */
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

    int error = 0;   ///< errno of the first failed write

private:
    bool send (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);
        while (error == 0 && size > 0)
        {
            const auto written = ::write (descriptor, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                error = written < 0 ? errno : EIO;
            else
            {
                bytes += written;
                size -= (size_t) written;
            }
        }
        return error == 0;
    }

    int descriptor;
    bool ownsDescriptor;
    juce::int64 start;               ///< where the WAV begins; negative when the descriptor cannot seek
    juce::int64 position = 0;
    bool holdingHeader = true;
    juce::MemoryBlock header;
};

namespace
{
    /** The file a path leads to through any symbolic links: the kernel's answer where
        the chain ends in an existing file, else followed link by link. */
    juce::File followLinks (const juce::File& path)
    {
        char resolved[PATH_MAX];
        if (::realpath (path.getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::File (juce::String::fromUTF8 (resolved));

        auto file = path;
        for (int links = 0; links < 40 && file.isSymbolicLink(); ++links)
            file = file.getLinkedTarget();
        return file;
    }
}

juce::String WavFileOutput::open (const juce::File& target, double rate, int channels, SampleFormat sampleFormat)
{
    sampleRate = rate;
    numChannels = channels;
    format = sampleFormat;
    displayName = "'" + target.getFullPathName() + "'";

    const auto file = followLinks (target);
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        if (errno == ELOOP || file.isSymbolicLink())
            return "cannot write " + displayName + ": too many levels of symbolic links";
        return openFile (file);   // a new file
    }

    if (S_ISREG (info.st_mode))
        return openFile (file);
    if (S_ISDIR (info.st_mode))
        return "cannot write " + displayName + ": it is a directory";
    if (! S_ISFIFO (info.st_mode) && ! S_ISCHR (info.st_mode))
        return "cannot write " + displayName + ": it is neither a regular file, a named pipe nor a character device";

    // A pipe blocks here until its reader opens it; a signal ends the wait.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return "cannot write " + displayName + ": " + juce::String (std::strerror (errno));
    return openStream (descriptor, true);
}

juce::String WavFileOutput::openStandardOutput (double rate, int channels, SampleFormat sampleFormat)
{
    sampleRate = rate;
    numChannels = channels;
    format = sampleFormat;
    displayName = "standard output";
    return openStream (STDOUT_FILENO, false);
}

juce::String WavFileOutput::openFile (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return "cannot write " + displayName + ": the folder '" + folder.getFullPathName() + "' does not exist";
    if (file.existsAsFile() && ! file.hasWriteAccess())
        return "cannot write " + displayName + ": the file is read-only";

    temporary = std::make_unique<juce::TemporaryFile> (file, juce::TemporaryFile::useHiddenFile);
    auto out = std::make_unique<juce::FileOutputStream> (temporary->getFile(), 1 << 16);
    if (! out->openedOk())
        return "cannot write " + displayName + ": " + out->getStatus().getErrorMessage();
    return startWriter (std::move (out));
}

juce::String WavFileOutput::openStream (int descriptor, bool ownsDescriptor)
{
    auto out = std::make_unique<DescriptorStream> (descriptor, ownsDescriptor);
    auto* raw = out.get();
    if (auto error = startWriter (std::move (out)); error.isNotEmpty())
        return error;

    stream = raw;
    if (! stream->sendHeader())
        return writeFailure();
    return {};
}

juce::String WavFileOutput::startWriter (std::unique_ptr<juce::OutputStream> out)
{
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, bitsPerSample (format), {}, 0));
    if (writer == nullptr)
        return "cannot write " + displayName + ": WAV does not support this rate, channel count or sample format";

    out.release();   // the writer owns it now
    return {};
}

bool WavFileOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
        return false;
    dataBytes += (juce::int64) numSamples * buffer.getNumChannels() * bitsPerSample (format) / 8;
    return true;
}

juce::String WavFileOutput::writeFailure() const
{
    if (stream != nullptr && stream->error != 0)
        return "cannot write " + displayName + ": " + juce::String (std::strerror (stream->error));
    return "cannot write " + displayName + ": writing the samples failed";
}

juce::String WavFileOutput::commit()
{
    if (writer == nullptr)
        return "cannot write " + displayName;

    if (stream != nullptr)
    {
        // The writer's last act is to fill in the lengths, which only a seekable stream takes.
        const auto error = stream->error;
        writer.reset();
        stream = nullptr;
        return error == 0 ? juce::String() : "cannot write " + displayName + ": " + juce::String (std::strerror (error));
    }

    // Closing the writer completes the header; the stream's buffered errors only
    // show in the size of the file it leaves.
    writer.reset();
    if (temporary->getFile().getSize() < dataBytes)
        return "cannot write " + displayName + ": the disk is full or the file was cut short";

    if (! temporary->overwriteTargetFileWithTemporary())
        return "cannot write " + displayName + ": replacing it with the rendered file failed";
    return {};
}

WavFileOutput::~WavFileOutput()
{
    writer.reset();   // closes the stream before the temporary file goes
}

} // namespace render
