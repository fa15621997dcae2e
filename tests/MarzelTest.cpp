#include "editor/Marzel.h"

#include <gtest/gtest.h>

#include <cmath>

/** The style kit on its own: fonts, the slider layout, the button background and the knob. */
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    bool near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
            && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
    }

    /** A knob as the editor builds it, painted through the look-and-feel at 100 x 118:
        its dial fills (0, 0, 100, 100), so its arc runs at radius 46 about (50, 50). */
    struct PaintedKnob
    {
        PaintedKnob (double minimum, double maximum, double value)
        {
            slider.setLookAndFeel (&lookAndFeel);
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 76, 16);
            slider.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
            slider.setRange (minimum, maximum);
            slider.setValue (value, juce::dontSendNotification);
            slider.setBounds (0, 0, 100, 118);
        }

        ~PaintedKnob() { slider.setLookAndFeel (nullptr); }

        juce::Colour arcAt (float angle)
        {
            const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
            return image.getPixelAt ((int) std::floor (50.0f + 46.0f * std::sin (angle)),
                                     (int) std::floor (50.0f - 46.0f * std::cos (angle)));
        }

        MarzelLookAndFeel lookAndFeel;
        juce::Slider slider;
    };
}

TEST (Marzel, FontsComeFromOneEmbeddedFacePerStyle)
{
    const std::pair<int, const char*> styles[] = { { juce::Font::plain, "Regular" },
                                                   { juce::Font::bold, "Bold" },
                                                   { juce::Font::italic, "Italic" },
                                                   { juce::Font::bold | juce::Font::italic, "Bold Italic" } };
    for (const auto& [flags, style] : styles)
    {
        SCOPED_TRACE (style);
        const auto font = marzel::font (12.0f, flags);
        EXPECT_EQ (font.getTypefaceName(), "Lato");
        EXPECT_EQ (font.getTypefaceStyle(), style);
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);

        // Made once: every font of a style shares its typeface, whatever its height.
        EXPECT_EQ (marzel::font (30.0f, flags).getTypefacePtr().get(), font.getTypefacePtr().get());
        EXPECT_GT (font.getStringWidthFloat ("Tessaron"), 20.0f);
    }

    EXPECT_NE (marzel::font (12.0f, juce::Font::bold).getTypefacePtr().get(),
               marzel::font (12.0f, juce::Font::plain).getTypefacePtr().get());

    // Wider in bold, and kerning keeps the face.
    EXPECT_GT (marzel::font (12.0f, juce::Font::bold).getStringWidthFloat ("Bandpass"),
               marzel::font (12.0f, juce::Font::plain).getStringWidthFloat ("Bandpass"));
    EXPECT_EQ (marzel::font (11.0f, juce::Font::bold).withExtraKerningFactor (0.2f).getTypefacePtr().get(),
               marzel::font (11.0f, juce::Font::bold).getTypefacePtr().get());
}

TEST (Marzel, RotaryValueStripIsAtMostEighteenPixels)
{
    MarzelLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);

    struct Case { int height; juce::Rectangle<int> dial, text; };
    for (const auto& c : { Case { 10, { 0, 0, 60, 0 }, { 0, 0, 60, 10 } },
                           Case { 40, { 0, 0, 60, 22 }, { 0, 22, 60, 18 } },
                           Case { 84, { 0, 0, 60, 66 }, { 0, 66, 60, 18 } } })
    {
        SCOPED_TRACE (c.height);
        slider.setSize (60, c.height);
        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.dial);
        EXPECT_EQ (layout.textBoxBounds, c.text);
    }

    // Other styles keep the stock layout.
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setSize (200, 40);
    EXPECT_EQ (lookAndFeel.getSliderLayout (slider).textBoxBounds,
               lookAndFeel.juce::LookAndFeel_V2::getSliderLayout (slider).textBoxBounds);
}

TEST (Marzel, LabelsWithoutAKitFontGetTheBodyText)
{
    MarzelLookAndFeel lookAndFeel;

    juce::Label plain;   // JUCE's default font, as in a slider's value box
    const auto body = lookAndFeel.getLabelFont (plain);
    EXPECT_EQ (body.getTypefaceName(), "Lato");
    EXPECT_EQ (body.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (body.getHeight(), 12.5f);

    juce::Label caption;
    caption.setFont (marzel::font (11.0f, juce::Font::bold).withExtraKerningFactor (0.2f));
    const auto kept = lookAndFeel.getLabelFont (caption);
    EXPECT_EQ (kept.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (kept.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (kept.getExtraKerningFactor(), 0.2f);

    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&lookAndFeel);
    for (auto* child : knob.getChildren())
        if (auto* valueBox = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (*valueBox).getHeight(), 12.5f);
        }
    knob.setLookAndFeel (nullptr);

    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 14.0f);
}

TEST (Marzel, ToggledButtonIsRedWhateverItsColour)
{
    MarzelLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (60, 24);

    auto centre = [&] (bool on, bool highlighted, bool down)
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 60, 24, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::green, highlighted, down);
        return image.getPixelAt (30, 12);
    };

    EXPECT_TRUE (near (centre (true, false, false), marzel::red));
    EXPECT_TRUE (near (centre (true, true, false), marzel::red.brighter (0.08f)));
    EXPECT_TRUE (near (centre (true, true, true), marzel::red.brighter (0.15f)));
    EXPECT_TRUE (near (centre (false, false, false), juce::Colours::green));
    EXPECT_TRUE (near (centre (false, true, false), juce::Colours::green.brighter (0.08f)));

    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 80).getHeight(), 12.5f);
    EXPECT_TRUE (lookAndFeel.getTextButtonFont (button, 80).isBold());
}

TEST (Marzel, KnobArcStartsAtTheStartOrAtTwelveWhenBipolar)
{
    {
        PaintedKnob bipolar (-100.0, 100.0, 50.0);   // value angle 2.375 pi
        EXPECT_TRUE (near (bipolar.arcAt (2.19f * pi), marzel::red, 12));
        EXPECT_FALSE (near (bipolar.arcAt (1.9f * pi), marzel::red, 60));
        EXPECT_FALSE (near (bipolar.arcAt (2.6f * pi), marzel::red, 60));
    }
    {
        PaintedKnob bipolar (-100.0, 100.0, -50.0);  // mirrored: from 12 o'clock to the left
        EXPECT_TRUE (near (bipolar.arcAt (1.81f * pi), marzel::red, 12));
        EXPECT_FALSE (near (bipolar.arcAt (2.1f * pi), marzel::red, 60));
    }
    {
        PaintedKnob unipolar (0.0, 1.0, 0.5);        // value angle 2 pi
        EXPECT_TRUE (near (unipolar.arcAt (1.5f * pi), marzel::red, 12));
        EXPECT_FALSE (near (unipolar.arcAt (2.3f * pi), marzel::red, 60));
    }
    {
        PaintedKnob atStart (0.0, 1.0, 0.0);
        EXPECT_FALSE (near (atStart.arcAt (1.3f * pi), marzel::red, 60));
        atStart.slider.setValue (1.0, juce::dontSendNotification);
        EXPECT_TRUE (near (atStart.arcAt (1.3f * pi), marzel::red, 12));

        atStart.slider.setEnabled (false);           // disabled: no arc at all
        EXPECT_FALSE (near (atStart.arcAt (1.3f * pi), marzel::red, 60));
    }
}
