#include "MidiRenderer.h"

#include "StopSignals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace render
{
namespace
{
    /** The messages the synthesiser plays (SysEx for its tuning messages); meta events
        and program changes are dropped. */
    bool isPlayed (const juce::MidiMessage& m)
    {
        return m.isNoteOnOrOff() || m.isPitchWheel() || m.isController() || m.isSysEx();
    }

    /** Adds an event behind all others in the buffer, for a position no earlier than
        theirs: what addEvent does, without its search through the whole buffer for the
        place. A block's events come in order, and thousands may share one instant. */
    void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& m, int samplePosition)
    {
        const auto numBytes = m.getRawDataSize();
        if (numBytes <= 0 || numBytes > 0xffff)
            return;   // addEvent takes no such message either
        const auto time = (juce::int32) samplePosition;
        const auto size = (juce::uint16) numBytes;
        buffer.data.addArray (reinterpret_cast<const juce::uint8*> (&time), (int) sizeof (time));
        buffer.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));
        buffer.data.addArray (m.getRawData(), numBytes);
    }

    /** Lifts sustain and sostenuto and releases all notes on every channel. */
    void addFinalRelease (juce::MidiBuffer& buffer, int samplePosition)
    {
        for (int channel = 1; channel <= 16; ++channel)
        {
            appendInOrder (buffer, juce::MidiMessage::controllerEvent (channel, 64, 0), samplePosition);
            appendInOrder (buffer, juce::MidiMessage::controllerEvent (channel, 66, 0), samplePosition);
            appendInOrder (buffer, juce::MidiMessage::allNotesOff (channel), samplePosition);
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

namespace
{
    /** One track chunk's events with their tick times; reading stops at the first damage,
        whose place and kind it reports. */
    struct TrackReader
    {
        const juce::uint8* data;
        size_t size;
        size_t fileOffset;                  ///< where data starts in the file
        size_t pos = 0;
        juce::String damage;                ///< empty while the track reads cleanly
        size_t damageAt = 0;                ///< the byte of the file where it is

        bool fail (size_t at, const char* what)
        {
            damage = what;
            damageAt = fileOffset + at;
            return false;
        }

        bool readVariableLength (juce::uint32& value)
        {
            value = 0;
            for (int i = 0; i < 4; ++i)
            {
                if (pos >= size)
                    return false;
                const auto byte = data[pos++];
                value = (value << 7) | (byte & 0x7f);
                if ((byte & 0x80) == 0)
                    return true;
            }
            return false;
        }

        std::vector<juce::MidiMessage> read()
        {
            std::vector<juce::MidiMessage> track;
            double ticks = 0.0;
            int runningStatus = 0;

            while (pos < size)
            {
                const auto eventStart = pos;
                juce::uint32 delta = 0;
                if (! readVariableLength (delta))
                {
                    fail (eventStart, "a time that runs past the end of its track");
                    break;
                }
                ticks += delta;
                if (pos >= size)
                {
                    fail (eventStart, "an event that runs past the end of its track");
                    break;
                }

                int status = data[pos];
                if (status >= 0x80)
                    ++pos;
                else if (runningStatus != 0)
                    status = runningStatus;
                else
                {
                    fail (pos, "a data byte without a status byte");
                    break;
                }

                if (status == 0xff || status == 0xf0 || status == 0xf7)
                {
                    // Meta events (with their type byte) and SysEx carry their own length.
                    const auto headerStart = pos;
                    if (status == 0xff && pos++ >= size)
                    {
                        fail (eventStart, "an event that runs past the end of its track");
                        break;
                    }
                    juce::uint32 length = 0;
                    if (! readVariableLength (length) || length > size - pos)
                    {
                        fail (eventStart, "an event that runs past the end of its track");
                        break;
                    }
                    if (status == 0xff)
                    {
                        juce::MemoryBlock meta (data + headerStart - 1, pos - headerStart + 1 + length);
                        track.emplace_back (meta.getData(), (int) meta.getSize(), ticks);
                    }
                    else if (status == 0xf0)
                    {
                        const auto ended = length > 0 && data[pos + length - 1] == 0xf7;   // the message adds its own F7
                        track.push_back (juce::MidiMessage::createSysExMessage (data + pos, (int) length - (ended ? 1 : 0)));
                        track.back().setTimeStamp (ticks);
                    }
                    pos += length;
                    continue;
                }

                if (status > 0xf0)
                {
                    fail (eventStart, "a status byte that a MIDI file cannot hold");
                    break;
                }

                const auto numData = (status & 0xe0) == 0xc0 ? 1u : 2u;   // program change and channel pressure have one
                if (numData > size - pos)
                {
                    fail (eventStart, "an event that runs past the end of its track");
                    break;
                }
                if (data[pos] >= 0x80 || (numData == 2 && data[pos + 1] >= 0x80))
                {
                    fail (eventStart, "an event that ends early");
                    break;
                }
                runningStatus = status;
                track.push_back (numData == 1 ? juce::MidiMessage (status, data[pos], ticks)
                                              : juce::MidiMessage (status, data[pos], data[pos + 1], ticks));
                pos += numData;
            }
            return track;
        }
    };

    juce::uint32 bigEndian32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
    int bigEndian16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }
}

juce::String readMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String* warning)
{
    const auto name = "'" + file.getFullPathName() + "'";
    if (file.isDirectory())
        return "the MIDI file " + name + " is a directory";
    if (! file.existsAsFile())
        return "the MIDI file " + name + " does not exist";

    juce::MemoryBlock bytes;
    if (! readFileUnlessStopped (file, bytes))
        return stopSignal() != 0 ? "interrupted" : "the MIDI file " + name + " cannot be read";
    return parseMidiFile (bytes, name, events, warning);
}

