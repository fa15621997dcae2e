#include "tuning/Piano.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (FloorDiv, RoundsTowardMinusInfinity)
{
    struct Case { long long a, b, quotient; };
    const Case cases[] = {
        { 0, 12, 0 },    { 11, 12, 0 },   { 12, 12, 1 },  { -1, 12, -1 }, { -12, 12, -1 },
        { -13, 12, -2 }, { 5, -3, -2 },   { -5, -3, 1 },  { -6, -3, 2 },
        { std::numeric_limits<long long>::min(), 7, std::numeric_limits<long long>::min() / 7 - 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (mt::floorDiv (c.a, c.b), c.quotient) << c.a << " / " << c.b;
        const auto remainder = (__int128) c.a - (__int128) mt::floorDiv (c.a, c.b) * c.b;   // wide: no overflow at the extremes
        EXPECT_TRUE (remainder == 0 || (remainder < 0) == (c.b < 0)) << c.a << " / " << c.b;
    }
}

TEST (Piano, NearestKeyAgainstA440)
{
    struct Case { double hz; int note; double cents; };
    const Case cases[] = {
        { 440.0, 69, 0.0 },
        { 261.6255653005986, 60, 0.0 },
        { 440.0 * std::pow (2.0, 0.25 / 12.0), 69, 25.0 },
        { 440.0 * std::pow (2.0, -0.25 / 12.0), 69, -25.0 },
        { 440.0 * std::pow (2.0, 0.5 / 12.0), 70, -50.0 },      // halfway: the upper key
        { 415.0, 68, 100.0 * (12.0 * std::log2 (415.0 / 440.0) + 1.0) },   // baroque A is a flat G#
        { 13000.0, 128, 100.0 * (12.0 * std::log2 (13000.0 / 440.0) + 69.0 - 128.0) },   // beyond the MIDI range
        { 1e-9, -276, 44.486 },                                  // below 1e-6 Hz counts as 1e-6 Hz
        { 0.0, -276, 44.486 },
    };
    for (const auto& c : cases)
    {
        const auto key = mt::nearestPianoKey (c.hz);
        EXPECT_EQ (key.note, c.note) << c.hz;
        EXPECT_NEAR (key.cents, c.cents, 1e-3) << c.hz;
    }

    for (double hz : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN() })
    {
        const auto key = mt::nearestPianoKey (hz);
        EXPECT_TRUE (key.note < 0 || key.note > 127) << hz;
        EXPECT_TRUE (std::isfinite (key.cents)) << hz;
        EXPECT_EQ (mt::noteName (key.note), "") << hz;
    }
}

TEST (Piano, NoteNames)
{
    const std::pair<int, const char*> names[] = {
        { 60, "C4" }, { 61, "C#4" }, { 69, "A4" }, { 70, "A#4" }, { 71, "B4" }, { 72, "C5" },
        { 0, "C-1" }, { 11, "B-1" }, { 12, "C0" }, { 127, "G9" }, { -1, "" }, { 128, "" }, { -276, "" },
    };
    for (const auto& [note, name] : names)
        EXPECT_EQ (mt::noteName (note), name) << note;
}
