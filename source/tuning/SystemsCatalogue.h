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

/** Where a system's scale comes from. */
enum class ScaleKind
{
    equalDivision,   ///< computed from `divisions` and `period`
    builtInTable,    ///< one of the catalogue's fixed tables
    userScale        ///< the loaded Scala scale or the own edited scale
};

/** The kind of a system's scale. Any value at or below the free division counts as
    it and any value above the last table as a user scale, so a raw parameter value
    needs no clamping first. */
constexpr ScaleKind kindOf (System system)
{
    if (system <= System::equalFree)
        return ScaleKind::equalDivision;
    return system <= System::goldenSteps ? ScaleKind::builtInTable : ScaleKind::userScale;
}

struct SystemInfo
{
    const char* name;          ///< display name (UTF-8), the `system` choice text
    const char* description;   ///< explanatory text shown for the selected system
};

/** Name and description of a system; indices outside 0..24 are clamped. */
SystemInfo systemInfo (System system);

/** The built-in scale of a system in setscale form; empty for the systems that are not
    tables (kindOf is not builtInTable) and for values outside the catalogue. */
std::vector<double> builtInScale (System system);

/** Cents of the ratio p / q: 1200 * log2(p / q). */
double ratioToCents (double p, double q);

} // namespace mt
