#include "MpeZones.h"

#include <algorithm>

namespace
{
    constexpr int dataEntryMsb = 6, dataEntryLsb = 38;
    constexpr int nrpnLsb = 98, nrpnMsb = 99, rpnLsb = 100, rpnMsb = 101;
    constexpr int slideController = 74;
    constexpr int bendRangeRpn = 0, zoneConfigurationRpn = 6;
}

void MpeZones::reset() noexcept
{
    lower = {};
    upper = {};
    lower.members = 15;
    parameterNumbers = {};
    slide.fill (64);
}

MpeZones::Zone* MpeZones::mutableZoneOf (int channel, bool& isManager) noexcept
{
    isManager = false;
    if (lower.members > 0)
    {
        if (channel == 1)
            return isManager = true, &lower;
        if (channel >= 2 && channel <= 1 + lower.members)
            return &lower;
    }
    if (upper.members > 0)
    {
        if (channel == 16)
            return isManager = true, &upper;
        if (channel <= 15 && channel >= 16 - upper.members)
            return &upper;
    }
    return nullptr;
}

const MpeZones::Zone* MpeZones::zoneOf (int channel, bool& isManager) const noexcept
{
    return const_cast<MpeZones*> (this)->mutableZoneOf (channel, isManager);
}

bool MpeZones::zoneChannels (int managerChannel, int& first, int& last) const noexcept
{
    bool isManager = false;
    const auto* zone = zoneOf (managerChannel, isManager);
    if (zone == nullptr || ! isManager)
        return false;

    first = zone == &lower ? 1 : 16 - upper.members;
    last = zone == &lower ? 1 + lower.members : 16;
    return true;
}

void MpeZones::configure (bool isLower, int members) noexcept
{
    members = std::clamp (members, 0, 15);
    auto& zone = isLower ? lower : upper;
    auto& other = isLower ? upper : lower;

    // A new configuration starts from the default ranges; an overlapped zone shrinks.
    zone = {};
    zone.members = members;
    if (members > 0 && members + other.members > 14)
        other.members = std::max (0, 14 - members);
}

void MpeZones::setBendRange (int channel, double cents) noexcept
{
    bool isManager = false;
    if (auto* zone = mutableZoneOf (channel, isManager))
        (isManager ? zone->managerRange : zone->memberRange) = cents;
}

void MpeZones::controller (int channel, int number, int value) noexcept
{
    if (channel < 1 || channel > 16)
        return;

    auto& selected = parameterNumbers[(size_t) channel - 1];
    switch (number)
    {
        case slideController: slide[(size_t) channel - 1] = value; break;
        case rpnMsb: selected.msb = value; break;
        case rpnLsb: selected.lsb = value; break;
        case nrpnMsb: case nrpnLsb: selected.msb = selected.lsb = 127; break;   // not ours

        case dataEntryMsb:
            selected.dataMsb = value;
            if (selected.msb != 0)
                break;
            if (selected.lsb == zoneConfigurationRpn && (channel == 1 || channel == 16))
                configure (channel == 1, value);
            else if (selected.lsb == bendRangeRpn)
                setBendRange (channel, value * 100.0);
            break;

        case dataEntryLsb:   // the bend range's cents
            if (selected.msb == 0 && selected.lsb == bendRangeRpn)
                setBendRange (channel, selected.dataMsb * 100.0 + std::min (value, 99));
            break;

        default: break;
    }
}

void MpeZones::pitchWheel (int channel, int value) noexcept
{
    bool isManager = false;
    if (auto* zone = mutableZoneOf (channel, isManager); zone != nullptr && isManager)
        zone->managerWheel = value;
}

double MpeZones::bendCents (int channel, int wheel, double otherRange) const noexcept
{
    const auto deflection = [] (int w) { return (w - 8192) / 8192.0; };

    bool isManager = false;
    const auto* zone = zoneOf (channel, isManager);
    if (zone == nullptr)
        return deflection (wheel) * otherRange;
    if (isManager)
        return deflection (wheel) * zone->managerRange;
    return deflection (wheel) * zone->memberRange + deflection (zone->managerWheel) * zone->managerRange;
}

double MpeZones::slideOctaves (int channel) const noexcept
{
    if (channel < 1 || channel > 16)
        return 0.0;
    const int value = slide[(size_t) channel - 1];
    return value >= 64 ? (value - 64) / 63.0 * 4.0 : (value - 64) / 64.0 * 4.0;
}