juce::String parseMidiFile (const juce::MemoryBlock& bytes, const juce::String& name, juce::MidiMessageSequence& events,
                            juce::String* warning)
{
    if (warning != nullptr)
        warning->clear();
    events.clear();

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    const auto notMidi = name + " is not a Standard MIDI File";

    // An RMID file wraps the Standard MIDI File in a RIFF chunk.
    size_t pos = 0;
    if (size >= 12 && std::memcmp (data, "RIFF", 4) == 0)
        for (size_t at = 12; at + 8 <= juce::jmin (size, (size_t) 64); ++at)
            if (std::memcmp (data + at, "MThd", 4) == 0)
            {
                pos = at;
                break;
            }

    if (size < pos + 14 || std::memcmp (data + pos, "MThd", 4) != 0 || bigEndian32 (data + pos + 4) < 6
        || bigEndian32 (data + pos + 4) > size - pos - 8)
        return notMidi;

    const auto format = bigEndian16 (data + pos + 8);
    const auto numTracks = bigEndian16 (data + pos + 10);
    const auto division = bigEndian16 (data + pos + 12);
    pos += 8 + bigEndian32 (data + pos + 4);

    if (format == 2)
        return name + " is a MIDI file of format 2 (independent patterns), which cannot be played as one piece";
    if (format > 2)
        return name + " is a MIDI file of the unknown format " + juce::String (format);
    if (division == 0)
        return name + " gives 0 ticks per beat, so its events have no times";

    juce::MidiFile midi;
    if ((division & 0x8000) != 0)
    {
        const auto framesPerSecond = -(int) (signed char) (division >> 8);
        const auto ticksPerFrame = division & 0xff;
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30)
            return name + " gives its times in SMPTE frames at the unknown rate of " + juce::String (framesPerSecond) + " a second";
        if (ticksPerFrame == 0)
            return name + " gives 0 ticks per SMPTE frame, so its events have no times";
    }
    // The division word as the file holds it, SMPTE or not: setSmpteTimeFormat would
    // shift a negative number.
    midi.setTicksPerQuarterNote (division);

    // Chunks of other types are skipped, as the format asks of readers.
    juce::StringArray damaged;
    for (int trackNumber = 1; trackNumber <= numTracks && pos + 8 <= size;)
    {
        const auto chunkSize = (size_t) bigEndian32 (data + pos + 4);
        const bool isTrack = std::memcmp (data + pos, "MTrk", 4) == 0;
        const auto body = pos + 8;
        const auto available = juce::jmin (chunkSize, size - body);
        if (isTrack)
        {
            TrackReader reader { data + body, available, body, 0, {}, 0 };
            auto track = reader.read();
            if (reader.damage.isEmpty() && available < chunkSize)
                reader.fail (available, "the file ends inside it");
            if (reader.damage.isNotEmpty())
                damaged.add ("track " + juce::String (trackNumber) + " at byte " + juce::String ((juce::int64) reader.damageAt)
                             + " (" + reader.damage + ")");

            // Note-offs before note-ons at the same tick, so a repeated note sounds again.
            std::stable_sort (track.begin(), track.end(), [] (const auto& a, const auto& b)
            {
                const auto ta = a.getTimeStamp(), tb = b.getTimeStamp();
                return ta < tb || (ta == tb && a.isNoteOff() && b.isNoteOn());
            });
            juce::MidiMessageSequence sequence;
            for (const auto& m : track)
                sequence.addEvent (m);   // in order, so each goes to the end at once
            midi.addTrack (sequence);
            ++trackNumber;
        }
        if (available < chunkSize)
            break;
        pos = body + chunkSize;
    }

    if (warning != nullptr)
        *warning = damaged.isEmpty() ? juce::String()
                                     : name + " is damaged in " + damaged.joinIntoString (", ")
                                           + "; only the events before the damage are played";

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
                appendInOrder (midi, message, (int) (sample - position));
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
