// The switch "Gehaltene Töne folgen der Stimmung": on, sounding notes move with every
// tuning change; off, each keeps the pitch it started with.

#include "AudioAnalysis.h"
#include "ChildProgram.h"
#include "ProcessorHarness.h"
#include "TempFolder.h"
#include "editor/TuningWheel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    double heldPitchAfter (bool follow, const std::function<void (ProcessorHarness&, juce::MidiBuffer&)>& change)
    {
        ProcessorHarness h (48000.0, 1, 256);
        h.setPureSine();
        h.processor.setHeldNotesFollowTuning (follow);

        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        h.render (9600, on);

        juce::MidiBuffer events;
        change (h, events);
        const int from = (int) h.output[0].size();
        h.render (9600, events);
        return analysis::frequencyByZeroCrossings (h.output[0], from + 64, from + 9600, 48000.0);
    }
}

TEST (HeldNotes, FollowEveryTuningChangeOrKeepTheirPitch)
{
    const unsigned char realTime[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 69, 0x46, 0x00, 0x00, 0xf7 };

    struct Case { const char* what; std::function<void (ProcessorHarness&, juce::MidiBuffer&)> change; double followed; };
    const Case cases[] = {
        { "reference pitch", [] (ProcessorHarness& h, juce::MidiBuffer&) { h.set (Param::a4, 430.0f); }, 430.0 },
        { "transposition", [] (ProcessorHarness& h, juce::MidiBuffer&) { h.set (Param::transpose, 2); }, 440.0 * std::exp2 (2.0 / 12.0) },
        { "a tuning system", [] (ProcessorHarness& h, juce::MidiBuffer&) { h.set (Param::system, (float) mt::System::equalFree);
                                                                            h.set (Param::divisions, 24); }, 261.6255653005986 * std::exp2 (450.0 / 1200.0) },   // step 9 of 24 above C4
        { "a key table", [] (ProcessorHarness& h, juce::MidiBuffer&) {
              ASSERT_EQ (h.processor.loadAnaMark ("[Exact Tuning]\nBaseFreq = 8.415368110219505\n", "t"), ""); }, 440.0 * std::exp2 (0.5 / 12.0) },
        { "a real-time MTS message", [&] (ProcessorHarness&, juce::MidiBuffer& m) { m.addEvent (realTime, (int) sizeof (realTime), 0); },
          466.1637615180899 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (analysis::centsBetween (heldPitchAfter (true, c.change), c.followed), 0.0, 1.0);
        EXPECT_NEAR (analysis::centsBetween (heldPitchAfter (false, c.change), 440.0), 0.0, 1.0);
    }
}

TEST (HeldNotes, TheSwitchIsSavedAndOlderStatesFollow)
{
    ProcessorHarness h;
    juce::MemoryBlock following;
    h.processor.getStateInformation (following);

    h.processor.setHeldNotesFollowTuning (false);
    juce::MemoryBlock keeping;
    h.processor.getStateInformation (keeping);

    ProcessorHarness restored;
    restored.processor.setStateInformation (keeping.getData(), (int) keeping.getSize());
    EXPECT_FALSE (restored.processor.heldNotesFollowTuning());
    restored.processor.setStateInformation (following.getData(), (int) following.getSize());
    EXPECT_TRUE (restored.processor.heldNotesFollowTuning());

    // A state without the SCALES element at all (the oldest form) follows too.
    restored.processor.setStateInformation (keeping.getData(), (int) keeping.getSize());
    auto tree = juce::ValueTree::fromXml (*TessaronProcessor::getXmlFromBinary (keeping.getData(), (int) keeping.getSize()));
    tree.removeChild (tree.getChildWithName ("SCALES"), nullptr);
    juce::MemoryBlock oldest;
    TessaronProcessor::copyXmlToBinary (*tree.createXml(), oldest);
    restored.processor.setStateInformation (oldest.getData(), (int) oldest.getSize());
    EXPECT_TRUE (restored.processor.heldNotesFollowTuning());
}

TEST (HeldNotes, TheTuningWheelsMenuTogglesTheSwitch)
{
    ProcessorHarness h;
    TuningWheel wheel (h.processor);

    for (const bool follow : { true, false })
    {
        h.processor.setHeldNotesFollowTuning (follow);
        auto menu = wheel.contextMenu();
        juce::PopupMenu::MenuItemIterator items (menu);
        ASSERT_TRUE (items.next());
        const auto& item = items.getItem();
        EXPECT_EQ (item.text, juce::String (juce::CharPointer_UTF8 ("Gehaltene T\xc3\xb6ne folgen der Stimmung")));
        EXPECT_EQ (item.isTicked, follow);
        ASSERT_TRUE (item.action != nullptr);
        item.action();
        EXPECT_EQ (h.processor.heldNotesFollowTuning(), ! follow);
        EXPECT_FALSE (items.next()) << "one item";
    }
}

TEST (HeldNotes, ToolsTakeRetune)
{
    TempFolder temp;
    const auto state = temp["s.state"].getFullPathName();
    const auto run = runProgram (TESSARON_TUNING_PATH, { "--retune", "note-on", "--save-state", state });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::MemoryBlock written;
    ASSERT_TRUE (temp["s.state"].loadFileAsData (written));
    ProcessorHarness h;
    h.processor.setStateInformation (written.getData(), (int) written.getSize());
    EXPECT_FALSE (h.processor.heldNotesFollowTuning());

    for (const char* program : { TESSARON_TUNING_PATH, TESSARON_RENDER_PATH })
    {
        const auto bad = runProgram (program, { "--retune", "sometimes", "in.mid", "out.wav" });
        EXPECT_NE (bad.exitCode, 0);
        EXPECT_TRUE (bad.output.contains ("--retune needs follow or note-on, not 'sometimes'")) << bad.output;
    }
}
