#pragma once

#include "RenderOptions.h"

#include <vector>

/** The command line of tessaron-tuning. */
namespace exchange
{

/** The files the tuning can be written as. */
enum class ExportFormat { scl, kbm, tun, syx, table };

struct Export
{
    ExportFormat format = ExportFormat::table;
    juce::File file;
};

enum class Action { run, help, version, listPresets, listParams };

/** Everything the command line sets, checked for syntax. */
struct TuningOptions
{
    Action action = Action::run;
    render::RenderOptions sound;      ///< --preset, --state, --scl, --set, --kbm as tessaron-render reads them
    std::vector<Export> exports;      ///< --export FORMAT OUTPUT, in command-line order
    juce::File stateOutput;           ///< --save-state FILE; empty path: none
    bool quiet = false;
};

struct ParsedTuningArguments
{
    TuningOptions options;
    juce::String error;               ///< one English sentence when the command line is malformed or a value cannot be used
    bool malformed = false;           ///< the error is the command line's form (exit status 2), not a value (1)
};

/** Parses the arguments after the program name; "--name value" or "--name=value". */
ParsedTuningArguments parseTuningArguments (const juce::StringArray& arguments);

/** The format a name ("scl", "kbm", "tun", "syx", "table"; case ignored) stands for; false if none. */
bool formatNamed (const juce::String& name, ExportFormat& format);

/** The --help text. */
juce::String tuningUsageText();

} // namespace exchange
