#pragma once

#include "TuningOptions.h"

#include <memory>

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

/**
    One output written to a hidden temporary file beside its target; commit() replaces
    the target, and until then (or when the object goes) the target stays as it was.
*/
class PendingFile
{
public:
    /** Writes the bytes to the temporary file; an English sentence when the target's
        folder does not exist, the target is a folder or read-only, or writing failed. */
    juce::String write (const juce::File& target, const juce::MemoryBlock& bytes);

    /** Moves the temporary file over the target. */
    juce::String commit();

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
};

} // namespace exchange
