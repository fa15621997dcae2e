// libFuzzer target: TessaronProcessor::setStateInformation on arbitrary blocks.
//
// A custom mutator keeps most inputs well-formed "VC2!" blocks (magic, length,
// UTF-8 XML, terminating zero) whose XML, parameter values and "SCALES" texts are
// mutated, so the fuzzer gets past the envelope; the rest are mutated raw. Seeds
// are valid states written by tessaron_fuzz_seeds.
//
// Each input goes into a fresh, prepared processor. Beyond memory and UB checks:
// the tuning built from the restored state keeps its invariants, every key played
// renders finite samples within +-1, and saving the restored state and restoring
// that again saves the same block.

#include "ProcessorHarness.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace
{
constexpr uint32_t magic = 0x21324356;   // "VC2!" little-endian
constexpr size_t headerSize = 8;

[[noreturn]] void fault (const char* what)
{
    std::fprintf (stderr, "fuzz_state_information: %s\n", what);
    std::abort();
}

bool isEnvelope (const uint8_t* data, size_t size)
{
    uint32_t m = 0;
    if (size <= headerSize)
        return false;
    std::memcpy (&m, data, 4);
    return m == magic;
}

void writeHeader (uint8_t* data, uint32_t textLength)
{
    std::memcpy (data, &magic, 4);
    std::memcpy (data + 4, &textLength, 4);
}

void checkTuning (TessaronProcessor& processor)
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
void render (TessaronProcessor& processor)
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
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: libFuzzer leaves through exit(), after JUCE's own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    if (seed % 5 == 0 || ! isEnvelope (data, size) || maxSize <= headerSize + 1)
        return LLVMFuzzerMutate (data, size, maxSize);

    // Mutate the text only, then rebuild the envelope around it.
    size_t textSize = size - headerSize;
    if (textSize > 0 && data[headerSize + textSize - 1] == 0)
        --textSize;
    textSize = LLVMFuzzerMutate (data + headerSize, textSize, maxSize - headerSize - 1);
    data[headerSize + textSize] = 0;
    writeHeader (data, (uint32_t) textSize + 1);
    return headerSize + textSize + 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ProcessorHarness host (48000.0, 2, 128);
    auto& processor = host.processor;

    processor.setStateInformation (data, (int) size);
    checkTuning (processor);
    render (processor);

    const auto first = save (processor);
    processor.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = save (processor);
    if (second != first)
    {
        std::fprintf (stderr, "first save:\n%s\nsecond save:\n%s\n",
                      (const char*) first.getData() + headerSize, (const char*) second.getData() + headerSize);
        fault ("saving, restoring and saving again gives a different block");
    }
    return 0;
}
