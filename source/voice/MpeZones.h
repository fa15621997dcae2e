#pragma once

#include <array>

/**
    The MPE zones and the per-channel values of MPE input: which channels are managers
    and members, each zone's two bend ranges, its manager's pitch wheel, and the slide
    (CC 74) of every channel. A plain record, changed by the controller and pitch-wheel
    messages the synthesiser receives (audio thread) and read by the voices.

    Before any configuration message there is a lower zone of 15 member channels.
*/
struct MpeZones
{
    struct Zone
    {
        int members = 0;              ///< member channels; 0: the zone is off
        double memberRange = 4800.0;  ///< cents for a member channel's full bend
        double managerRange = 200.0;  ///< cents for the manager channel's full bend
        int managerWheel = 8192;      ///< the manager channel's last pitch wheel
    };

    Zone lower, upper;   ///< managed from channel 1 and channel 16

    MpeZones() noexcept { reset(); }

    /** The state before any message: a lower zone of 15 members, no bends or slides. */
    void reset() noexcept;

    /** A control change: RPN 6 (zone configuration) on channel 1 or 16, RPN 0 (bend
        range) on a zone's channel, CC 74 (slide). Channels 1..16. */
    void controller (int channel, int number, int value) noexcept;
    /** A pitch-wheel message: a manager's wheel is kept for its whole zone. */
    void pitchWheel (int channel, int value) noexcept;

    /** The zone a channel belongs to, as manager or member; null for neither. */
    const Zone* zoneOf (int channel, bool& isManager) const noexcept;
    /** The channels of the zone that `managerChannel` manages, manager included:
        false when it manages none. */
    bool zoneChannels (int managerChannel, int& first, int& last) const noexcept;

    /** The bend in cents of a note on `channel` whose own wheel is `wheel`: a member
        note's own bend plus its manager's; a channel outside the zones bends over
        `otherRange`. */
    double bendCents (int channel, int wheel, double otherRange) const noexcept;
    /** The slide of a channel in octaves of cutoff, -4..+4 (CC 74 at 64: none). */
    double slideOctaves (int channel) const noexcept;

private:
    struct ParameterNumber
    {
        int msb = 127, lsb = 127;     ///< the selected RPN; 127/127: none
        int dataMsb = 0;              ///< the last data entry's coarse value
    };
    std::array<ParameterNumber, 16> parameterNumbers {};
    std::array<int, 16> slide {};

    Zone* mutableZoneOf (int channel, bool& isManager) noexcept;
    void configure (bool isLower, int members) noexcept;
    void setBendRange (int channel, double cents) noexcept;
};
