// libFuzzer target: the renderer's Standard MIDI File reader on arbitrary bytes.
// Beyond memory and UB checks: a refused file carries a message and no events, a read
// one has events in time order at finite, non-negative times, and a damage warning
// names a track and a byte inside the file.

#include "MidiRenderer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fault (const char* what)
{
    std::fprintf (stderr, "fuzz_midi_file: %s\n", what);
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    juce::MidiMessageSequence events;
    juce::String warning;
    const auto error = render::parseMidiFile (bytes, "'fuzz.mid'", events, &warning);

    if (error.isNotEmpty())
    {
        if (events.getNumEvents() != 0 || warning.isNotEmpty())
            fault ("a refused file with events or a warning");
        return 0;
    }

    double previous = 0.0;
    for (const auto* e : events)
    {
        const auto t = e->message.getTimeStamp();
        if (! std::isfinite (t) || t < 0.0)
            fault ("an event at a time that is not finite or below 0");
        if (t < previous)
            fault ("events out of time order");
        previous = t;
    }

    if (warning.isNotEmpty())
    {
        const auto at = warning.fromFirstOccurrenceOf (" at byte ", false, false).getLargeIntValue();
        if (! warning.contains ("is damaged in track ") || at < 0 || at > (juce::int64) size)
            fault ("a warning that names no track or a byte outside the file");
    }
    return 0;
}
