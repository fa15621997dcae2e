// The key list of the mapping page: one recycled row per MIDI key, with the step
// it plays in a field that can be typed into.

#include "MappingPanel.h"

#include "Marzel.h"
#include "plugin/PluginProcessor.h"

namespace
{
    /** The entry a typed step text asks for: mutedKey, a step minus the transposition,
        or nothing when the text is not a step. */
    std::optional<int> typedEntry (const juce::String& typed, int transpose)
    {
        const auto text = typed.trim();
        if (text.isEmpty() || text == "-" || text.containsIgnoreCase ("stumm") || text == juce::String::fromUTF8 ("–"))
            return mt::mutedKey;

        if (! text.containsOnly ("-+0123456789"))
            return std::nullopt;

        // An optional sign, then digits; reading stops at the first character that does not continue the number.
        auto p = text.getCharPointer();
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;

        std::int64_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            value = std::min<std::int64_t> (value * 10 + (*p - '0'), std::numeric_limits<int>::max());

        const auto entry = (negative ? -value : value) - transpose;
        return (int) juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), entry);
    }
}

//==============================================================================
int MappingPanel::getNumRows() { return 128; }

void MappingPanel::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}   // the rows paint themselves

juce::Component* MappingPanel::refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing)
{
    auto* row = dynamic_cast<Row*> (existing);
    if (row == nullptr)
    {
        delete existing;
        row = new Row (*this);
    }

    if (rowNumber >= 0 && rowNumber < 128)
        row->update (rowNumber, isRowSelected);
    return row;
}

void MappingPanel::selectedRowsChanged (int lastRowSelected)
{
    if (lastRowSelected < 0 || lastRowSelected == selectedKey)
        return;

    selectedKey = std::min (lastRowSelected, 127);
    showKeyIfHidden (selectedKey);
    refresh (true);
}

void MappingPanel::applyTypedStep (int key, const juce::String& text)
{
    if (const auto entry = typedEntry (text, tuning.transpose); entry && key >= 0 && key <= 127)
    {
        auto map = processor.effectiveKeyMap();
        map[(size_t) key] = *entry;
        processor.setKeyMap (map);
    }
    refresh (true);   // also rewrites the field, so a rejected text disappears
}

//==============================================================================
MappingPanel::Row::Row (MappingPanel& owner) : panel (owner)
{
    setInterceptsMouseClicks (false, true);   // a click beside the field reaches the list, which selects the row

    stepLabel.setEditable (false, true, false);
    stepLabel.setJustificationType (juce::Justification::centred);
    stepLabel.setFont (marzel::font (12.5f, juce::Font::bold));
    stepLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x14FFFFFF));
    stepLabel.setColour (juce::Label::outlineColourId, marzel::cardLine);
    stepLabel.setTooltip (juce::String::fromUTF8 ("Doppelklick: Stufe eintippen (auch negativ). Leer oder „-“ schaltet die Taste stumm."));
    stepLabel.onTextChange = [this] { stepTyped(); };
    addAndMakeVisible (stepLabel);
}

void MappingPanel::Row::update (int newKey, bool isSelected)
{
    key = newKey;
    selected = isSelected;

    const auto step = panel.stepOfKey (key);
    stepLabel.setText (step ? juce::String ((juce::int64) *step) : juce::String::fromUTF8 ("–"), juce::dontSendNotification);
    repaint();
}

void MappingPanel::Row::stepTyped()
{
    // The panel's refresh may rebuild this row, so nothing of it is used afterwards.
    panel.applyTypedStep (key, stepLabel.getText());
}

void MappingPanel::Row::resized()
{
    stepLabel.setBounds (64, 2, 60, getHeight() - 4);
}

void MappingPanel::Row::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (selected)
        g.fillAll (juce::Colour (0x59E8262F));
    else if (isBlackKey (key))
        g.fillAll (juce::Colour (0x0CFFFFFF));

    const bool isRoot = key == panel.tuning.rootNote;
    g.setFont (marzel::font (12.0f, isRoot ? juce::Font::bold : juce::Font::plain));
    g.setColour (isRoot ? juce::Colour (0xFFEE646A) : marzel::text);
    g.drawText (noteName (key), 8, 0, 54, h, juce::Justification::centredLeft, false);

    g.setFont (marzel::font (11.5f, juce::Font::plain));

    const auto step = panel.stepOfKey (key);
    if (! step)
    {
        g.setColour (marzel::muted);
        g.drawText ("stumm", 132, 0, 200, h, juce::Justification::centredLeft, false);
        return;
    }

    const auto pitch = panel.pitchOfStep (*step);
    g.setColour (marzel::text);
    g.drawText (decimal (pitch.cents, 1), 132, 0, 66, h, juce::Justification::centredRight, false);
    g.drawText (decimal (pitch.hz, 2), 204, 0, 70, h, juce::Justification::centredRight, false);

    const int deviation = juce::roundToInt (pitch.deviation);
    const auto sign = deviation >= 1 ? juce::String ("+") : (deviation == 0 ? juce::String::fromUTF8 ("±") : juce::String());
    g.setColour (std::abs (pitch.deviation) > 12.0 ? juce::Colour (0xFFED585F) : marzel::muted);
    g.drawText (noteName (pitch.nearestNote) + " " + sign + juce::String (deviation), 282, 0, w - 284, h,
                juce::Justification::centredLeft, false);
}
