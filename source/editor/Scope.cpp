#include "Scope.h"

#include "Marzel.h"
#include "PluginProcessor.h"

namespace
{
    constexpr int ringSize = 4096;
    constexpr int traceLength = 1024;
    constexpr int nearestStart = traceLength + 1;   // samples back from the write position
    constexpr int farthestStart = ringSize - 3;

    int wrap (int index) { return ((index % ringSize) + ringSize) % ringSize; }
}

Scope::Scope (TessaronProcessor& p) : processor (p) {}

void Scope::paint (juce::Graphics& g)
{
    const auto& ring = processor.scopeBuffer;
    auto sample = [&ring] (int index) { return ring[(size_t) wrap (index)].load (std::memory_order_relaxed); };

    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (marzel::ink);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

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

    juce::Path trace;
    float loudest = 0.0f;
    for (int j = 0; j < traceLength; ++j)
    {
        const float v = sample (start + j);
        loudest = juce::jmax (loudest, std::abs (v));
        const juce::Point<float> p ((float) j * w / (float) (traceLength - 1), h / 2.0f - 0.45f * h * juce::jlimit (-1.0f, 1.0f, v));
        if (j == 0)
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);
    }

    g.setColour (marzel::red.withAlpha ((juce::uint8) 0x59));
    g.strokePath (trace, juce::PathStrokeType (4.0f));
    g.setColour (loudest > 0.0001f ? marzel::paper : juce::Colour (0x40FFFFFFu));
    g.strokePath (trace, juce::PathStrokeType (1.6f));
}
