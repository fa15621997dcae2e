#include "EditorHarness.h"

#include <cmath>

/**
    Both pages rendered at the design size into PNG files in the build folder, for a
    person to look at, and checked at the pixels where the style fixes the colour.
*/
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float startAngle = 1.25f * pi;
    constexpr float endAngle = 2.75f * pi;

    /** Where a knob's dial lies at the design size: above its value strip of at most
        18 units, inset by 2, as round as the smaller side allows. */
    struct Dial
    {
        explicit Dial (juce::Slider& slider)
        {
            const auto b = slider.getBounds().toFloat();
            const float dialHeight = b.getHeight() - juce::jmin (b.getHeight(), 18.0f);
            const juce::Rectangle<float> area (b.getX() + 2.0f, b.getY() + 2.0f, b.getWidth() - 4.0f, dialHeight - 4.0f);
            centre = area.getCentre();
            radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
            position = (float) slider.valueToProportionOfLength (slider.getValue());
        }

        float angleAt (float proportion) const { return startAngle + proportion * (endAngle - startAngle); }
        float valueAngle() const { return angleAt (position); }

        /** The pixel at `distance` from the centre in the direction `angle` (clockwise from 12 o'clock). */
        juce::Point<int> pixel (float angle, float distance) const
        {
            return { (int) std::floor (centre.x + distance * std::sin (angle)),
                     (int) std::floor (centre.y - distance * std::cos (angle)) };
        }

        juce::Point<int> onArc (float angle) const { return pixel (angle, radius - 2.0f); }

        /** The middle of the pointer, which runs from 1 unit inside the face towards the centre. */
        juce::Point<int> onPointer() const
        {
            const float face = radius - 7.5f;
            return pixel (valueAngle(), face - 1.0f - 0.31f * face);
        }

        juce::Point<float> centre;
        float radius = 0.0f;
        float position = 0.0f;
    };

    ::testing::AssertionResult hasColour (const juce::Image& image, juce::Point<int> at, juce::Colour expected,
                                          int tolerance = 3)
    {
        const auto actual = image.getPixelAt (at.x, at.y);
        const int d = juce::jmax (std::abs (actual.getRed() - expected.getRed()),
                                  std::abs (actual.getGreen() - expected.getGreen()),
                                  std::abs (actual.getBlue() - expected.getBlue()));
        if (d <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel " << at.toString() << " is " << actual.toDisplayString (false)
                                             << ", expected " << expected.toDisplayString (false);
    }

    bool isRed (juce::Colour c)
    {
        return c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90;
    }

    juce::Image snapshot (TessaronEditor& editor, const char* fileName)
    {
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        const auto file = juce::File (TESSARON_BUILD_DIR).getChildFile (fileName);
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk()) << file.getFullPathName();
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return image;
    }
}

TEST (EditorSnapshot, PlayPageDrawsTheFixedColours)
{
    REQUIRE_DISPLAY();
    EditorHarness harness;
    harness.open (0);
    auto& editor = *harness.editor;

    auto& gain = editor.knobs.at (Param::gain)->slider;
    gain.setEnabled (false);

    const auto image = snapshot (editor, "editor-play-page.png");
    ASSERT_EQ (image.getWidth(), 1180);
    ASSERT_EQ (image.getHeight(), 862);

    // Background between the header and the cards: paper with ink dots on the left,
    // ink with paper dots in the dark band on the right.
    EXPECT_TRUE (hasColour (image, { 375, 139 }, marzel::paper));
    EXPECT_TRUE (hasColour (image, { 360, 126 }, marzel::ink));
    EXPECT_TRUE (hasColour (image, { 915, 139 }, marzel::ink));
    EXPECT_TRUE (hasColour (image, { 900, 126 }, marzel::paper));

    // The badge in its 84-unit box at (24, 18): the top of its white ring.
    EXPECT_TRUE (hasColour (image, { 66, 20 }, juce::Colours::white, 20));

    // A card body (almost opaque over the background) and its red title dot.
    const auto body = image.getPixelAt (600, 564);
    EXPECT_LT (body.getRed(), 36);
    EXPECT_LT (body.getBlue(), 36);
    EXPECT_TRUE (hasColour (image, { 480, 425 }, marzel::red));     // "UNISON"
    EXPECT_TRUE (hasColour (image, { 736, 175 }, marzel::red));     // "OSZILLOSKOP"

    // A 0..1 knob: red arc from the start up to its value, grey track beyond.
    const Dial mix (editor.knobs.at (Param::mix)->slider);
    ASSERT_NEAR (mix.position, 0.35f, 0.001f);
    EXPECT_TRUE (hasColour (image, mix.onArc (mix.angleAt (0.17f)), marzel::red, 10));
    const auto track = mix.onArc (mix.angleAt (0.7f));
    EXPECT_FALSE (isRed (image.getPixelAt (track.x, track.y))) << track.toString();
    EXPECT_TRUE (hasColour (image, mix.onPointer(), marzel::red, 10));

    // A bipolar knob at its centre: no arc at 12 o'clock nor beside it.
    const Dial fine (editor.knobs.at (Param::fine)->slider);
    ASSERT_NEAR (fine.position, 0.5f, 0.001f);
    for (float angle : { 2.0f * pi - 0.15f, 2.0f * pi, 2.0f * pi + 0.15f })
    {
        const auto p = fine.onArc (angle);
        EXPECT_FALSE (isRed (image.getPixelAt (p.x, p.y))) << p.toString();
    }

    // A disabled knob: grey pointer, no arc.
    const Dial off (gain);
    EXPECT_TRUE (hasColour (image, off.onPointer(), marzel::muted, 10));
    const auto arc = off.onArc (off.angleAt (off.position * 0.5f));
    EXPECT_FALSE (isRed (image.getPixelAt (arc.x, arc.y))) << arc.toString();

    // The shown page's switch is red; the other one ink.
    EXPECT_TRUE (hasColour (image, { 30, 140 }, marzel::red));
    EXPECT_TRUE (hasColour (image, { 180, 140 }, marzel::ink));

    // Repainting a part (as the widgets' timer does) draws the same background there,
    // across the band's edge.
    const juce::Rectangle<int> part (707, 103, 131, 61);
    const auto partial = editor.createComponentSnapshot (part, true, 1.0f);
    int differing = 0;
    for (int y = 0; y < part.getHeight(); ++y)
        for (int x = 0; x < part.getWidth(); ++x)
            if (! hasColour (partial, { x, y }, image.getPixelAt (part.getX() + x, part.getY() + y), 2))
                ++differing;
    EXPECT_EQ (differing, 0);
}

TEST (EditorSnapshot, MappingPageShowsOnlyItsCardBelowTheHeader)
{
    REQUIRE_DISPLAY();
    EditorHarness harness;
    harness.open (1);

    const auto image = snapshot (*harness.editor, "editor-mapping-page.png");

    EXPECT_TRUE (hasColour (image, { 30, 173 }, marzel::red));      // "MIDI-MAPPING"
    EXPECT_FALSE (isRed (image.getPixelAt (736, 175)));              // no "OSZILLOSKOP" card
    EXPECT_TRUE (hasColour (image, { 180, 140 }, marzel::red));
    EXPECT_TRUE (hasColour (image, { 30, 140 }, marzel::ink));

    // The header stays: background and the dark band beside the header card.
    EXPECT_TRUE (hasColour (image, { 375, 139 }, marzel::paper));
    EXPECT_TRUE (hasColour (image, { 915, 139 }, marzel::ink));
}
