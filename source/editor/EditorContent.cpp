#include "PluginEditor.h"

#include "BinaryData.h"

namespace
{
    /** The hexagonal dot grid of the background: 14-unit dots, 30 apart. Only the dots
        that touch the clip region are drawn, so repainting a small widget stays cheap. */
    void drawDotGrid (juce::Graphics& g, float width, float height)
    {
        const auto clip = g.getClipBounds().toFloat().expanded (8.0f);

        for (int row = 0;; ++row)
        {
            const float y = -30.0f + (float) row * 25.98f;
            if (y >= height + 30.0f || y > clip.getBottom())
                break;
            if (y < clip.getY())
                continue;

            for (float x = (row & 1) != 0 ? -15.0f : -30.0f; x < width + 30.0f && x <= clip.getRight(); x += 30.0f)
                if (x >= clip.getX())
                    g.fillEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f);
        }
    }

    void drawCard (juce::Graphics& g, const TessaronEditor::Card& card)
    {
        const auto area = card.area.toFloat();

        g.setColour (juce::Colour (0x55000000));
        g.fillRoundedRectangle (area.translated (0.0f, 3.0f), 10.0f);
        g.setColour (marzel::card);
        g.fillRoundedRectangle (area, 10.0f);
        g.setColour (marzel::cardLine);
        g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f,
                                juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f),
                                10.0f, 1.0f);

        if (card.title.isEmpty())
            return;

        g.setColour (marzel::red);
        g.fillEllipse (area.getX() + 12.0f, area.getY() + 11.0f, 8.0f, 8.0f);
        g.setColour (marzel::text);
        g.setFont (marzel::font (11.5f, juce::Font::bold).withExtraKerningFactor (0.18f));
        g.drawText (card.title, card.area.getX() + 26, card.area.getY() + 5, card.area.getWidth() - 40, 20,
                    juce::Justification::centredLeft, true);
    }

    void drawWordmark (juce::Graphics& g)
    {
        const juce::Rectangle<float> area (122.0f, 16.0f, 260.0f, 46.0f);
        if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
            return;

        const auto font = marzel::font (36.0f, juce::Font::bold).withExtraKerningFactor (-0.01f);
        juce::AttributedString wordmark;
        wordmark.setJustification (juce::Justification::left);
        wordmark.setWordWrap (juce::AttributedString::none);
        wordmark.append ("Or", font, juce::Colours::white);
        wordmark.append ("vane", font, marzel::orvaneBlue);

        juce::TextLayout layout;
        layout.createLayout (wordmark, area.getWidth());
        layout.draw (g, area);
    }

    void drawTitle (juce::Graphics& g)
    {
        const juce::String title ("TESSARON");
        const auto font = marzel::font (13.5f, juce::Font::bold).withExtraKerningFactor (0.3f);
        const float tw = font.getStringWidthFloat (title);
        const float tx = 122.0f + (196.0f - tw) / 2.0f;

        // Centred between x = 122 and 318, with a rule on each side 8 units clear of it.
        g.setColour (marzel::red);
        g.fillRect (122.0f, 70.0f, juce::jmax (6.0f, tx - 130.0f), 1.5f);
        g.fillRect (tx + tw + 8.0f, 70.0f, juce::jmax (6.0f, 310.0f - tx - tw), 1.5f);

        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (title, juce::roundToInt (tx), 75);
    }
}

TessaronEditor::Content::Content()
{
    setOpaque (true);   // the background covers every pixel

    const juce::String svg (juce::CharPointer_UTF8 (BinaryData::orvanebadge_svg),
                            (size_t) BinaryData::orvanebadge_svgSize);
    if (auto xml = juce::parseXML (svg))
        badge = juce::Drawable::createFromSVG (*xml);
}

void TessaronEditor::Content::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Light paper on the left, a dark diagonal band to the right, both dotted.
    g.fillAll (marzel::paper);
    g.setColour (marzel::ink);
    drawDotGrid (g, w, h);

    {
        juce::Path band;
        band.addQuadrilateral (0.72f * w, 0.0f, w, 0.0f, w, h, 0.28f * w, h);
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (band);
        g.fillAll (marzel::ink);
        g.setColour (marzel::paper);
        drawDotGrid (g, w, h);
    }

    for (const auto& card : cards)
        if (card.page < 0 || card.page == page)
            drawCard (g, card);

    if (badge != nullptr)
        badge->drawWithin (g, { 24.0f, 18.0f, 84.0f, 84.0f }, juce::RectanglePlacement::centred, 1.0f);

    drawWordmark (g);
    drawTitle (g);

    g.setColour (marzel::muted);
    g.setFont (marzel::font (12.0f, juce::Font::italic));
    g.drawText ("Mikro- und makrotonaler Synthesizer", 122, 82, 280, 18, juce::Justification::centredLeft, true);
}
