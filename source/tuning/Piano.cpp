#include "tuning/Piano.h"

#include <algorithm>
#include <cmath>

namespace mt
{

PianoKey nearestPianoKey (double hz)
{
    double position = 12.0 * std::log2 (std::max (hz, 1e-6) / 440.0) + 69.0;
    // Finite frequencies stay within about -280..12300; the rest must still round to an int.
    if (! std::isfinite (position))
        position = position > 0.0 ? 1.0e6 : -1.0e6;

    PianoKey key;
    key.note = (int) std::lround (position);   // halves away from zero
    key.cents = (position - key.note) * 100.0;
    return key;
}

std::string noteName (int note)
{
    if (note < 0 || note > 127)
        return {};
    static const char* const letters[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return letters[note % 12] + std::to_string (note / 12 - 1);
}

} // namespace mt
