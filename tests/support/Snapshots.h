#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes a picture into the snapshots folder beside the test program, for a person to
    look at, replacing the file of that name. */
inline bool saveSnapshot (const juce::Image& image, const char* name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("snapshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();   // a file stream appends to what is there
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
