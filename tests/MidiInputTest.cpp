// The MIDI input modes: one period per channel, MPE (zones, per-note and manager
// bends, bend ranges, pressure, slide, zone pedals), and the mode kept in the state.

#include "AudioAnalysis.h"
#include "ProcessorHarness.h"
#include "tuning/SystemsCatalogue.h"
#include "voice/MpeZones.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Events = juce::MidiBuffer;

    Events& add (Events& events, const juce::MidiMessage& message, int position = 0)
    {
        events.addEvent (message, position);
        return events;
    }

    Events wheel (int channel, int value)
    {
        Events events;
        return add (events, juce::MidiMessage::pitchWheel (channel, value));
    }

    /** Registered parameter `number` set to `coarse` (and `fine`, when given) on a channel. */
    Events rpn (int channel, int number, int coarse, int fine = -1)
    {
        Events events;
        add (events, juce::MidiMessage::controllerEvent (channel, 101, 0));
        add (events, juce::MidiMessage::controllerEvent (channel, 100, number));
        add (events, juce::MidiMessage::controllerEvent (channel, 6, coarse));
        if (fine >= 0)
            add (events, juce::MidiMessage::controllerEvent (channel, 38, fine));
        return events;
    }

    Events noteOn (int channel, int key)
    {
        Events events;
        return add (events, juce::MidiMessage::noteOn (channel, key, (juce::uint8) 127));
    }

    Events merged (std::initializer_list<Events> parts)
    {
        Events events;
        for (const auto& part : parts)
            events.addEvents (part, 0, -1, 0);
        return events;
    }

    double cents (int wheelValue, double range) { return (wheelValue - 8192) / 8192.0 * range; }

    double frequencyOf (const ProcessorHarness& r, int from, int to)
    {
        return analysis::frequencyByZeroCrossings (r.channel (0), from, to, r.rate);
    }

    struct MpeHarness : ProcessorHarness
    {
        MpeHarness()
        {
            setPureSine();
            processor.setMidiInputMode (MidiInputMode::mpe);
        }

        /** Renders from here on and returns where the rendering began. */
        int play (double seconds, const Events& events = {})
        {
            const int from = position();
            render (seconds, events);
            return from;
        }
    };

    double amplitudeAt (const ProcessorHarness& r, int from, int to, double hz)
    {
        return analysis::amplitudeAt (r.channel (0).data() + from, to - from, hz, r.rate);
    }
}

//==============================================================================
// "Kanal = Periode": channels 2..8 play one to seven periods up, 9..16 eight to one down.

TEST (ChannelPeriod, ChannelsAddWholePeriodsOfTheTuning)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<Param, float>> settings;
        double periodRatio;
    };
    const Case cases[] = {
        { "12-TET", {}, 2.0 },
        { "19-TET continuous", { { Param::divisions, 19.0f } }, 2.0 },
        { "19-TET piano fingering", { { Param::divisions, 19.0f }, { Param::layout, 1.0f } }, 2.0 },
        { "Bohlen-Pierce", { { Param::system, (float) mt::System::bohlenPierceEqual } }, 3.0 },
    };
    const std::pair<int, int> channels[] = { { 1, 0 }, { 2, 1 }, { 8, 7 }, { 9, -8 }, { 16, -1 } };

    for (const auto& c : cases)
        for (const auto& [channel, periods] : channels)
        {
            SCOPED_TRACE (std::string (c.name) + ", channel " + std::to_string (channel));
            ProcessorHarness r;
            r.setPureSine();
            for (const auto& [id, value] : c.settings)
                r.set (id, value);
            r.processor.setMidiInputMode (MidiInputMode::channelPeriod);
            r.render (64);

            // The key whose shifted pitch lies nearest 440 Hz, so that it can be measured.
            const auto& tuning = r.processor.liveTuning();
            const double shift = std::pow (c.periodRatio, periods);
            int key = 0;
            for (int k = 0; k < 128; ++k)
                if (std::abs (std::log2 (tuning.frequencyForStep (tuning.stepForNote (k)) * shift / 440.0))
                    < std::abs (std::log2 (tuning.frequencyForStep (tuning.stepForNote (key)) * shift / 440.0)))
                    key = k;
            const double expected = tuning.frequencyForStep (tuning.stepForNote (key)) * shift;

            // Eight periods down, some tunings reach no higher than about 11 Hz.
            const int from = r.position();
            r.render (expected < 50.0 ? 2.5 : 0.5, noteOn (channel, key));
            EXPECT_NEAR (analysis::centsBetween (frequencyOf (r, from + r.samplesFor (0.05), r.position()), expected), 0.0, 0.5)
                << "key " << key;
        }
}

