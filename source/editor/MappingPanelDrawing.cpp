// The drawing of the mapping page: titles, list header, step strip, piano keys,
// the lines between them and the line that follows a drag.

#include "MappingPanel.h"

#include "GermanNumbers.h"
#include "Marzel.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
    const juce::Colour white { 0xFFFFFFFF };

    /** Cents as a plain number: up to six significant digits, no trailing zeros, decimal comma. */
    juce::String plainCents (double cents)
    {
        char buffer[64];
        std::snprintf (buffer, sizeof buffer, "%.6g", cents);
        if (std::strchr (buffer, 'e') != nullptr)   // beyond six digits: whole cents rather than an exponent
            std::snprintf (buffer, sizeof buffer, "%.0f", std::abs (cents) < 1.0 ? 0.0 : cents);
        return withDecimalComma (buffer);
    }

    /** Deviation in whole cents; "+" when it is not below zero, a bare 0 when it rounds up to 0. */
    juce::String cellDeviation (double deviation)
    {
        const auto rounded = (juce::int64) std::llround (deviation);
        return (deviation >= 0.0 ? "+" : "") + juce::String (rounded);
    }
}

void MappingPanel::paint (juce::Graphics& g)
{
    std::array<bool, 128> sounding {};
    for (int note = 0; note < 128; ++note)
        sounding[(size_t) note] = processor.keyboardState.isNoteOnForChannels (0xffff, note);

    drawTitles (g);
    drawListHeader (g);
    drawStepCells (g, sounding);
    drawPianoKeys (g, sounding);
    drawLines (g, sounding);
    if (dragging)
        drawDragLine (g);
}

void MappingPanel::drawTitles (juce::Graphics& g) const
{
    g.setColour (marzel::muted);
    g.setFont (marzel::font (11.0f, juce::Font::bold).withExtraKerningFactor (0.15f));
    g.drawText (juce::String::fromUTF8 ("STUFEN DER TONLEITER  ·  ") + processor.describeScale().toUpperCase(),
                juce::Rectangle<float> (stripArea.getX(), stripArea.getY() - 16, stripArea.getWidth(), 14),
                juce::Justification::centredLeft, true);
    g.drawText ("KLAVIATUR / MASTER-KEYBOARD",
                juce::Rectangle<float> (keyboardArea.getX(), keyboardArea.getY() - 32, keyboardArea.getWidth(), 14),
                juce::Justification::centredLeft, true);

    g.setFont (marzel::font (11.0f, juce::Font::italic));
    g.drawText (juce::String::fromUTF8 ("Linie von einer Taste auf eine Stufe ziehen (oder umgekehrt) · Klick spielt · "
                                        "Rechtsklick auf eine Taste: stumm / zurücksetzen"),
                juce::Rectangle<float> (keyboardArea.getX(), keyboardArea.getBottom() + 3, keyboardArea.getWidth(), 14),
                juce::Justification::centredLeft, true);
}

void MappingPanel::drawListHeader (juce::Graphics& g) const
{
    g.setColour (marzel::muted);
    g.setFont (marzel::font (11.0f, juce::Font::bold));

    const auto column = [this] (float x, float width)
    {
        return juce::Rectangle<float> (listHeaderArea.getX() + x, listHeaderArea.getY(), width, listHeaderArea.getHeight());
    };
    g.drawText ("TASTE", column (8, 54), juce::Justification::centredLeft, false);
    g.drawText ("STUFE", column (64, 60), juce::Justification::centred, false);
    g.drawText ("CENT", column (132, 66), juce::Justification::centredRight, false);
    g.drawText ("HZ", column (204, 70), juce::Justification::centredRight, false);
    g.drawText ("KLINGT WIE", column (282, 100), juce::Justification::centredLeft, false);
}

