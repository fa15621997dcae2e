#pragma once

#include "tuning/KeyboardMapping.h"
#include "tuning/Piano.h"
#include "tuning/Tuning.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

/**
    The tuning as it plays, written for other instruments: every key's pitch, a Scala
    scale and keyboard mapping that reproduce it, an AnaMark tuning file, a MIDI Tuning
    Standard bulk dump and a text table.

    @code
        mt::Tuning t = ...;                                   // as the processor builds it
        auto scl = mt::scalaFileText (name, mt::playedScale (t));
        auto kbm = mt::mappingForTuning (t);                  // with scl: every key's pitch
        auto syx = mt::mtsBulkDump (t, name);                 // 408 bytes
    @endcode

    Text comes with "\n" line ends; numbers are written as in the "C" locale.
*/
namespace mt
{

/** What one key plays. */
struct KeyPitch
{
    bool muted = false;         ///< a muted key sounds nothing; its other fields are what stepForNote gives
    int step = 0;               ///< stepForNote
    double cents = 0.0;         ///< above the root
    double frequency = 0.0;     ///< Hz
};

/** The pitch of a MIDI key (0..127) under the tuning. */
KeyPitch keyPitch (const Tuning& tuning, int key);

/** True when the key's frequency is a finite number above 0, as every file needs it
    (a far degree or key-map entry can reach infinity, or 0). */
bool hasWritablePitch (const KeyPitch& pitch);

/** The first key whose frequency a file cannot hold (see hasWritablePitch), muted keys
    included; -1 when every key's can be written. */
int firstKeyWithoutWritablePitch (const Tuning& tuning);

/** The scale as it sounds, stretch included, in setscale form: the cents of steps
    1..N (the last being the stretched period). Without stretch it is toScalaCents(). */
std::vector<double> playedScale (const Tuning& tuning);

/** A mapping that, with playedScale, gives every key its pitch: one entry per key from
    key 0, muted keys as "x", and the reference on the sounding key nearest A4. Entries are
    moved by whole periods where needed so that none is negative. A key whose frequency
    is not writable is "x" too, so the mapping never names an infinite pitch. Nothing when
    no key is left (a mapping needs a sounding reference key). */
std::optional<KeyboardMapping> mappingForTuning (const Tuning& tuning);

/** An AnaMark tuning file (.tun, version 2): all 128 keys in whole cents and exactly,
    relative to 8.1757989156 Hz. The format cannot mute a key; muted keys are named in a
    comment and carry the pitch stepForNote gives them. Nothing when a key's frequency is
    not writable (firstKeyWithoutWritablePitch), since the format has no way to say so. */
std::optional<std::string> anaMarkText (const Tuning& tuning, const std::string& name);

/** The MIDI Tuning Standard frequency word of a frequency: semitone and 14-bit fraction
    of 100 cents above MIDI note 0 (8.1757989 Hz), rounded to the nearest word and
    clamped to 00 00 00 .. 7F 7F 7E (7F 7F 7F means "no change"). */
std::array<unsigned char, 3> mtsFrequencyWord (double frequency);

/** A MIDI Tuning Standard bulk dump (non-real-time 08 01) to all devices: 408 bytes from
    F0 to F7, the name cut or padded to 16 ASCII characters, muted keys as 7F 7F 7F. */
std::vector<unsigned char> mtsBulkDump (const Tuning& tuning, const std::string& name, int program = 0);

/** The name as printable ASCII of exactly `length` characters: umlauts spelt out,
    dashes and other marks replaced, cut or padded with blanks. */
std::string asciiName (const std::string& utf8, std::size_t length);

/** A text table: the name, a heading, then one row per key with key, note name, step,
    cents above the root and Hz; a muted key shows "x" and no pitch. */
std::string tuningTableText (const Tuning& tuning, const std::string& name);

} // namespace mt
