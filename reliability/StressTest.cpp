// The two threads of the processor under load, for a bounded time.
//
// An audio thread calls processBlock back to back with random MIDI while the
// message thread (main) loads Scala texts, edits degrees, sets and fills key maps,
// changes programs, saves and restores state, moves parameters, presses on-screen
// keys and reads what the editor shows, the scope ring among it. Afterwards the
// live tuning must match the guarded sources and a final save and restore must
// round-trip. Built with -fsanitize=thread this is the data-race check; built
// plainly it measures how long processBlock takes under load.
//
//   tessaron_stress [--seconds N] [--seed S]

#include "Harness.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct AudioThreadResult
{
    std::vector<double> blockMicros;   // reserved up front: the audio loop never allocates for it
    long long badBlocks = 0;
    juce::String firstProblem;
};

/** The host's audio callback, back to back until told to stop. */
void runAudio (TessaronProcessor& processor, std::atomic<bool>& stop, uint32_t seed, AudioThreadResult& result)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    harness::RandomMidi random (seed);

    while (! stop.load (std::memory_order_relaxed))
    {
        random.fill (midi, blockSize, 3, 0.55f);

        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto end = std::chrono::steady_clock::now();

        if (result.blockMicros.size() < result.blockMicros.capacity())
            result.blockMicros.push_back (std::chrono::duration<double, std::micro> (end - start).count());

        const auto check = harness::checkBlock (buffer);
        if (! check.ok && result.badBlocks++ == 0)
            result.firstProblem = "sample " + juce::String (check.value) + " on channel " + juce::String (check.channel);
        midi.clear();
    }
}

/** One random message-thread operation. */
class MessageThreadOperations
{
public:
    MessageThreadOperations (TessaronProcessor& p, uint32_t seed)
        : processor (p), rng (seed), parameters (harness::rangedParameters (p)), scalaTexts (harness::scalaTexts (300))
    {
        savedStates.push_back (save (processor));
    }

    void runOne()
    {
        const int choice = (int) (rng() % 100);
        ++counts[(size_t) std::min (choice / 10, 9)];

        if (choice < 10)
        {
            const bool fromArchive = ! scalaTexts.empty() && rng() % 4 != 0;
            const auto text = fromArchive ? scalaTexts[rng() % scalaTexts.size()] : harness::randomScalaText (rng);
            processor.loadScala (text, rng() % 2 == 0 ? juce::String ("stress") : juce::String());
        }
        else if (choice < 20)
        {
            mt::Tuning tuning;
            processor.buildTuning (tuning, false);
            const int n = (int) tuning.degrees.size();
            const int index = (int) (rng() % (unsigned) (n + 2));   // 0 and N + 1 are refused
            processor.editDegree (index, std::uniform_real_distribution<double> (-1200.0, 4800.0) (rng));
        }
        else if (choice < 30)
        {
            switch (rng() % 3)
            {
                case 0:
                {
                    std::array<int, 128> map;
                    for (auto& entry : map)
                        entry = rng() % 5 == 0 ? mt::mutedKey : (int) (rng() % 201) - 100;
                    processor.setKeyMap (map);
                    break;
                }
                case 1:
                    processor.setKeyMapEntry ((int) (rng() % 132) - 2, rng() % 6 == 0 ? mt::mutedKey : (int) (rng() % 97) - 48);
                    break;
                default:
                    processor.fillKeyMap ((TessaronProcessor::KeyMapFill) (rng() % 4));
                    break;
            }
        }
        else if (choice < 40)
        {
            processor.setCurrentProgram ((int) (rng() % 20) - 1);
        }
        else if (choice < 50)
        {
            if (rng() % 2 == 0 || savedStates.size() < 2)
            {
                auto state = save (processor);
                if (savedStates.size() < 12)
                    savedStates.push_back (std::move (state));
                else
                    savedStates[rng() % savedStates.size()] = std::move (state);
            }
            else
            {
                restore (processor, savedStates[rng() % savedStates.size()]);
            }
        }
        else if (choice < 80)
        {
            auto* parameter = parameters[rng() % parameters.size()];
            parameter->setValueNotifyingHost (harness::randomNormalised (rng));
        }
        else if (choice < 90)
        {
            const int note = (int) (rng() % 128);
            if (rng() % 2 == 0)
                processor.keyboardState.noteOn (1, note, 0.8f);
            else
                processor.keyboardState.noteOff (1, note, 0.0f);
        }
        else
        {
            // What the editor's timer reads, the whole scope ring among it.
            readBack += processor.describeScale().length();
            readBack += processor.effectiveKeyMap()[60];
            readBack += processor.lastNote.load() + processor.midiInNoteCount.load();
            readScope();
        }
    }

