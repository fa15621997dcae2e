#include "state/ScalaFileIO.h"

#include "tuning/ScalaFile.h"

juce::String readScalaText (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    // JUCE decodes a UTF-8 byte-order mark, UTF-8 and, for bytes that are not valid
    // UTF-8, Windows-1252 (String::createStringFromData).
    return in.readEntireStreamAsString();
}

bool writeScalaFile (const juce::File& target, const juce::String& displayName,
                     const std::vector<double>& cents)
{
    const auto text = mt::scalaFileText (displayName.toStdString(), cents);

    // Every "\n" becomes "\r\n": the size the finished file must have.
    juce::int64 expectedSize = (juce::int64) text.size();
    for (const char c : text)
        expectedSize += c == '\n' ? 1 : 0;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return false;

        const bool written = out.writeText (juce::String::fromUTF8 (text.data(), (int) text.size()),
                                            false, false, "\r\n");
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write that reported no error still shows in the size.
    if (temporary.getFile().getSize() != expectedSize)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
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
