#pragma once

#include "PluginProcessor.h"

#include <cmath>

/** Drives a real TessaronProcessor the way a host does: prepared, then fed blocks. */
struct ProcessorHarness
{
    explicit ProcessorHarness (double sampleRate = 48000.0, int channels = 2, int blockSize = 512)
        : rate (sampleRate), block (blockSize), buffer (channels, blockSize)
    {
        processor.setPlayConfigDetails (0, channels, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (4096);
    }

    void set (const char* id, float plainValue) { processor.setPlainValueNotifyingHost (id, plainValue); }

    /** Renders `samples` samples; `events` go into the first block. Returns the peak magnitude. */
    float render (int samples, const juce::MidiBuffer& events = {})
    {
        float peak = 0.0f;
        bool first = true;
        while (samples > 0)
        {
            const int n = std::min (samples, block);
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            midi.clear();
            if (first)
                midi.addEvents (events, 0, n, 0);
            first = false;

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (s);
                    peak = std::max (peak, std::abs (s));
                }
            samples -= n;
        }
        return peak;
    }

    static juce::MidiBuffer noteOn (int note, float velocity = 1.0f, int channel = 1)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), 0);
        return events;
    }

    static juce::MidiBuffer noteOff (int note, int channel = 1)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
        return events;
    }

    TessaronProcessor processor;
    double rate;
    int block;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    bool finite = true;
};

/** Counts the parameter changes a host would be told about. */
struct HostNotificationCounter : juce::AudioProcessorListener
{
    explicit HostNotificationCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotificationCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    juce::Array<int> changed;
};
