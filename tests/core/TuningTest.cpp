#include "tuning/KeyMap.h"
#include "tuning/SystemsCatalogue.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    mt::Tuning equalTuning (int divisions, double period = 1200.0)
    {
        std::vector<double> values;
        for (int k = 1; k <= divisions; ++k)
            values.push_back (k * period / divisions);
        mt::Tuning t;
        t.setScale (values.data(), values.size());
        return t;
    }

    mt::Tuning tableTuning (mt::System system)
    {
        const auto values = mt::builtInScale (system);
        mt::Tuning t;
        t.setScale (values.data(), values.size());
        return t;
    }
}

TEST (Tuning, DefaultIsTwelveToneEqualOnMiddleC)
{
    const mt::Tuning t;
    EXPECT_EQ (t.stepForNote (60), 0);
    EXPECT_EQ (t.stepForNote (72), 12);
    EXPECT_NEAR (t.frequencyForStep (0), 261.6255653, 1e-9);
    EXPECT_NEAR (t.frequencyForStep (12), 523.2511306, 1e-9);
    ASSERT_EQ (t.degrees.size(), 12u);
    EXPECT_DOUBLE_EQ (t.degrees[11], 1100.0);
    EXPECT_DOUBLE_EQ (t.period, 1200.0);
    EXPECT_GE (t.degrees.capacity(), 4097u);
    EXPECT_EQ (t.keyMap[0], -60);
    EXPECT_EQ (t.keyMap[127], 67);
}

TEST (Tuning, SetScaleLimits)
{
    mt::Tuning t;

    t.setScale (nullptr, 0);
    EXPECT_EQ (t.degrees.size(), 12u);

    const double tooSmallPeriod[] = { 100.0, 0.5 };
    t.setScale (tooSmallPeriod, 2);
    EXPECT_DOUBLE_EQ (t.period, 1200.0);
    EXPECT_DOUBLE_EQ (t.degrees[1], 100.0);

    const double justAbove[] = { 0.6 };
    t.setScale (justAbove, 1);
    EXPECT_DOUBLE_EQ (t.period, 0.6);

    std::vector<double> many (5000, 1.0);
    many[4095] = 700.0;
    const auto* before = t.degrees.data();
    t.setScale (many.data(), many.size());
    EXPECT_EQ (t.degrees.size(), 4096u);
    EXPECT_DOUBLE_EQ (t.period, 700.0);
    EXPECT_EQ (t.degrees.data(), before) << "rebuilding must not reallocate";
}

TEST (Tuning, CentsForStep)
{
    const mt::Tuning t;
    EXPECT_DOUBLE_EQ (t.centsForStep (-1), -100.0);
    EXPECT_DOUBLE_EQ (t.centsForStep (-13), -1300.0);
    EXPECT_DOUBLE_EQ (t.centsForStep (0.5), 50.0);
    EXPECT_DOUBLE_EQ (t.centsForStep (11.5), 1150.0);        // across the period boundary
    EXPECT_DOUBLE_EQ (t.centsForStep (3 + 1e-10), 300.0);    // below the fraction threshold

    mt::Tuning stretched;
    stretched.stretch = 12.0;
    EXPECT_DOUBLE_EQ (stretched.centsForStep (12), 1212.0);
    EXPECT_DOUBLE_EQ (stretched.centsForStep (1), 101.0);

    const auto single = equalTuning (1, 1200.0);
    EXPECT_DOUBLE_EQ (single.centsForStep (3), 3600.0);
    EXPECT_DOUBLE_EQ (single.centsForStep (-2), -2400.0);
}

TEST (Tuning, UnsortedAndNegativeDegreesAreKept)
{
    const double values[] = { -50.0, 1500.0, 300.0, 1200.0 };
    mt::Tuning t;
    t.setScale (values, 4);
    EXPECT_DOUBLE_EQ (t.centsForStep (1), -50.0);
    EXPECT_DOUBLE_EQ (t.centsForStep (2), 1500.0);
    EXPECT_DOUBLE_EQ (t.centsForStep (5), 1150.0);
    EXPECT_EQ (t.toScalaCents(), std::vector<double> (std::begin (values), std::end (values)));
}

