#pragma once

#include <string>
#include <vector>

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

/** Reads a whole .scl text (UTF-8). No side effects; numbers are read as in the "C" locale. */
ScalaResult parseScala (const std::string& text);

/** The text of a .scl file for a scale in setscale form, with "\n" line ends. */
std::string scalaFileText (const std::string& displayName, const std::vector<double>& cents);

/** The file name offered for a scale: the characters / \ : * ? " < > | become "-",
    white space is trimmed from both ends. */
std::string scalaFileName (const std::string& displayName);

} // namespace mt
