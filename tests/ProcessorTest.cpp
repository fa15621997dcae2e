#include "DefaultSound.h"
#include "ProcessorHarness.h"
#include "plugin/Utf8.h"
#include "tuning/SystemsCatalogue.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    void setRaw (TessaronProcessor& p, Param id, float value)
    {
        // Bypasses the parameter's range, as a damaged host session could.
        p.parameters.getRawParameterValue (params::id (id))->store (value);
    }

    template <typename T>
    std::function<float (const VoiceParams&)> field (T VoiceParams::* member)
    {
        return [member] (const VoiceParams& v) { return (float) (v.*member); };
    }

    /** Every field of the voice snapshot with the parameter it comes from, a raw value
        outside the usual steps (out of range where a clamp applies) and what it becomes. */
    struct VoiceCopy
    {
        const char* name;
        Param source;
        float raw;
        std::function<float (const VoiceParams&)> get;
        float expected;
    };

    const std::vector<VoiceCopy>& voiceCopies()
    {
        using V = VoiceParams;
        static const std::vector<VoiceCopy> copies {
            { "wave1", Param::wave1, 7.2f, field (&V::wave1), 4 },               // rounded, clamped to 0..4
            { "wave2", Param::wave2, -0.7f, field (&V::wave2), 0 },
            { "osc2Steps", Param::osc2steps, -2.6f, field (&V::osc2Steps), -3 },  // rounded
            { "osc2Fine", Param::osc2fine, -3.25f, field (&V::osc2Fine), -3.25f },
            { "mix", Param::mix, 0.101f, field (&V::mix), 0.101f },
            { "pulseWidth", Param::pw, 0.102f, field (&V::pulseWidth), 0.102f },
            { "noise", Param::noise, 0.103f, field (&V::noise), 0.103f },
            { "unison", Param::unison, 9.4f, field (&V::unison), 9 },            // rounded; the voice clamps it
            { "detune", Param::detune, 14.5f, field (&V::detune), 14.5f },
            { "spread", Param::spread, 0.104f, field (&V::spread), 0.104f },
            { "drift", Param::drift, 1.6f, field (&V::drift), 1.6f },
            { "filterType", Param::ftype, 3.7f, field (&V::filterType), 3 },     // rounded, clamped to 0..3
            { "cutoff", Param::cutoff, 1717.0f, field (&V::cutoff), 1717.0f },
            { "resonance", Param::resonance, 0.105f, field (&V::resonance), 0.105f },
            { "filterEnvAmount", Param::fenv, -0.106f, field (&V::filterEnvAmount), -0.106f },
            { "keyTrack", Param::keytrack, 0.107f, field (&V::keyTrack), 0.107f },
            { "attack", Param::attack, 0.0101f, field (&V::attack), 0.0101f },
            { "decay", Param::decay, 0.0102f, field (&V::decay), 0.0102f },
            { "sustain", Param::sustain, 0.108f, field (&V::sustain), 0.108f },
            { "release", Param::release, 0.0103f, field (&V::release), 0.0103f },
            { "filterAttack", Param::fattack, 0.0104f, field (&V::filterAttack), 0.0104f },
            { "filterDecay", Param::fdecay, 0.0105f, field (&V::filterDecay), 0.0105f },
            { "filterSustain", Param::fsustain, 0.109f, field (&V::filterSustain), 0.109f },
            { "filterRelease", Param::frelease, 0.0106f, field (&V::filterRelease), 0.0106f },
            { "lfoRate", Param::lforate, 1.11f, field (&V::lfoRate), 1.11f },
            { "vibrato", Param::vibrato, 11.5f, field (&V::vibrato), 11.5f },
            { "lfoToFilter", Param::lfofilter, 0.112f, field (&V::lfoToFilter), 0.112f },
            { "glide", Param::glide, 0.0113f, field (&V::glide), 0.0113f },
            { "steppedGlide", Param::glidemode, 0.51f, field (&V::steppedGlide), 1 },   // above 0.5
            { "velocitySens", Param::velocity, 0.114f, field (&V::velocitySens), 0.114f } };
        return copies;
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

    h.set (Param::glidemode, 1);
    h.set (Param::unison, 5);
    h.set (Param::ftype, 3);
    h.set (Param::fenv, -0.5f);
    h.processor.updateParameters();
    EXPECT_EQ (v.steppedGlide, 1);
    EXPECT_EQ (v.unison, 5);
    EXPECT_EQ (v.filterType, 3);
    EXPECT_FLOAT_EQ (v.filterEnvAmount, -0.5f);
}

