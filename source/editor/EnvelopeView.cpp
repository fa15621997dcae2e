#include "EnvelopeView.h"

#include "Marzel.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

EnvelopeView::EnvelopeView (TessaronProcessor& p, std::array<Param, 4> envelopeParameters)
    : processor (p), parameters (envelopeParameters) {}

std::array<float, 4> EnvelopeView::currentValues() const
{
    std::array<float, 4> values {};
    for (int i = 0; i < 4; ++i)
        values[(size_t) i] = processor.plainValue (parameters[(size_t) i]);
    return values;
}

void EnvelopeView::refresh()
{
    const auto values = currentValues();
    if (values != refreshedValues)
    {
        refreshedValues = values;
        repaint();
    }
}

void EnvelopeView::paint (juce::Graphics& g)
{
    const auto values = currentValues();
    const float a = std::sqrt (juce::jmax (0.0f, values[0]));
    const float d = std::sqrt (juce::jmax (0.0f, values[1]));
    const float s = values[2];
    const float r = std::sqrt (juce::jmax (0.0f, values[3]));

    const float w = (float) getWidth(), h = (float) getHeight();
    const float unit = juce::jmax (w - 2.0f, 0.0f) / (a + d + 0.5f + r);
    const float bottom = juce::jmax (h - 2.0f, 0.0f) + 1.0f;
    const float sustainY = bottom - (bottom - 1.0f) * s;

    const float x1 = 1.0f + a * unit;
    const float x2 = x1 + d * unit;
    const float x3 = x2 + 0.5f * unit;
    const float x4 = x3 + r * unit;

    juce::Path curve;
    curve.startNewSubPath (1.0f, bottom);
    curve.lineTo (x1, 1.0f);
    curve.quadraticTo (x1 + 0.2f * (x2 - x1), sustainY, x2, sustainY);
    curve.lineTo (x3, sustainY);
    curve.quadraticTo (x3 + 0.2f * (x4 - x3), bottom, x4, bottom);

    juce::Path area (curve);
    area.lineTo (1.0f, bottom);
    area.closeSubPath();
    g.setColour (marzel::red.withAlpha ((juce::uint8) 0x2E));
    g.fillPath (area);

    g.setColour (marzel::red);
    g.strokePath (curve, juce::PathStrokeType (1.6f));
}
