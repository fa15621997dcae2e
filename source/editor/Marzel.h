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

    // Dialogs and JUCE's own widgets in the kit's face.
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
};

namespace marzel
{
    /** While one of these exists, the kit is JUCE's default look-and-feel, so that
        every window opened outside the editor's own tree (message boxes, pop-up menus,
        file choosers and the boxes they open) is drawn with the kit too, and JUCE's
        own texts in those dialogs are German. Each editor holds one; the last one
        gone gives JUCE its stock look back. Message thread only. */
    class DialogStyle
    {
    public:
        DialogStyle();
        ~DialogStyle();
        DialogStyle (const DialogStyle&) = delete;
        DialogStyle& operator= (const DialogStyle&) = delete;
    };

    /** The kit instance for top-level windows: lives until JUCE shuts down, so a
        dialog that outlives its editor keeps a valid look-and-feel. */
    MarzelLookAndFeel& dialogLookAndFeel();
}
