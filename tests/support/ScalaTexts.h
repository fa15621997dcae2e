#pragma once

// Scala texts for the tests and the reader's messages about them, in the exact wording
// the reader must use.

#include <string>
#include <vector>

namespace scalatexts
{
    const std::string countMessage = "Anzahl der Stufen fehlt oder ist ungültig";
    const std::string noScalaMessage = "Keine Scala-Datei: Beschreibung oder Anzahl fehlt";
    const std::string periodMessage = "Die letzte Stufe (Periode) muss größer als 0 ct sein";

    inline std::string centsMessage (int line, const std::string& token)
    {
        return "Zeile " + std::to_string (line) + ": \"" + token + "\" ist kein Cent-Wert";
    }

    inline std::string ratioMessage (int line, const std::string& token)
    {
        return "Zeile " + std::to_string (line) + ": \"" + token + "\" ist kein gültiges Verhältnis";
    }

    inline std::string pitchMessage (int line, const std::string& token)
    {
        return "Zeile " + std::to_string (line) + ": \"" + token + "\" ergibt keine endliche Tonhöhe";
    }

    inline std::string lineCountMessage (int line) { return "Zeile " + std::to_string (line) + ": " + countMessage; }

    /** A text whose pitch lines are `lines`, preceded by a description and the count. */
    inline std::string scale (int count, const std::string& lines)
    {
        return "Test\n" + std::to_string (count) + "\n" + lines;
    }

    inline std::string manyPitches (int count)
    {
        std::string lines;
        for (int i = 1; i <= count; ++i)
            lines += std::to_string (i) + ".0\n";
        return scale (count, lines);
    }

    inline std::vector<double> rising (int count)
    {
        std::vector<double> v;
        for (int i = 1; i <= count; ++i)
            v.push_back (i * 1.0);
        return v;
    }
} // namespace scalatexts
