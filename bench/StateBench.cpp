/*  Restoring hostile saved states through setStateInformation, as a host does: a wide
    state (one element with many attributes) and a deep one (elements nested in each
    other). Each runs at sizes ten times apart; the time a restore takes must grow with
    the size of the block and no faster, so the rate counters ("attributes/s",
    "levels/s") stay the same across sizes, and the BigO line fits O(N) with a small RMS.

        tessaron_state_bench --benchmark_repetitions=3

    A wide state up to the attribute bound is parsed and restored; beyond it, and every
    state nested deeper than the bound, is refused by the check that comes before the
    parser, which must be linear too.
*/
#include "StateBlocks.h"
#include "plugin/PluginProcessor.h"
#include "state/SavedState.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <string>

namespace
{
    juce::MemoryBlock wideState (int attributes)
    {
        std::string xml ("<TESSARON");
        for (int i = 0; i < attributes; ++i)
            xml += " a" + std::to_string (i) + "=\"1\"";
        return blockAround (xml + "/>");
    }

    juce::MemoryBlock deepState (int levels)
    {
        std::string xml ("<TESSARON>");
        for (int i = 0; i < levels; ++i)
            xml += "<A>";
        return blockAround (xml);
    }

    void restore (benchmark::State& state, const juce::MemoryBlock& block, const char* unit)
    {
        TessaronProcessor processor;
        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());

        state.SetComplexityN (state.range (0));
        state.counters[unit] = benchmark::Counter ((double) state.range (0), benchmark::Counter::kIsIterationInvariantRate);
    }

    void wideAndRead (benchmark::State& state)    { restore (state, wideState ((int) state.range (0)), "attributes/s"); }
    void wideAndRefused (benchmark::State& state) { restore (state, wideState ((int) state.range (0)), "attributes/s"); }
    void deepAndRefused (benchmark::State& state) { restore (state, deepState ((int) state.range (0)), "levels/s"); }
}

BENCHMARK (wideAndRead)->Arg (40)->Arg (400)->Arg (savedstate::maxAttributes)->Complexity (benchmark::oN)->Unit (benchmark::kMicrosecond);
BENCHMARK (wideAndRefused)->Arg (40000)->Arg (400000)->Complexity (benchmark::oN)->Unit (benchmark::kMillisecond);
BENCHMARK (deepAndRefused)->Arg (30000)->Arg (300000)->Arg (3000000)->Complexity (benchmark::oN)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
