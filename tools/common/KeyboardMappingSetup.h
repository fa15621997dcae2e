#pragma once

#include <juce_core/juce_core.h>

class TessaronProcessor;

/** Applying a Scala keyboard mapping (.kbm) to the processor, for tessaron-tuning and
    tessaron-render. Message thread. */
namespace exchange
{

/** Reads the file and applies it: its degrees become the own key map (layout "Mapping",
    keys outside first..last and "x" entries muted), the transposition becomes 0, and
    the root key and fine tuning are chosen so that the reference key sounds at the
    reference frequency, the reference pitch a4 kept. Returns an empty string on success,
    else one English sentence (quoting the reader's German message for a malformed file);
    then nothing has changed. When the fine tuning's 0.1-cent grid leaves the reference
    key more than 0.001 cent off, `notice` (if given) receives a sentence saying so. */
juce::String applyKeyboardMapping (TessaronProcessor& processor, const juce::File& file,
                                   juce::String* notice = nullptr);

} // namespace exchange
