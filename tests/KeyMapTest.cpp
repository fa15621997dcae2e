#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
    int layoutOf (TessaronProcessor& p) { return juce::roundToInt (p.plainValue (Param::layout)); }

    mt::Tuning built (TessaronProcessor& p)
    {
        mt::Tuning t;
        p.buildTuning (t, false);
        return t;
    }
}

TEST (KeyMap, EntryOutsideTheKeysChangesNothing)
{
    TessaronProcessor p;
    HostNotificationCounter host (p);
    p.setKeyMapEntry (-1, 5);
    p.setKeyMapEntry (128, 5);
    EXPECT_EQ (p.keyMapCopy(), mt::defaultKeyMap());
    EXPECT_EQ (p.tuningVersion.load(), 0);
    EXPECT_EQ (layoutOf (p), 0);
    EXPECT_TRUE (host.changed.isEmpty());
}

TEST (KeyMap, FirstEntryKeepsTheOtherKeysAndSwitchesToMapping)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost (Param::transpose, 3);
    p.setKeyMapEntry (61, 7);

    auto expected = mt::defaultKeyMap();
    expected[61] = 7;
    EXPECT_EQ (p.keyMapCopy(), expected);
    EXPECT_EQ (layoutOf (p), 2);
    EXPECT_EQ (p.tuningVersion.load(), 1);

    const auto t = built (p);
    EXPECT_EQ (t.stepForNote (60), 3);
    EXPECT_EQ (t.stepForNote (61), 10);
}

TEST (KeyMap, EntryInPianoFingeringStartsFromTheFingering)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost (Param::divisions, 19);
    p.setPlainValueNotifyingHost (Param::layout, 1);
    p.setKeyMapEntry (70, mt::mutedKey);

    EXPECT_EQ (p.keyMapCopy()[61], 2);
    EXPECT_EQ (p.keyMapCopy()[59], -2);
    EXPECT_EQ (p.keyMapCopy()[70], mt::mutedKey);
    EXPECT_EQ (p.effectiveKeyMap(), p.keyMapCopy()) << "layout 2 returns the stored map, muted entries included";
}

TEST (KeyMap, FillsSwitchToMapping)
{
    TessaronProcessor p;
    p.fillKeyMap (TessaronProcessor::KeyMapFill::WhiteKeys);
    EXPECT_EQ (layoutOf (p), 2);
    EXPECT_EQ (p.keyMapCopy()[62], 1);
    EXPECT_EQ (p.keyMapCopy()[61], mt::mutedKey);

    p.fillKeyMap (TessaronProcessor::KeyMapFill::PianoFingering);
    EXPECT_EQ (p.keyMapCopy(), mt::defaultKeyMap()) << "12 degrees per 1200 cents finger like continuous";
    EXPECT_EQ (p.tuningVersion.load(), 2);
}

TEST (KeyMap, SetKeyMapInMappingLayoutSendsNothingToTheHost)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost (Param::layout, 2);
    HostNotificationCounter host (p);

    p.fillKeyMap (TessaronProcessor::KeyMapFill::MuteAll);
    p.setKeyMap (mt::defaultKeyMap());
    EXPECT_TRUE (host.changed.isEmpty());
    EXPECT_EQ (p.tuningVersion.load(), 2);
}

TEST (KeyMap, MutedKeysAreSilentInPlay)
{
    ProcessorHarness h;
    h.set (Param::hall, 0);
    EXPECT_GT (h.render (4800, ProcessorHarness::noteOn (64)), 0.01f) << "control: an unmuted key sounds";
    h.render (4800, ProcessorHarness::noteOff (64));
    h.render (48000 * 2);
    ASSERT_EQ (h.render (512), 0.0f);

    h.processor.fillKeyMap (TessaronProcessor::KeyMapFill::MuteAll);
    EXPECT_EQ (h.render (9600, ProcessorHarness::noteOn (64)), 0.0f);
    EXPECT_EQ (h.processor.lastNote.load(), 64);
    EXPECT_EQ (h.processor.midiInNoteCount.load(), 2);
}
