// Key tables from outside in the processor: a .tun or .syx file becomes an absolute
// table of 128 key frequencies, and choosing a tuning system ends it.

#include "AudioAnalysis.h"
#include "ChildProgram.h"
#include "ProcessorHarness.h"
#include "TempFolder.h"
#include "tuning/AnaMarkFile.h"
#include "tuning/ScalaFile.h"
#include "tuning/TuningExport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    constexpr double note0Hz = 8.1757989156437073336;

    /** Every key a quarter tone above 12-TET, named "Viertel". */
    const char* quarterUp = "[Info]\nName = \"Viertel\"\n[Exact Tuning]\nBaseFreq = 8.415368110219505\n";

    double keyHz (const mt::Tuning& t, int key) { return t.frequencyForStep (t.stepForNote (key)); }

    mt::Tuning builtTuning (const TessaronProcessor& p)
    {
        mt::Tuning t;
        p.buildTuning (t, false);
        return t;
    }
}

TEST (KeyTable, TunFileIsAbsoluteUntilASystemIsChosen)
{
    ProcessorHarness h;
    h.set (Param::transpose, 3);
    h.set (Param::a4, 430.0f);
    h.set (Param::stretch, 20.0f);

    const int version = h.processor.tuningVersion.load();
    ASSERT_EQ (h.processor.loadAnaMark (quarterUp, "datei"), "");
    EXPECT_EQ (h.processor.tuningVersion.load(), version + 1);
    EXPECT_TRUE (h.processor.keyTableActive());
    EXPECT_EQ (h.processor.describeScale(), juce::String (juce::CharPointer_UTF8 ("Tastentabelle \xe2\x80\xb9Viertel\xe2\x80\xba \xc2\xb7 aus .tun-Datei")));

    // Transposition, reference, stretch and layout do not apply, on the live tuning too.
    h.set (Param::layout, mt::keyMapLayout);
    h.set (Param::root, 5);
    h.render (64);
    for (const auto& t : { builtTuning (h.processor), h.processor.liveTuning() })
        for (int k = 0; k < 128; ++k)
            EXPECT_NEAR (keyHz (t, k), note0Hz * std::exp2 ((100.0 * k + 50.0) / 1200.0), 1e-9 * keyHz (t, k)) << "key " << k;

    // The second oscillator's interval counts keys of the table: step 60 + 7 is key 67.
    const auto live = h.processor.liveTuning();
    EXPECT_NEAR (live.frequencyForStep (live.stepForNote (60) + 7), keyHz (live, 67), 1e-9);

    // Choosing a system ends the table; the parameters apply again.
    h.set (Param::system, (float) mt::System::equalFree);
    EXPECT_FALSE (h.processor.keyTableActive());
    h.render (64);
    ProcessorHarness reference;
    for (auto [id, value] : { std::pair { Param::transpose, 3.0f }, { Param::a4, 430.0f }, { Param::stretch, 20.0f },
                              { Param::layout, (float) mt::keyMapLayout }, { Param::root, 5.0f } })
        reference.set (id, value);
    const auto expected = builtTuning (reference.processor);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ (keyHz (h.processor.liveTuning(), k), keyHz (expected, k)) << "key " << k;
}

TEST (KeyTable, ScalaFileEndsTheTableAndABadFileChangesNothing)
{
    ProcessorHarness h;
    ASSERT_EQ (h.processor.loadAnaMark (quarterUp, "datei"), "");
    ASSERT_EQ (h.processor.loadScala ("Fifth\n1\n3/2\n", "quinte"), "");
    EXPECT_FALSE (h.processor.keyTableActive());
    EXPECT_EQ (h.processor.describeScale(), juce::String (juce::CharPointer_UTF8 ("quinte \xe2\x80\x93 Fifth")));

    const int version = h.processor.tuningVersion.load();
    const auto before = h.processor.describeScale();
    EXPECT_EQ (h.processor.loadAnaMark ("[Tuning]\nnote 1 = 1.5\n", "x"), juce::String (juce::CharPointer_UTF8 ("Zeile 2: \"1.5\" ist kein ganzzahliger Cent-Wert")));
    juce::MemoryBlock junk ("\x01\x02", 2);
    EXPECT_EQ (h.processor.loadSyx (junk, "y"), "Byte 0: hier beginnt keine SysEx-Nachricht (F0 erwartet)");
    EXPECT_EQ (h.processor.tuningVersion.load(), version);
    EXPECT_FALSE (h.processor.keyTableActive());
    EXPECT_EQ (h.processor.describeScale(), before);
}

