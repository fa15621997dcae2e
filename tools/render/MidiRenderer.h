#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace render
{

/** Reads a Standard MIDI File of format 0 or 1, converts its ticks to seconds with
    the file's tempo map and merges all tracks into one sequence; chunks of unknown
    types are skipped. Returns an English message when the file is missing, unreadable,
    not such a file or gives its events no times (0 ticks per beat or per frame), and
    "interrupted" when a stop signal came while it was read. A damaged track (an event
    that runs past its end) is read up to the damage, and warning, when given, says
    which track and at which byte; it is empty when every track read cleanly. */
juce::String readMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String* warning = nullptr);

/** The same for a file's bytes read already; name is how messages name the file. */
juce::String parseMidiFile (const juce::MemoryBlock& bytes, const juce::String& name, juce::MidiMessageSequence& events,
                            juce::String* warning = nullptr);

/** How to render. */
struct RenderSettings
{
    double sampleRate = 48000.0;
    int numChannels = 2;
    int blockSize = 512;
    double tailSeconds = 4.0;          ///< longest tail after the last event
    double fadeSeconds = 0.01;         ///< how long a tail cut at tailSeconds takes to fade out
    double silenceSeconds = 0.1;       ///< a tail this long below silenceLevel ends the render
    float silenceLevel = 1.0e-5f;      ///< -100 dBFS
};

/** What a render produced. */
struct RenderResult
{
    juce::int64 numSamples = 0;
    float peak = 0.0f;                 ///< largest absolute sample value
    bool cancelled = false;            ///< the sink refused a block
};

/**
    Plays a MIDI sequence (time stamps in seconds) through an audio processor, block
    by block, without an audio device.

    Note, controller and pitch-wheel events reach the processor at their sample
    positions. At the end of the sequence every channel's pedals are lifted and its
    notes released, so held notes end in their release rather than sounding through
    the tail; the render then goes on until the output has stayed below the silence
    level for silenceSeconds, or for at most tailSeconds. A tail that reaches that
    limit fades out over fadeSeconds, so it ends without a click.

    The processor is prepared here (bus layout, rate, block size, non-realtime) and
    released at the end. Each rendered block goes to the sink, which returns false
    to stop; progress reports the fraction done (0..1, an estimate during the tail).
*/
RenderResult renderSequence (juce::AudioProcessor& processor,
                             const juce::MidiMessageSequence& events,
                             const RenderSettings& settings,
                             const std::function<bool (const juce::AudioBuffer<float>&, int numSamples)>& sink,
                             const std::function<void (double fraction)>& progress = {});

} // namespace render
