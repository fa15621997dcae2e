#include "tuning/SystemsCatalogue.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST (SystemsCatalogue, InfoClampsTheIndex)
{
    EXPECT_STREQ (mt::systemInfo (mt::System::customEdited).name, "Eigene (bearbeitet)");
    EXPECT_STREQ (mt::systemInfo ((mt::System) 30).name, "Eigene (bearbeitet)");
    EXPECT_STREQ (mt::systemInfo ((mt::System) -1).name, "Gleichstufig (frei)");
    EXPECT_STREQ (mt::systemInfo (mt::System::goldenSteps).description,
                  "Makrotonal: jeder Schritt ist das Verh\xc3\xa4ltnis des goldenen Schnitts, 833,1 ct");
}

TEST (SystemsCatalogue, TableSizesAndPeriods)
{
    // clang-format off
    using S = mt::System;
    const struct { mt::System system; size_t count; double period; } rows[] = {
        { S::justFiveLimit, 12, 1200 }, { S::pythagorean, 12, 1200 }, { S::meantoneQuarterComma, 12, 1200 },
        { S::werckmeister3, 12, 1200 }, { S::kirnberger3, 12, 1200 }, { S::vallotti, 12, 1200 },
        { S::harmonics8to16, 8, 1200 }, { S::harmonics16to32, 16, 1200 }, { S::subharmonics16to8, 8, 1200 },
        { S::partch43, 43, 1200 }, { S::bohlenPierceJust, 13, 1901.9550008653873 },
        { S::bohlenPierceEqual, 13, 1901.9550008653873 }, { S::carlosAlpha, 1, 77.965 }, { S::carlosBeta, 1, 63.833 },
        { S::carlosGamma, 1, 35.099 }, { S::slendro, 5, 1200 }, { S::pelog, 7, 1200 }, { S::maqamRast, 7, 1200 },
        { S::maqamBayati, 7, 1200 }, { S::shruti22, 22, 1200 }, { S::safiAlDin17, 17, 1200 },
        { S::goldenSteps, 1, 833.0902963567409 },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        SCOPED_TRACE (mt::systemInfo (row.system).name);
        const auto values = mt::builtInScale (row.system);
        ASSERT_EQ (values.size(), row.count);
        EXPECT_NEAR (values.back(), row.period, 1e-9);
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_LT (values[i - 1], values[i]) << "tables ascend";
    }

    for (int empty : { 0, 23, 24, -1, 25 })
        EXPECT_TRUE (mt::builtInScale ((mt::System) empty).empty()) << empty;
}

TEST (SystemsCatalogue, KindOfSplitsTheSystemRange)
{
    // Raw parameter values beyond either end take the kind of the nearest end.
    const struct { int system; mt::ScaleKind kind; } rows[] = {
        { -1, mt::ScaleKind::equalDivision }, { 0, mt::ScaleKind::equalDivision },
        { 1, mt::ScaleKind::builtInTable },   { 22, mt::ScaleKind::builtInTable },
        { 23, mt::ScaleKind::userScale },     { 24, mt::ScaleKind::userScale }, { 25, mt::ScaleKind::userScale },
    };
    for (const auto& row : rows)
        EXPECT_EQ (mt::kindOf ((mt::System) row.system), row.kind) << row.system;

    for (int s = 0; s < mt::numSystems; ++s)
        EXPECT_EQ (mt::kindOf ((mt::System) s) == mt::ScaleKind::builtInTable, ! mt::builtInScale ((mt::System) s).empty())
            << "exactly the table systems have a table: " << s;
}

TEST (SystemsCatalogue, RatioValuesAreExact)
{
    EXPECT_DOUBLE_EQ (mt::ratioToCents (16, 15), 111.73128526977774);
    EXPECT_DOUBLE_EQ (mt::ratioToCents (3, 1), 1901.9550008653873);

    const auto harmonics = mt::builtInScale (mt::System::harmonics16to32);
    EXPECT_DOUBLE_EQ (harmonics.front(), 104.95540950040728);
    EXPECT_DOUBLE_EQ (harmonics.back(), 1200.0);

    const auto partch = mt::builtInScale (mt::System::partch43);
    EXPECT_DOUBLE_EQ (partch[0], 21.50628959671478);
    EXPECT_DOUBLE_EQ (partch[41], 1178.4937104032851);

    const auto bohlenPierce = mt::builtInScale (mt::System::bohlenPierceJust);
    EXPECT_DOUBLE_EQ (bohlenPierce[11], 1768.7174259988947);

    const auto equalTwelfth = mt::builtInScale (mt::System::bohlenPierceEqual);
    EXPECT_DOUBLE_EQ (equalTwelfth[0], 146.30423083579902);
    EXPECT_DOUBLE_EQ (equalTwelfth[12], 1901.9550008653873);

    EXPECT_DOUBLE_EQ (mt::builtInScale (mt::System::werckmeister3)[1], 192.18);
}

TEST (SystemsCatalogue, GoldenStepsRiseByTheGoldenRatio)
{
    const auto values = mt::builtInScale (mt::System::goldenSteps);
    mt::Tuning t;
    t.setScale (values.data(), values.size());
    const double ratio = t.frequencyForStep (t.stepForNote (61)) / t.frequencyForStep (t.stepForNote (60));
    EXPECT_NEAR (ratio, (1.0 + std::sqrt (5.0)) / 2.0, 1e-12);
}