TEST (KeyTable, SyxFileChangesOnlyTheKeysItNamesFromThePitchesTheySoundAt)
{
    ProcessorHarness h;
    h.set (Param::system, (float) mt::System::equalFree);
    h.set (Param::divisions, 19);
    const auto before = builtTuning (h.processor);

    // Single-note change: key 60 to word 3D 00 00 (C#4).
    const unsigned char message[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00, 0xf7 };
    ASSERT_EQ (h.processor.loadSyx (juce::MemoryBlock (message, sizeof (message)), "einzeln"), "");
    EXPECT_TRUE (h.processor.describeScale().endsWith (juce::String (juce::CharPointer_UTF8 ("einzeln\xe2\x80\xba \xc2\xb7 aus .syx-Datei"))));

    const auto after = builtTuning (h.processor);
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR (keyHz (after, k), k == 60 ? 277.182630976872 : keyHz (before, k), 1e-9 * keyHz (after, k)) << "key " << k;
}

TEST (KeyTable, ToolsApplyTunAndSyxFilesInTheOrderGiven)
{
    TempFolder temp;
    temp.write ("quarter.tun", quarterUp);
    const unsigned char message[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00, 0xf7 };
    temp["single.syx"].replaceWithData (message, sizeof (message));
    temp.write ("bad.tun", "[Tuning]\nnote 1 = x\n");

    const auto path = [&] (const char* name) { return temp[name].getFullPathName(); };
    const double quarterC4 = 261.6255653005986 * std::exp2 (50.0 / 1200.0);
    const double resolution = 100.0 / 16384.0;   // cents of one step of an MTS frequency word

    struct Case { const char* what; juce::StringArray arguments; double c4, a4; };
    const Case cases[] = {
        { "table, then one key changed", { "--tun", path ("quarter.tun"), "--syx", path ("single.syx") }, 277.182630976872, 440.0 * std::exp2 (50.0 / 1200.0) },
        { "one key changed, then the table", { "--syx", path ("single.syx"), "--tun", path ("quarter.tun") }, quarterC4, 440.0 * std::exp2 (50.0 / 1200.0) },
        { "a system chosen before the table keeps it", { "--set", "system=0", "--tun", path ("quarter.tun") }, quarterC4, 440.0 * std::exp2 (50.0 / 1200.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto arguments = c.arguments;
        arguments.addArray ({ "--export", "syx", path ("out.syx") });
        const auto run = runProgram (TESSARON_TUNING_PATH, arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::MemoryBlock written;
        ASSERT_TRUE (temp["out.syx"].loadFileAsData (written));
        const auto* bytes = static_cast<const unsigned char*> (written.getData());
        const auto read = mt::parseSyx ({ bytes, bytes + written.getSize() }, mt::equalKeyFrequencies());
        ASSERT_TRUE (read.ok) << read.error;
        EXPECT_NEAR (1200.0 * std::log2 (read.frequencies[60] / c.c4), 0.0, resolution);
        EXPECT_NEAR (1200.0 * std::log2 (read.frequencies[69] / c.a4), 0.0, resolution);
        temp["out.syx"].deleteFile();
    }

    // The exports of a table: .tun exactly, .scl as its 128 degrees above key 0.
    const auto exported = runProgram (TESSARON_TUNING_PATH, { "--tun", path ("quarter.tun"), "--export", "tun", path ("out.tun"),
                                                              "--export", "scl", path ("out.scl"), "--export", "kbm", path ("out.kbm") });
    ASSERT_EQ (exported.exitCode, 0) << exported.output;
    const auto tun = mt::parseAnaMark (temp["out.tun"].loadFileAsString().toStdString());
    ASSERT_TRUE (tun.ok) << tun.error;
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR (tun.frequencies[(size_t) k], note0Hz * std::exp2 ((100.0 * k + 50.0) / 1200.0), 1e-9 * tun.frequencies[(size_t) k]) << "key " << k;
    const auto scl = mt::parseScala (temp["out.scl"].loadFileAsString().toStdString());
    ASSERT_TRUE (scl.ok) << scl.error;
    EXPECT_EQ (scl.cents.size(), 128u);
    EXPECT_NEAR (scl.cents[68], 6900.0, 1e-5);   // key 69 is degree 69 above key 0
    EXPECT_TRUE (temp["out.kbm"].existsAsFile());

    const auto bad = runProgram (TESSARON_TUNING_PATH, { "--tun", path ("bad.tun") });
    EXPECT_EQ (bad.exitCode, 1);
    EXPECT_TRUE (bad.output.contains ("was rejected: \"Zeile 2: \"x\" ist kein ganzzahliger Cent-Wert\"")) << bad.output;
}

TEST (KeyTable, MtsMessagesRetuneHeldNotesWhenRealTimeAndNotOtherwise)
{
    const double aSharp = 466.1637615180899;   // word 46 00 00: 70 semitones above MIDI note 0
    const unsigned char realTime[] = { 0xf0, 0x7f, 0x00, 0x08, 0x02, 0x00, 0x01, 69, 0x46, 0x00, 0x00, 0xf7 };
    const unsigned char nonRealTime[] = { 0xf0, 0x7e, 0x00, 0x08, 0x07, 0x00, 0x00, 0x01, 69, 0x46, 0x00, 0x00, 0xf7 };

    struct Case { const char* what; const unsigned char* message; int size; double heldAfter; };
    const Case cases[] = {
        { "real-time", realTime, (int) sizeof (realTime), aSharp },
        { "non-real-time", nonRealTime, (int) sizeof (nonRealTime), 440.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness h (48000.0, 1, 256);
        h.setPureSine();

        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        h.render (12000, on);

        // The message at a block's first sample; measured from 32 samples after it.
        juce::MidiBuffer sysex;
        sysex.addEvent (c.message, c.size, 0);
        const int from = (int) h.output[0].size();
        h.render (9600, sysex);
        EXPECT_TRUE (h.processor.keyTableActive());
        EXPECT_NEAR (analysis::centsBetween (analysis::frequencyByZeroCrossings (h.output[0], from + 32, from + 9600, 48000.0), c.heldAfter), 0.0, 1.0);

        // A note started afterwards plays the new pitch either way.
        juce::MidiBuffer again;
        again.addEvent (juce::MidiMessage::noteOff (1, 69), 0);
        again.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 1);
        const int second = (int) h.output[0].size();
        h.render (9600, again);
        EXPECT_NEAR (analysis::centsBetween (analysis::frequencyByZeroCrossings (h.output[0], second + 4800, second + 9600, 48000.0), aSharp), 0.0, 1.0);
        EXPECT_EQ (h.processor.describeScale(), juce::String (juce::CharPointer_UTF8 ("Tastentabelle \xe2\x80\xb9\xe2\x80\xba \xc2\xb7 aus MTS")));
    }
}

TEST (KeyTable, RendererPlaysMtsMessagesOfAMidiFileAtTheirTime)
{
    TempFolder temp;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    const unsigned char change[] = { 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 69, 0x46, 0x00, 0x00 };   // A4 to A#4, real-time
    track.addEvent (juce::MidiMessage::createSysExMessage (change, (int) sizeof (change)), 960.0);   // 0.5 s at 120 bpm
    track.addEvent (juce::MidiMessage::noteOff (1, 69), 1920.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    {
        juce::FileOutputStream out (temp["held.mid"]);
        ASSERT_TRUE (out.openedOk());
        file.writeTo (out);
    }

    juce::StringArray arguments { "--quiet", "--channels", "1", "--bits", "32f", "--tail", "0" };
    for (const char* set : { "wave1=0", "mix=0", "unison=1", "drift=0", "vibrato=0", "lfofilter=0", "fenv=0", "hall=0",
                             "noise=0", "cutoff=20000", "resonance=0", "sustain=1" })
        arguments.addArray ({ "--set", set });
    arguments.addArray ({ temp["held.mid"].getFullPathName(), temp["held.wav"].getFullPathName() });
    const auto run = runProgram (TESSARON_RENDER_PATH, arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (temp["held.wav"]), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    const std::vector<float> samples (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());

    const double rate = reader->sampleRate;
    const auto hzBetween = [&] (double from, double to) {
        return analysis::frequencyByZeroCrossings (samples, (int) (from * rate), (int) (to * rate), rate);
    };
    EXPECT_NEAR (analysis::centsBetween (hzBetween (0.1, 0.499), 440.0), 0.0, 1.0);
    EXPECT_NEAR (analysis::centsBetween (hzBetween (0.501, 0.95), 466.1637615180899), 0.0, 1.0);
}

TEST (KeyTable, StateKeepsTheTableAndAStateWithoutOneEndsIt)
{
    ProcessorHarness source;
    source.set (Param::system, (float) mt::System::equalFree);
    juce::MemoryBlock plain;
    source.processor.getStateInformation (plain);

    // A bulk dump named "Dump" with every key a third of a semitone up, then one key changed by file.
    std::vector<unsigned char> dump { 0xf0, 0x7e, 0x7f, 0x08, 0x01, 0x00 };
    for (char c : std::string ("Dump            ")) dump.push_back ((unsigned char) c);
    for (int k = 0; k < 128; ++k) { dump.push_back ((unsigned char) k); dump.push_back (0x2a); dump.push_back (0x55); }
    dump.push_back (0x00);
    dump.push_back (0xf7);
    juce::MidiBuffer midi;
    midi.addEvent (dump.data(), (int) dump.size(), 0);
    source.render (64, midi);
    ASSERT_TRUE (source.processor.keyTableActive());

    juce::MemoryBlock saved;
    source.processor.getStateInformation (saved);

    ProcessorHarness restored;
    restored.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (restored.processor.keyTableActive());
    EXPECT_EQ (restored.processor.describeScale(), source.processor.describeScale());
    EXPECT_EQ (restored.processor.describeScale(), juce::String (juce::CharPointer_UTF8 ("Tastentabelle \xe2\x80\xb9" "Dump\xe2\x80\xba \xc2\xb7 aus MTS")));
    const auto a = builtTuning (source.processor), b = builtTuning (restored.processor);
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR (1200.0 * std::log2 (keyHz (b, k) / keyHz (a, k)), 0.0, 1e-6) << "key " << k;

    // A state from before the table (or from an older version) plays its tuning system.
    restored.processor.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_FALSE (restored.processor.keyTableActive());
    EXPECT_EQ (restored.processor.describeScale(), "12-TET");

    // tessaron-tuning --save-state writes the table too.
    TempFolder temp;
    temp.write ("quarter.tun", quarterUp);
    const auto run = runProgram (TESSARON_TUNING_PATH, { "--tun", temp["quarter.tun"].getFullPathName(), "--save-state", temp["s.state"].getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::MemoryBlock written;
    ASSERT_TRUE (temp["s.state"].loadFileAsData (written));
    restored.processor.setStateInformation (written.getData(), (int) written.getSize());
    EXPECT_EQ (restored.processor.describeScale(), juce::String (juce::CharPointer_UTF8 ("Tastentabelle \xe2\x80\xb9Viertel\xe2\x80\xba \xc2\xb7 aus .tun-Datei")));
    EXPECT_NEAR (keyHz (builtTuning (restored.processor), 69), 440.0 * std::exp2 (50.0 / 1200.0), 1e-6);
}
