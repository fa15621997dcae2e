#include "Marzel.h"

#include "BinaryData.h"

#include <array>

namespace
{
    /** The four embedded Lato faces, indexed by JUCE's style flags (bit 0 bold,
        bit 1 italic). Made once from the embedded files and released when JUCE shuts
        down, so every editor, in every host, sets its text in the same face whatever
        fonts the machine has. */
    class EmbeddedTypefaces : private juce::DeletedAtShutdown
    {
    public:
        EmbeddedTypefaces()
        {
            const std::array<std::pair<const char*, int>, 4> files { {
                { BinaryData::LatoRegular_ttf,    BinaryData::LatoRegular_ttfSize },
                { BinaryData::LatoBold_ttf,       BinaryData::LatoBold_ttfSize },
                { BinaryData::LatoItalic_ttf,     BinaryData::LatoItalic_ttfSize },
                { BinaryData::LatoBoldItalic_ttf, BinaryData::LatoBoldItalic_ttfSize } } };

            for (size_t i = 0; i < files.size(); ++i)
                faces[i] = juce::Typeface::createSystemTypefaceFor (files[i].first, (size_t) files[i].second);
        }

        ~EmbeddedTypefaces() override { clearSingletonInstance(); }

        juce::Typeface::Ptr face (int styleFlags) const { return faces[(size_t) (styleFlags & 3)]; }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedTypefaces)

    private:
        std::array<juce::Typeface::Ptr, 4> faces;
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)

    const char* styleName (int styleFlags)
    {
        static constexpr const char* names[] = { "Regular", "Bold", "Italic", "Bold Italic" };
        return names[styleFlags & 3];
    }
}

juce::Font marzel::font (float height, int styleFlags)
{
    if (auto face = EmbeddedTypefaces::getInstance()->face (styleFlags))
    {
        juce::Font f (face);
        f.setHeight (height);
        return f;
    }

    // Only reached if a typeface could not be made from its embedded file.
    return { "Avenir Next", styleName (styleFlags), height };
}

//==============================================================================
MarzelLookAndFeel::MarzelLookAndFeel()
{
    using namespace marzel;
    const auto white = juce::Colours::white;
    const auto none = juce::Colours::transparentBlack;

    setColour (juce::Slider::textBoxTextColourId, text);
    setColour (juce::Slider::textBoxOutlineColourId, none);
    setColour (juce::Slider::textBoxBackgroundColourId, none);
    setColour (juce::Slider::textBoxHighlightColourId, red.withAlpha ((juce::uint8) 0x80));
    setColour (juce::Label::textColourId, text);
    setColour (juce::Label::textWhenEditingColourId, white);
    setColour (juce::TextEditor::backgroundColourId, ink);
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::outlineColourId, cardLine);
    setColour (juce::TextEditor::focusedOutlineColourId, red);
    setColour (juce::CaretComponent::caretColourId, white);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x18FFFFFF));
    setColour (juce::TextButton::buttonOnColourId, red);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, white);
    setColour (juce::ComboBox::backgroundColourId, ink);
    setColour (juce::ComboBox::textColourId, white);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x55FFFFFF));
    setColour (juce::ComboBox::arrowColourId, red);
    setColour (juce::ComboBox::focusedOutlineColourId, red);
    setColour (juce::PopupMenu::backgroundColourId, ink);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::headerTextColourId, muted);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, red);
    setColour (juce::PopupMenu::highlightedTextColourId, white);
    setColour (juce::TooltipWindow::backgroundColourId, ink);
    setColour (juce::TooltipWindow::textColourId, text);
    setColour (juce::TooltipWindow::outlineColourId, red);
    setColour (juce::AlertWindow::backgroundColourId, ink);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, red);
}

MarzelLookAndFeel::~MarzelLookAndFeel() = default;

void MarzelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool isHighlighted, bool isDown)
{
    const auto area = juce::Rectangle<float> (0.5f, 0.5f,
                                              (float) juce::jmax (0, button.getWidth() - 1),
                                              (float) juce::jmax (0, button.getHeight() - 1));
    const bool on = button.getToggleState();

    auto fill = on ? marzel::red : backgroundColour;
    if (isDown)
        fill = fill.brighter (0.15f);
    else if (isHighlighted)
        fill = fill.brighter (0.08f);

    // Connected edges stay square, so a row of buttons reads as one segmented control.
    const bool squareLeft = button.isConnectedOnLeft();
    const bool squareRight = button.isConnectedOnRight();
    juce::Path shape;
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 5.0f, 5.0f,
                               ! squareLeft, ! squareRight, ! squareLeft, ! squareRight);

    g.setColour (fill);
    g.fillPath (shape);

    g.setColour (on ? marzel::red.brighter (0.3f) : juce::Colour (0x40FFFFFF));
    g.strokePath (shape, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font MarzelLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return marzel::font (12.5f, juce::Font::bold);
}

juce::Font MarzelLookAndFeel::getPopupMenuFont()
{
    return marzel::font (14.0f, juce::Font::plain);
}

juce::Font MarzelLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return marzel::font (13.0f, juce::Font::bold);
}

juce::Font MarzelLookAndFeel::getLabelFont (juce::Label& label)
{
    // Captions and read-outs carry a font of the kit and keep it; every other label
    // (a knob's value box, JUCE's own labels) is set in the kit's body text.
    const auto body = marzel::font (12.5f, juce::Font::plain);
    const auto own = label.getFont();
    return own.getTypefaceName() == body.getTypefaceName() ? own : body;
}

void MarzelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float startAngle, float endAngle,
                                          juce::Slider& slider)
{
    const auto area = juce::Rectangle<float> ((float) x + 2.0f, (float) y + 2.0f,
                                              (float) juce::jmax (0, width - 4),
                                              (float) juce::jmax (0, height - 4));
    const float r = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    const juce::PathStrokeType arcStroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (juce::Colour (0x30FFFFFF));
    g.strokePath (track, arcStroke);

    // A bipolar knob grows its arc from 12 o'clock in either direction.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const float reference = bipolar ? (startAngle + endAngle) * 0.5f : startAngle;
    const bool enabled = slider.isEnabled();

    if (enabled && std::abs (angle - reference) > 0.01f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f,
                             juce::jmin (angle, reference), juce::jmax (angle, reference), true);
        g.setColour (marzel::red);
        g.strokePath (value, arcStroke);
    }

    const float k = r - 7.5f;
    if (k <= 0.0f)
        return;

    const auto face = juce::Rectangle<float> (cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour (marzel::paper);
    g.fillEllipse (face);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path circle;
        circle.addEllipse (face);
        g.reduceClipRegion (circle);
        g.setColour (marzel::ink.withAlpha ((juce::uint8) 0xD9));

        const float s = 0.62f * k;
        const float d = 0.12f * k;
        int row = 0;
        for (float dy = cy - k - s; dy < cy + k + s; dy += 0.866f * s, ++row)
            for (float dx = cx - k - s + ((row & 1) != 0 ? s * 0.5f : 0.0f); dx < cx + k + s; dx += s)
                g.fillEllipse (dx - d, dy - d, 2.0f * d, 2.0f * d);
    }

    g.setColour (slider.isMouseOverOrDragging() ? marzel::red : marzel::ink);
    g.drawEllipse (face, 1.5f);

    juce::Path pointer;
    pointer.addRoundedRectangle (-2.0f, 1.0f - k, 4.0f, 0.62f * k, 2.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (enabled ? marzel::red : marzel::muted);
    g.fillPath (pointer);
}

juce::Slider::SliderLayout MarzelLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    if (! slider.isRotary())
        return juce::LookAndFeel_V2::getSliderLayout (slider);

    // The value always sits in a strip of at most 18 pixels under the dial.
    const int w = slider.getWidth();
    const int h = slider.getHeight();
    const int t = juce::jmin (h, 18);
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, w, h - t };
    layout.textBoxBounds = { 0, h - t, w, t };
    return layout;
}
