#include "state/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String systemError (int number) { return juce::String (std::strerror (number)); }

    /** A hidden name beside `name` for the temporary file: the name's first 200 bytes
        (cut between characters) and a random suffix, well inside NAME_MAX whatever the
        length of the name itself. */
    juce::String hiddenNameFor (const juce::String& name)
    {
        const auto* utf8 = name.toRawUTF8();
        size_t length = std::strlen (utf8);
        if (length > 200)
        {
            length = 200;
            while (length > 0 && ((unsigned char) utf8[length] & 0xC0) == 0x80)
                --length;
        }
        return "." + juce::String::fromUTF8 (utf8, (int) length) + "."
               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
    }
}

juce::File AtomicFile::followLinks (const juce::File& path)
{
    char resolved[PATH_MAX];
    if (::realpath (path.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));

    auto file = path;
    for (int links = 0; links < 40 && file.isSymbolicLink(); ++links)
        file = file.getLinkedTarget();
    return file;
}

juce::String AtomicFile::open (const juce::File& requested)
{
    abandon();
    file = followLinks (requested);
    const auto path = file.getFullPathName();

    struct stat info;
    const bool exists = ::stat (path.toRawUTF8(), &info) == 0;
    if (! exists && (errno == ELOOP || file.isSymbolicLink()))
        return "too many levels of symbolic links";
    if (exists && S_ISDIR (info.st_mode))
        return "it is a directory";
    if (exists && ! S_ISREG (info.st_mode))
        return "it is not a regular file";
    if (exists && ::access (path.toRawUTF8(), W_OK) != 0)
        return "the file is read-only";

    const auto parent = file.getParentDirectory();
    folder = ::open (parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT || errno == ENOTDIR ? "the folder '" + parent.getFullPathName() + "' does not exist"
                                                   : "its folder cannot be opened: " + systemError (errno);

    // Unnamed where the file system has it; it gets its name only once complete.
    fd = ::openat (folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 && ::access (("/proc/self/fd/" + juce::String (fd)).toRawUTF8(), F_OK) != 0)
    {
        ::close (fd);   // it could never be linked into place
        fd = -1;
    }

    const bool mayTryNamed = fd < 0 && errno != EACCES && errno != EROFS && errno != ENOSPC && errno != EDQUOT;
    for (int attempt = 0; mayTryNamed && fd < 0 && attempt < 100 && (attempt == 0 || errno == EEXIST); ++attempt)
    {
        hiddenName = hiddenNameFor (file.getFileName());
        fd = ::openat (folder, hiddenName.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0)
            hiddenName.clear();
    }
    if (fd < 0)
    {
        const auto reason = systemError (errno);
        abandon();
        return reason;
    }

    // The replaced file's owner and group where allowed, then its mode (a change of
    // owner clears the set-ID bits). New files keep what the umask gives.
    if (exists)
    {
        if (::fchown (fd, info.st_uid, info.st_gid) != 0 && ::fchown (fd, (uid_t) -1, info.st_gid) != 0)
        {
            // Not a member of the group: the file stays in the writer's own.
        }
        ::fchmod (fd, info.st_mode & 07777);
    }
    error.clear();
    return {};
}

bool AtomicFile::write (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (fd >= 0 && size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            error = written < 0 ? systemError (errno) : juce::String ("nothing could be written");
            return false;
        }
        bytes += written;
        size -= (size_t) written;
    }
    return fd >= 0;
}

juce::String AtomicFile::commit()
{
    if (fd < 0)
        return "it was not opened";

    // Errors of buffered writes (a full disk) show here at the latest.
    if (::fsync (fd) != 0)
    {
        const auto reason = "writing it to disk failed: " + systemError (errno);
        abandon();
        return reason;
    }

    const auto name = file.getFileName();
    if (hiddenName.isEmpty())
    {
        // Linked straight to a new name; over an existing file through a hidden name,
        // since a link never replaces one.
        const auto self = "/proc/self/fd/" + juce::String (fd);
        if (::linkat (AT_FDCWD, self.toRawUTF8(), folder, name.toRawUTF8(), AT_SYMLINK_FOLLOW) == 0)
        {
            abandon();
            return {};
        }
        for (int attempt = 0; attempt < 100 && (attempt == 0 || errno == EEXIST); ++attempt)
        {
            hiddenName = hiddenNameFor (name);
            if (::linkat (AT_FDCWD, self.toRawUTF8(), folder, hiddenName.toRawUTF8(), AT_SYMLINK_FOLLOW) == 0)
                break;
            hiddenName.clear();
        }
        if (hiddenName.isEmpty())
        {
            const auto reason = "giving the written file its name failed: " + systemError (errno);
            abandon();
            return reason;
        }
    }

    if (::renameat (folder, hiddenName.toRawUTF8(), folder, name.toRawUTF8()) != 0)
    {
        const auto reason = "replacing it failed: " + systemError (errno);
        abandon();
        return reason;
    }
    hiddenName.clear();
    ::fsync (folder);   // the new name on disk too
    abandon();
    return {};
}

void AtomicFile::abandon()
{
    if (fd >= 0)
        ::close (fd);
    if (hiddenName.isNotEmpty())
        ::unlinkat (folder, hiddenName.toRawUTF8(), 0);
    if (folder >= 0)
        ::close (folder);
    fd = folder = -1;
    hiddenName.clear();
}

AtomicFile::~AtomicFile()
{
    abandon();
}
