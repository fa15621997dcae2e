#include "GermanNumberEntry.h"

namespace
{
    /** How many of the parameter's own units one of `unit` is; nothing for an unknown unit. */
    std::optional<double> unitScale (juce::String unit)
    {
        unit = unit.trim().toLowerCase();
        struct Unit { const char* name; double scale; };
        static const Unit units[] = {
            { "", 1.0 }, { "%", 0.01 }, { "ct", 1.0 }, { "cent", 1.0 }, { "cents", 1.0 },
            { "hz", 1.0 }, { "khz", 1000.0 }, { "s", 1.0 }, { "ms", 0.001 }, { "db", 1.0 },
            { "st", 1.0 }, { "st.", 1.0 }, { "stufe", 1.0 }, { "stufen", 1.0 }, { "x", 1.0 },
        };
        for (const auto& u : units)
            if (unit == u.name)
                return u.scale;
        return std::nullopt;
    }

    struct Reading
    {
        std::optional<double> number;
        juce::String unit;
    };

    /** A leading signed decimal number with one comma or point at most, and what follows it. */
    Reading split (const juce::String& typed)
    {
        const auto text = typed.trim();
        auto p = text.getCharPointer();
        juce::String digits;

        if (*p == '+' || *p == '-' || *p == 0x2212)   // also the typographic minus
        {
            if (*p != '+')
                digits << '-';
            ++p;
        }

        bool anyDigit = false, separator = false;
        for (;; ++p)
        {
            const auto c = *p;
            if (c >= '0' && c <= '9')
            {
                digits << (juce::juce_wchar) c;
                anyDigit = true;
            }
            else if ((c == ',' || c == '.') && ! separator)
            {
                digits << '.';
                separator = true;
            }
            else
                break;
        }

        if (! anyDigit)
            return {};
        return { digits.getDoubleValue(), juce::String (p) };
    }
}

std::optional<double> readGermanNumber (const juce::String& typed, const juce::String& shown)
{
    const auto reading = split (typed);
    if (! reading.number)
        return std::nullopt;

    const auto unit = reading.unit.trim().isEmpty() ? split (shown).unit : reading.unit;
    const auto scale = unitScale (unit);
    if (! scale)
        return std::nullopt;
    return *reading.number * *scale;
}
