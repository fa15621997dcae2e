#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's style kit: the palette, the one font function and the look-and-feel. */
namespace marzel
{
    const juce::Colour ink        { 0xFF0B0B0C };
    const juce::Colour paper      { 0xFFF3F0E8 };
    const juce::Colour red        { 0xFFE8262F };
    const juce::Colour redDark    { 0xFF9E141B };
    const juce::Colour card       { 0xF0121213 };
    const juce::Colour cardLine   { 0x30FFFFFF };
    const juce::Colour text       { 0xFFEEEEEE };
    const juce::Colour muted      { 0xFF9C9C9C };
    const juce::Colour orvaneBlue { 0xFF2AA7FF };
    const juce::Colour sun        { 0xFFFFCF3F };

    /** Every text of the editor is set in a font made here. styleFlags are JUCE's
        font style flags (bit 0 bold, bit 1 italic). */
    juce::Font font (float height, int styleFlags);
}

class MarzelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MarzelLookAndFeel();
    ~MarzelLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};
