#pragma once

#include "TuningOptions.h"

class TessaronProcessor;

namespace exchange
{

/** The bytes of a file, or one English sentence saying why it cannot be written. */
struct FileContent
{
    juce::MemoryBlock bytes;
    juce::String error;
};

/** The processor's current tuning in a format (message thread). Text formats for other
    programs (scl, kbm, tun) have CR LF line ends, as the editor's .scl files; the table LF. */
FileContent tuningFile (TessaronProcessor& processor, ExportFormat format);

/** The processor's state block, as the application saves it. */
FileContent stateFile (TessaronProcessor& processor);

/** The name written into the files: the scale's display name, with the stretch when
    there is one (the files carry the stretched pitches). */
juce::String exportName (TessaronProcessor& processor);

} // namespace exchange
