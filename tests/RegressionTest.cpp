// Faults found by the fuzz targets, the stress test and the soak render
// (reliability/), each kept here with the input that showed it.

#include "plugin/PluginProcessor.h"
#include "plugin/Utf8.h"
#include "state/SavedState.h"
#include "StateBlocks.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
    /** The XML text of a state block, as bytes. */
    std::string textOf (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()) + 8);
    }

    std::string replaced (std::string text, const std::string& from, const std::string& to)
    {
        const auto at = text.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace (at, from.size(), to);
        return text;
    }
}

// A stray byte of invalid UTF-8 in an attribute name made JUCE's XML parser loop for
// ever, and in a "SCALES" text it made JUCE's tokeniser copy a negative length. A
// "<" inside an attribute value could also make the parser loop, and a repeated
// attribute was read from one copy and saved from the other. Such a block is
// malformed and must be ignored like any other.
TEST (Regression, StateWithInvalidUtf8IsIgnored)
{
    TessaronProcessor source;
    const auto valid = textOf (save (source));

    const std::string cases[] = {
        replaced (valid, "id=\"hall\" value=", "id=\"hall\" valu\x9d="),
        replaced (valid, "scala=\"100.000000", "scala=\"x \xa0 100.000000"),
        replaced (valid, "keymap=\"-60", "keymap=\"x \xa0 -60"),
        replaced (valid, "customName=\"", "customName=\"\xf0\x9f"),
        replaced (valid, "id=\"root\" value=\"36.0\"", "id=\"root\" value=\"36.0\" value=\"zz-3.0\""),
        replaced (valid, "keymap=\"-60", "keymap=\"-60 -4<?xml version=\"1.0\"?>-71"),
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substr (0, 120));
        TessaronProcessor p;
        p.setPlainValueNotifyingHost (Param::hall, 0.9f);
        p.fillKeyMap (TessaronProcessor::KeyMapFill::MuteAll);
        const auto before = save (p);
        const int version = p.tuningVersion.load();

        restore (p, blockAround (text));

        EXPECT_EQ (p.tuningVersion.load(), version);
        EXPECT_EQ (save (p), before);
    }
}

// The same bytes can still reach the text readers through other paths (XML character
// references encode any code point); they must read token by token without leaving
// the text: "x" mutes, anything else reads as a number from its start.
TEST (Regression, SavedTextsReadInvalidUtf8TokenByToken)
{
    const auto cents = savedstate::textToCents (utf8 ("100 \xa0 250.5 \xf0"));
    ASSERT_EQ (cents.size(), 4u);
    EXPECT_EQ (cents[0], 100.0);
    EXPECT_EQ (cents[1], 0.0);
    EXPECT_EQ (cents[2], 250.5);
    EXPECT_EQ (cents[3], 0.0);

    const auto map = savedstate::textToKeyMap (utf8 ("x \xa0 5 \xe0\x80"));
    EXPECT_EQ (map[0], mt::mutedKey);
    EXPECT_EQ (map[1], 0);
    EXPECT_EQ (map[2], 5);
    EXPECT_EQ (map[3], 0);
    EXPECT_EQ (map[4], 4 - 60);
}

// A restored key map may hold any int; adding the transposition overflowed.
TEST (Regression, OwnKeyMapStepSaturatesInsteadOfOverflowing)
{
    mt::Tuning t;
    t.layout = mt::keyMapLayout;
    t.keyMap[60] = std::numeric_limits<int>::max();
    t.keyMap[61] = std::numeric_limits<int>::min();

    t.transpose = 48;
    EXPECT_EQ (t.stepForNote (60), std::numeric_limits<int>::max());
    EXPECT_EQ (t.stepForNote (61), std::numeric_limits<int>::min() + 48);

    t.transpose = -48;
    EXPECT_EQ (t.stepForNote (60), std::numeric_limits<int>::max() - 48);
    EXPECT_EQ (t.stepForNote (61), std::numeric_limits<int>::min());
}