TEST (ChannelPeriod, OtherModesPlayEveryChannelAlike)
{
    for (auto mode : { MidiInputMode::normal, MidiInputMode::mpe })
    {
        SCOPED_TRACE (midiinput::idOf (mode));
        ProcessorHarness r;
        r.setPureSine();
        r.processor.setMidiInputMode (mode);
        r.render (0.5, noteOn (3, 69));
        EXPECT_NEAR (analysis::centsBetween (frequencyOf (r, r.samplesFor (0.05), r.position()), 440.0), 0.0, 0.5);
    }
}

//==============================================================================
// MPE bends

TEST (MpeBend, MemberBendsMoveOnlyTheirOwnNoteAndTheManagerBendMovesBoth)
{
    // Key 60 on channel 2 and key 67 on channel 3; a quarter of the wheel is 1200 cents
    // over the member range of 48 semitones.
    const double low = 261.6255653, high = 391.9954360;
    struct Case
    {
        const char* what;
        Events bends;
        double lowCents, highCents;
    };
    const Case cases[] = {
        { "member channels apart", merged ({ wheel (2, 8192 + 2048), wheel (3, 8192 - 2048) }), 1200.0, -1200.0 },
        { "one member alone", wheel (3, 8192 + 2048), 0.0, 1200.0 },
        { "manager of the zone", wheel (1, 16383), cents (16383, 200.0), cents (16383, 200.0) },
        { "manager and member", merged ({ wheel (1, 0), wheel (2, 8192 + 2048) }), 1000.0, -200.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MpeHarness r;
        r.play (0.1, merged ({ noteOn (2, 60), noteOn (3, 67) }));
        const int from = r.play (0.6, c.bends);
        const int start = from + r.samplesFor (0.1), end = r.position();

        for (const auto& [hz, moved] : { std::pair { low, c.lowCents }, std::pair { high, c.highCents } })
        {
            const double bent = hz * std::exp2 (moved / 1200.0);
            EXPECT_GT (amplitudeAt (r, start, end, bent), 0.1) << hz << " Hz bent by " << moved;
            if (std::abs (moved) > 50.0)
            {
                EXPECT_LT (amplitudeAt (r, start, end, hz), 0.01) << hz << " Hz still sounds";
            }
        }
    }
}

TEST (MpeBend, RangesChangeByRpnZeroOnTheirChannel)
{
    struct Case
    {
        const char* what;
        Events setup;      // before the note
        int channel;       // of the note
        Events bend;
        double expectedCents;
    };
    const Case cases[] = {
        { "member range to 12 semitones", rpn (2, 0, 12), 2, wheel (2, 16383), cents (16383, 1200.0) },
        { "member range in semitones and cents", rpn (5, 0, 3, 50), 2, wheel (2, 0), -350.0 },
        { "any member sets the zone's range", rpn (7, 0, 1), 2, wheel (2, 0), -100.0 },
        { "manager range to 7 semitones", rpn (1, 0, 7), 2, wheel (1, 16383), cents (16383, 700.0) },
        { "default member range", {}, 2, wheel (2, 8192 + 1024), 600.0 },
        { "default manager range on its own note", {}, 1, wheel (1, 0), -200.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MpeHarness r;
        r.play (0.01, c.setup);
        r.play (0.1, noteOn (c.channel, 69));
        const int from = r.play (0.5, c.bend);
        EXPECT_NEAR (analysis::centsBetween (frequencyOf (r, from + r.samplesFor (0.05), r.position()), 440.0),
                     c.expectedCents, 0.5);
    }
}

TEST (MpeBend, ABendBeforeTheNoteOnSoundsFromItsFirstPeriod)
{
    MpeHarness r;
    r.set (Param::attack, 0.0f);
    r.prepare();
    r.render (0.5, merged ({ wheel (4, 8192 + 2048), noteOn (4, 57) }));   // A3 bent up to A4

    const auto periods = analysis::periodFrequencies (r.channel (0).data(), r.samplesFor (0.05), r.rate);
    ASSERT_GT (periods.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (analysis::centsBetween (periods[i], 440.0), 0.0, 5.0) << "period " << i;
}

//==============================================================================
// MPE zones, set by the configuration message (RPN 6 on channel 1 or 16)

TEST (MpeZoneLayout, ConfigurationMessagesSetAndClearZones)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> messages;   // channel, members
        int lowerMembers, upperMembers;
    };
    const Case cases[] = {
        { "before any message", {}, 15, 0 },
        { "lower zone off", { { 1, 0 } }, 0, 0 },
        { "upper zone shrinks the lower one", { { 16, 3 } }, 11, 3 },
        { "both zones, then the upper off", { { 1, 7 }, { 16, 7 }, { 16, 0 } }, 7, 0 },
        { "a full lower zone removes the upper one", { { 16, 5 }, { 1, 15 } }, 15, 0 },
        { "other channels configure nothing", { { 5, 3 } }, 15, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MpeZones zones;
        for (const auto& [channel, members] : c.messages)
        {
            zones.controller (channel, 101, 0);
            zones.controller (channel, 100, 6);
            zones.controller (channel, 6, members);
        }
        EXPECT_EQ (zones.lower.members, c.lowerMembers);
        EXPECT_EQ (zones.upper.members, c.upperMembers);
    }
}

TEST (MpeZoneLayout, ChannelsBelongToTheirZoneAsManagerOrMember)
{
    MpeZones zones;
    zones.controller (1, 101, 0);
    zones.controller (1, 100, 6);
    zones.controller (1, 6, 4);        // lower: manager 1, members 2..5
    zones.controller (16, 101, 0);
    zones.controller (16, 100, 6);
    zones.controller (16, 6, 2);       // upper: manager 16, members 14..15

    struct Case { int channel; const MpeZones::Zone* zone; bool manager; };
    const Case cases[] = { { 1, &zones.lower, true }, { 2, &zones.lower, false }, { 5, &zones.lower, false },
                           { 6, nullptr, false }, { 13, nullptr, false }, { 14, &zones.upper, false },
                           { 15, &zones.upper, false }, { 16, &zones.upper, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        bool manager = ! c.manager;
        EXPECT_EQ (zones.zoneOf (c.channel, manager), c.zone);
        if (c.zone != nullptr)
        {
            EXPECT_EQ (manager, c.manager);
        }
    }

    int first = 0, last = 0;
    ASSERT_TRUE (zones.zoneChannels (16, first, last));
    EXPECT_EQ (first, 14);
    EXPECT_EQ (last, 16);
    EXPECT_FALSE (zones.zoneChannels (2, first, last));
}

TEST (MpeZoneLayout, AChannelOutsideTheZonesBendsByTheBendParameter)
{
    MpeHarness r;
    r.set (Param::bend, 300.0f);
    r.play (0.01, rpn (1, 6, 0));   // no lower zone: channel 2 is an ordinary channel
    r.play (0.1, noteOn (2, 69));
    const int from = r.play (0.5, merged ({ wheel (2, 0), wheel (1, 16383) }));
    EXPECT_NEAR (analysis::centsBetween (frequencyOf (r, from + r.samplesFor (0.05), r.position()), 440.0), -300.0, 0.5);
}

TEST (MpeZoneLayout, AReconfiguredZoneStartsFromTheDefaultRanges)
{
    MpeHarness r;
    r.play (0.01, merged ({ rpn (2, 0, 12), rpn (1, 6, 15) }));
    r.play (0.1, noteOn (2, 69));
    const int from = r.play (0.5, wheel (2, 8192 + 1024));
    EXPECT_NEAR (analysis::centsBetween (frequencyOf (r, from + r.samplesFor (0.05), r.position()), 440.0), 600.0, 0.5);
}

TEST (MpeZoneLayout, TheManagersPedalsHoldEveryNoteOfItsZone)
{
    struct Case { const char* what; int pedal; int pedalChannel; bool held; };
    const Case cases[] = { { "manager's sustain", 64, 1, true }, { "manager's sostenuto", 66, 1, true },
                           { "another member's sustain", 64, 3, false }, { "upper manager's sustain", 64, 16, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MpeHarness r;
        r.set (Param::release, 0.01f);
        r.prepare();
        Events events = noteOn (2, 69);
        add (events, juce::MidiMessage::controllerEvent (c.pedalChannel, c.pedal, 127));
        add (events, juce::MidiMessage::noteOff (2, 69), r.samplesFor (0.1));
        r.render (0.5, events);
        const double level = analysis::rms (r.channel (0), r.samplesFor (0.4), r.position());
        if (c.held)
            EXPECT_GT (level, 0.05);
        else
            EXPECT_LT (level, 1.0e-4);
    }
}

//==============================================================================
// MPE pressure and slide

TEST (MpePressure, TheLevelFollowsThePressureWithoutAClick)
{
    struct Case
    {
        const char* what;
        MidiInputMode mode;
        int velocity;
        bool polyphonic;
        int pressure;
        int expectedVelocity;   // the note's level once the pressure has settled
    };
    const Case cases[] = {
        { "channel pressure down", MidiInputMode::mpe, 127, false, 32, 32 },
        { "channel pressure up", MidiInputMode::mpe, 40, false, 127, 127 },
        { "polyphonic aftertouch", MidiInputMode::mpe, 127, true, 64, 64 },
        { "ignored in Normal", MidiInputMode::normal, 127, false, 32, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness r;
        r.setPureSine();
        r.set (Param::velocity, 1.0f);
        r.processor.setMidiInputMode (c.mode);
        Events events;
        add (events, juce::MidiMessage::noteOn (2, 69, (juce::uint8) c.velocity));
        r.render (0.5, events);

        Events pressure;
        add (pressure, c.polyphonic ? juce::MidiMessage::aftertouchChange (2, 69, c.pressure)
                                    : juce::MidiMessage::channelPressureChange (2, c.pressure));
        const int changedAt = r.position();
        r.render (0.6, pressure);

        // Once settled, as loud as a note played at the pressure as its velocity.
        ProcessorHarness reference;
        reference.setPureSine();
        reference.set (Param::velocity, 1.0f);
        Events referenceNote;
        add (referenceNote, juce::MidiMessage::noteOn (2, 69, (juce::uint8) c.expectedVelocity));
        reference.render (1.1, referenceNote);

        const auto& out = r.channel (0);
        const int end = r.position(), settled = end - r.samplesFor (0.2);
        EXPECT_NEAR (analysis::rms (out, settled, end) / analysis::rms (reference.channel (0), settled, end), 1.0, 0.005);

        auto largestStep = [&out] (int from, int to) {
            float largest = 0.0f;
            for (int i = from + 1; i < to; ++i)
                largest = std::max (largest, std::abs (out[(size_t) i] - out[(size_t) i - 1]));
            return largest;
        };
        // The louder of the two levels sets the sine's own steps.
        const float steady = std::max (largestStep (changedAt - r.samplesFor (0.2), changedAt),
                                       largestStep (r.position() - r.samplesFor (0.2), r.position()));
        EXPECT_LT (largestStep (changedAt - 1, changedAt + r.samplesFor (0.2)), 1.2f * steady);
    }
}

TEST (MpeSlide, SlideMovesTheCutoffUpToFourOctavesEitherWay)
{
    // A bright sawtooth through a resonant low-pass, the cutoff not following the key:
    // a slide sounds as the cutoff parameter moved by as many octaves would.
    auto play = [] (MidiInputMode mode, int slide, float cutoff) {
        ProcessorHarness r;
        r.setPureSine();
        r.set (Param::wave1, 2);
        r.set (Param::cutoff, cutoff);
        r.set (Param::resonance, 0.5f);
        r.set (Param::keytrack, 0.0f);
        r.prepare();
        r.processor.setMidiInputMode (mode);
        Events events;
        add (events, juce::MidiMessage::controllerEvent (2, 74, slide));
        add (events, juce::MidiMessage::noteOn (2, 45, (juce::uint8) 127));
        r.render (0.3, events);
        return r.channel (0);
    };
    auto difference = [] (const std::vector<float>& a, const std::vector<float>& b) {
        double sum = 0.0, energy = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            sum += (a[i] - b[i]) * (a[i] - b[i]);
            energy += b[i] * b[i];
        }
        return std::sqrt (sum / energy);
    };

    struct Case { const char* what; MidiInputMode mode; int slide; double octaves; };
    const Case cases[] = {
        { "full slide up", MidiInputMode::mpe, 127, 4.0 },
        { "full slide down", MidiInputMode::mpe, 0, -4.0 },
        { "half way up", MidiInputMode::mpe, 96, 4.0 * 32.0 / 63.0 },
        { "centre", MidiInputMode::mpe, 64, 0.0 },
        { "ignored in Normal", MidiInputMode::normal, 127, 0.0 },
    };
    const float cutoff = 800.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto slid = play (c.mode, c.slide, cutoff);
        EXPECT_LT (difference (slid, play (MidiInputMode::normal, 64, cutoff * (float) std::exp2 (c.octaves))), 1.0e-3);
        if (c.octaves != 0.0)
        {
            EXPECT_GT (difference (slid, play (MidiInputMode::normal, 64, cutoff)), 0.1);
        }
    }
}

//==============================================================================
// The mode in the state

TEST (MidiInputState, TheModeIsSavedAndOlderOrDamagedStatesLoadAsNormal)
{
    struct Case { const char* what; const char* attribute; MidiInputMode expected; };
    const Case cases[] = {
        { "MPE", "mpe", MidiInputMode::mpe },
        { "Kanal = Periode", "channel-period", MidiInputMode::channelPeriod },
        { "Normal", "normal", MidiInputMode::normal },
        { "an older state without it", nullptr, MidiInputMode::normal },
        { "an unknown word", "surround", MidiInputMode::normal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TessaronProcessor source;
        source.setMidiInputMode (midiinput::fromId (c.attribute != nullptr ? c.attribute : "normal").value_or (MidiInputMode::mpe));
        juce::MemoryBlock block;
        source.getStateInformation (block);

        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        if (c.attribute == nullptr)
            xml->removeAttribute ("midiinput");
        else
            xml->setAttribute ("midiinput", c.attribute);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);

        TessaronProcessor restored;
        restored.setMidiInputMode (MidiInputMode::channelPeriod == c.expected ? MidiInputMode::mpe : MidiInputMode::channelPeriod);
        restored.setStateInformation (edited.getData(), (int) edited.getSize());
        EXPECT_EQ (restored.getMidiInputMode(), c.expected);
    }
}
