#pragma once

#include <juce_core/juce_core.h>

/**
    A file that replaces its target whole or not at all.

    open() finds the regular file the target names (through any symbolic links, so the
    links stay) and opens a temporary file in its folder: an unnamed one where the file
    system allows it, which nothing can see and even a killed process leaves nothing of,
    else a hidden one beside the target, whose name is never longer than a valid one.
    The temporary file takes the mode and, where allowed, the group of the file it will
    replace. commit() moves it over the target; until then, or when the object goes
    without commit(), the target stays as it was and the temporary file is removed.

    Messages are one English phrase without the file's name ("it is a directory"), for
    the caller to put behind "cannot write 'NAME': ".
*/
class AtomicFile
{
public:
    AtomicFile() = default;
    AtomicFile (const AtomicFile&) = delete;
    AtomicFile& operator= (const AtomicFile&) = delete;
    ~AtomicFile();

    /** The file a path leads to through its symbolic links: the path itself when it is no
        link, the end of the chain when that does not exist yet. */
    static juce::File followLinks (const juce::File& path);

    /** Opens the temporary file for target; empty on success, else why not. */
    juce::String open (const juce::File& target);

    /** The temporary file's descriptor, positioned at its start; -1 before open(). */
    int descriptor() const { return fd; }

    /** Appends bytes; false with errorMessage() set when the write failed. */
    bool write (const void* data, size_t size);

    /** Flushes the file to disk and moves it over the target; empty on success. */
    juce::String commit();

    /** Why write() failed, as open() words it. */
    juce::String errorMessage() const { return error; }

    /** The regular file that commit() replaces. */
    juce::File target() const { return file; }

private:
    void abandon();

    juce::File file;
    int fd = -1;
    int folder = -1;                ///< the target's folder, for the *at() calls
    juce::String hiddenName;        ///< the temporary file's name when it has one
    juce::String error;
};
