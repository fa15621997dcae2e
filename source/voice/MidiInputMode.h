#pragma once

#include <optional>
#include <string_view>

/** How incoming MIDI channels are read. A setting saved with the state, not a host
    parameter. */
enum class MidiInputMode
{
    normal,          ///< every channel alike, bends over the `bend` range
    mpe,             ///< MIDI Polyphonic Expression: per-note bend, pressure and slide
    channelPeriod    ///< each channel plays the keyboard some whole periods away
};

namespace midiinput
{
    /** The word the state and the tools use: "normal", "mpe", "channel-period". */
    const char* idOf (MidiInputMode mode) noexcept;
    /** The name the editor shows: "Normal", "MPE", "Kanal = Periode". */
    const char* nameOf (MidiInputMode mode) noexcept;
    /** The mode a word names; none for anything else. */
    std::optional<MidiInputMode> fromId (std::string_view id) noexcept;

    /** Whole periods a key on a channel (1..16) plays away from channel 1: channels
        2..8 one to seven up, 9..16 eight down to one down. */
    int periodsForChannel (int channel) noexcept;
}
