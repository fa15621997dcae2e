#include "Scope.h"

#include "Marzel.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr int ringSize = 4096;
    constexpr int traceLength = 1024;
    constexpr int nearestStart = traceLength + 1;   // samples back from the write position
    constexpr int farthestStart = ringSize - 3;

    int wrap (int index) { return ((index % ringSize) + ringSize) % ringSize; }
}

Scope::Scope (TessaronProcessor& p) : processor (p)
{
    // Opaque, so that a repaint at every tick does not redraw the dotted background
    // and the card behind it; the corners outside the rounded face get the card's colour.
    setOpaque (true);
}

void Scope::refresh()
{
    const int writePos = processor.scopeWritePos.load (std::memory_order_relaxed);
    if (writePos == refreshedWritePos)
        return;

    bool silent = true;
    for (const auto& sample : processor.scopeBuffer)
        silent = silent && std::abs (sample.load (std::memory_order_relaxed)) <= 0.0001f;

    // A silent ring draws the same flat trace wherever its write position is.
    const bool unchanged = silent && refreshedSilent;
    refreshedWritePos = writePos;
    refreshedSilent = silent;
    if (! unchanged)
        repaint();
}

void Scope::paint (juce::Graphics& g)
{
    const auto& ring = processor.scopeBuffer;
    auto sample = [&ring] (int index) { return ring[(size_t) wrap (index)].load (std::memory_order_relaxed); };

    const float w = (float) getWidth(), h = (float) getHeight();
    // The face is a rounded rectangle (corner 6) in ink on the card's colour, filled as a
    // plain rectangle with its four corners rounded off: cheaper at every tick.
    const float corner = 6.0f;
    g.setColour (marzel::ink);
    g.fillRect (getLocalBounds());
    for (auto x : { 0.0f, w - corner })
        for (auto y : { 0.0f, h - corner })
        {
            g.setColour (marzel::ink.overlaidWith (marzel::card));
            g.fillRect (x, y, corner, corner);
            g.setColour (marzel::ink);
            g.fillEllipse (x == 0.0f ? 0.0f : w - 2.0f * corner, y == 0.0f ? 0.0f : h - 2.0f * corner, 2.0f * corner, 2.0f * corner);
        }

    g.setColour (juce::Colour (0x18FFFFFFu));
    for (int k = 1; k <= 7; ++k)
        g.fillRect (w * (float) k / 8.0f, 0.0f, 1.0f, h);
    g.fillRect (0.0f, h / 2.0f, w, 1.0f);

    const int writePos = processor.scopeWritePos.load (std::memory_order_relaxed);
    int start = writePos - nearestStart;
    for (int back = nearestStart; back <= farthestStart; ++back)
        if (sample (writePos - back) >= 0.0f && sample (writePos - back - 1) < 0.0f)
        {
            start = writePos - back;
            break;
        }

    // The trace joins the samples by straight segments. It is drawn column by column:
    // in each pixel column, the vertical extent of the segments that cross it, widened
    // by half the stroke width. That is what a stroked path of 1024 points covers, at a
    // fraction of its cost at every tick.
    const int columns = juce::jmax (0, (int) std::ceil (w));
    std::vector<float> top ((size_t) columns, h), bottom ((size_t) columns, 0.0f);
    auto yFor = [h] (float v) { return h / 2.0f - 0.45f * h * juce::jlimit (-1.0f, 1.0f, v); };
    auto xFor = [w] (int j) { return (float) j * w / (float) (traceLength - 1); };

    float previousY = yFor (sample (start));
    float loudest = std::abs (sample (start));
    for (int j = 1; j < traceLength; ++j)
    {
        const float v = sample (start + j);
        loudest = juce::jmax (loudest, std::abs (v));
        const float x0 = xFor (j - 1), x1 = xFor (j), y1 = yFor (v);
        const int first = juce::jlimit (0, columns - 1, (int) x0);
        const int last = juce::jlimit (0, columns - 1, (int) x1);
        for (int c = first; c <= last; ++c)
        {
            // The segment's heights where it enters and leaves this column.
            auto at = [&] (float x) { return x1 > x0 ? previousY + (y1 - previousY) * (x - x0) / (x1 - x0) : y1; };
            const float ya = at (juce::jmax (x0, (float) c)), yb = at (juce::jmin (x1, (float) (c + 1)));
            top[(size_t) c] = juce::jmin (top[(size_t) c], ya, yb);
            bottom[(size_t) c] = juce::jmax (bottom[(size_t) c], ya, yb);
        }
        previousY = y1;
    }

    // A column's span widened by half the stroke width up and down, and by the columns
    // within that half width to either side, as a round pen of that width would reach.
    auto drawTrace = [&] (float width) {
        const int reach = (int) (width / 2.0f);
        for (int c = 0; c < columns; ++c)
        {
            float from = h, to = 0.0f;
            for (int n = juce::jmax (0, c - reach); n <= juce::jmin (columns - 1, c + reach); ++n)
                from = juce::jmin (from, top[(size_t) n]), to = juce::jmax (to, bottom[(size_t) n]);
            if (from <= to)
                g.fillRect (juce::Rectangle<float> ((float) c, from - width / 2.0f, 1.0f, to - from + width));
        }
    };
    g.setColour (marzel::red.withAlpha ((juce::uint8) 0x59));
    drawTrace (4.0f);
    g.setColour (loudest > 0.0001f ? marzel::paper : juce::Colour (0x40FFFFFFu));
    drawTrace (1.6f);

    if (notice.isNotEmpty())
    {
        const auto band = juce::Rectangle<float> (0.0f, h / 2.0f - 13.0f, w, 26.0f).reduced (10.0f, 0.0f);
        g.setColour (marzel::ink.withAlpha ((juce::uint8) 0xD9));
        g.fillRoundedRectangle (band, 4.0f);
        g.setColour (marzel::sun);
        g.setFont (marzel::font (13.0f, juce::Font::bold));
        g.drawFittedText (notice, band.toNearestInt(), juce::Justification::centred, 1, 0.7f);
    }
}

void Scope::setNotice (const juce::String& text)
{
    if (text == notice)
        return;
    notice = text;
    repaint();
}
