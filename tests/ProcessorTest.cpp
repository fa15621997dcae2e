#include "ProcessorHarness.h"
#include "plugin/Utf8.h"
#include "tuning/SystemsCatalogue.h"

#include <gtest/gtest.h>

namespace
{
    void setRaw (TessaronProcessor& p, const char* id, float value)
    {
        // Bypasses the parameter's range, as a damaged host session could.
        p.parameters.getRawParameterValue (id)->store (value);
    }
}

TEST (ProcessorFrame, HostFacingProperties)
{
    TessaronProcessor p;
    EXPECT_EQ (p.getName(), "Tessaron");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);

    auto layoutWith = [] (juce::AudioChannelSet set) {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        return layout;
    };
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::disabled())));
    EXPECT_FALSE (p.isBusesLayoutSupported ({}));
}

TEST (ProcessorFrame, PublishedValuesBeforeTheFirstBlock)
{
    TessaronProcessor p;
    EXPECT_EQ (p.lastNote.load(), -1);
    EXPECT_EQ (p.lastMidiInNote.load(), -1);
    EXPECT_EQ (p.midiInNoteCount.load(), 0);
    EXPECT_EQ (p.scopeWritePos.load(), 0);
    for (const auto& s : p.scopeBuffer)
        ASSERT_EQ (s.load(), 0.0f);
    EXPECT_EQ (p.liveTuning().degrees.size(), 12u);
    EXPECT_EQ (p.liveTuningBuildCount(), 0);
}

TEST (ProcessorFrame, VoiceParametersAreCopiedEachBlock)
{
    ProcessorHarness h;
    const auto& v = h.processor.liveVoiceParams();
    EXPECT_EQ (v.wave1, 2);
    EXPECT_EQ (v.wave2, 3);
    EXPECT_FLOAT_EQ (v.osc2Fine, 7.0f);
    EXPECT_FLOAT_EQ (v.cutoff, 6000.0f);
    EXPECT_FLOAT_EQ (v.velocitySens, 0.6f);

    h.set ("glidemode", 1);
    h.set ("unison", 5);
    h.set ("ftype", 3);
    h.set ("fenv", -0.5f);
    h.processor.updateParameters();
    EXPECT_EQ (v.steppedGlide, 1);
    EXPECT_EQ (v.unison, 5);
    EXPECT_EQ (v.filterType, 3);
    EXPECT_FLOAT_EQ (v.filterEnvAmount, -0.5f);
}

TEST (BuildTuning, DefaultsAndEqualDivisions)
{
    TessaronProcessor p;
    mt::Tuning t;
    ASSERT_TRUE (p.buildTuning (t, false));
    EXPECT_EQ (t.rootNote, 60);
    EXPECT_DOUBLE_EQ (t.rootFrequency, 440.0 * std::pow (2.0, -9.0 / 12.0));
    EXPECT_NEAR (t.rootFrequency, 261.6255653005986, 1e-12);
    ASSERT_EQ (t.degrees.size(), 12u);
    EXPECT_DOUBLE_EQ (t.degrees[5], 500.0);
    EXPECT_DOUBLE_EQ (t.period, 1200.0);

    const struct { float divisions; size_t degrees; } cases[] = { { 1, 1 }, { 0, 1 }, { -3, 1 }, { 19, 19 }, { 96, 96 }, { 200, 96 } };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.divisions);
        setRaw (p, "divisions", c.divisions);
        setRaw (p, "period", 1901.955f);
        ASSERT_TRUE (p.buildTuning (t, true));
        EXPECT_EQ (t.degrees.size(), c.degrees);
        EXPECT_NEAR (t.period, 1901.955, 1e-3);
        EXPECT_NEAR (t.centsForStep (1), 1901.955 / (double) c.degrees, 1e-3);
    }
}

TEST (BuildTuning, ScalarFields)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost ("root", 45);     // MIDI 69, A4
    p.setPlainValueNotifyingHost ("a4", 432);
    p.setPlainValueNotifyingHost ("fine", 50);
    p.setPlainValueNotifyingHost ("stretch", -10);
    p.setPlainValueNotifyingHost ("transpose", -7);
    p.setPlainValueNotifyingHost ("layout", 1);

    mt::Tuning t;
    ASSERT_TRUE (p.buildTuning (t, false));
    EXPECT_EQ (t.rootNote, 69);
    EXPECT_NEAR (t.rootFrequency, 432.0 * std::pow (2.0, 50.0 / 1200.0), 1e-9);
    EXPECT_NEAR (t.stretch, -10.0, 1e-6);
    EXPECT_EQ (t.transpose, -7);
    EXPECT_EQ (t.layout, 1);

    setRaw (p, "layout", 7);
    p.buildTuning (t, false);
    EXPECT_EQ (t.layout, 2) << "layout is clamped";
}

TEST (BuildTuning, NonBlockingBuildLeavesScaleWhenLockIsBusy)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost ("system", 13);
    mt::Tuning t;
    ASSERT_TRUE (p.buildTuning (t, true));
    ASSERT_EQ (t.degrees.size(), 1u);

    p.setPlainValueNotifyingHost ("system", (float) mt::System::customEdited);
    p.setPlainValueNotifyingHost ("transpose", 5);
    {
        const juce::SpinLock::ScopedLockType held (p.scaleLock);
        EXPECT_FALSE (p.buildTuning (t, true));
    }
    EXPECT_EQ (t.degrees.size(), 1u) << "the previous scale stays";
    EXPECT_EQ (t.transpose, 5) << "scalar fields are refreshed regardless";

    EXPECT_TRUE (p.buildTuning (t, true));
    EXPECT_EQ (t.degrees.size(), 12u);
}

