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

    /** The kit look-and-feel for windows of their own, made on first use. */
    class SharedDialogLookAndFeel : private juce::DeletedAtShutdown
    {
    public:
        ~SharedDialogLookAndFeel() override
        {
            if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            clearSingletonInstance();
        }

        MarzelLookAndFeel lookAndFeel;
        int users = 0;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedDialogLookAndFeel)
    };

    JUCE_IMPLEMENT_SINGLETON (SharedDialogLookAndFeel)

    /** JUCE's texts in its file chooser and the boxes it opens, in German. */
    juce::LocalisedStrings* germanDialogTexts()
    {
        const char* pairs[][2] = {
            { "Cancel", "Abbrechen" },
            { "Open", "Öffnen" },
            { "Save", "Sichern" },
            { "Choose", "Wählen" },
            { "file:", "Datei:" },
            { "New Folder", "Neuer Ordner" },
            { "Go up to parent directory", "Zum übergeordneten Ordner" },
            { "Documents", "Dokumente" },
            { "Music", "Musik" },
            { "Pictures", "Bilder" },
            { "Desktop", "Schreibtisch" },
            { "Home folder", "Benutzerordner" },
            { "Hard Drive", "Festplatte" },
            { "CD/DVD drive", "CD/DVD-Laufwerk" },
            { "File already exists", "Die Datei gibt es schon" },
            { "There's already a file called: FLNM", "Es gibt schon eine Datei namens FLNM" },
            { "Are you sure you want to overwrite it?", "Soll sie ersetzt werden?" },
            { "Overwrite", "Ersetzen" },
            { "Please enter the name for the folder", "Name des neuen Ordners" },
            { "Create Folder", "Ordner anlegen" },
            { "Couldn't create the folder!", "Der Ordner konnte nicht angelegt werden." },
            { "(no recently selected files)", "(noch keine Dateien gewählt)" },
        };

        juce::String text ("language: Deutsch\ncountries: de at ch\n");
        for (const auto& [english, german] : pairs)
            text << "\"" << english << "\" = \"" << juce::String::fromUTF8 (german) << "\"\n";
        return new juce::LocalisedStrings (text, false);
    }

    const char* styleName (int styleFlags)
    {
        static constexpr const char* names[] = { "Regular", "Bold", "Italic", "Bold Italic" };
        return names[styleFlags & 3];
    }
}

MarzelLookAndFeel& marzel::dialogLookAndFeel()
{
    return SharedDialogLookAndFeel::getInstance()->lookAndFeel;
}

marzel::DialogStyle::DialogStyle()
{
    auto& shared = *SharedDialogLookAndFeel::getInstance();
    if (shared.users++ == 0)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&shared.lookAndFeel);
        juce::Typeface::clearTypefaceCache();   // JUCE's plain texts now resolve to the kit's face

        // Only where nobody else has chosen a language for JUCE's texts.
        if (juce::LocalisedStrings::getCurrentMappings() == nullptr)
            juce::LocalisedStrings::setCurrentMappings (germanDialogTexts());
    }
}

marzel::DialogStyle::~DialogStyle()
{
    auto& shared = *SharedDialogLookAndFeel::getInstance();
    if (--shared.users == 0 && &juce::LookAndFeel::getDefaultLookAndFeel() == &shared.lookAndFeel)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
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

    // The windows of dialogs and the file browser, which the stock scheme paints grey-blue.
    setColour (juce::ResizableWindow::backgroundColourId, ink);
    setColour (juce::DocumentWindow::textColourId, text);
    setColour (juce::FileChooserDialogBox::titleTextColourId, text);
    setColour (juce::ListBox::backgroundColourId, ink);
    setColour (juce::ListBox::outlineColourId, cardLine);
    setColour (juce::ListBox::textColourId, text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, red);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, white);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, ink);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, text);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, red);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, ink);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, text);
    setColour (juce::TextEditor::highlightColourId, red.withAlpha ((juce::uint8) 0x80));
    setColour (juce::TextEditor::highlightedTextColourId, white);
    setColour (juce::ScrollBar::thumbColourId, muted);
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

juce::Font MarzelLookAndFeel::getAlertWindowTitleFont()   { return marzel::font (17.0f, juce::Font::bold); }
juce::Font MarzelLookAndFeel::getAlertWindowMessageFont() { return marzel::font (15.0f, juce::Font::plain); }
juce::Font MarzelLookAndFeel::getAlertWindowFont()        { return marzel::font (13.0f, juce::Font::plain); }

void MarzelLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                      const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // The stock box with its icon in the kit's red instead of JUCE's teal and orange.
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (1.0f), 4.0f, 2.0f);

    int iconSpace = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        int size = juce::jmin (130, alert.getHeight() + 18);
        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            size = juce::jmin (size, textArea.getHeight() + 50);
        const juce::Rectangle<float> area ((float) (-size / 10), (float) (-size / 10), (float) size, (float) size);

        juce::Path icon;
        if (type == juce::MessageBoxIconType::WarningIcon)
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
        else
            icon.addEllipse (area);

        // The sign is cut out of the shape.
        juce::GlyphArrangement sign;
        sign.addFittedText (marzel::font (area.getHeight() * 0.9f, juce::Font::bold),
                            type == juce::MessageBoxIconType::WarningIcon ? "!"
                                : type == juce::MessageBoxIconType::InfoIcon ? "i" : "?",
                            area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred, 1);
        sign.createPath (icon);
        icon.setUsingNonZeroWinding (false);

        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (alert.getLocalBounds().reduced (2));
        g.setColour (marzel::red.withAlpha (0.45f));
        g.fillPath (icon);
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (iconSpace, 30, alert.getWidth(),
                                              alert.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
}

juce::Typeface::Ptr MarzelLookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    // JUCE's own widgets ask for the default sans-serif face; they get the kit's.
    if (f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        if (auto face = EmbeddedTypefaces::getInstance()->face ((f.isBold() ? 1 : 0) | (f.isItalic() ? 2 : 0)))
            return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (f);
}

juce::AlertWindow* MarzelLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    // A message box is a window of its own: it would otherwise take JUCE's default look.
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3,
                                                            iconType, numButtons, associatedComponent);
    window->setLookAndFeel (&marzel::dialogLookAndFeel());
    return window;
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