TEST (ProcessorFrame, EveryVoiceFieldTakesItsOwnParameterConverted)
{
    ProcessorHarness h;
    auto& p = h.processor;
    for (const auto& c : voiceCopies())
        setRaw (p, c.source, c.raw);
    p.updateParameters();

    for (const auto& c : voiceCopies())
        EXPECT_FLOAT_EQ (c.get (p.liveVoiceParams()), c.expected) << c.name;

    // The flag and the lower clamps, from the other side.
    setRaw (p, Param::glidemode, 0.5f);
    setRaw (p, Param::ftype, -1.2f);
    p.updateParameters();
    EXPECT_EQ (p.liveVoiceParams().steppedGlide, 0);
    EXPECT_EQ (p.liveVoiceParams().filterType, 0);
}

TEST (ProcessorFrame, DefaultVoiceParamsAreWhatAFreshProcessorPlays)
{
    ProcessorHarness h;
    const auto defaults = defaultVoiceParams();
    for (const auto& c : voiceCopies())
        EXPECT_FLOAT_EQ (c.get (defaults), c.get (h.processor.liveVoiceParams())) << c.name;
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
        setRaw (p, Param::divisions, c.divisions);
        setRaw (p, Param::period, 1901.955f);
        ASSERT_TRUE (p.buildTuning (t, true));
        EXPECT_EQ (t.degrees.size(), c.degrees);
        EXPECT_NEAR (t.period, 1901.955, 1e-3);
        EXPECT_NEAR (t.centsForStep (1), 1901.955 / (double) c.degrees, 1e-3);
    }
}

TEST (BuildTuning, ScalarFields)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost (Param::root, 45);     // MIDI 69, A4
    p.setPlainValueNotifyingHost (Param::a4, 432);
    p.setPlainValueNotifyingHost (Param::fine, 50);
    p.setPlainValueNotifyingHost (Param::stretch, -10);
    p.setPlainValueNotifyingHost (Param::transpose, -7);
    p.setPlainValueNotifyingHost (Param::layout, 1);

    mt::Tuning t;
    ASSERT_TRUE (p.buildTuning (t, false));
    EXPECT_EQ (t.rootNote, 69);
    EXPECT_NEAR (t.rootFrequency, 432.0 * std::pow (2.0, 50.0 / 1200.0), 1e-9);
    EXPECT_NEAR (t.stretch, -10.0, 1e-6);
    EXPECT_EQ (t.transpose, -7);
    EXPECT_EQ (t.layout, 1);

    setRaw (p, Param::layout, 7);
    p.buildTuning (t, false);
    EXPECT_EQ (t.layout, 2) << "layout is clamped";
}

TEST (BuildTuning, NonBlockingBuildLeavesScaleWhenLockIsBusy)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost (Param::system, (float) mt::System::carlosAlpha);
    mt::Tuning t;
    ASSERT_TRUE (p.buildTuning (t, true));
    ASSERT_EQ (t.degrees.size(), 1u);

    p.setPlainValueNotifyingHost (Param::system, (float) mt::System::customEdited);
    p.setPlainValueNotifyingHost (Param::transpose, 5);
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
    const std::pair<Param, float> cheap[] = { { Param::root, 40 }, { Param::a4, 415 }, { Param::fine, -20 },
                                              { Param::stretch, 5 }, { Param::transpose, 2 }, { Param::layout, 1 } };
    for (auto [id, value] : cheap)
    {
        h.set (id, value);
        EXPECT_EQ (builds(), 1) << params::id (id);
    }
    EXPECT_EQ (p.liveTuning().rootNote, 64);
    EXPECT_EQ (p.liveTuning().transpose, 2);
    EXPECT_EQ (p.liveTuning().layout, 1);
    EXPECT_NEAR (p.liveTuning().stretch, 5.0, 1e-6);
    EXPECT_NEAR (p.liveTuning().rootFrequency, 415.0 * std::pow (2.0, (64 - 69) / 12.0 - 20.0 / 1200.0), 1e-6);

    // Each of these rebuilds exactly once, in the next block.
    h.set (Param::system, 4);            EXPECT_EQ (builds(), 2); EXPECT_EQ (builds(), 2);
    h.set (Param::system, 0);            EXPECT_EQ (builds(), 3);
    h.set (Param::divisions, 19);        EXPECT_EQ (builds(), 4); EXPECT_EQ (p.liveTuning().degrees.size(), 19u);
    h.set (Param::period, 1901.9f);      EXPECT_EQ (builds(), 5); EXPECT_EQ (builds(), 5);
    p.editDegree (1, 10.0);         EXPECT_EQ (builds(), 6); EXPECT_DOUBLE_EQ (p.liveTuning().degrees[1], 10.0);
    p.setKeyMapEntry (60, 3);       EXPECT_EQ (builds(), 7); EXPECT_EQ (p.liveTuning().keyMap[60], 3);
    EXPECT_EQ (builds(), 7);
}

