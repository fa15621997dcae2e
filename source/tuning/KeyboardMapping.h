#pragma once

#include "tuning/Tuning.h"

#include <string>
#include <vector>

/**
    Scala keyboard mappings (.kbm): which scale degree each MIDI key plays and which
    key sounds at which frequency.

    @code
        auto result = mt::parseKeyboardMapping (text);
        if (result.ok)
        {
            int degree = result.mapping.degreeForKey (64, 12);   // or mutedKey
            auto placement = mt::placeReference (tuning, 440.0, result.mapping);
        }
    @endcode

    The format: lines starting with "!" are comments, blank lines are skipped, and only
    the first token of a line counts. Seven values come first (map size, first and last
    key, middle key, reference key, reference frequency, formal-octave degree), then one
    entry per key of the pattern: a degree or "x" for an unmapped key. Entries missing at
    the end are unmapped. Numbers are read as in the "C" locale.
*/
namespace mt
{

/** A keyboard mapping as the file states it. */
struct KeyboardMapping
{
    int mapSize = 0;                  ///< keys in one repeat of the pattern; 0: linear (key - middle)
    int firstNote = 0;                ///< keys below are unmapped
    int lastNote = 127;               ///< keys above are unmapped
    int middleNote = 60;              ///< the key of the pattern's first entry
    int referenceNote = 69;           ///< the key that sounds at referenceFrequency
    double referenceFrequency = 440.0;
    int formalOctave = 0;             ///< degrees one repeat of the pattern moves; 0: the scale's size
    std::vector<int> entries;         ///< the pattern's degrees, mutedKey for "x"; trailing ones may be missing

    /** The degree the key plays, counted from the scale's degree 0 across periods, or
        mutedKey when the key is outside first..last, on an "x" or on a missing entry.
        scaleSize is the number of degrees of one period (for a formal octave of 0). */
    long long degreeForKey (int key, int scaleSize) const;

    /** The degree of the reference key as the pattern gives it, ignoring first..last. */
    long long referenceDegree (int scaleSize) const;

private:
    long long patternDegree (int key, int scaleSize) const;
};

/** The outcome of reading a .kbm text. */
struct KeyboardMappingResult
{
    bool ok = false;
    KeyboardMapping mapping;
    std::string error;                ///< German message naming the line and the problem when !ok
};

/** Reads a whole .kbm text (UTF-8, LF or CR LF). No side effects; the first problem ends
    the reading. A blank line between two entries is refused, since it would silently move
    every later key by one; the reference key must not be unmapped. */
KeyboardMappingResult parseKeyboardMapping (const std::string& text);

/** The text of a .kbm file with "\n" line ends; entries are written in full, "x" for mutedKey. */
std::string keyboardMappingText (const KeyboardMapping& mapping, const std::string& title);

//==============================================================================
/** Where a tuning must put its step 0 so that a mapping's reference key sounds at its
    frequency, with the ranges of the root key and fine-tuning parameters. */
struct ReferencePlacement
{
    bool ok = false;                  ///< false: the frequency lies beyond what root and fine tuning reach
    KeyMap keyMap {};                 ///< the own key map (steps, mutedKey for unmapped keys)
    int rootNote = 60;                ///< MIDI note, within the root key's range
    double fine = 0.0;                ///< cents, on the fine tuning's grid
    long long referenceStep = 0;      ///< the step the reference key plays (even when it is muted)
    double deviationCents = 0.0;      ///< how far the reference key then sounds from its frequency
};

/** The ranges of the parameters a placement may choose. */
struct PlacementRanges
{
    int lowestRoot = 24, highestRoot = 96;
    double fineLimit = 100.0;         ///< fine tuning from -fineLimit to +fineLimit cents
    double fineStep = 0.1;            ///< the fine tuning's grid
};

/** Places the mapping on the tuning's scale and stretch, with the tuning's transposition
    taken as 0 and the reference pitch a4 (Hz) kept. Moving every step by whole periods
    keeps every pitch and moves step 0 by a period; of the moves that leave a root key in
    range, the one that lands the reference key nearest its frequency wins (below 0.0005
    cent all count as exact), then the smallest move. The root key is the mapping's middle
    key when the fine tuning reaches from there, else the one that needs the least fine
    tuning. Fails only for a degenerate period or steps beyond the key map's range; the
    remaining deviation is at most half the fine-tuning step. */
ReferencePlacement placeReference (const Tuning& tuning, double a4, const KeyboardMapping& mapping,
                                   const PlacementRanges& ranges = {});

} // namespace mt
