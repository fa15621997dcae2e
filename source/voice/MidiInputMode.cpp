#include "MidiInputMode.h"

#include <array>

namespace
{
    struct ModeNames
    {
        MidiInputMode mode;
        const char* id;
        const char* name;
    };

    constexpr std::array<ModeNames, 3> modeNames { {
        { MidiInputMode::normal, "normal", "Normal" },
        { MidiInputMode::mpe, "mpe", "MPE" },
        { MidiInputMode::channelPeriod, "channel-period", "Kanal = Periode" },
    } };

    const ModeNames& namesOf (MidiInputMode mode) noexcept
    {
        for (const auto& names : modeNames)
            if (names.mode == mode)
                return names;
        return modeNames[0];
    }
}

namespace midiinput
{
    const char* idOf (MidiInputMode mode) noexcept { return namesOf (mode).id; }
    const char* nameOf (MidiInputMode mode) noexcept { return namesOf (mode).name; }

    std::optional<MidiInputMode> fromId (std::string_view id) noexcept
    {
        for (const auto& names : modeNames)
            if (id == names.id)
                return names.mode;
        return std::nullopt;
    }

    int periodsForChannel (int channel) noexcept
    {
        if (channel >= 2 && channel <= 8)
            return channel - 1;
        if (channel >= 9 && channel <= 16)
            return channel - 17;
        return 0;
    }
}
