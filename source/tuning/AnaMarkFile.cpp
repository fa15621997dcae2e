#include "tuning/AnaMarkFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace mt
{

namespace
{
    constexpr double note0Frequency = 8.1757989156437073336;

    std::string_view trim (std::string_view s)
    {
        const auto blank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (! s.empty() && blank (s.front())) s.remove_prefix (1);
        while (! s.empty() && blank (s.back())) s.remove_suffix (1);
        return s;
    }

    std::string lower (std::string_view s)
    {
        std::string out (s);
        for (auto& c : out)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');
        return out;
    }

    /** A whole number: an optional sign and digits, nothing else. */
    std::optional<long> readInteger (std::string_view s)
    {
        if (! s.empty() && s.front() == '+')
            s.remove_prefix (1);
        long value = 0;
        const auto [end, ec] = std::from_chars (s.data(), s.data() + s.size(), value);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size())
            return std::nullopt;
        return value;
    }

    /** A finite decimal or scientific number, nothing else. */
    std::optional<double> readNumber (std::string_view s)
    {
        if (! s.empty() && s.front() == '+')
            s.remove_prefix (1);
        double value = 0.0;
        const auto [end, ec] = std::from_chars (s.data(), s.data() + s.size(), value);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    /** The note number of a key "note N", or nothing when the key is not of that form. */
    std::optional<long> noteNumber (const std::string& key)
    {
        if (key.rfind ("note", 0) != 0)
            return std::nullopt;
        return readInteger (trim (std::string_view (key).substr (4)));
    }

    /** The line trimmed and cut at a ";" outside double quotes. */
    std::string_view withoutComment (std::string_view s)
    {
        bool inQuotes = false;
        for (std::size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] == '"') inQuotes = ! inQuotes;
            if (s[i] == ';' && ! inQuotes) return trim (s.substr (0, i));
        }
        return trim (s);
    }

    std::string quoted (std::string_view s)
    {
        return "\"" + std::string (s) + "\"";
    }

    std::string lineMessage (int line, const std::string& text)
    {
        return "Zeile " + std::to_string (line) + ": " + text;
    }

    /** One tuning section as read: the cents of the notes given, and which were. */
    struct Section
    {
        bool present = false;
        std::array<double, 128> cents {};
        std::array<bool, 128> given {};
    };
}

AnaMarkResult parseAnaMark (const std::string& text)
{
    AnaMarkResult result;

    enum class Where { outside, tuning, exact, info, other };
    Where where = Where::outside;

    Section coarse, exact;
    double baseFrequency = note0Frequency;
    bool functional = false;

    std::size_t pos = 0;
    int line = 0;

    while (pos < text.size())
    {
        auto next = text.find ('\n', pos);
        if (next == std::string::npos)
            next = text.size();
        auto row = withoutComment (std::string_view (text).substr (pos, next - pos));
        pos = next + 1;
        ++line;

        if (line == 1 && row.substr (0, 3) == "\xEF\xBB\xBF")
            row = trim (row.substr (3));

        if (row.empty())
            continue;

        if (row.front() == '[')
        {
            const auto close = row.find (']');
            if (close == std::string_view::npos)
            {
                result.error = lineMessage (line, quoted (row) + " ist keine gültige Abschnittsüberschrift");
                return result;
            }

            const auto section = lower (trim (row.substr (1, close - 1)));
            if (section == "scale end")
                break;   // a file of several scales: the first one is read

            where = section == "tuning"              ? Where::tuning
                  : section == "exact tuning"        ? Where::exact
                  : section == "info"                ? Where::info
                                                     : Where::other;
            if (where == Where::tuning) coarse.present = true;
            if (where == Where::exact) exact.present = true;
            if (section == "functional tuning") functional = true;
            continue;
        }

        if (where == Where::outside || where == Where::other)
            continue;

        const auto equals = row.find ('=');
        if (equals == std::string_view::npos)
        {
            result.error = lineMessage (line, quoted (row) + " ist keine Zuweisung (Schlüssel = Wert)");
            return result;
        }

        const auto key = lower (trim (row.substr (0, equals)));
        const auto value = trim (row.substr (equals + 1));

        if (where == Where::info)
        {
            if (key == "name")
            {
                auto name = value;
                if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                    name = name.substr (1, name.size() - 2);
                result.name = std::string (name);
            }
            continue;
        }

        if (where == Where::exact && key == "basefreq")
        {
            const auto frequency = readNumber (value);
            if (! frequency || *frequency <= 0.0)
            {
                result.error = lineMessage (line, quoted (value) + " ist keine gültige Grundfrequenz");
                return result;
            }
            baseFrequency = *frequency;
            continue;
        }

        const auto note = noteNumber (key);
        if (! note)
        {
            result.error = lineMessage (line, quoted (trim (row.substr (0, equals))) + " ist kein Notenname (note 0 … note 127)");
            return result;
        }

        auto& section = where == Where::tuning ? coarse : exact;
        std::optional<double> cents;
        if (where == Where::exact)
            cents = readNumber (value);
        else if (const auto whole = readInteger (value))
            cents = (double) *whole;
        if (! cents)
        {
            result.error = lineMessage (line, quoted (value) + (where == Where::tuning ? " ist kein ganzzahliger Cent-Wert"
                                                                                       : " ist kein Cent-Wert"));
            return result;
        }

        // Notes outside the MIDI range are reserved for later versions of the format.
        if (*note >= 0 && *note <= 127)
        {
            section.cents[(std::size_t) *note] = *cents;
            section.given[(std::size_t) *note] = true;
        }
    }

    std::array<double, 128> cents {};
    for (std::size_t k = 0; k < 128; ++k)
        cents[k] = 100.0 * (double) k;

    if (exact.present)
    {
        int highest = -1;
        for (int k = 0; k < 128; ++k)
            if (exact.given[(std::size_t) k])
            {
                cents[(std::size_t) k] = exact.cents[(std::size_t) k];
                highest = k;
            }

        // The highest note given is the period: the notes above it repeat the ones below.
        if (highest > 0)
            for (int k = highest + 1; k < 128; ++k)
                cents[(std::size_t) k] = cents[(std::size_t) (k - highest)] + cents[(std::size_t) highest];
    }
    else if (coarse.present)
    {
        baseFrequency = note0Frequency;
        for (std::size_t k = 0; k < 128; ++k)
            if (coarse.given[k])
                cents[k] = coarse.cents[k];
    }
    else
    {
        result.error = functional ? "Diese Tuning-Datei beschreibt ihre Stimmung nur funktional ([Functional Tuning]); "
                                    "das wird nicht gelesen"
                                  : "Keine Tuning-Datei: weder [Tuning] noch [Exact Tuning] vorhanden";
        return result;
    }

    for (std::size_t k = 0; k < 128; ++k)
    {
        const double frequency = baseFrequency * std::exp2 (cents[k] / 1200.0);
        if (! std::isfinite (frequency) || frequency <= 0.0)
        {
            result.error = "Note " + std::to_string (k) + " hat keine darstellbare Frequenz";
            return result;
        }
        result.frequencies[k] = frequency;
    }

    result.ok = true;
    return result;
}

} // namespace mt