// JUCE's reverb never decays to zero on its own (its anti-denormal rounding leaves a
// residue circulating near -130 dB), so a tail with hall never ended in silence.
TEST (Regression, ReverbTailEndsInExactSilence)
{
    TessaronProcessor p;
    p.setPlayConfigDetails (0, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    p.setPlainValueNotifyingHost (Param::hall, 1.0f);
    p.setPlainValueNotifyingHost (Param::release, 0.05f);
    p.setPlainValueNotifyingHost (Param::gain, 6.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float lastPeak = 1.0f, loudest = 0.0f;

    for (int block = 0; block < 48000 * 30 / 512; ++block)
    {
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        if (block == 20)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        p.processBlock (buffer, midi);
        lastPeak = buffer.getMagnitude (0, 512);
        loudest = std::max (loudest, lastPeak);
    }

    EXPECT_GT (loudest, 0.1f);
    EXPECT_EQ (lastPeak, 0.0f);
}

// A parameter value "nan" in a state made the parameter itself NaN: it must take its
// default, the block must stay finite, and saving must not hand JUCE a NaN to write.
TEST (Regression, NanParameterValueTakesTheDefault)
{
    TessaronProcessor source;
    const auto text = replaced (textOf (save (source)), "id=\"gain\" value=\"-3.0\"", "id=\"gain\" value=\"nan\"");

    TessaronProcessor p;
    p.setPlayConfigDetails (0, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    p.setPlainValueNotifyingHost (Param::gain, 5.0f);
    restore (p, blockAround (text));
    EXPECT_FLOAT_EQ (p.plainValue (Param::gain), -3.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    for (int block = 0; block < 20; ++block)
    {
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);

    const auto saved = textOf (save (p));
    EXPECT_EQ (saved.find ("=\"nan\""), std::string::npos);
}

// Two damaged states that made the voices play NaN: a key map entry of INT_MAX, whose
// infinite frequency met key tracking at 0 (0 times infinity), and a degree of "nan".
TEST (Regression, OutOfRangePitchesInAStatePlayFiniteSamples)
{
    const auto rendersFinite = [] (TessaronProcessor& p, int note)
    {
        p.setPlayConfigDetails (0, 2, 48000.0, 256);
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 0);
        for (int block = 0; block < 20; ++block)
        {
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        return false;
        }
        return buffer.getMagnitude (0, 256) > 0.0f;
    };

    {
        SCOPED_TRACE ("key map entry INT_MAX, key tracking 0");
        TessaronProcessor p;
        p.setPlainValueNotifyingHost (Param::layout, (float) mt::keyMapLayout);
        p.setPlainValueNotifyingHost (Param::keytrack, 0.0f);
        p.setKeyMapEntry (60, std::numeric_limits<int>::max());
        EXPECT_TRUE (rendersFinite (p, 60));
    }
    {
        SCOPED_TRACE ("a degree of nan in the own scale");
        TessaronProcessor source;
        source.setPlainValueNotifyingHost (Param::system, (float) mt::System::customEdited);
        const auto text = replaced (textOf (save (source)), " custom=\"100.000000 ", " custom=\"nan ");
        TessaronProcessor p;
        restore (p, blockAround (text));
        EXPECT_TRUE (rendersFinite (p, 61));
    }
}

// A state whose parameter element was renamed into a second SCALES (found by the
// structure-aware state fuzzer): the parameter tree bound the parameter to that
// element, which every save drops with the other SCALES children, so each save
// differed from the one before. Only PARAM elements and the first SCALES are read.
TEST (Regression, AParameterInASecondScalesChildIsNotRead)
{
    TessaronProcessor source;
    source.setPlainValueNotifyingHost (Param::fsustain, 0.25f);
    const auto text = textOf (save (source));
    const auto start = text.find ("<PARAM id=\"fsustain\"");
    const auto end = text.find ("/>", start) + 2;
    const auto renamed = "<SCALES" + text.substr (start + 6, end - start - 6);
    auto edited = text.substr (0, start) + text.substr (end);
    edited = replaced (edited, "</TESSARON>", renamed + "</TESSARON>");

    TessaronProcessor target;
    restore (target, blockAround (edited));
    EXPECT_NEAR (target.plainValue (Param::fsustain), 0.3f, 1e-6f) << "not read: the default";

    const auto first = save (target);
    restore (target, first);
    EXPECT_EQ (save (target), first);
    EXPECT_NE (textOf (first).find ("<PARAM id=\"fsustain\""), std::string::npos);
}
