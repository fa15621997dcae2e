#include "ArrowButton.h"

ArrowButton::ArrowButton (bool right)
    : juce::TextButton (juce::String::fromUTF8 (right ? "\xe2\x96\xb6" : "\xe2\x97\x80")), pointsRight (right) {}

void ArrowButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), isHighlighted, isDown);

    const auto centre = getLocalBounds().toFloat().getCentre();
    const float half = juce::jmin (5.0f, (float) getWidth() / 3.0f);
    const float tip = pointsRight ? half : -half;
    juce::Path triangle;
    triangle.addTriangle (centre.x - tip, centre.y - half, centre.x - tip, centre.y + half, centre.x + tip, centre.y);
    g.setColour (findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.fillPath (triangle);
}