TEST (UpdateParameters, FailedBuildIsRetriedEveryBlock)
{
    ProcessorHarness h;
    auto& p = h.processor;
    h.set (Param::system, (float) mt::System::customEdited);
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

    p.setPlainValueNotifyingHost (Param::divisions, 13);
    p.setPlainValueNotifyingHost (Param::period, 1902);
    EXPECT_EQ (p.describeScale(), "13 gleiche Stufen in 1902.0 ct");

    p.setPlainValueNotifyingHost (Param::divisions, 19);
    setRaw (p, Param::period, 1200.04f);
    EXPECT_EQ (p.describeScale(), "19-TET");

    p.setPlainValueNotifyingHost (Param::system, (float) mt::System::meantoneQuarterComma);
    EXPECT_EQ (p.describeScale(), utf8 ("Mittelt\xc3\xb6nig (\xc2\xbc-Komma)"));
    p.setPlainValueNotifyingHost (Param::system, (float) mt::System::scalaFile);
    EXPECT_EQ (p.describeScale(), "keine Datei geladen");
    p.setPlainValueNotifyingHost (Param::system, (float) mt::System::customEdited);
    EXPECT_EQ (p.describeScale(), "Eigene Stimmung");
}

TEST (EditDegree, WerckmeisterBecomesTheOwnScale)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost (Param::system, (float) mt::System::werckmeister3);
    p.editDegree (1, 100.0);

    const std::vector<double> expected { 100, 192.18, 294.135, 390.225, 498.045, 588.27, 696.09, 792.18, 888.27, 996.09, 1092.18, 1200 };
    EXPECT_EQ (p.customScaleCopy(), expected);
    EXPECT_EQ (p.customNameCopy(), "Werckmeister III, bearbeitet");
    EXPECT_EQ (juce::roundToInt (p.plainValue (Param::system)), (int) mt::System::customEdited);
    EXPECT_EQ (p.tuningVersion.load(), 1);

    p.editDegree (12, 1210.0);
    EXPECT_DOUBLE_EQ (p.customScaleCopy().back(), 1210.0) << "index N replaces the period";
    EXPECT_EQ (p.customNameCopy(), "Werckmeister III, bearbeitet") << "a second edit keeps the name";
    EXPECT_EQ (p.tuningVersion.load(), 2);
}

TEST (EditDegree, OutOfRangeIndexChangesNothing)
{
    TessaronProcessor p;
    p.setPlainValueNotifyingHost (Param::divisions, 19);
    const auto before = p.customScaleCopy();

    HostNotificationCounter host (p);
    for (int index : { 0, -1, 20 })
        p.editDegree (index, 50.0);

    EXPECT_EQ (p.customScaleCopy(), before);
    EXPECT_EQ (p.tuningVersion.load(), 0);
    EXPECT_EQ (juce::roundToInt (p.plainValue (Param::system)), 0);
    EXPECT_TRUE (host.changed.isEmpty());

    p.editDegree (19, 1100.0);
    EXPECT_EQ (p.customScaleCopy().size(), 19u);
    EXPECT_DOUBLE_EQ (p.customScaleCopy().back(), 1100.0);
    EXPECT_EQ (p.customNameCopy(), "19-TET, bearbeitet");
}
