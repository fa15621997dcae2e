/*  Rendering speed of the whole block path (processBlock with voices, reverb and output
    stage), reported as a real-time factor: seconds of audio rendered per second of CPU.

        tessaron_bench --benchmark_repetitions=5 --benchmark_min_time=1

    On a shared machine, pin it to one core (taskset -c N) and read the medians.
    TESSARON_NO_AVX=1 times the four-lane oscillator and reverb code instead of the AVX one.
*/
#include "dsp/HallReverb.h"
#include "ProcessorHarness.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    constexpr double sampleRate = 48000.0;

    struct Setting
    {
        Param id;
        float value;
    };

    /** Renders blocks of a held chord of `numNotes`, its notes `spacing` samples apart. */
    void renderBlocks (benchmark::State& state, std::initializer_list<Setting> settings, int numNotes,
                       int blockSize = 512, int spacing = 0)
    {
        ProcessorHarness host (sampleRate, 2, blockSize);
        for (const auto& s : settings)
            host.set (s.id, s.value);
        host.prepare();   // the settings apply without a ramp

        auto& processor = host.processor;
        auto& buffer = host.buffer;
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        for (int i = 0; i < numNotes; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * i, (juce::uint8) 100), spacing * i);
        processor.processBlock (buffer, midi);

        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                         benchmark::Counter::kIsRate);
    }

    /** Sixteen voices with eight copies of two band-limited oscillators each (saw and
        pulse), noise, the filter swept by envelope and LFO, reverb on. */
    const std::initializer_list<Setting> worstSound { { Param::unison, 8 }, { Param::wave1, 2 }, { Param::wave2, 4 }, { Param::noise, 0.2f },
                                                      { Param::fenv, 0.5f }, { Param::lfofilter, 0.5f }, { Param::detune, 20 },
                                                      { Param::spread, 1 }, { Param::hall, 0.3f }, { Param::sustain, 1 } };

    void worstCase (benchmark::State& state)
    {
        renderBlocks (state, worstSound, 16);
    }

    /** The same in the small blocks some hosts use. */
    void worstCaseIn32SampleBlocks (benchmark::State& state)
    {
        renderBlocks (state, worstSound, 16, 32);
    }

    /** The same with drift and vibrato, which add sines and powers per copy and tick. */
    void worstCaseWithDrift (benchmark::State& state)
    {
        renderBlocks (state, { { Param::unison, 8 }, { Param::wave1, 2 }, { Param::wave2, 4 }, { Param::noise, 0.2f },
                               { Param::fenv, 0.5f }, { Param::lfofilter, 0.5f }, { Param::drift, 10 }, { Param::vibrato, 15 },
                               { Param::detune, 20 }, { Param::spread, 1 }, { Param::hall, 0.3f }, { Param::sustain, 1 } },
                      16);
    }

    /** No note at all: the fixed cost of the block (reverb, soft clipping, scope). */
    void noVoices (benchmark::State& state)
    {
        renderBlocks (state, { { Param::hall, 0.3f } }, 0);
    }

    /** One voice, one copy, default sound. */
    void lightCase (benchmark::State& state)
    {
        renderBlocks (state, { { Param::unison, 1 } }, 1);
    }

    /** The default sound (one copy per voice) as a sixteen-note chord: the voices side by side. */
    void defaultSoundChord (benchmark::State& state)
    {
        renderBlocks (state, {}, 16);
    }

    /** The same chord as a hand strikes it, its notes 29 samples apart (9 ms in all): each
        voice's control tick falls on a sample of its own. */
    void defaultSoundChordStruckByHand (benchmark::State& state)
    {
        renderBlocks (state, {}, 16, 512, 29);
    }

    /** The reverb alone, on stereo blocks of 512 samples of noise, with the hall at 0.3. */
    template <typename Reverb>
    void reverbAlone (benchmark::State& state)
    {
        constexpr int blockSize = 512;
        auto reverb = std::make_unique<Reverb>();
        reverb->setSampleRate (sampleRate);
        juce::Reverb::Parameters parameters;
        parameters.roomSize = 0.82f;
        parameters.damping = 0.4f;
        parameters.wetLevel = 0.15f;
        parameters.dryLevel = 0.895f;
        reverb->setParameters (parameters);

        juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);

        for (auto _ : state)
        {
            buffer.makeCopyOf (noise, true);
            reverb->processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                         benchmark::Counter::kIsRate);
    }

    /** The project's reverb and juce::Reverb, whose samples it reproduces. */
    void hallReverbAlone (benchmark::State& state) { reverbAlone<HallReverb> (state); }
    void juceReverbAlone (benchmark::State& state) { reverbAlone<juce::Reverb> (state); }
}

BENCHMARK (worstCase)->Unit (benchmark::kMillisecond);
BENCHMARK (worstCaseIn32SampleBlocks)->Unit (benchmark::kMicrosecond);
BENCHMARK (worstCaseWithDrift)->Unit (benchmark::kMillisecond);
BENCHMARK (lightCase)->Unit (benchmark::kMicrosecond);
BENCHMARK (defaultSoundChord)->Unit (benchmark::kMicrosecond);
BENCHMARK (defaultSoundChordStruckByHand)->Unit (benchmark::kMicrosecond);
BENCHMARK (noVoices)->Unit (benchmark::kMicrosecond);
BENCHMARK (hallReverbAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (juceReverbAlone)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
