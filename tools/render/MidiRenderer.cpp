#include "MidiRenderer.h"

#include <cmath>

namespace render
{
namespace
{
    /** The messages the synthesiser plays; meta events, SysEx and program changes are dropped. */
    bool isPlayed (const juce::MidiMessage& m)
    {
        return m.isNoteOnOrOff() || m.isPitchWheel() || m.isController();
    }

    /** Lifts sustain and sostenuto and releases all notes on every channel. */
    void addFinalRelease (juce::MidiBuffer& buffer, int samplePosition)
    {
        for (int channel = 1; channel <= 16; ++channel)
        {
            buffer.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), samplePosition);
            buffer.addEvent (juce::MidiMessage::controllerEvent (channel, 66, 0), samplePosition);
            buffer.addEvent (juce::MidiMessage::allNotesOff (channel), samplePosition);
        }
    }

    /** Fades the samples of a block that fall into the last fadeLength samples before
        end, by a raised cosine that reaches 0 at the last sample. */
    void fadeOut (juce::AudioBuffer<float>& buffer, int length, juce::int64 position, juce::int64 end, juce::int64 fadeLength)
    {
        const auto fadeStart = end - fadeLength;
        for (int i = juce::jmax (0, (int) juce::jmin ((juce::int64) length, fadeStart - position)); i < length; ++i)
        {
            const auto done = (double) (position + i - fadeStart + 1) / (double) fadeLength;
            const auto gain = (float) (0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * done)));
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.getWritePointer (channel)[i] *= gain;
        }
    }
}

juce::String readMidiFile (const juce::File& file, juce::MidiMessageSequence& events)
{
    const auto name = "'" + file.getFullPathName() + "'";
    if (file.isDirectory())
        return "the MIDI file " + name + " is a directory";
    if (! file.existsAsFile())
        return "the MIDI file " + name + " does not exist";

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return "the MIDI file " + name + " cannot be read";

    juce::MidiFile midi;
    int format = -1;
    if (! midi.readFrom (stream, true, &format))
        return name + " is not a Standard MIDI File";
    if (format == 2)
        return name + " is a MIDI file of format 2 (independent patterns), which cannot be played as one piece";

    midi.convertTimestampTicksToSeconds();

    events.clear();
    for (int track = 0; track < midi.getNumTracks(); ++track)
        events.addSequence (*midi.getTrack (track), 0.0);
    events.sort();
    return {};
}

RenderResult renderSequence (juce::AudioProcessor& processor,
                             const juce::MidiMessageSequence& events,
                             const RenderSettings& settings,
                             const std::function<bool (const juce::AudioBuffer<float>&, int)>& sink,
                             const std::function<void (double)>& progress)
{
    const auto rate = settings.sampleRate;
    const auto blockSize = juce::jmax (1, settings.blockSize);
    const auto toSample = [rate] (double seconds) { return (juce::int64) std::llround (juce::jmax (0.0, seconds) * rate); };

    processor.setNonRealtime (true);
    processor.setChannelLayoutOfBus (false, 0, settings.numChannels == 1 ? juce::AudioChannelSet::mono()
                                                                         : juce::AudioChannelSet::stereo());
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // The last time stamp includes end-of-track events, so a file's trailing rest is kept.
    const auto endSample = toSample (events.getNumEvents() > 0 ? events.getEndTime() : 0.0);
    const auto tailLimit = endSample + toSample (settings.tailSeconds);
    const auto silenceSamples = juce::jmax ((juce::int64) 1, toSample (settings.silenceSeconds));
    const auto fadeSamples = juce::jlimit ((juce::int64) 0, tailLimit, toSample (settings.fadeSeconds));

    const auto numChannels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    RenderResult result;
    int nextEvent = 0;
    bool releasedAll = false;
    juce::int64 position = 0, lastLoud = -1;

    while (position < tailLimit)
    {
        if (releasedAll && position - juce::jmax (lastLoud + 1, endSample) >= silenceSamples)
            break;

        const auto length = (int) juce::jmin ((juce::int64) blockSize, tailLimit - position);
        const auto blockEnd = position + length;

        midi.clear();
        for (; nextEvent < events.getNumEvents(); ++nextEvent)
        {
            const auto& message = events.getEventPointer (nextEvent)->message;
            const auto sample = toSample (message.getTimeStamp());
            if (sample >= blockEnd)
                break;
            if (isPlayed (message))
                midi.addEvent (message, (int) (sample - position));
        }
        if (! releasedAll && endSample < blockEnd)
        {
            addFinalRelease (midi, (int) (endSample - position));
            releasedAll = true;
        }

        buffer.setSize (numChannels, length, false, false, true);
        processor.processBlock (buffer, midi);
        if (fadeSamples > 0 && blockEnd > tailLimit - fadeSamples)
            fadeOut (buffer, length, position, tailLimit, fadeSamples);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < length; ++i)
            {
                const auto level = std::abs (samples[i]);
                result.peak = juce::jmax (result.peak, level);
                if (level > settings.silenceLevel)
                    lastLoud = juce::jmax (lastLoud, position + i);
            }
        }

        if (! sink (buffer, length))
        {
            result.cancelled = true;
            break;
        }

        position = blockEnd;
        if (progress)
            progress (tailLimit > 0 ? juce::jmin (1.0, (double) position / (double) tailLimit) : 1.0);
    }

    processor.releaseResources();
    result.numSamples = position;
    if (progress && ! result.cancelled)
        progress (1.0);
    return result;
}

} // namespace render