void MappingPanel::drawStepCells (juce::Graphics& g, const std::array<bool, 128>& sounding) const
{
    std::vector<std::int64_t> soundingSteps;
    for (int note = 0; note < 128; ++note)
        if (sounding[(size_t) note])
            if (const auto step = stepOfKey (note))
                soundingSteps.push_back (*step);

    const auto selectedStep = stepOfKey (selectedKey);
    const auto N = (std::int64_t) tuning.degrees.size();
    const float cw = stripArea.getWidth() / (float) degreeCells;

    for (auto s = firstDegree; s < firstDegree + degreeCells; ++s)
    {
        const auto cell = stepCellBounds (s);
        const juce::Rectangle<float> R (cell.getX() + 1, cell.getY(), std::max (cw - 2, 0.0f), cell.getHeight());
        const auto pitch = pitchOfStep (s);

        juce::Colour fill = marzel::paper, textColour = marzel::ink;
        if (std::abs (pitch.deviation) > 12.0)       { fill = marzel::red; textColour = white; }
        else if (isBlackKey (pitch.nearestNote))   { fill = marzel::ink; textColour = white; }
        if (std::find (soundingSteps.begin(), soundingSteps.end(), s) != soundingSteps.end())
        {
            fill = marzel::sun;
            textColour = marzel::ink;
        }
        g.setColour (fill);
        g.fillRoundedRectangle (R, 4.0f);

        const auto outline = R.reduced (0.5f);
        if (selectedStep && *selectedStep == s)   { g.setColour (marzel::sun);  g.drawRoundedRectangle (outline, 4.0f, 3.0f); }
        else if (s % N == 0)                      { g.setColour (marzel::red);  g.drawRoundedRectangle (outline, 4.0f, 2.0f); }
        else                                      { g.setColour (juce::Colour (0x50FFFFFF)); g.drawRoundedRectangle (outline, 4.0f, 1.0f); }

        g.setColour (textColour);
        g.setFont (marzel::font (cw < 22 ? 9.0f : 12.0f, juce::Font::bold));
        const juce::Rectangle<float> numberBox (R.getX() + 1, R.getY() + 5, R.getWidth() - 2, std::min (R.getHeight() - 10, 15.0f));
        g.drawFittedText (juce::String ((juce::int64) s), numberBox.toNearestInt(), juce::Justification::centred, 1, 0.5f);

        if (R.getWidth() >= 30)
        {
            g.setColour (textColour.withAlpha ((juce::uint8) 0xCC));
            g.setFont (marzel::font (9.5f, juce::Font::plain));
            float y = numberBox.getBottom();
            for (const auto& line : { plainCents (pitch.cents), cellDeviation (pitch.deviation) })
            {
                const float h = std::max (std::min (R.getBottom() - y, 13.0f), 0.0f);
                g.drawFittedText (line, juce::Rectangle<float> (R.getX(), y, R.getWidth(), h).toNearestInt(),
                                  juce::Justification::centred, 1, 0.6f);
                y += h;
            }
        }

        g.fillEllipse (R.getCentreX() - 2.5f, R.getBottom() - 9 - 2.5f, 5.0f, 5.0f);
    }
}

void MappingPanel::drawPianoKeys (juce::Graphics& g, const std::array<bool, 128>& sounding) const
{
    const int lastKey = std::min (firstKey + shownKeys - 1, 127);

    for (const bool black : { false, true })
        for (int k = firstKey; k <= lastKey; ++k)
        {
            if (isBlackKey (k) != black)
                continue;

            const auto B = pianoKeyBounds (k);
            const auto K = black ? B : juce::Rectangle<float> (B.getX() + 1, B.getY(), B.getWidth() - 2, B.getHeight());
            const auto step = stepOfKey (k);

            if (sounding[(size_t) k])   g.setColour (marzel::sun);
            else if (! step)            g.setColour (juce::Colour (black ? 0xFF3A3A3A : 0xFF8A8A8A));
            else                        g.setColour (black ? marzel::ink : marzel::paper);
            g.fillRoundedRectangle (K, 3.0f);

            if (k == selectedKey)
            {
                g.setColour (marzel::red);
                g.drawRoundedRectangle (K.reduced (1.5f), 3.0f, 3.0f);
            }
            else
            {
                g.setColour (juce::Colour (0x80000000));
                g.drawRoundedRectangle (K.reduced (0.5f), 3.0f, 1.0f);
            }

            if (! black)
            {
                g.setColour (marzel::ink);
                g.setFont (marzel::font (9.5f, juce::Font::bold));
                g.drawText (noteName (k), juce::Rectangle<float> (K.getX(), K.getBottom() - 18, K.getWidth(), 18),
                            juce::Justification::centred, false);
            }

            if (! step)
            {
                // A red cross just above the key, where its line would start.
                const float cx = K.getCentreX(), cy = keyboardArea.getY() - 7;
                g.setColour (marzel::red);
                g.drawLine (cx - 4, cy - 4, cx + 4, cy + 4, 2.0f);
                g.drawLine (cx - 4, cy + 4, cx + 4, cy - 4, 2.0f);
                continue;
            }

            const auto number = juce::String ((juce::int64) *step);
            if (black)
            {
                g.setColour (juce::Colour (0xE6F3F0E8));
                g.setFont (marzel::font (9.5f, juce::Font::bold));
                g.drawFittedText (number, juce::Rectangle<float> (K.getX(), K.getBottom() - 20, K.getWidth(), 20).toNearestInt(),
                                  juce::Justification::centred, 1, 0.5f);
            }
            else
            {
                g.setColour (marzel::redDark);
                g.setFont (marzel::font (11.0f, juce::Font::bold));
                g.drawFittedText (number, juce::Rectangle<float> (K.getX(), K.getY() + 0.62f * K.getHeight(), K.getWidth(), 16).toNearestInt(),
                                  juce::Justification::centred, 1, 0.5f);
            }
        }
}

