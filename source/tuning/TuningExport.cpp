#include "tuning/TuningExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace mt
{

namespace
{
    /** MIDI note 0 at A4 = 440 Hz, the zero of AnaMark cents and MTS words. */
    constexpr double note0Frequency = 8.1757989156437073336;
    constexpr const char* note0Text = "8.1757989156437073336";

    std::string fixed (double value, int decimals)
    {
        char buffer[400];
        const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
        return written.ec == std::errc() ? std::string (buffer, written.ptr) : std::string ("0");
    }

    std::string padLeft (std::string s, std::size_t width)
    {
        return s.size() < width ? std::string (width - s.size(), ' ') + s : s;
    }

    std::string padRight (std::string s, std::size_t width)
    {
        return s.size() < width ? s + std::string (width - s.size(), ' ') : s;
    }

    /** One line of a header or a quoted value: line breaks become blanks, double quotes single ones. */
    std::string oneLine (std::string s)
    {
        for (auto& c : s)
        {
            if (c == '\r' || c == '\n') c = ' ';
            if (c == '"') c = '\'';
        }
        return s;
    }
}

KeyPitch keyPitch (const Tuning& tuning, int key)
{
    KeyPitch p;
    p.muted = tuning.layout == keyMapLayout && (key < 0 || key > 127 || tuning.keyMap[(std::size_t) key] == mutedKey);
    p.step = tuning.stepForNote (key);
    p.cents = tuning.centsForStep (p.step);
    p.frequency = tuning.frequencyForStep (p.step);
    return p;
}

bool hasWritablePitch (const KeyPitch& pitch)
{
    return std::isfinite (pitch.frequency) && pitch.frequency > 0.0;
}

int firstKeyWithoutWritablePitch (const Tuning& tuning)
{
    for (int k = 0; k < 128; ++k)
        if (! hasWritablePitch (keyPitch (tuning, k)))
            return k;
    return -1;
}

std::vector<double> playedScale (const Tuning& tuning)
{
    if (tuning.stretch == 0.0)
        return tuning.toScalaCents();

    std::vector<double> values;
    for (std::size_t i = 1; i <= tuning.degrees.size(); ++i)
        values.push_back (tuning.centsForStep ((double) i));
    return values;
}

std::optional<KeyboardMapping> mappingForTuning (const Tuning& tuning)
{
    const int n = (int) tuning.degrees.size();
    KeyboardMapping m;
    m.mapSize = 128;
    m.firstNote = 0;
    m.lastNote = 127;
    m.middleNote = 0;
    m.formalOctave = n;

    const auto unmapped = [] (const KeyPitch& p) { return p.muted || ! hasWritablePitch (p); };

    long long lowest = 0;
    int reference = -1;
    for (int k = 0; k < 128; ++k)
    {
        const auto p = keyPitch (tuning, k);
        if (unmapped (p))
            continue;
        lowest = std::min (lowest, (long long) p.step);
        if (reference < 0 || std::abs (k - 69) < std::abs (reference - 69))
            reference = k;
    }

    if (reference < 0)
        return std::nullopt;

    // Whole periods keep every pitch and make the lowest entry non-negative.
    const long long periods = lowest < 0 ? (-lowest + n - 1) / n : 0;

    for (int k = 0; k < 128; ++k)
    {
        const auto p = keyPitch (tuning, k);
        m.entries.push_back (unmapped (p) ? mutedKey : (int) (p.step + periods * n));
    }

    m.referenceNote = reference;
    m.referenceFrequency = keyPitch (tuning, reference).frequency;
    return m;
}

std::optional<std::string> anaMarkText (const Tuning& tuning, const std::string& name)
{
    if (firstKeyWithoutWritablePitch (tuning) >= 0)
        return std::nullopt;

    const auto title = oneLine (name);
    std::string muted;
    std::string whole = "[Tuning]\n";
    std::string exact = "[Exact Tuning]\nbasefreq = " + std::string (note0Text) + "\n";

    for (int k = 0; k < 128; ++k)
    {
        const auto p = keyPitch (tuning, k);
        const double cents = 1200.0 * std::log2 (p.frequency / note0Frequency);
        if (p.muted)
            muted += " " + std::to_string (k);

        const auto note = "note " + std::to_string (k) + " = ";
        whole += note + std::to_string (std::llround (cents)) + "\n";
        exact += note + fixed (cents, 6) + "\n";
    }

    std::string text = "; AnaMark tuning file written by Tessaron (Orvane)\n; " + title + "\n";
    if (! muted.empty())
        text += "; Keys muted in Tessaron (this format cannot mute a key):" + muted + "\n";

    text += "\n[Scale Begin]\nFormat = \"AnaMark-TUN\"\nFormatVersion = 200\n"
            "FormatSpecs = \"http://www.mark-henning.de/eternity/tuningspecs.html\"\n\n"
            "[Info]\nName = \"" + title + "\"\nEditor = \"Tessaron\"\n\n"
          + whole + "\n" + exact + "\n[Scale End]\n";
    return text;
}

std::array<unsigned char, 3> mtsFrequencyWord (double frequency)
{
    constexpr double highest = 127.0 * 16384.0 + 16382.0;   // 7F 7F 7E
    const double semitones = 12.0 * std::log2 (frequency / note0Frequency);
    const double units = std::isnan (semitones) ? 0.0 : std::clamp (std::round (semitones * 16384.0), 0.0, highest);
    const auto word = (long) units;
    return { (unsigned char) (word >> 14), (unsigned char) ((word >> 7) & 0x7F), (unsigned char) (word & 0x7F) };
}

std::vector<unsigned char> mtsBulkDump (const Tuning& tuning, const std::string& name, int program)
{
    std::vector<unsigned char> dump { 0xF0, 0x7E, 0x7F, 0x08, 0x01, (unsigned char) (program & 0x7F) };

    for (const char c : asciiName (name, 16))
        dump.push_back ((unsigned char) c);

    for (int k = 0; k < 128; ++k)
    {
        const auto p = keyPitch (tuning, k);
        const auto word = p.muted ? std::array<unsigned char, 3> { 0x7F, 0x7F, 0x7F } : mtsFrequencyWord (p.frequency);
        dump.insert (dump.end(), word.begin(), word.end());
    }

    unsigned char checksum = 0;
    for (std::size_t i = 1; i < dump.size(); ++i)
        checksum ^= dump[i];
    dump.push_back (checksum & 0x7F);
    dump.push_back (0xF7);
    return dump;
}

std::string asciiName (const std::string& utf8, std::size_t length)
{
    static const std::pair<std::string_view, std::string_view> spelt[] = {
        { "\xC3\xA4", "ae" }, { "\xC3\xB6", "oe" }, { "\xC3\xBC", "ue" }, { "\xC3\x84", "Ae" },
        { "\xC3\x96", "Oe" }, { "\xC3\x9C", "Ue" }, { "\xC3\x9F", "ss" }, { "\xE2\x80\x93", "-" },
        { "\xE2\x80\x94", "-" }, { "\xC2\xBC", "1/4" }, { "\xC2\xBD", "1/2" }, { "\xCF\x86", "phi" },
        { "\xC2\xB7", "." },
    };

    std::string out;
    const std::string_view s (utf8);

    for (std::size_t i = 0; i < s.size() && out.size() < length;)
    {
        const auto c = (unsigned char) s[i];
        if (c < 0x80)
        {
            out += (c >= 0x20 && c < 0x7F) ? (char) c : ' ';
            ++i;
            continue;
        }

        bool found = false;
        for (const auto& [from, to] : spelt)
            if (s.substr (i, from.size()) == from)
            {
                out += to;
                i += from.size();
                found = true;
                break;
            }

        if (! found)
        {
            out += '?';
            ++i;
            while (i < s.size() && ((unsigned char) s[i] & 0xC0) == 0x80)   // the rest of the character
                ++i;
        }
    }

    out.resize (length, ' ');
    return out;
}

std::string tuningTableText (const Tuning& tuning, const std::string& name)
{
    std::string text = oneLine (name) + "\n";
    text += "key  note   step        cents              Hz\n";

    for (int k = 0; k < 128; ++k)
    {
        const auto p = keyPitch (tuning, k);
        text += padLeft (std::to_string (k), 3) + "  " + padRight (noteName (k), 4) + " ";
        if (p.muted)
            text += padLeft ("x", 6) + "  " + padLeft ("-", 11) + "  " + padLeft ("-", 14) + "\n";
        else
            text += padLeft (std::to_string (p.step), 6) + "  " + padLeft (fixed (p.cents, 4), 11) + "  "
                  + padLeft (fixed (p.frequency, 6), 14) + "\n";
    }
    return text;
}

} // namespace mt