TEST (Tuning, PianoFingering)
{
    struct Case { const char* what; mt::Tuning tuning; int note; int step; };
    const auto carlos = tableTuning (mt::System::carlosAlpha);
    std::vector<Case> cases {
        { "19-TET key 61", equalTuning (19), 61, 2 },
        { "19-TET key 62", equalTuning (19), 62, 3 },
        { "19-TET key 72", equalTuning (19), 72, 19 },
        { "19-TET key 59", equalTuning (19), 59, -2 },
        { "6-TET tie stays low", equalTuning (6), 61, 0 },
        { "6-TET next root must be nearer", equalTuning (6), 71, 5 },
        { "12-TET key 48", equalTuning (12), 48, -12 },
        { "Carlos Alpha key +6 ties", carlos, 66, 0 },
        { "Carlos Alpha key +7", carlos, 67, 1 },
        { "Carlos Alpha key +11", carlos, 71, 1 },
        { "Carlos Alpha key +12", carlos, 72, 1 },
        { "Carlos Alpha key +18", carlos, 78, 1 },
        { "Carlos Alpha key -1", carlos, 59, 0 },
        { "Carlos Alpha key -6", carlos, 54, -1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.tuning.layout = mt::pianoFingeringLayout;
        EXPECT_EQ (c.tuning.stepForNote (c.note), c.step);
        c.tuning.transpose = 3;
        EXPECT_EQ (c.tuning.stepForNote (c.note), c.step + 3);
    }
}

TEST (Tuning, OwnKeyMapLayout)
{
    mt::Tuning t;
    t.layout = mt::keyMapLayout;
    t.transpose = 2;
    t.keyMap[61] = mt::mutedKey;
    t.keyMap[62] = 40;

    EXPECT_EQ (t.stepForNote (60), 2);
    EXPECT_EQ (t.stepForNote (61), 0) << "a muted key reports step 0";
    EXPECT_EQ (t.stepForNote (62), 42);
    EXPECT_EQ (t.stepForNote (128), 0);
    EXPECT_EQ (t.stepForNote (-1), 0);
}

TEST (Tuning, ContinuousLayoutFollowsRootAndTranspose)
{
    mt::Tuning t;
    t.rootNote = 48;
    t.transpose = -5;
    EXPECT_EQ (t.stepForNote (48), -5);
    EXPECT_EQ (t.stepForNote (61), 8);
}

TEST (KeyMapFills, Table)
{
    mt::Tuning t;   // 12 degrees, 1200 cents, root 60

    const auto continuous = mt::filledKeyMap (t, mt::KeyMapFill::Continuous);
    t.transpose = 7;
    t.layout = mt::continuousLayout;
    EXPECT_EQ (mt::filledKeyMap (t, mt::KeyMapFill::PianoFingering), continuous);
    EXPECT_EQ (continuous, mt::defaultKeyMap());

    auto white = mt::filledKeyMap (t, mt::KeyMapFill::WhiteKeys);
    const int whites[] = { 60, 62, 64, 65, 67, 69, 71, 72 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (white[(size_t) whites[i]], i) << whites[i];
    EXPECT_EQ (white[59], -1);
    EXPECT_EQ (white[57], -2);
    for (int black : { 61, 63, 66, 68, 70 })
        EXPECT_EQ (white[(size_t) black], mt::mutedKey) << black;

    t.rootNote = 61;
    white = mt::filledKeyMap (t, mt::KeyMapFill::WhiteKeys);
    EXPECT_EQ (white[62], 0);
    EXPECT_EQ (white[60], -1);
    EXPECT_EQ (white[64], 1);

    for (int entry : mt::filledKeyMap (t, mt::KeyMapFill::MuteAll))
        EXPECT_EQ (entry, mt::mutedKey);
}

TEST (KeyMapFills, PianoFingeringFollowsTheScale)
{
    auto t = equalTuning (19);
    t.layout = mt::continuousLayout;
    const auto map = mt::filledKeyMap (t, mt::KeyMapFill::PianoFingering);
    EXPECT_EQ (map[61], 2);
    EXPECT_EQ (map[59], -2);
    EXPECT_EQ (map[72], 19);

    t.layout = mt::pianoFingeringLayout;
    t.transpose = 4;
    EXPECT_EQ (mt::effectiveKeyMap (t), map) << "effective map excludes transposition";
}
