#include "ProcessorHarness.h"

#include <gtest/gtest.h>

TEST (Presets, Names)
{
    TessaronProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 18);
    EXPECT_EQ (p.getProgramName (0), "Grundklang");
    EXPECT_EQ (p.getProgramName (17), juce::String::fromUTF8 ("72-TET \xe2\x80\x93 Mikro-Glissando"));
    EXPECT_EQ (p.getProgramName (1), juce::String::fromUTF8 ("Viertelt\xc3\xb6ne \xe2\x80\x93 Fl\xc3\xa4" "che"));
    EXPECT_TRUE (p.getProgramName (18).isEmpty());
    EXPECT_TRUE (p.getProgramName (-1).isEmpty());
}

TEST (Presets, OutOfRangeIndexChangesNothing)
{
    TessaronProcessor p;
    p.setCurrentProgram (5);
    p.setPlainValueNotifyingHost (Param::cutoff, 123);
    p.setCurrentProgram (18);
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (p.plainValue (Param::cutoff), 123.0f);
}

TEST (Presets, EachPresetStartsFromTheDefaults)
{
    TessaronProcessor p;
    p.setCurrentProgram (11);
    EXPECT_EQ (p.plainValue (Param::system), (float) mt::System::werckmeister3);
    EXPECT_EQ (p.plainValue (Param::layout), 1.0f);
    EXPECT_FLOAT_EQ (p.plainValue (Param::keytrack), 0.8f);

    p.setCurrentProgram (1);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (p.plainValue (Param::layout), 0.0f);
    EXPECT_EQ (p.plainValue (Param::system), 0.0f);
    EXPECT_EQ (p.plainValue (Param::divisions), 24.0f);
    EXPECT_FLOAT_EQ (p.plainValue (Param::keytrack), 0.5f);
    EXPECT_FLOAT_EQ (p.plainValue (Param::lforate), 4.5f);

    p.setPlainValueNotifyingHost (Param::gain, 3);
    p.setCurrentProgram (0);
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
    }
}

TEST (Presets, LeaveUserScalesAndKeyMapAlone)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost (Param::system, (float) mt::System::werckmeister3);
    p.editDegree (3, 333.0);
    p.setKeyMapEntry (60, mt::mutedKey);
    ASSERT_TRUE (p.loadScala ("test\n2\n3/2\n2/1\n", "fifths").isEmpty());

    const auto scala = p.scalaScaleCopy(), custom = p.customScaleCopy();
    const auto scalaName = p.scalaNameCopy(), customName = p.customNameCopy();
    const auto map = p.keyMapCopy();
    const int version = p.tuningVersion.load();

    for (int i = 0; i < p.getNumPrograms(); ++i)
        p.setCurrentProgram (i);

    EXPECT_EQ (p.scalaScaleCopy(), scala);
    EXPECT_EQ (p.customScaleCopy(), custom);
    EXPECT_EQ (p.scalaNameCopy(), scalaName);
    EXPECT_EQ (p.customNameCopy(), customName);
    EXPECT_EQ (p.keyMapCopy(), map);
    EXPECT_EQ (p.tuningVersion.load(), version);
}

TEST (Presets, EveryPresetPlaysAnAudibleCleanNote)
{
    for (int i = 0; i < 18; ++i)
    {
        ProcessorHarness h;
        h.processor.setCurrentProgram (i);
        SCOPED_TRACE (h.processor.getProgramName (i));

        // Slow attacks need time: hold the note for 2 s.
        const float peak = h.render (96000, ProcessorHarness::noteOn (60, 102));
        EXPECT_TRUE (h.finite);
        EXPECT_GT (peak, 0.01f);
        EXPECT_LT (peak, 1.0f);
    }
}
