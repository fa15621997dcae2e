#pragma once

#include <juce_core/juce_core.h>

namespace render
{

/**
    A one-line progress bar with elapsed and remaining time on stderr, redrawn at
    most ten times a second and fitted to the terminal's width, so that it never
    wraps. It draws only when stderr is a terminal.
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

    /** The bar's text for a terminal of the given width: shorter than the width, the
        bar narrowed and the words dropped as the room shrinks. */
    static juce::String lineText (double fraction, double elapsedSeconds, int columns);

    /** The width of the terminal on stderr (COLUMNS, else 80, when it cannot be asked). */
    static int terminalColumns();

private:
    bool enabled;
    bool drawn = false;
    juce::uint32 started;
    juce::uint32 lastDrawn = 0;
};

} // namespace render
