#pragma once

// Shared helpers of the reliability programs (stress test, soak, fuzz seeds):
// processor state, Scala texts from the test archive, random MIDI, block checks
// and block-time statistics.

#include "plugin/PluginProcessor.h"
#include "tuning/SystemsCatalogue.h"
#include "ProcessorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace harness
{

/** Any of the tuning systems, the user scales included. */
inline mt::System randomSystem (std::mt19937& rng)
{
    return (mt::System) (rng() % (unsigned) mt::numSystems);
}

/** Every Scala text of the test archive (TESSARON_SCALA_DIR), at most `limit`,
    picked evenly across the sorted list so every run reads the same ones. */
inline std::vector<juce::String> scalaTexts (size_t limit)
{
    const juce::File root (TESSARON_SCALA_DIR);
    auto files = root.findChildFiles (juce::File::findFiles, true, "*.scl");
    std::sort (files.begin(), files.end());

    std::vector<juce::String> texts;
    if (files.isEmpty())
        return texts;

    const size_t count = std::min (limit, (size_t) files.size());
    for (size_t i = 0; i < count; ++i)
        texts.push_back (files[(int) (i * (size_t) files.size() / count)].loadFileAsString());
    return texts;
}

/** A small Scala text of random degrees (ratios and cents, some unsorted or negative). */
inline juce::String randomScalaText (std::mt19937& rng)
{
    std::uniform_int_distribution<int> countDist (1, 60);
    std::uniform_real_distribution<double> cents (-300.0, 3000.0);
    const int count = countDist (rng);

    juce::String text ("! random\nrandom scale\n " + juce::String (count) + "\n!\n");
    for (int i = 0; i < count; ++i)
    {
        if (rng() % 3 == 0)
            text << " " << (int) (rng() % 63 + 1) << "/" << (int) (rng() % 31 + 1) << "\n";
        else
            text << " " << juce::String (cents (rng), 5) << "\n";
    }
    return text;
}

/** Adds random performance events to a block: notes on all 16 channels, velocity-0
    note-offs, pitch bend, sustain (CC64), sostenuto (CC66) and all-notes-off (CC123). */
class RandomMidi
{
public:
    explicit RandomMidi (uint32_t seed) : rng (seed) {}

    /** eventsPerBlock is the mean number of events; noteOnShare the share of note-ons. */
    void fill (juce::MidiBuffer& midi, int numSamples, double eventsPerBlock, float noteOnShare = 0.5f)
    {
        std::uniform_int_distribution<int> position (0, std::max (0, numSamples - 1));
        std::poisson_distribution<int> count (std::max (eventsPerBlock, 1e-6));
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        const int n = count (rng);
        for (int e = 0; e < n; ++e)
        {
            const int channel = (int) (rng() % 16) + 1;
            const int note = (int) (rng() % 128);
            const float r = unit (rng);
            juce::MidiMessage message;

            if (r < noteOnShare)
                message = juce::MidiMessage::noteOn (channel, note, (juce::uint8) (rng() % 127 + 1));
            else if (r < noteOnShare + (1.0f - noteOnShare) * 0.6f)
                message = rng() % 4 == 0 ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) 0)
                                         : juce::MidiMessage::noteOff (channel, note);
            else if (r < noteOnShare + (1.0f - noteOnShare) * 0.8f)
                message = juce::MidiMessage::pitchWheel (channel, (int) (rng() % 16384));
            else if (r < noteOnShare + (1.0f - noteOnShare) * 0.97f)
                message = juce::MidiMessage::controllerEvent (channel, rng() % 2 == 0 ? 64 : 66, rng() % 2 == 0 ? 0 : 127);
            else
                message = juce::MidiMessage::allNotesOff (channel);

            midi.addEvent (message, position (rng));
        }
    }

    std::mt19937 rng;
};

/** Releases everything: note-offs for every key on every channel and both pedals up. */
inline void releaseEverything (juce::MidiBuffer& midi)
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 66, 0), 0);
        for (int note = 0; note < 128; ++note)
            midi.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
    }
}

/** What a block check found: the first bad sample, or nothing. */
struct BlockCheck
{
    bool ok = true;
    int channel = -1, sample = -1;
    float value = 0.0f;
    float peak = 0.0f;     ///< largest magnitude seen
    bool silent = true;    ///< every sample exactly zero
};

inline BlockCheck checkBlock (const juce::AudioBuffer<float>& buffer)
{
    BlockCheck result;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = data[i];
            if (x != 0.0f)
                result.silent = false;
            if (! std::isfinite (x) || std::abs (x) > 1.0f)
            {
                if (result.ok)
                {
                    result.ok = false;
                    result.channel = ch;
                    result.sample = i;
                    result.value = x;
                }
                continue;
            }
            result.peak = std::max (result.peak, std::abs (x));
        }
    }
    return result;
}

/** Order statistics of measured times. */
struct TimeSummary
{
    size_t count = 0;
    double median = 0, p99 = 0, p999 = 0, max = 0;
};

inline TimeSummary summarise (std::vector<double> values)
{
    TimeSummary s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort (values.begin(), values.end());
    auto at = [&values] (double q) { return values[std::min (values.size() - 1, (size_t) (q * (double) values.size()))]; };
    s.median = at (0.5);
    s.p99 = at (0.99);
    s.p999 = at (0.999);
    s.max = values.back();
    return s;
}

/** The parameters of a processor, in host order. */
inline std::vector<juce::RangedAudioParameter*> rangedParameters (TessaronProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.push_back (ranged);
    return result;
}

/** A normalised value that often hits the ends of the range exactly. */
inline float randomNormalised (std::mt19937& rng)
{
    switch (rng() % 8)
    {
        case 0:  return 0.0f;
        case 1:  return 1.0f;
        default: return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
    }
}

} // namespace harness
