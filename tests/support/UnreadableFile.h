#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** A file that exists and cannot be opened for reading: "Permission denied". Made by
    taking away the read permission; where that changes nothing (the tests run as root)
    it is a link to a kernel setting that root may only write. Removed at the end. */
class UnreadableFile
{
public:
    explicit UnreadableFile (const juce::File& path) : file (path)
    {
        file.replaceWithText ("unreadable");
        if (chmod (file.getFullPathName().toRawUTF8(), 0) != 0 || juce::FileInputStream (file).openedOk())
        {
            file.deleteFile();
            juce::File ("/proc/sys/vm/drop_caches").createSymbolicLink (file, false);
        }
    }

    ~UnreadableFile() { file.deleteFile(); }

    UnreadableFile (const UnreadableFile&) = delete;
    UnreadableFile& operator= (const UnreadableFile&) = delete;

    /** Whether it is there and really cannot be read. */
    bool isThere() const { return file.existsAsFile() && ! juce::FileInputStream (file).openedOk(); }

    const juce::File file;
};
