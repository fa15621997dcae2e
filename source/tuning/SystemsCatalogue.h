#pragma once

#include <vector>

namespace mt
{

/** The 25 tuning systems, in the order of the `system` choice parameter. */
enum class System
{
    equalFree = 0,
    justFiveLimit,
    pythagorean,
    meantoneQuarterComma,
    werckmeister3,
    kirnberger3,
    vallotti,
    harmonics8to16,
    harmonics16to32,
    subharmonics16to8,
    partch43,
    bohlenPierceJust,
    bohlenPierceEqual,
    carlosAlpha,
    carlosBeta,
    carlosGamma,
    slendro,
    pelog,
    maqamRast,
    maqamBayati,
    shruti22,
    safiAlDin17,
    goldenSteps,
    scalaFile,
    customEdited
};

constexpr int numSystems = 25;

struct SystemInfo
{
    const char* name;          ///< display name (UTF-8), the `system` choice text
    const char* description;   ///< explanatory text shown for the selected system
};

/** Name and description of a system; indices outside 0..24 are clamped. */
SystemInfo systemInfo (System system);

/** The built-in scale of a system in setscale form; empty for systems 0, 23 and 24
    and for indices outside 0..24. */
std::vector<double> builtInScale (int system);

/** Cents of the ratio p / q: 1200 * log2(p / q). */
double ratioToCents (double p, double q);

} // namespace mt
