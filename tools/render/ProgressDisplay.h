#pragma once

#include <juce_core/juce_core.h>

namespace render
{

/**
    A one-line progress bar with elapsed and remaining time on stderr, redrawn at
    most ten times a second. It draws only when stderr is a terminal.
*/
class ProgressDisplay
{
public:
    explicit ProgressDisplay (bool enabled);

    /** fraction: 0..1 of the estimated work. */
    void update (double fraction);

    /** Clears the bar's line. */
    void finish();

    /** True when stderr is a terminal. */
    static bool stderrIsTerminal();

    /** m:ss, or h:mm:ss from an hour up. */
    static juce::String clockText (double seconds);

private:
    bool enabled;
    bool drawn = false;
    juce::uint32 started;
    juce::uint32 lastDrawn = 0;
};

} // namespace render