void MappingPanel::drawLines (juce::Graphics& g, const std::array<bool, 128>& sounding) const
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::Rectangle<float> (linesArea.getX(), linesArea.getY() - 2, linesArea.getWidth(), linesArea.getHeight() + 4)
                            .toNearestInt());

    const int lastKey = std::min (firstKey + shownKeys - 1, 127);
    const auto plain = [&] (int k) { return k != selectedKey && ! sounding[(size_t) k] && stepOfKey (k); };

    for (int k = firstKey; k <= lastKey; ++k)
        if (plain (k))
            drawLine (g, k, juce::Colour (isBlackKey (k) ? 0x70FFFFFF : 0xA0FFFFFF), 1.4f);

    for (int k = firstKey; k <= lastKey; ++k)
        if (k != selectedKey && sounding[(size_t) k] && stepOfKey (k))
            drawLine (g, k, marzel::sun, 2.4f);

    if (isVisible (selectedKey) && stepOfKey (selectedKey))
        drawLine (g, selectedKey, marzel::red, 3.0f);
}

void MappingPanel::drawLine (juce::Graphics& g, int key, juce::Colour colour, float thickness) const
{
    const auto step = *stepOfKey (key);
    const auto B = pianoKeyBounds (key);
    const juce::Point<float> A (B.getCentreX(), keyboardArea.getY());

    const float edgeY = linesArea.getY() + 0.35f * linesArea.getHeight();
    juce::Point<float> E;
    bool offStrip = true;
    if (step < firstDegree)                        E = { linesArea.getX(), edgeY };
    else if (step >= firstDegree + degreeCells)    E = { linesArea.getRight(), edgeY };
    else
    {
        E = { stepCellBounds (step).getCentreX(), linesArea.getY() };
        offStrip = false;
    }

    if (offStrip)   // a step beyond the strip: a faint line to its edge
        colour = colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (colour.getAlpha() * 0.4f)));

    const float ym = (A.y + E.y) / 2;
    juce::Path path;
    path.startNewSubPath (A);
    path.cubicTo ({ A.x, ym }, { E.x, ym }, E);

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float d = thickness + 4;
    g.fillEllipse (E.x - d / 2, E.y - d / 2, d, d);
    g.fillEllipse (A.x - d / 2, A.y - d / 2, d, d);
}

void MappingPanel::drawDragLine (juce::Graphics& g) const
{
    juce::Point<float> start;
    if (dragKey >= 0)
        start = { pianoKeyBounds (dragKey).getCentreX(), keyboardArea.getY() };
    else
        start = { stepCellBounds (dragDegree).getCentreX(), stripArea.getBottom() };

    const float dashes[] = { 8.0f, 5.0f };
    g.setColour (marzel::sun);
    g.drawDashedLine ({ start, dragPos }, dashes, 2, 3.0f);
    g.fillEllipse (dragPos.x - 5, dragPos.y - 5, 10, 10);
}
