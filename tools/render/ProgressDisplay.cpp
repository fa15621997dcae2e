#include "ProgressDisplay.h"

#include <cstdio>
#include <unistd.h>

namespace render
{

ProgressDisplay::ProgressDisplay (bool shouldDraw)
    : enabled (shouldDraw && stderrIsTerminal()),
      started (juce::Time::getMillisecondCounter())
{
}

bool ProgressDisplay::stderrIsTerminal()
{
    return isatty (STDERR_FILENO) != 0;
}

juce::String ProgressDisplay::clockText (double seconds)
{
    const auto total = (int) std::floor (juce::jmax (0.0, seconds));
    const auto h = total / 3600, m = (total / 60) % 60, s = total % 60;
    const auto two = [] (int v) { return juce::String (v).paddedLeft ('0', 2); };
    return h > 0 ? juce::String (h) + ":" + two (m) + ":" + two (s)
                 : juce::String (m) + ":" + two (s);
}

void ProgressDisplay::update (double fraction)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    if (drawn && now - lastDrawn < 100 && fraction < 1.0)
        return;
    lastDrawn = now;
    drawn = true;

    constexpr int width = 30;
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const auto filled = (int) std::round (fraction * width);
    const auto elapsed = (now - started) * 0.001;
    const auto remaining = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;

    const auto line = "\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", width - filled)
                      + "] " + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + " %  "
                      + clockText (elapsed) + " elapsed, " + (fraction > 0.0 ? clockText (remaining) : juce::String ("?:??"))
                      + " left ";
    std::fputs (line.toRawUTF8(), stderr);
    std::fflush (stderr);
}

void ProgressDisplay::finish()
{
    if (enabled && drawn)
    {
        std::fputs ("\r\033[K", stderr);
        std::fflush (stderr);
    }
    drawn = false;
}

} // namespace render
