/*
 * Repaints a single stderr line in place: the constructor notes the start time, update() turns the
 * fraction done into text through lineText(), and finish() wipes the line. The flag drawn links
 * the last two: it lets the first redraw skip the throttle and keeps finish() silent when nothing
 * is on screen.
 */
#include "ProgressDisplay.h"

#include <cstdio>
#include <cstdlib>

#include <sys/ioctl.h>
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

int ProgressDisplay::terminalColumns()
{
    winsize size {};
    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    const auto* columns = std::getenv ("COLUMNS");
    return columns != nullptr && std::atoi (columns) > 0 ? std::atoi (columns) : 80;
}

juce::String ProgressDisplay::lineText (double fraction, double elapsed, int columns)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const auto percent = juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + " %";
    // Assumes a steady pace: 30 s elapsed at 0.25 gives 30 * 0.75 / 0.25 = 90 s, shown as 1:30. A
    // fraction of zero would divide by zero, hence the placeholder.
    const auto remaining = fraction > 0.0 ? clockText (elapsed * (1.0 - fraction) / fraction) : juce::String ("?:??");

    // The longest text that leaves the last column free (a terminal wraps when it is written).
    const juce::String texts[] = { percent + "  " + clockText (elapsed) + " elapsed, " + remaining + " left",
                                   percent + "  " + remaining + " left",
                                   percent + " " + remaining,
                                   percent };
    const auto room = columns - 1;
    constexpr int widestBar = 30, narrowestBar = 5;

    for (const auto& text : texts)
    {
        // The 3 covers the brackets and the space. At 38 columns the longest text (30 characters
        // with 0:30 and 1:30) leaves 37 - 30 - 3 = 4, too narrow, so the next one (16) gets a bar
        // of 18.
        const auto barWidth = juce::jmin (widestBar, room - text.length() - 3);
        if (barWidth >= narrowestBar)
        {
            const auto filled = (int) std::round (fraction * barWidth);
            return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled)
                   + "] " + text;
        }
    }
    // No bar fits, so the text stands alone; below six columns even the five-character percentage
    // is too long.
    for (const auto& text : texts)
        if (text.length() <= room)
            return text;
    return {};
}

void ProgressDisplay::update (double fraction)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays right when the millisecond counter wraps. A fraction of 1 is
    // never held back, so the bar ends full.
    if (drawn && now - lastDrawn < 100 && fraction < 1.0)
        return;
    lastDrawn = now;
    drawn = true;

    // Asked at every redraw, so a resized terminal is followed; "\033[K" clears what a longer line left.
    const auto line = "\r" + lineText (fraction, (now - started) * 0.001, terminalColumns()) + "\033[K";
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
