#pragma once

#include "tuning/Tuning.h"

namespace mt
{

/** The ways to generate a whole key map. */
enum class KeyMapFill
{
    Continuous = 0,       ///< every key the next step, the root key step 0
    PianoFingering = 1,   ///< each key the degree nearest its 12-tone position
    WhiteKeys = 2,        ///< white keys count steps from the first white key at or above the root; black keys muted
    MuteAll = 3           ///< every key muted
};

/** The map the tuning's layout produces, in stored form (without transposition). */
KeyMap effectiveKeyMap (const Tuning& tuning);

/** A generated map for the tuning; the tuning's own layout and transposition do not matter. */
KeyMap filledKeyMap (const Tuning& tuning, KeyMapFill mode);

/** True for the white keys of a piano (C D E F G A B). */
bool isWhiteKey (int note);

} // namespace mt
