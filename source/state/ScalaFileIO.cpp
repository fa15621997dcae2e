#include "state/ScalaFileIO.h"

#include "state/AtomicFile.h"
#include "tuning/ScalaFile.h"

juce::String readScalaText (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);
    return readScalaText (bytes);
}

juce::String readScalaText (const juce::MemoryBlock& bytes)
{
    // A UTF-8 byte-order mark, UTF-8 and, for bytes that are not valid UTF-8,
    // Windows-1252, as JUCE reads a stream's text.
    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}

bool writeScalaFile (const juce::File& target, const juce::String& displayName,
                     const std::vector<double>& cents)
{
    std::string text;
    for (const char c : mt::scalaFileText (displayName.toStdString(), cents))
    {
        if (c == '\n')
            text += '\r';
        text += c;
    }

    AtomicFile file;
    return file.open (target).isEmpty() && file.write (text.data(), text.size()) && file.commit().isEmpty();
}

juce::String scalaFileNameFor (const juce::String& displayName)
{
    return juce::String::fromUTF8 (mt::scalaFileName (displayName.toStdString()).c_str()) + ".scl";
}

juce::File scalaSaveTarget (const juce::File& chosen)
{
    if (chosen.hasFileExtension ("scl"))
        return chosen;

    return juce::File (chosen.getFullPathName() + ".scl");
}
