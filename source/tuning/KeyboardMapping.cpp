#include "tuning/KeyboardMapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace mt
{

namespace
{
    constexpr int maxMapSize = 4096;
    constexpr long long maxDegree = 100000;     // entries and formal octave; keeps steps far from mutedKey
    constexpr long long maxStep = 999999;       // a key-map step, below mutedKey's magnitude

    bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    std::string_view trim (std::string_view s)
    {
        if (s.substr (0, 3) == "\xEF\xBB\xBF")
            s.remove_prefix (3);
        while (! s.empty() && isBlank (s.front())) s.remove_prefix (1);
        while (! s.empty() && isBlank (s.back()))  s.remove_suffix (1);
        return s;
    }

    /** The whole token as a decimal integer (optional sign), else nothing. */
    std::optional<long long> wholeInteger (std::string_view token)
    {
        if (! token.empty() && token.front() == '+')
            token.remove_prefix (1);
        long long value = 0;
        const auto [end, error] = std::from_chars (token.data(), token.data() + token.size(), value);
        if (error != std::errc() || end != token.data() + token.size())
            return std::nullopt;
        return value;
    }

    /** The whole token as a finite decimal number, else nothing. */
    std::optional<double> wholeNumber (std::string_view token)
    {
        if (! token.empty() && token.front() == '+')
            token.remove_prefix (1);
        double value = 0.0;
        const auto [end, error] = std::from_chars (token.data(), token.data() + token.size(), value,
                                                   std::chars_format::fixed);
        if (error != std::errc() || end != token.data() + token.size() || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    std::string lineMessage (long long line, const std::string& text)
    {
        return "Zeile " + std::to_string (line) + ": " + text;
    }

    std::string quoted (std::string_view token) { return "\"" + std::string (token) + "\""; }

    /** The seven values before the entries, in file order, with the words the messages use. */
    enum Field { sizeField, firstField, lastField, middleField, referenceField, frequencyField, octaveField, entriesField };

    const char* const missingText[] = {
        "Die Datei endet vor der Größe der Belegung",
        "Die Datei endet vor der ersten Taste",
        "Die Datei endet vor der letzten Taste",
        "Die Datei endet vor der mittleren Taste",
        "Die Datei endet vor der Bezugstaste",
        "Die Datei endet vor der Bezugsfrequenz",
        "Die Datei endet vor der Stufe der formalen Oktave",
    };

    const char* const noteName[] = { "", "Die erste Taste", "Die letzte Taste", "Die mittlere Taste", "Die Bezugstaste" };
}

//==============================================================================
long long KeyboardMapping::patternDegree (int key, int scaleSize) const
{
    const long long fromMiddle = (long long) key - middleNote;
    if (mapSize <= 0)
        return fromMiddle;

    const long long repeats = floorDiv (fromMiddle, mapSize);
    const auto index = (std::size_t) (fromMiddle - repeats * mapSize);
    if (index >= entries.size() || entries[index] == mutedKey)
        return mutedKey;

    const long long octave = formalOctave > 0 ? formalOctave : scaleSize;
    return entries[index] + repeats * octave;
}

long long KeyboardMapping::degreeForKey (int key, int scaleSize) const
{
    if (key < firstNote || key > lastNote || key < 0 || key > 127)
        return mutedKey;
    return patternDegree (key, scaleSize);
}

long long KeyboardMapping::referenceDegree (int scaleSize) const
{
    return patternDegree (referenceNote, scaleSize);
}

//==============================================================================
KeyboardMappingResult parseKeyboardMapping (const std::string& text)
{
    KeyboardMappingResult result;
    auto& m = result.mapping;

    int field = sizeField;
    long long lineNumber = 0;
    long long referenceLine = 0, lastNoteLine = 0;
    long long blankSinceEntry = 0;               // a blank line after the latest entry
    std::vector<long long> entryLines;

    const auto fail = [&result] (long long line, const std::string& message)
    {
        result.error = lineMessage (line, message);
        return result;
    };

    const std::string_view all (text);
    std::size_t pos = 0;

    while (pos < all.size() && ! (field == entriesField && (int) m.entries.size() == m.mapSize))
    {
        const auto newline = all.find ('\n', pos);
        const auto line = all.substr (pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
        pos = newline == std::string_view::npos ? all.size() : newline + 1;
        ++lineNumber;

        if (! line.empty() && line.front() == '!')
            continue;

        const auto trimmed = trim (line);
        if (trimmed.empty())
        {
            if (field == entriesField && ! m.entries.empty() && blankSinceEntry == 0)
                blankSinceEntry = lineNumber;
            continue;
        }

        const auto token = trimmed.substr (0, trimmed.find_first_of (" \t"));

        if (field == entriesField)
        {
            if (blankSinceEntry != 0)
                return fail (blankSinceEntry, "Leerzeile in der Belegung (eine unbelegte Taste wird mit \"x\" angegeben)");

            if (token == "x" || token == "X")
                m.entries.push_back (mutedKey);
            else if (const auto degree = wholeInteger (token); degree && std::abs (*degree) <= maxDegree)
                m.entries.push_back ((int) *degree);
            else
                return fail (lineNumber, "Der Eintrag " + quoted (token) + " ist weder eine Stufe noch \"x\"");

            entryLines.push_back (lineNumber);
            continue;
        }

        if (field == frequencyField)
        {
            const auto hz = wholeNumber (token);
            if (! hz || ! (*hz > 0.0))
                return fail (lineNumber, "Die Bezugsfrequenz " + quoted (token) + " ist keine Zahl über 0 Hz");
            m.referenceFrequency = *hz;
            ++field;
            continue;
        }

        const auto value = wholeInteger (token);

        if (field == sizeField)
        {
            if (! value || *value < 0 || *value > maxMapSize)
                return fail (lineNumber, "Die Größe der Belegung " + quoted (token) + " ist keine ganze Zahl von 0 bis "
                                             + std::to_string (maxMapSize));
            m.mapSize = (int) *value;
            m.entries.reserve ((std::size_t) m.mapSize);
        }
        else if (field == octaveField)
        {
            if (! value || *value < 0 || *value > maxDegree)
                return fail (lineNumber, "Die Stufe der formalen Oktave " + quoted (token) + " ist keine ganze Zahl von 0 bis "
                                             + std::to_string (maxDegree));
            m.formalOctave = (int) *value;
        }
        else
        {
            if (! value || *value < 0 || *value > 127)
                return fail (lineNumber, std::string (noteName[field]) + " " + quoted (token) + " ist keine MIDI-Note von 0 bis 127");

            const int note = (int) *value;
            switch (field)
            {
                case firstField:     m.firstNote = note; break;
                case lastField:      m.lastNote = note; lastNoteLine = lineNumber; break;
                case middleField:    m.middleNote = note; break;
                case referenceField: m.referenceNote = note; referenceLine = lineNumber; break;
                default: break;
            }

            if (field == lastField && m.lastNote < m.firstNote)
                return fail (lastNoteLine, "Die letzte Taste " + std::to_string (m.lastNote) + " liegt unter der ersten Taste "
                                               + std::to_string (m.firstNote));
        }
        ++field;
    }

    if (field < entriesField)
        return fail (lineNumber + 1, missingText[field]);

    // The reference key must sound, or nothing fixes the pitch.
    if (m.mapSize > 0)
    {
        const long long fromMiddle = (long long) m.referenceNote - m.middleNote;
        const auto index = (std::size_t) (fromMiddle - floorDiv (fromMiddle, m.mapSize) * m.mapSize);
        const auto reference = std::to_string (m.referenceNote);

        if (index >= m.entries.size())
            return fail (referenceLine, "Die Bezugstaste " + reference + " hat keinen Eintrag in der Belegung");
        if (m.entries[index] == mutedKey)
            return fail (entryLines[index], "Die Bezugstaste " + reference + " ist mit \"x\" unbelegt");
    }

    result.ok = true;
    return result;
}

std::string keyboardMappingText (const KeyboardMapping& m, const std::string& title)
{
    std::string name = title;
    for (auto& c : name)
        if (c == '\r' || c == '\n')
            c = ' ';

    char frequency[400];
    const auto written = std::to_chars (frequency, frequency + sizeof (frequency), m.referenceFrequency,
                                        std::chars_format::fixed, 10);

    std::string text = "! " + name + "\n!\n";
    text += "! Size of map:\n" + std::to_string (m.mapSize) + "\n";
    text += "! First MIDI note number to retune:\n" + std::to_string (m.firstNote) + "\n";
    text += "! Last MIDI note number to retune:\n" + std::to_string (m.lastNote) + "\n";
    text += "! Middle note where the first entry of the mapping is mapped to:\n" + std::to_string (m.middleNote) + "\n";
    text += "! Reference note for which frequency is given:\n" + std::to_string (m.referenceNote) + "\n";
    text += "! Frequency to tune the above note to:\n" + std::string (frequency, written.ptr) + "\n";
    text += "! Scale degree to consider as formal octave:\n" + std::to_string (m.formalOctave) + "\n";
    text += "! Mapping:\n";

    for (const int entry : m.entries)
        text += (entry == mutedKey ? std::string ("x") : std::to_string (entry)) + "\n";

    return text;
}

//==============================================================================
ReferencePlacement placeReference (const Tuning& tuning, double a4, const KeyboardMapping& mapping,
                                   const PlacementRanges& ranges)
{
    ReferencePlacement placement;

    Tuning t = tuning;
    t.transpose = 0;
    const int n = (int) t.degrees.size();
    const double stretchedPeriod = t.centsForStep (n);

    const long long referenceDegree = mapping.referenceDegree (n);
    const double wanted = 1200.0 * std::log2 (mapping.referenceFrequency / a4);   // the reference key, cents from a4
    if (referenceDegree == mutedKey || ! std::isfinite (wanted))
        return placement;

    // The root key that puts step 0 `offset` cents from a4 with the fine tuning: the
    // middle key when it can, else the one that needs the least fine tuning.
    const auto rootFor = [&] (double offset) -> std::optional<int>
    {
        const double low = std::max (std::ceil (69.0 + (offset - ranges.fineLimit) / 100.0), (double) ranges.lowestRoot);
        const double high = std::min (std::floor (69.0 + (offset + ranges.fineLimit) / 100.0), (double) ranges.highestRoot);
        if (low > high)
            return std::nullopt;
        if (mapping.middleNote >= low && mapping.middleNote <= high)
            return mapping.middleNote;
        return (int) std::clamp (std::round (69.0 + offset / 100.0), low, high);
    };

    // Moving every step by whole periods keeps every pitch but moves step 0 by a period,
    // which brings a far frequency into reach and, where the period is no multiple of
    // the fine-tuning step, lands the reference key nearer its frequency. The candidates
    // are the shifts that leave a root key in range.
    long long lowShift = 0, highShift = 0;
    if (std::abs (stretchedPeriod) > 1e-6)
    {
        const double reachLow = (ranges.lowestRoot - 69) * 100.0 - ranges.fineLimit;
        const double reachHigh = (ranges.highestRoot - 69) * 100.0 + ranges.fineLimit;
        const double first = (wanted - t.centsForStep ((double) referenceDegree) - reachHigh) / stretchedPeriod;
        const double last = (wanted - t.centsForStep ((double) referenceDegree) - reachLow) / stretchedPeriod;
        const double limit = (double) maxStep / n;
        lowShift = (long long) std::clamp (std::floor (std::min (first, last)) - 1.0, -limit, limit);
        highShift = (long long) std::clamp (std::ceil (std::max (first, last)) + 1.0, -limit, limit);
        if (highShift - lowShift > 20000)   // a period of almost nothing: the shifts nearest none
        {
            lowShift = std::max (lowShift, -10000LL);
            highShift = std::min (highShift, 10000LL);
        }
    }

    // Best: the smallest deviation (below 0.0005 cent all count as none), then the
    // fewest periods moved, then the root nearest the middle key.
    bool found = false;
    long long periods = 0;
    int root = 0;
    double fine = 0.0, deviation = 0.0;

    for (long long shift = lowShift; shift <= highShift; ++shift)
    {
        const double offset = wanted - t.centsForStep ((double) (referenceDegree + shift * n));
        const auto candidateRoot = rootFor (offset);
        if (! candidateRoot)
            continue;

        const double rootOffset = (*candidateRoot - 69) * 100.0;
        const double candidateFine = std::clamp (std::round ((offset - rootOffset) / ranges.fineStep) * ranges.fineStep,
                                                 -ranges.fineLimit, ranges.fineLimit);
        const double candidateDeviation = rootOffset + candidateFine - offset;

        const auto quality = [] (double d) { return std::max (std::abs (d), 0.0005); };
        const auto better = [&]
        {
            if (! found) return true;
            if (quality (candidateDeviation) != quality (deviation)) return quality (candidateDeviation) < quality (deviation);
            if (std::abs (shift) != std::abs (periods)) return std::abs (shift) < std::abs (periods);
            return std::abs (*candidateRoot - mapping.middleNote) < std::abs (root - mapping.middleNote);
        };

        if (better())
        {
            found = true;
            periods = shift;
            root = *candidateRoot;
            fine = candidateFine;
            deviation = candidateDeviation;
        }
    }

    if (! found)
        return placement;

    for (int k = 0; k < 128; ++k)
    {
        const long long degree = mapping.degreeForKey (k, n);
        if (degree == mutedKey)
        {
            placement.keyMap[(std::size_t) k] = mutedKey;
            continue;
        }
        const long long step = degree + periods * n;
        if (std::abs (step) > maxStep)
            return placement;
        placement.keyMap[(std::size_t) k] = (int) step;
    }

    placement.rootNote = root;
    placement.fine = fine;
    placement.referenceStep = referenceDegree + periods * n;
    placement.deviationCents = deviation;
    placement.ok = true;
    return placement;
}

} // namespace mt