    /** The scope ring as the editor's scope reads it while the audio thread writes:
        the write position, then every entry. Each entry is a mean of soft-clipped
        samples, so anything beyond +-1 (or not finite) is a broken read. */
    void readScope()
    {
        const int writePos = processor.scopeWritePos.load();
        if (writePos < 0 || writePos >= (int) processor.scopeBuffer.size())
            ++badScopeReads;

        for (const auto& entry : processor.scopeBuffer)
        {
            const float value = entry.load (std::memory_order_relaxed);
            if (! (std::abs (value) <= 1.0f))
                ++badScopeReads;
            scopePeak = std::max (scopePeak, std::abs (value));
        }
        ++scopeReads;
    }

    std::array<long long, 10> counts {};
    long long readBack = 0;
    long long scopeReads = 0, badScopeReads = 0;
    float scopePeak = 0.0f;

private:
    TessaronProcessor& processor;
    std::mt19937 rng;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<juce::String> scalaTexts;
    std::vector<juce::MemoryBlock> savedStates;
};

bool sameTuning (const mt::Tuning& a, const mt::Tuning& b)
{
    return a.rootNote == b.rootNote && a.rootFrequency == b.rootFrequency && a.stretch == b.stretch
        && a.transpose == b.transpose && a.layout == b.layout && a.keyMap == b.keyMap
        && a.degrees == b.degrees && a.period == b.period;
}

int fail (const char* what)
{
    std::printf ("FAIL: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10.0;
    uint32_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        if (option == "--seconds")   seconds = std::atof (argv[i + 1]);
        else if (option == "--seed") seed = (uint32_t) std::strtoul (argv[i + 1], nullptr, 10);
    }

    const juce::ScopedJuceInitialiser_GUI juce;   // this thread is the message thread
    int failures = 0;

    {
        ProcessorHarness host (sampleRate, 2, blockSize);
        auto& processor = host.processor;

        MessageThreadOperations operations (processor, seed * 7919u + 1u);

        AudioThreadResult audio;
        audio.blockMicros.reserve ((size_t) (seconds * 200000.0) + 1000);
        std::atomic<bool> stop { false };
        std::thread audioThread (runAudio, std::ref (processor), std::ref (stop), seed, std::ref (audio));

        const auto start = std::chrono::steady_clock::now();
        long long operationCount = 0;
        while (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() < seconds)
        {
            operations.runOne();
            if (++operationCount % 64 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);   // timers and async updates
        }

        stop = true;
        audioThread.join();

        const auto times = harness::summarise (audio.blockMicros);
        std::printf ("stress: %.1f s, %lld message-thread operations, %zu blocks of %d samples, %d full tuning builds\n",
                     seconds, operationCount, times.count, blockSize, processor.liveTuningBuildCount());
        std::printf ("stress: processBlock median %.1f us, p99 %.1f us, p99.9 %.1f us, longest %.1f us (%.1f x median); "
                     "real-time budget %.1f us\n",
                     times.median, times.p99, times.p999, times.max, times.max / std::max (times.median, 1e-9),
                     blockSize / sampleRate * 1e6);

        std::printf ("stress: the scope ring read %lld times while the audio thread wrote it, largest entry %.3f\n",
                     operations.scopeReads, (double) operations.scopePeak);
        if (operations.scopeReads == 0)
            failures += fail ("the scope ring was never read");
        if (operations.badScopeReads > 0)
        {
            std::printf ("FAIL: %lld scope ring values or write positions out of range\n", operations.badScopeReads);
            ++failures;
        }

        if (audio.badBlocks > 0)
        {
            std::printf ("FAIL: %lld blocks with a non-finite sample or one beyond +-1, first: %s\n",
                         audio.badBlocks, audio.firstProblem.toRawUTF8());
            ++failures;
        }

        // Consistency: with the threads quiet, one more block must leave the live
        // tuning equal to a blocking build from the sources.
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            mt::Tuning fromSources;
            processor.buildTuning (fromSources, false);
            if (! sameTuning (processor.liveTuning(), fromSources))
                failures += fail ("the live tuning differs from the tuning sources after the stress");
        }

        // A final save and restore round-trips, in place and into a fresh processor.
        const auto saved = save (processor);
        restore (processor, saved);
        if (save (processor) != saved)
            failures += fail ("saving after restoring the final state gives a different block");

        TessaronProcessor fresh;
        restore (fresh, saved);
        if (save (fresh) != saved)
            failures += fail ("a fresh processor restored from the final state saves a different block");
    }

    std::printf (failures == 0 ? "stress: OK\n" : "stress: FAILED\n");
    return failures == 0 ? 0 : 1;
}