TEST (UpdateParameters, RebuildsTheTuningOnlyWhenNeeded)
{
    ProcessorHarness h;
    auto& p = h.processor;
    EXPECT_EQ (p.liveTuningBuildCount(), 1) << "prepareToPlay builds once";

    auto builds = [&p] { p.updateParameters(); return p.liveTuningBuildCount(); };
    EXPECT_EQ (builds(), 1);

    // Cheap fields: refreshed without a rebuild.
    const std::pair<const char*, float> cheap[] = { { "root", 40 }, { "a4", 415 }, { "fine", -20 },
                                                    { "stretch", 5 }, { "transpose", 2 }, { "layout", 1 } };
    for (auto [id, value] : cheap)
    {
        h.set (id, value);
        EXPECT_EQ (builds(), 1) << id;
    }
    EXPECT_EQ (p.liveTuning().rootNote, 64);
    EXPECT_EQ (p.liveTuning().transpose, 2);
    EXPECT_EQ (p.liveTuning().layout, 1);
    EXPECT_NEAR (p.liveTuning().stretch, 5.0, 1e-6);
    EXPECT_NEAR (p.liveTuning().rootFrequency, 415.0 * std::pow (2.0, (64 - 69) / 12.0 - 20.0 / 1200.0), 1e-6);

    // Each of these rebuilds exactly once, in the next block.
    h.set ("system", 4);            EXPECT_EQ (builds(), 2); EXPECT_EQ (builds(), 2);
    h.set ("system", 0);            EXPECT_EQ (builds(), 3);
    h.set ("divisions", 19);        EXPECT_EQ (builds(), 4); EXPECT_EQ (p.liveTuning().degrees.size(), 19u);
    h.set ("period", 1901.9f);      EXPECT_EQ (builds(), 5); EXPECT_EQ (builds(), 5);
    p.editDegree (1, 10.0);         EXPECT_EQ (builds(), 6); EXPECT_DOUBLE_EQ (p.liveTuning().degrees[1], 10.0);
    p.setKeyMapEntry (60, 3);       EXPECT_EQ (builds(), 7); EXPECT_EQ (p.liveTuning().keyMap[60], 3);
    EXPECT_EQ (builds(), 7);
}

TEST (UpdateParameters, FailedBuildIsRetriedEveryBlock)
{
    ProcessorHarness h;
    auto& p = h.processor;
    h.set ("system", (float) mt::System::customEdited);
    {
        const juce::SpinLock::ScopedLockType held (p.scaleLock);
        p.updateParameters();
        p.updateParameters();
        p.updateParameters();
        EXPECT_EQ (p.liveTuningBuildCount(), 4);
    }
    p.updateParameters();
    EXPECT_EQ (p.liveTuningBuildCount(), 5);
    p.updateParameters();
    EXPECT_EQ (p.liveTuningBuildCount(), 5) << "a complete build is recorded";
}

TEST (DescribeScale, Names)
{
    TessaronProcessor p;
    EXPECT_EQ (p.describeScale(), "12-TET");

    p.setPlainValueNotifyingHost ("divisions", 13);
    p.setPlainValueNotifyingHost ("period", 1902);
    EXPECT_EQ (p.describeScale(), "13 gleiche Stufen in 1902.0 ct");

    p.setPlainValueNotifyingHost ("divisions", 19);
    setRaw (p, "period", 1200.04f);
    EXPECT_EQ (p.describeScale(), "19-TET");

    p.setPlainValueNotifyingHost ("system", 3);
    EXPECT_EQ (p.describeScale(), utf8 ("Mittelt\xc3\xb6nig (\xc2\xbc-Komma)"));
    p.setPlainValueNotifyingHost ("system", (float) mt::System::scalaFile);
    EXPECT_EQ (p.describeScale(), "keine Datei geladen");
    p.setPlainValueNotifyingHost ("system", (float) mt::System::customEdited);
    EXPECT_EQ (p.describeScale(), "Eigene Stimmung");
}

TEST (EditDegree, WerckmeisterBecomesTheOwnScale)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost ("system", 4);
    p.editDegree (1, 100.0);

    const std::vector<double> expected { 100, 192.18, 294.135, 390.225, 498.045, 588.27, 696.09, 792.18, 888.27, 996.09, 1092.18, 1200 };
    EXPECT_EQ (p.customScaleCopy(), expected);
    EXPECT_EQ (p.customNameCopy(), "Werckmeister III, bearbeitet");
    EXPECT_EQ (juce::roundToInt (p.plainValue ("system")), (int) mt::System::customEdited);
    EXPECT_EQ (p.tuningVersion.load(), 1);

    p.editDegree (12, 1210.0);
    EXPECT_DOUBLE_EQ (p.customScaleCopy().back(), 1210.0) << "index N replaces the period";
    EXPECT_EQ (p.customNameCopy(), "Werckmeister III, bearbeitet") << "a second edit keeps the name";
    EXPECT_EQ (p.tuningVersion.load(), 2);
}

TEST (EditDegree, OutOfRangeIndexChangesNothing)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost ("divisions", 19);
    const auto before = p.customScaleCopy();

    HostNotificationCounter host (p);
    for (int index : { 0, -1, 20 })
        p.editDegree (index, 50.0);

    EXPECT_EQ (p.customScaleCopy(), before);
    EXPECT_EQ (p.tuningVersion.load(), 0);
    EXPECT_EQ (juce::roundToInt (p.plainValue ("system")), 0);
    EXPECT_TRUE (host.changed.isEmpty());

    p.editDegree (19, 1100.0);
    EXPECT_EQ (p.customScaleCopy().size(), 19u);
    EXPECT_DOUBLE_EQ (p.customScaleCopy().back(), 1100.0);
    EXPECT_EQ (p.customNameCopy(), "19-TET, bearbeitet");
}
