#pragma once

#include <string>
#include <vector>

/**
    Scala (.scl) files: the reader and the text of the writer.

    @code
        auto result = mt::parseScala ("Just fifth\n 2\n 3/2\n 2/1\n");
        // result.ok, result.description == "Just fifth", result.cents == { 701.955..., 1200 }
        auto text = mt::scalaFileText ("12-TET", { 100, 200, ..., 1200 });
    @endcode

    Numbers are read and written as in the "C" locale whatever the process locale is.
    No JUCE here: the file access lives in ScalaFileIO (message thread).
*/
namespace mt
{

/** The outcome of reading a Scala (.scl) text. */
struct ScalaResult
{
    bool ok = false;              ///< true when the text was a complete, valid scale
    std::string description;      ///< the description line, trimmed
    std::vector<double> cents;    ///< the pitches in file order (setscale form)
    std::string error;            ///< German message naming the line and the problem when !ok
};

/** Reads a whole .scl text (UTF-8). No side effects. Every failure is one German
    message; the first problem ends the reading. Pitches that do not give a finite
    number of cents (inf, nan, overflowing ratios) are rejected like unreadable ones. */
ScalaResult parseScala (const std::string& text);

/** The text of a .scl file for a scale in setscale form, with "\n" line ends:
    header, display name, count, then every value in cents with five decimals.
    A name that would read as a comment or break the line is made safe, and a period
    that five decimals would take down to 0.5 cents is written as 0.50001, so that
    the text always reads back as the same scale. */
std::string scalaFileText (const std::string& displayName, const std::vector<double>& cents);

/** The file name (without extension) offered for a scale: the characters
    / \ : * ? " < > | become "-", white space is trimmed from both ends. */
std::string scalaFileName (const std::string& displayName);

} // namespace mt
