// The LV2 in jalv (its GTK 3 host, the plug-in's own window shown on an X server of the
// test's own), played over JACK by the probe: one note, frame-exact. jalv sets the
// plug-in's parameters (LV2 parameters, by their symbols, the parameter IDs) as
// patch:Set messages; a fresh instance then sounds exactly as tessaron-render renders.

#include "ChildProgram.h"
#include "PlayedNote.h"
#include "plugin/PluginProcessor.h"
#include "StandaloneApplication.h"

using namespace jackhost;

namespace
{
    struct JalvCase
    {
        const char* name;
        int system, key, step;
        float hall;
        double seconds;        // the recording, long enough for the tail
        long tailEndsWithin;   // frames after the release

        friend void PrintTo (const JalvCase& c, std::ostream* os) { *os << c.name; }
    };

    // The note: on at 0.25 s, off at 1 s, counted from the first recorded frame.
    constexpr long noteOn = 12000, noteOff = 48000;

    /** A Standard MIDI File with the same note: 960 ticks a quarter at 120 bpm, 25 frames a tick. */
    juce::File writeMidiFile (const juce::File& folder, int key)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), noteOn / 25);
        track.addEvent (juce::MidiMessage::noteOff (1, key, (juce::uint8) 0), noteOff / 25);
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        const auto path = folder.getChildFile ("note.mid");
        juce::FileOutputStream out (path);
        file.writeTo (out);
        return path;
    }
}

class Jalv : public SessionTest, public ::testing::WithParamInterface<JalvCase> {};

TEST_P (Jalv, PlaysTheNoteAtItsPitchBetweenExactSilences)
{
    if (system ("command -v jalv.gtk3 >/dev/null") != 0)
        GTEST_SKIP() << "jalv.gtk3 is not installed (scripts/install-deps.sh --dev installs jalv)";
    const auto& c = GetParam();

    standalone::PrivateDisplay display;
    ASSERT_NE (display.connection(), nullptr) << "Xvfb did not start";

    // --dump prints what the plug-in tells its window, line-buffered so that it can be read
    // while jalv runs.
    std::vector<std::string> command { "stdbuf", "-oL", "jalv.gtk3", "--jack-name=jalv", "--exact-jack-name", "--dump" };
    juce::StringArray renderArguments;
    for (const auto& [id, value] : sineVoice (c.hall, c.system))
    {
        command.push_back ("--control=" + std::string (id) + "=" + juce::String (value).toStdString());
        renderArguments.addArray ({ "--set", juce::String (id) + "=" + juce::String (value) });
    }
    command.push_back (TESSARON_LV2_URI);
    Child jalv (command, { server->environment(), "DISPLAY=" + display.name(), "LV2_PATH=" TESSARON_LV2_DIR }, folder.getChildFile ("jalv.log"));

    // Its window shows the plug-in's editor once the instance runs.
    ASSERT_TRUE (server->waitForPort ("jalv:audio_out_1", 30000)) << jalv.output();
    Window window = 0;
    for (int i = 0; i < 300 && window == 0; ++i, juce::Thread::sleep (100))
        window = standalone::findWindow (display.connection(), DefaultRootWindow (display.connection()), "Tessaron", (long) jalv.processId());
    ASSERT_NE (window, 0u) << "no window of the plug-in appeared\n" << jalv.output();

    Probe probe (*server, folder, { "--record", "jalv:audio_out_1", "--record", "jalv:audio_out_2", "--midi-to", "jalv:in",
                                    "--note", juce::String (c.key) + ":" + juce::String (noteOn) + ":" + juce::String (noteOff),
                                    "--seconds", juce::String (c.seconds) });
    Recording recording;
    ASSERT_TRUE (probe.finish (recording));
    ASSERT_EQ (recording.channels.size(), 2u);

    // The probe sends the note and receives the plug-in's audio in one cycle, so JACK delays
    // the loop by one period; the note sounds from its own frame on.
    EXPECT_EQ (recording.onset(), noteOn + period) << "frame-exact onset";
    expectPlayedNote (c.name, recording, noteOn + period, noteOff, stepFrequency (c.system, c.step), c.tailEndsWithin);

    // A fresh instance renders the same samples as the offline renderer, one period later.
    const auto rendered = folder.getChildFile ("render.wav");
    renderArguments.addArray ({ "--bits", "32f", "--block", juce::String (period), "--tail", "8", "--quiet",
                                writeMidiFile (folder, c.key).getFullPathName(), rendered.getFullPathName() });
    const auto render = runProgram (TESSARON_RENDER_PATH, renderArguments);
    ASSERT_EQ (render.exitCode, 0) << render.output;
    std::vector<std::vector<float>> reference;
    ASSERT_TRUE (Probe::readWav (rendered, reference));
    ASSERT_EQ (reference.size(), 2u);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto& heard = recording.channels[ch];
        ASSERT_LT (reference[ch].size() + period, heard.size());
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < reference[ch].size(); ++i)
            if (heard[i + period] != reference[ch][i] && differing++ == 0)
                first = i;
        EXPECT_EQ (differing, 0u) << "channel " << ch << ": samples unlike the render, the first at frame " << first;

        // The renderer stops once its output has stayed below -100 dB for 0.1 s; the
        // residue the plug-in plays on until it clears its reverb is below that too.
        EXPECT_LE (analysis::peak (heard, (int) (reference[ch].size() + period)), 1.0e-5f) << "channel " << ch;
    }

    // The host hears every parameter's value from the start, the ones it set included,
    // so that its controls show them before they are moved.
    const auto dump = juce::String (jalv.output());
    TessaronProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        EXPECT_TRUE (dump.contains ("patch:property <" TESSARON_LV2_URI ":" + id + ">")) << id << " never reached the host";
    }
    EXPECT_TRUE (dump.contains ("patch:property <" TESSARON_LV2_URI ":system> ;\n\tpatch:value \"" + juce::String (c.system) + ".0\""))
        << "the tuning system as set";

    EXPECT_EQ (jalv.wait (0), -1) << "jalv still runs\n" << jalv.output();
}

// 12-TET: key 69 plays step 9 above C4, A4 at 440 Hz, with the reverb's tail (about 3.8 s
// to exact silence). Bohlen-Pierce (13 equal steps of 3:1): key 67 plays step 7, at
// 261.626 * 3^(7/13) = 472.71 Hz; without the reverb, silent 0.45 s after the release.
INSTANTIATE_TEST_SUITE_P (Tunings, Jalv,
                          ::testing::Values (JalvCase { "jalv 12-TET", 0, 69, 9, 0.2f, 5.5, frames (4.2) },
                                             JalvCase { "jalv Bohlen-Pierce", (int) mt::System::bohlenPierceEqual, 67, 7, 0.0f, 2.0, frames (0.7) }),
                          [] (const auto& testCase) { return testCase.param.system == 0 ? std::string ("EqualTwelve") : std::string ("BohlenPierce"); });
