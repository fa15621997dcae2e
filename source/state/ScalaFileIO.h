#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    Reading and writing .scl files on disk, for the editor's two Scala dialogs.
    Message thread only. The format itself lives in tuning/ScalaFile.
*/

/** The whole text of a file, as the load dialog reads it: a UTF-8 byte-order mark is
    dropped, valid UTF-8 is read as UTF-8, anything else as Windows-1252 (so Latin-1
    names such as "Hemiwürschmidt" come out right). An unreadable file gives "". */
juce::String readScalaText (const juce::File& file);

/** The same decoding of a file's bytes read already. */
juce::String readScalaText (const juce::MemoryBlock& bytes);

/** Writes a scale in setscale form as a .scl file: UTF-8 without byte-order mark,
    CR LF line ends. The text goes to a temporary file first, which then replaces the
    target (an AtomicFile: links followed, mode and group kept), so a failed write leaves
    the target as it was. Returns false when anything failed. */
bool writeScalaFile (const juce::File& target, const juce::String& displayName,
                     const std::vector<double>& cents);

/** The file name offered by the save dialog for a scale's display name, ".scl" added. */
juce::String scalaFileNameFor (const juce::String& displayName);

/** The file the save dialog writes for the path the user chose: the chosen path when it
    already ends in ".scl" (any case), else that path with ".scl" appended. Appending
    rather than replacing keeps "Stimmung 1902.0 ct" from turning into "Stimmung 1902.scl",
    a different file the overwrite warning never asked about. */
juce::File scalaSaveTarget (const juce::File& chosen);
