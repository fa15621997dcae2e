#pragma once

#include "RenderOptions.h"

class TessaronProcessor;

/** Brings a processor into the sound and tuning the command line asks for, and
    lists what it offers. Message thread; every function returning a String
    returns an empty one on success, else one English sentence. */
namespace render
{

/** The factory sound named by an index or by its name. Names match with case
    ignored (German letters too) and an ASCII hyphen standing for the dash; a
    beginning is enough when it names exactly one sound. -1 when there is none. */
int findPreset (TessaronProcessor& processor, const juce::String& indexOrName);

/** Preset, then state, then Scala scale, then the --set values in their order, then
    the .tun and .syx files in theirs, then the keyboard mapping. */
juce::String configureProcessor (TessaronProcessor& processor, const RenderOptions& options);

/** One line per factory sound: its number and name. */
juce::String presetList (TessaronProcessor& processor);

/** One line per parameter: ID, name, range and default; a choice parameter is
    followed by indented lines with its values and their names. */
juce::String parameterList (TessaronProcessor& processor);

} // namespace render
