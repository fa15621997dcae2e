#pragma once

#include "plugin/PluginProcessor.h"
#include "StateBlocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

/**
    A real TessaronProcessor driven the way a host drives it: prepared, then fed
    blocks with MIDI. Every rendered sample is kept for analysis.
*/
struct ProcessorHarness
{
    explicit ProcessorHarness (double sampleRate = 48000.0, int channels = 2, int blockSize = 512)
        : rate (sampleRate), block (blockSize), buffer (channels, blockSize), output ((size_t) channels)
    {
        processor.setPlayConfigDetails (0, channels, sampleRate, blockSize);
        prepare();
        midi.ensureSize (4096);
    }

    /** Sets a plain parameter value through the host-notifying path. */
    void set (Param id, float plainValue) { processor.setPlainValueNotifyingHost (id, plainValue); }

    /** Prepares again, e.g. so that a changed gain applies without a ramp. */
    void prepare() { processor.prepareToPlay (rate, block); }

    /** A clean sine from oscillator 1 alone: for pitch measurements. */
    void setPureSine()
    {
        set (Param::wave1, 0);
        set (Param::wave2, 0);
        set (Param::mix, 0.0f);
        set (Param::osc2fine, 0.0f);
        set (Param::unison, 1);
        set (Param::drift, 0.0f);
        set (Param::vibrato, 0.0f);
        set (Param::lfofilter, 0.0f);
        set (Param::fenv, 0.0f);
        set (Param::hall, 0.0f);
        set (Param::noise, 0.0f);
        set (Param::cutoff, 20000.0f);
        set (Param::resonance, 0.0f);
        set (Param::sustain, 1.0f);
        prepare();
    }

    /** Renders `samples` more samples; event positions are relative to the first of them.
        Returns the peak magnitude of what it rendered; `finite` turns false for good
        once a sample is not finite. */
    float render (int samples, const juce::MidiBuffer& events = {})
    {
        float peak = 0.0f;
        for (int offset = 0; offset < samples;)
        {
            const int n = std::min (samples - offset, block);
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            midi.clear();
            midi.addEvents (events, offset, n, -offset);

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const float* samplesOut = buffer.getReadPointer (ch);
                output[(size_t) ch].insert (output[(size_t) ch].end(), samplesOut, samplesOut + n);
                for (int i = 0; i < n; ++i)
                {
                    finite = finite && std::isfinite (samplesOut[i]);
                    peak = std::max (peak, std::abs (samplesOut[i]));
                }
            }
            offset += n;
        }
        return peak;
    }

    float render (double seconds, const juce::MidiBuffer& events = {}) { return render (samplesFor (seconds), events); }

    int samplesFor (double seconds) const { return (int) std::lround (seconds * rate); }
    int position() const { return (int) output[0].size(); }
    const std::vector<float>& channel (int ch) const { return output[(size_t) ch]; }

    static juce::MidiBuffer noteOn (int note, juce::uint8 velocity = 127, int samplePosition = 0, int midiChannel = 1)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOn (midiChannel, note, velocity), samplePosition);
        return events;
    }

    static juce::MidiBuffer noteOff (int note, int samplePosition = 0, int midiChannel = 1)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOff (midiChannel, note), samplePosition);
        return events;
    }

    TessaronProcessor processor;
    double rate;
    int block;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> output;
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
