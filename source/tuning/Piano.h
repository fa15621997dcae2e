#pragma once

#include <string>

/**
    The piano as a yardstick: 12-tone equal temperament with A4 (MIDI note 69) at
    440 Hz, whatever the tuning's own reference pitch is, so that a deviation always
    tells how far a pitch lies from a standard-tuned piano.
*/
namespace mt
{

/** The piano key nearest a pitch, and how far the pitch lies from it. */
struct PianoKey
{
    int note = 69;          ///< MIDI note number; may lie outside 0..127 for extreme pitches
    double cents = 0.0;     ///< deviation from that key, -50..50; halfway rounds away from zero (up from note 0 on)
};

/** The nearest piano key to a frequency in Hz. Frequencies below 1e-6 Hz count as
    1e-6 Hz; an infinite or NaN frequency gives a key far outside 0..127. */
PianoKey nearestPianoKey (double hz);

/** MIDI note name with sharps and octave number, middle C (60) being "C4", 0 being
    "C-1"; empty outside 0..127. */
std::string noteName (int note);

} // namespace mt
