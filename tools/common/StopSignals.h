#pragma once

#include <juce_core/juce_core.h>

/** Stopping a tool cleanly at a signal: the first of SIGINT, SIGTERM, SIGHUP, SIGUSR1,
    SIGUSR2, SIGALRM, SIGXCPU and SIGXFSZ is remembered, and every wait of the tools (a
    write to a pipe, a pipe's reader, a long read) ends soon after it, so that temporary
    files are removed and the exit status tells the signal. */
namespace render
{

/** Installs the handlers (without SA_RESTART) and ignores SIGPIPE, so a reader that
    goes away makes writing fail instead of ending the program. */
void catchStopSignals();

/** The first stop signal received; 0 while none came. */
int stopSignal();

/** The signal as messages name it: "Ctrl-C" for SIGINT, else "SIGTERM" and the like. */
juce::String signalName (int signal);

/** Reads a whole file in pieces, looking for a stop signal between them. False when it
    cannot be opened or read, or a signal came (stopSignal() tells which). */
bool readFileUnlessStopped (const juce::File& file, juce::MemoryBlock& data);

/** Writes all bytes to a descriptor. A pipe or device is waited on with poll() in short
    steps, and written no more than it takes without blocking, so a reader that stops
    reading holds it up only until a stop signal comes. Returns 0, else the errno (EINTR
    for a stop signal). */
int writeUnlessStopped (int descriptor, const void* data, size_t size);

} // namespace render
