#include "ChildProgram.h"

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

// Every tessaron-render and tessaron-tuning command the README's code blocks give must
// work as written: run in a folder of their own, with small files of the names they
// read made up beforehand, in the README's order (a later command may read what an
// earlier one wrote).

namespace
{
    /** The lines of the README's code blocks (indented by four spaces or fenced) that
        run one of the tools, without a trailing comment; the synopsis lines, which
        stand for commands ("[options]"), left out. */
    juce::StringArray toolCommands (const juce::String& readme)
    {
        juce::StringArray commands;
        bool fenced = false;
        for (const auto& line : juce::StringArray::fromLines (readme))
        {
            if (line.trimStart().startsWith ("```"))
            {
                fenced = ! fenced;
                continue;
            }
            if (! fenced && ! line.startsWith ("    "))
                continue;

            auto command = line.trim();
            if (! (command.startsWith ("tessaron-render ") || command.startsWith ("tessaron-tuning ")))
                continue;
            if (command.contains (" #"))
                command = command.upToFirstOccurrenceOf (" #", false, false).trimEnd();
            if (! command.contains ("[options]"))
                commands.add (command);
        }
        return commands;
    }

    /** The words of a command line, double quotes taken off. */
    juce::StringArray wordsOf (const juce::String& command)
    {
        juce::StringArray words;
        words.addTokens (command, " ", "\"");
        words.removeEmptyStrings();
        for (auto& word : words)
            word = word.unquoted();
        return words;
    }

    void writeMidiFile (const juce::File& file)
    {
        juce::MidiMessageSequence track;
        for (int note : { 60, 64, 67 })
        {
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
            track.addEvent (juce::MidiMessage::noteOff (1, note), 480.0);
        }
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);   // half a second at the default tempo
        midi.addTrack (track);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (midi.writeTo (out, 0));
    }

    /** An equal scale of `steps` steps per octave in Scala's format. */
    juce::String scalaText (const juce::String& name, int steps)
    {
        juce::String text = "! " + name + "\n" + name + "\n " + juce::String (steps) + "\n!\n";
        for (int i = 1; i < steps; ++i)
            text << " " << juce::String (1200.0 * i / steps, 5) << "\n";
        return text + " 2/1\n";
    }

    /** A file the command reads and the README leaves to the reader, made up: a MIDI
        file, a Scala scale, a linear keyboard mapping for that scale's size, a state. */
    void makeInput (const juce::File& file)
    {
        const auto name = file.getFileNameWithoutExtension();
        const int steps = name.contains ("31") ? 31 : 12;
        if (file.hasFileExtension ("mid"))
            writeMidiFile (file);
        else if (file.hasFileExtension ("scl"))
            ASSERT_TRUE (file.replaceWithText (scalaText (name, steps)));
        else if (file.hasFileExtension ("kbm"))
            ASSERT_TRUE (file.replaceWithText ("! " + name + "\n0\n0\n127\n60\n69\n440.0\n" + juce::String (steps) + "\n"));
        else if (file.hasFileExtension ("state"))
        {
            TessaronProcessor processor;
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));
        }
    }

    /** The arguments that name files a command writes: after --save-state and
        --export FORMAT, and the renderer's last one. */
    std::vector<int> outputArguments (const juce::StringArray& words)
    {
        std::vector<int> outputs;
        for (int i = 1; i < words.size(); ++i)
        {
            if (words[i - 1] == "--save-state")
                outputs.push_back (i);
            if (i >= 2 && words[i - 2] == "--export")
                outputs.push_back (i);
        }
        if (words[0] == "tessaron-render")
            outputs.push_back (words.size() - 1);
        return outputs;
    }
}

TEST (Readme, EveryToolCommandInItsCodeBlocksRuns)
{
    const juce::File readme (TESSARON_README_PATH);
    ASSERT_TRUE (readme.existsAsFile()) << readme.getFullPathName();
    const auto commands = toolCommands (readme.loadFileAsString());
    ASSERT_GE (commands.size(), 10) << "the examples of both tools";

    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const juce::File previousDirectory = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();

    bool renderRun = false, tuningRun = false;
    for (const auto& command : commands)
    {
        SCOPED_TRACE (command);
        auto words = wordsOf (command);
        const auto outputs = outputArguments (words);

        for (int i = 1; i < words.size(); ++i)
        {
            const auto file = folder.getChildFile (words[i]);
            const bool isOutput = std::find (outputs.begin(), outputs.end(), i) != outputs.end();
            if (! isOutput && ! words[i].startsWith ("-") && ! words[i].containsChar ('=') && words[i].containsChar ('.')
                && ! file.exists())
                makeInput (file);
        }

        const bool render = words[0] == "tessaron-render";
        (render ? renderRun : tuningRun) = true;
        words.remove (0);
        if (render)
            words.insert (0, "--quiet");   // a progress bar means nothing to a test's log
        const auto run = runProgram (render ? TESSARON_RENDER_PATH : TESSARON_TUNING_PATH, words);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        for (const int i : outputs)
            EXPECT_GT (folder.getChildFile (words[render ? i : i - 1]).getSize(), 0) << words[render ? i : i - 1];
    }
    EXPECT_TRUE (renderRun);
    EXPECT_TRUE (tuningRun);

    previousDirectory.setAsCurrentWorkingDirectory();
    folder.deleteRecursively();
}
