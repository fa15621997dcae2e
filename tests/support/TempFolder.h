#pragma once

#include <juce_core/juce_core.h>

/** A fresh folder in the system's temporary folder, removed with everything in it when
    the test ends. Its name is unique, since tests run side by side in processes of
    their own. */
struct TempFolder
{
    TempFolder() { dir.createDirectory(); }

    ~TempFolder() { dir.deleteRecursively(); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    juce::File operator[] (const char* name) const { return dir.getChildFile (name); }

    /** Writes a text file into the folder, with "\n" line ends. */
    juce::File write (const char* name, const juce::String& text) const
    {
        auto file = dir.getChildFile (name);
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

    /** Hidden files included, so a leftover temporary file counts. */
    int numFiles() const { return (int) dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(); }

    const juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("tessaron-test-" + juce::Uuid().toString());
};
