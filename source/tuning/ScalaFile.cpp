#include "tuning/ScalaFile.h"

#include "tuning/SystemsCatalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace mt
{

namespace
{
    constexpr long maxPitches = 4096;
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

    bool isLineBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** isspace() in the "C" locale: what strtod and strtol skip before a number. */
    bool isCSpace (char c) { return isLineBlank (c) || c == '\v' || c == '\f'; }

    bool isDigit (char c, bool hex)
    {
        return (c >= '0' && c <= '9')
            || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    }

    /** Removes blanks, tabs, CR and LF from both ends and UTF-8 byte-order marks from
        the front. The mark is removed as a whole so that a character whose encoding
        merely starts with one of its bytes stays intact. */
    std::string_view trim (std::string_view s)
    {
        for (;;)
        {
            if (! s.empty() && isLineBlank (s.front()))
                s.remove_prefix (1);
            else if (s.substr (0, byteOrderMark.size()) == byteOrderMark)
                s.remove_prefix (byteOrderMark.size());
            else
                break;
        }

        while (! s.empty() && isLineBlank (s.back()))
            s.remove_suffix (1);

        return s;
    }

    /** For a number that std::from_chars found out of range: true when it overflowed,
        false when it underflowed. Out-of-range numbers are so far from 1 that the
        position of the first significant digit plus the exponent tells them apart. */
    bool overflows (const char* p, const char* end, bool hex)
    {
        long long magnitude = 0;
        bool significant = false, afterPoint = false;

        for (; p != end; ++p)
        {
            if (*p == '.') { afterPoint = true; continue; }
            if (! isDigit (*p, hex)) break;

            significant = significant || *p != '0';
            if (significant && ! afterPoint) ++magnitude;
            if (! significant && afterPoint) --magnitude;
        }

        long long exponent = 0;
        bool negativeExponent = false;

        if (p != end)
        {
            ++p;   // 'e' or 'p'
            if (p != end && (*p == '+' || *p == '-'))
                negativeExponent = *p++ == '-';

            for (; p != end && isDigit (*p, false); ++p)
                exponent = std::min (exponent * 10 + (*p - '0'), 1000000000LL);
        }

        if (negativeExponent)
            exponent = -exponent;

        return (hex ? 4 * magnitude : magnitude) + exponent > 0;
    }

    struct Number
    {
        double value = 0.0;   ///< 0 when nothing could be read, as strtod returns
        bool read = false;
    };

    /** Reads the longest prefix of s that strtod reads in the "C" locale: leading white
        space, a sign, then a decimal or hexadecimal number, inf or nan. Independent of
        the process locale and never reads outside s. */
    Number readDouble (std::string_view s)
    {
        const char* p = s.data();
        const char* const last = p + s.size();

        while (p != last && isCSpace (*p))
            ++p;

        bool negative = false;
        if (p != last && (*p == '+' || *p == '-'))
            negative = *p++ == '-';

        // from_chars takes no '+' and would take a second '-'.
        if (p == last || *p == '+' || *p == '-')
            return {};

        const bool hex = last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
        const auto sign = [negative] (double v) { return negative ? -v : v; };

        if (hex)
        {
            const char* digits = p + 2;
            const bool hasDigits = digits != last
                && (isDigit (*digits, true)
                    || (*digits == '.' && digits + 1 != last && isDigit (digits[1], true)));

            if (! hasDigits)   // "0x" without hexadecimal digits reads as the 0
                return { sign (0.0), true };
        }

        double value = 0.0;
        const char* const start = hex ? p + 2 : p;
        const auto [end, ec] = hex ? std::from_chars (start, last, value, std::chars_format::hex)
                                   : std::from_chars (start, last, value);

        if (ec == std::errc::invalid_argument)
            return {};

        if (ec == std::errc::result_out_of_range)
            value = overflows (start, end, hex) ? HUGE_VAL : 0.0;

        return { sign (value), true };
    }

    /** Reads a base-10 integer the way strtol does; false when no digit was read.
        Large values saturate, which keeps them out of any sane range. */
    bool readInteger (std::string_view s, long long& result)
    {
        std::size_t i = 0;
        while (i < s.size() && isCSpace (s[i]))
            ++i;

        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negative = s[i++] == '-';

        if (i == s.size() || ! isDigit (s[i], false))
            return false;

        long long value = 0;
        for (; i < s.size() && isDigit (s[i], false); ++i)
            value = std::min (value * 10 + (s[i] - '0'), 1000000000000LL);

        result = negative ? -value : value;
        return true;
    }

    std::string lineMessage (long long line, const std::string& text)
    {
        return "Zeile " + std::to_string (line) + ": " + text;
    }

    std::string quoted (std::string_view token)
    {
        return "\"" + std::string (token) + "\"";
    }
}

ScalaResult parseScala (const std::string& text)
{
    enum State { expectDescription, expectCount, expectPitches };

    ScalaResult result;
    State state = expectDescription;
    long long count = 0;
    long long lineNumber = 0;

    const std::string_view all (text);
    std::size_t pos = 0;

    while (pos < all.size())
    {
        const auto newline = all.find ('\n', pos);
        auto line = all.substr (pos, newline == std::string_view::npos ? std::string_view::npos
                                                                        : newline - pos);
        pos = newline == std::string_view::npos ? all.size() : newline + 1;

        ++lineNumber;
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        if (! line.empty() && line.front() == '!')
            continue;

        if (state == expectDescription)
        {
            result.description = std::string (trim (line));
            state = expectCount;
            continue;
        }

        const auto trimmed = trim (line);
        if (trimmed.empty())
            continue;

        const auto token = trimmed.substr (0, trimmed.find_first_of (" \t"));

        if (state == expectCount)
        {
            if (! readInteger (token, count) || count < 1 || count > maxPitches)
            {
                result.error = lineMessage (lineNumber, "Anzahl der Stufen fehlt oder ist ungültig");
                return result;
            }

            result.cents.reserve ((std::size_t) count);
            state = expectPitches;
            continue;
        }

        if (token.find ('.') != std::string_view::npos)
        {
            const auto cents = readDouble (token);
            if (! cents.read || ! std::isfinite (cents.value))
            {
                result.error = lineMessage (lineNumber, quoted (token) + " ist kein Cent-Wert");
                return result;
            }
            result.cents.push_back (cents.value);
        }
        else
        {
            const auto slash = token.find ('/');
            const double p = readDouble (token.substr (0, slash)).value;
            const double q = slash == std::string_view::npos ? 1.0 : readDouble (token.substr (slash + 1)).value;
            const double cents = p > 0.0 && q > 0.0 ? ratioToCents (p, q) : NAN;

            if (! std::isfinite (cents))
            {
                result.error = lineMessage (lineNumber, quoted (token) + " ist kein gültiges Verhältnis");
                return result;
            }
            result.cents.push_back (cents);
        }

        // A degree beyond some thousand octaves has no frequency a double can hold.
        const double ratio = std::exp2 (result.cents.back() / 1200.0);
        if (! (std::isfinite (ratio) && ratio > 0.0))
        {
            result.error = lineMessage (lineNumber, quoted (token) + " ergibt keine endliche Tonhöhe");
            return result;
        }

        if ((long long) result.cents.size() == count)
            break;
    }

    if (state != expectPitches)
    {
        result.error = "Keine Scala-Datei: Beschreibung oder Anzahl fehlt";
        return result;
    }

    if ((long long) result.cents.size() < count)
    {
        result.error = "Es sind " + std::to_string (count) + " Stufen angekündigt, aber nur "
                     + std::to_string (result.cents.size()) + " vorhanden";
        return result;
    }

    if (! (result.cents.back() > 0.5))
    {
        result.error = "Die letzte Stufe (Periode) muss größer als 0 ct sein";
        return result;
    }

    result.ok = true;
    return result;
}

std::string scalaFileText (const std::string& displayName, const std::vector<double>& cents)
{
    // The name line must stay one line and must not read as a comment.
    std::string name = displayName;
    for (auto& c : name)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (! name.empty() && name.front() == '!')
        name.insert (0, " ");

    std::string text = "! Tessaron (Orvane)\n!\n" + name + "\n " + std::to_string (cents.size()) + "\n!\n";

    for (std::size_t i = 0; i < cents.size(); ++i)
    {
        // A period just above 0.5 cents would round to 0.50000, which no longer reads
        // as a period; it is written as the next five-decimal value instead.
        const bool isPeriod = i + 1 == cents.size();
        const double value = isPeriod && cents[i] > 0.5 && cents[i] < 0.50001 ? 0.50001 : cents[i];

        char buffer[400];   // fixed notation of the largest double with five decimals fits
        const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value,
                                            std::chars_format::fixed, 5);
        text += ' ';
        text.append (buffer, written.ptr);
        text += '\n';
    }

    return text;
}

std::string scalaFileName (const std::string& displayName)
{
    std::string name = displayName;
    for (auto& c : name)
        if (std::string_view ("/\\:*?\"<>|").find (c) != std::string_view::npos)
            c = '-';

    const auto first = name.find_first_not_of (" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};

    return name.substr (first, name.find_last_not_of (" \t\r\n\v\f") - first + 1);
}

} // namespace mt
