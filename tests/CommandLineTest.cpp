#include "ChildProgram.h"
#include "RenderOptions.h"
#include "TuningOptions.h"

#include <gtest/gtest.h>

// What both tools share on their command lines: one rule for the exit status, note
// names for the root key, and names shown on the terminal as text, not as commands.

namespace
{
    struct Folder
    {
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
        juce::String operator[] (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

        juce::File dir = juce::File::createTempFile ("command-line");
    };

    void writeShortMidi (const juce::File& file)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 96.0);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (midi.writeTo (out, 0));
    }
}

TEST (CommandLine, BadValuesAndFilesExitWithOneAMalformedCommandLineWithTwo)
{
    Folder temp;
    writeShortMidi (temp.dir.getChildFile ("in.mid"));
    const auto in = temp["in.mid"], wav = temp["out.wav"], syx = temp["out.syx"];

    struct Case { const char* what; bool render; juce::StringArray arguments; int status; const char* says; };
    const Case cases[] = {
        { "not a number",              true,  { "--set", "cutoff=abc", in, wav },      1, "is not a number" },
        { "out of range",              true,  { "--set", "cutoff=30000", in, wav },    1, "cutoff" },
        { "unknown parameter",         true,  { "--set", "loudness=1", in, wav },      1, "loudness" },
        { "--set without a value",     true,  { "--set", "cutoff", in, wav },          1, "--set needs ID=VALUE" },
        { "not a sample format",       true,  { "--bits", "12", in, wav },             1, "--bits needs 16, 24 or 32f" },
        { "unknown preset",            true,  { "--preset", "kazoo", in, wav },        1, "kazoo" },
        { "unknown MIDI input mode",   true,  { "--midi-input", "omni", in, wav },     1, "--midi-input needs normal, mpe or channel-period, not 'omni'" },
        { "missing MIDI file",         true,  { temp["missing.mid"], wav },            1, "does not exist" },
        { "unknown option",            true,  { "--loud", in, wav },                   2, "unknown option '--loud'" },
        { "option without its value",  true,  { in, wav, "--rate" },                   2, "--rate needs a value" },
        { "one file name",             true,  { in },                                  2, "expected INPUT.mid and OUTPUT.wav" },
        { "three file names",          true,  { in, wav, wav },                        2, "too many file names" },
        { "not a number",              false, { "--set", "cutoff=abc" },               1, "is not a number" },
        { "out of range",              false, { "--set", "cutoff=30000" },             1, "cutoff" },
        { "unknown export format",     false, { "--export", "wav", syx },              1, "unknown export format 'wav'" },
        { "missing keyboard mapping",  false, { "--kbm", temp["missing.kbm"] },        1, "does not exist" },
        { "unknown MIDI input mode",   false, { "--midi-input", "MPE" },               1, "not 'MPE'" },
        { "unknown option",            false, { "--loud" },                            2, "unknown option '--loud'" },
        { "--export without its file", false, { "--export", "syx" },                   2, "--export needs a format and an output file" },
        { "option without its value",  false, { "--set" },                             2, "--set needs a value" },
        { "a stray argument",          false, { "bells.scl" },                         2, "unexpected argument 'bells.scl'" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.render ? "tessaron-render: " : "tessaron-tuning: ") + c.what);
        const auto run = runProgram (c.render ? TESSARON_RENDER_PATH : TESSARON_TUNING_PATH, c.arguments);
        EXPECT_EQ (run.exitCode, c.status) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (juce::File (wav).exists() || juce::File (syx).exists());
    }
}

