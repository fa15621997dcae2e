#pragma once

// What the saved-state fuzz targets check for every input, beyond memory and UB: the
// input goes into a fresh, prepared processor; the tuning built from the restored state
// keeps its invariants, every key played renders finite samples within +-1, the state
// saved then is readable, holds each parameter once, and restoring and saving it again
// saves the same block.

#include "ProcessorHarness.h"
#include "state/SavedState.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

inline constexpr uint32_t magic = 0x21324356;   // "VC2!" little-endian
inline constexpr size_t headerSize = 8;

[[noreturn]] inline void fault (const char* what)
{
    std::fprintf (stderr, "saved-state fuzzer: %s\n", what);
    std::abort();
}

inline void initialiseJuce()
{
    // Never destroyed: libFuzzer leaves through exit(), after JUCE's own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

inline bool isEnvelope (const uint8_t* data, size_t size)
{
    uint32_t m = 0;
    if (size <= headerSize)
        return false;
    std::memcpy (&m, data, 4);
    return m == magic;
}

inline void writeHeader (uint8_t* data, uint32_t textLength)
{
    std::memcpy (data, &magic, 4);
    std::memcpy (data + 4, &textLength, 4);
}

inline void checkTuning (TessaronProcessor& processor)
{
    mt::Tuning tuning;
    processor.buildTuning (tuning, false);
    if (tuning.degrees.empty() || tuning.degrees.size() > 4096)
        fault ("a restored tuning with a degree count outside 1..4096");
    if (tuning.degrees[0] != 0.0)
        fault ("a restored tuning whose first degree is not 0");
    if (! (tuning.period > 0.5))
        fault ("a restored tuning whose period is not above 0.5 cents");
}

/** Plays every key at once (the synthesiser steals voices) with the wheel moved. */
inline void render (TessaronProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (int block = 0; block < 2; ++block)
    {
        if (block == 0)
        {
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
            for (int note = 0; note < 128; ++note)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note % 64);
        }

        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample (ch, i);
                if (! std::isfinite (x) || std::abs (x) > 1.0f)
                {
                    std::fprintf (stderr, "block %d, channel %d, sample %d: %g\n", block, ch, i, (double) x);
                    fault ("a restored state renders a sample that is not finite or beyond +-1");
                }
            }
    }
}

/** A saved block the processor itself can read again, each parameter in it once. */
inline void checkSaved (TessaronProcessor& processor, const juce::MemoryBlock& saved)
{
    const auto read = savedstate::readStateBlock (saved.getData(), (int) saved.getSize(), processor.parameters.state.getType());
    if (read.xml == nullptr)
    {
        std::fprintf (stderr, "the saved state %s\n", read.problem.toRawUTF8());
        fault ("a restored state saves a block that cannot be read");
    }

    std::set<juce::String> ids;
    for (auto* child : read.xml->getChildIterator())
        if (child->hasAttribute ("id") && ! ids.insert (child->getStringAttribute ("id")).second)
            fault ("a restored state saves a parameter twice");
}

inline void checkRestoring (const uint8_t* data, size_t size)
{
    ProcessorHarness host (48000.0, 2, 128);
    auto& processor = host.processor;

    processor.setStateInformation (data, (int) size);
    checkTuning (processor);
    render (processor);

    const auto first = save (processor);
    checkSaved (processor, first);
    processor.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = save (processor);
    if (second != first)
    {
        std::fprintf (stderr, "first save:\n%s\nsecond save:\n%s\n",
                      (const char*) first.getData() + headerSize, (const char*) second.getData() + headerSize);
        fault ("saving, restoring and saving again gives a different block");
    }
}
