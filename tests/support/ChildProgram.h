#pragma once

#include <juce_core/juce_core.h>

/** What one of the built command-line programs did when run by a test. */
struct ProgramRun
{
    int exitCode = -1;        // -1 when it could not be started
    juce::String output;      // stderr, or stdout when asked for
};

/** Runs a program to its end (two minutes at the most) and collects one of its streams. */
inline ProgramRun runProgram (const char* program, const juce::StringArray& arguments, bool readStdout = false)
{
    juce::StringArray command { program };
    command.addArray (arguments);
    juce::ChildProcess process;
    ProgramRun run;
    if (! process.start (command, readStdout ? juce::ChildProcess::wantStdOut : juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}