TEST (CommandLine, RootTakesANoteNameAsWellAsItsIndex)
{
    const struct { const char* text; int index; } names[] = {
        { "C4", 36 }, { "F#3", 30 }, { "Bb2", 22 }, { "C1", 0 }, { "C7", 72 }, { "c4", 36 }, { "bb2", 22 },
        { "Cb4", 35 }, { "E#4", 41 }, { "C\xe2\x99\xaf" "4", 37 }, { "D\xe2\x99\xad" "4", 37 }, { " A4 ", 45 }, { "36", 36 },
    };
    for (const auto& n : names)
    {
        SCOPED_TRACE (n.text);
        const auto value = "root=" + juce::String::fromUTF8 (n.text);
        const auto render = render::parseArguments ({ "--set", value, "in.mid", "out.wav" });
        ASSERT_EQ (render.error, "");
        ASSERT_EQ (render.options.sets.size(), 1u);
        EXPECT_EQ (render.options.sets[0].first, "root");
        EXPECT_EQ (render.options.sets[0].second, n.index);

        const auto tuning = exchange::parseTuningArguments ({ "--set", value });
        ASSERT_EQ (tuning.error, "");
        EXPECT_EQ (tuning.options.sound.sets.at (0).second, n.index);
    }

    const struct { const char* text; const char* says; } refused[] = {
        { "C8", "is not between C1 and C7" }, { "B0", "is not between C1 and C7" },
        { "H4", "or a note name" }, { "C", "or a note name" }, { "#4", "or a note name" },
        { "C4x", "or a note name" }, { "C##4", "or a note name" }, { "C4.5", "or a note name" },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.text);
        const auto parsed = render::parseArguments ({ "--set", "root=" + juce::String (r.text), "in.mid", "out.wav" });
        EXPECT_TRUE (parsed.error.contains (r.says)) << parsed.error;
        EXPECT_FALSE (parsed.malformed);
    }

    // Only the root key is a note; no other parameter reads one.
    EXPECT_TRUE (render::parseArguments ({ "--set", "a4=C4", "in.mid", "out.wav" }).error.contains ("is not a number"));

    // The listing says so, and the table shows the named key at step 0.
    const auto listing = runProgram (TESSARON_TUNING_PATH, { "--list-params" }, true).output;
    EXPECT_TRUE (listing.contains ("or a note name: C4 (= 36)")) << listing;
    const auto table = juce::StringArray::fromLines (runProgram (TESSARON_TUNING_PATH, { "--set", "root=Bb2" }, true).output);
    const auto keyLine = [&table] (int key) {
        for (const auto& line : table)
            if (line.trim().startsWith (juce::String (key) + " "))
                return line;
        return juce::String();
    };
    juce::StringArray columns;   // key, note, step, cents, Hz
    columns.addTokens (keyLine (46), " ", "");
    columns.removeEmptyStrings();
    EXPECT_EQ (columns[1], "A#2") << keyLine (46);
    EXPECT_EQ (columns[2], "0") << keyLine (46);
}

TEST (CommandLine, ControlCharactersInANameReachTheTerminalAsEscapes)
{
    Folder temp;
    const juce::File scale (temp["bell.scl"]);
    ASSERT_TRUE (scale.replaceWithText ("! bell.scl\n\x1b]0;owned\x07\x1b[2JGlocke\x7f skala\n 2\n 700.0\n 2/1\n"));

    const auto table = runProgram (TESSARON_TUNING_PATH, { "--scl", scale.getFullPathName() }, true);
    ASSERT_EQ (table.exitCode, 0);
    EXPECT_TRUE (table.output.contains ("\\x1b]0;owned\\x07\\x1b[2JGlocke\\x7f skala")) << table.output;
    for (auto p = table.output.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        ASSERT_TRUE (c == '\n' || (c >= 0x20 && c != 0x7f)) << "raw control character " << (int) c;
    }

    // A file keeps the name as it is.
    const juce::File file (temp["bell.txt"]);
    ASSERT_EQ (runProgram (TESSARON_TUNING_PATH, { "--scl", scale.getFullPathName(), "--export", "table", file.getFullPathName() }).exitCode, 0);
    EXPECT_TRUE (file.loadFileAsString().contains ("\x1b[2JGlocke"));

    // And so do the messages on stderr, where a file's name is quoted.
    const auto missing = runProgram (TESSARON_TUNING_PATH, { "--kbm", temp["\x1b[31mred.kbm"] });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.output.contains ("\\x1b[31mred.kbm")) << missing.output;
    EXPECT_FALSE (missing.output.containsChar ((juce::juce_wchar) 0x1b));
}
