#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

/**
    MIDI Tuning Standard messages read into a key table: 128 frequencies, one per MIDI key.

    @code
        mt::KeyFrequencies keys = mt::equalKeyFrequencies();
        const auto kind = mt::applyMtsMessage (data, size, keys);   // keys changed unless kind == none
        auto file = mt::parseSyx (bytes, keys);                     // a .syx file of such messages
    @endcode

    applyMtsMessage allocates nothing and takes no lock, so the audio thread can call it.
*/
namespace mt
{

/** The frequency in Hz of every MIDI key, 0..127. */
using KeyFrequencies = std::array<double, 128>;

/** Twelve-tone equal temperament at A4 = 440 Hz. */
KeyFrequencies equalKeyFrequencies();

/** What a message was. A message that is not a well-formed tuning message is `none`. */
enum class MtsKind
{
    none,           ///< not a tuning message, truncated, over-long or with a bad byte: nothing changed
    realTime,       ///< F0 7F …: sounding notes follow
    nonRealTime     ///< F0 7E …: notes started afterwards follow
};

/** The 16 ASCII characters of a bulk dump's name, and whether the message carried one. */
struct MtsName
{
    std::array<char, 17> text {};   ///< nul-terminated, trailing blanks removed
    bool present = false;
};

/** Applies one universal SysEx tuning message to the frequencies: bulk dump 08 01 and
    08 04, single-note change 08 02 and 08 07, scale/octave tuning 08 08 and 08 09 (only
    when its channel mask names a channel). Any device ID. `data` may include the framing
    F0 and F7 or not (JUCE's getSysExData leaves them off). A frequency word 7F 7F 7F
    leaves its key as it was. A bulk dump's checksum is not checked. A message that is not
    one of these, or whose length or data bytes are wrong, changes nothing. */
MtsKind applyMtsMessage (const unsigned char* data, std::size_t size, KeyFrequencies& frequencies,
                         MtsName* name = nullptr) noexcept;

/** The frequency an MTS frequency word names: semitone xx above MIDI note 0 plus the
    14-bit fraction yy zz of a semitone. */
double mtsWordFrequency (unsigned char xx, unsigned char yy, unsigned char zz) noexcept;

/** The outcome of reading a .syx file. */
struct SyxResult
{
    bool ok = false;
    KeyFrequencies frequencies {};  ///< the start table with every message applied in order
    std::string name;               ///< the last bulk dump's name, empty if none carried one
    std::string error;              ///< German message with the byte offset when !ok
};

/** Reads a .syx file holding one or more MTS messages and applies them in order to
    `start`. Anything in the file that is not a well-formed tuning message is an error,
    and the first one ends the reading. */
SyxResult parseSyx (const std::vector<unsigned char>& bytes, const KeyFrequencies& start);

} // namespace mt
