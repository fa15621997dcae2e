/*  What the open editor costs: the process CPU time over 10 s of real time, with the
    audio rendered in real time on a thread of its own as a device would, once without
    the editor and once with it open in a window (its 30 Hz tick repainting the wheel,
    the scope, the envelopes, the keys and the read-outs). Reported as per cent of one
    core: "without", "with" and their difference "editor".

        xvfb-run -a -s "-screen 0 1600x1200x24" tessaron_editor_bench

    "idle" plays nothing; "chord16" holds a 16-note chord, so the scope, the wheel and
    the keys change at every tick.
*/
#include "ProcessorHarness.h"
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int measuredMilliseconds = 10000;

    double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    /** Renders blocks at the pace of a real device, on its own thread. */
    class PacedAudio : public juce::Thread
    {
    public:
        PacedAudio (ProcessorHarness& h, juce::MidiBuffer firstBlock)
            : juce::Thread ("audio"), host (h), pending (std::move (firstBlock))
        {
            startThread (juce::Thread::Priority::highest);
        }

        ~PacedAudio() override { stopThread (2000); }

        void run() override
        {
            const auto blockTime = std::chrono::duration<double> (blockSize / sampleRate);
            auto next = std::chrono::steady_clock::now();
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            midi.swapWith (pending);
            while (! threadShouldExit())
            {
                host.processor.processBlock (host.buffer, midi);
                midi.clear();
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
                std::this_thread::sleep_until (next);
            }
        }

    private:
        ProcessorHarness& host;
        juce::MidiBuffer pending;
    };

    /** Per cent of one core the process used while the message loop ran for the measured time. */
    double measure (ProcessorHarness& host, int notes, bool withEditor)
    {
        juce::MidiBuffer chord;
        for (int i = 0; i < notes; ++i)
            chord.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * i, (juce::uint8) 100), 0);

        std::unique_ptr<TessaronEditor> editor;
        if (withEditor)
        {
            editor.reset (new TessaronEditor (host.processor));
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        PacedAudio audio (host, chord);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);   // settle: window up, notes started

        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (measuredMilliseconds);
        const double cpu = processCpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();

        return 100.0 * cpu / wall;
    }

    void editorCost (benchmark::State& state)
    {
        const char* display = std::getenv ("DISPLAY");
        if (display == nullptr || *display == 0)
        {
            state.SkipWithError ("needs an X display: run it through xvfb-run");
            return;
        }

        const int notes = (int) state.range (0);
        for (auto _ : state)
        {
            double without = 0.0, with = 0.0;
            {
                ProcessorHarness host (sampleRate, 2, blockSize);
                without = measure (host, notes, false);
            }
            {
                ProcessorHarness host (sampleRate, 2, blockSize);
                with = measure (host, notes, true);
            }
            state.counters["without"] = without;
            state.counters["with"] = with;
            state.counters["editor"] = with - without;
        }
    }
}

//==============================================================================
// Last in the file: X11's macros would clash with JUCE's names above.
#include "WindowManagerAtoms.h"

namespace
{
    /** The editor's window needs them before JUCE opens its display. */
    const WindowManagerAtoms windowManagerAtoms;
}

BENCHMARK (editorCost)->Name ("editorCost/idle")->Arg (0)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (editorCost)->Name ("editorCost/chord16")->Arg (16)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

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
