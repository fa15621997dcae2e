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
    const struct { int system; size_t count; double period; } rows[] = {
        { 1, 12, 1200 }, { 2, 12, 1200 }, { 3, 12, 1200 }, { 4, 12, 1200 }, { 5, 12, 1200 }, { 6, 12, 1200 },
        { 7, 8, 1200 }, { 8, 16, 1200 }, { 9, 8, 1200 }, { 10, 43, 1200 }, { 11, 13, 1901.9550008653873 },
        { 12, 13, 1901.9550008653873 }, { 13, 1, 77.965 }, { 14, 1, 63.833 }, { 15, 1, 35.099 }, { 16, 5, 1200 },
        { 17, 7, 1200 }, { 18, 7, 1200 }, { 19, 7, 1200 }, { 20, 22, 1200 }, { 21, 17, 1200 }, { 22, 1, 833.0902963567409 },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.system);
        const auto values = mt::builtInScale (row.system);
        ASSERT_EQ (values.size(), row.count);
        EXPECT_NEAR (values.back(), row.period, 1e-9);
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_LT (values[i - 1], values[i]) << "tables ascend";
    }

    for (int empty : { 0, 23, 24, -1, 25 })
        EXPECT_TRUE (mt::builtInScale (empty).empty()) << empty;
}

TEST (SystemsCatalogue, RatioValuesAreExact)
{
    EXPECT_DOUBLE_EQ (mt::ratioToCents (16, 15), 111.73128526977774);
    EXPECT_DOUBLE_EQ (mt::ratioToCents (3, 1), 1901.9550008653873);

    const auto harmonics = mt::builtInScale (8);
    EXPECT_DOUBLE_EQ (harmonics.front(), 104.95540950040728);
    EXPECT_DOUBLE_EQ (harmonics.back(), 1200.0);

    const auto partch = mt::builtInScale (10);
    EXPECT_DOUBLE_EQ (partch[0], 21.50628959671478);
    EXPECT_DOUBLE_EQ (partch[41], 1178.4937104032851);

    const auto bohlenPierce = mt::builtInScale (11);
    EXPECT_DOUBLE_EQ (bohlenPierce[11], 1768.7174259988947);

    const auto equalTwelfth = mt::builtInScale (12);
    EXPECT_DOUBLE_EQ (equalTwelfth[0], 146.30423083579902);
    EXPECT_DOUBLE_EQ (equalTwelfth[12], 1901.9550008653873);

    EXPECT_DOUBLE_EQ (mt::builtInScale (4)[1], 192.18);
}

TEST (SystemsCatalogue, GoldenStepsRiseByTheGoldenRatio)
{
    const auto values = mt::builtInScale (22);
    mt::Tuning t;
    t.setScale (values.data(), values.size());
    const double ratio = t.frequencyForStep (t.stepForNote (61)) / t.frequencyForStep (t.stepForNote (60));
    EXPECT_NEAR (ratio, (1.0 + std::sqrt (5.0)) / 2.0, 1e-12);
}
