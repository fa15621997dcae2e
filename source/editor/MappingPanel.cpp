#include "MappingPanel.h"

#include "Fingerprint.h"
#include "GermanNumbers.h"
#include "Marzel.h"
#include "plugin/PluginProcessor.h"
#include "plugin/Utf8.h"
#include "tuning/Piano.h"

#include <cmath>

namespace
{
    /** A step as a key-map entry, held within int (the strip's steps are 64-bit). */
    int toEntry (std::int64_t step)
    {
        return (int) juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), step);
    }
}

//==============================================================================
MappingPanel::MappingPanel (TessaronProcessor& p)
    : processor (p),
      layoutButtons (p.parameter (Param::layout),
                     { utf8 ("Jede Taste spielt die nächste Stufe"),
                       utf8 ("Zwölf Tasten = eine Periode, jede Taste spielt die nächstgelegene Stufe"),
                       utf8 ("Eigene Zuordnung, wie hier eingestellt") })
{
    const auto setUp = [] (juce::TextButton& button, const char* text, const char* tooltip)
    {
        button.setButtonText (utf8 (text));
        button.setTooltip (utf8 (tooltip));
    };
    setUp (fillContinuousButton, "Fortlaufend füllen", "Jede Taste eine Stufe, ab dem Grundton – als Ausgangspunkt für eigene Änderungen");
    setUp (fillPianoButton, "Klaviergriff füllen", "Zwölf Tasten je Periode, jede Taste auf die nächstgelegene Stufe");
    setUp (fillWhiteButton, "Nur weiße Tasten", "Weiße Tasten spielen die Stufen der Reihe nach, schwarze sind stumm – praktisch für Leitern mit 5 bis 7 Tönen (Pelog, Maqam …)");
    setUp (muteAllButton, "Alle stumm", "Alle Tasten stumm schalten, um nur ausgewählte Tasten zu belegen");
    setUp (learnButton, "Lernen", "Lernen: Taste auf dem Master-Keyboard drücken, dann die gewünschte Stufe oben anklicken. Danach ist automatisch die nächste Taste ausgewählt.");
    degreesLeftButton.setTooltip ("Stufen nach links verschieben");
    degreesRightButton.setTooltip ("Stufen nach rechts verschieben");
    octaveDownButton.setTooltip ("Klaviatur eine Oktave tiefer zeigen");
    octaveUpButton.setTooltip (utf8 ("Klaviatur eine Oktave höher zeigen"));

    fillContinuousButton.onClick = [this] { fillMap (mt::KeyMapFill::Continuous); };
    fillPianoButton.onClick      = [this] { fillMap (mt::KeyMapFill::PianoFingering); };
    fillWhiteButton.onClick      = [this] { fillMap (mt::KeyMapFill::WhiteKeys); };
    muteAllButton.onClick = [this]
    {
        processor.fillKeyMap (mt::KeyMapFill::MuteAll);   // keeps the strip's shift
        refresh (true);
    };

    learnButton.setClickingTogglesState (true);
    learnButton.onClick = [this] { refresh (true); };

    const auto shiftDegrees = [this] (int direction)
    {
        degreeShift += direction * std::max (degreeCells / 3, 1);
        refresh (true);
    };
    degreesLeftButton.onClick  = [shiftDegrees] { shiftDegrees (-1); };
    degreesRightButton.onClick = [shiftDegrees] { shiftDegrees (+1); };

    octaveDownButton.onClick = [this]
    {
        firstKey = std::min (firstKey < 13 ? 0 : firstKey - 12, 91);
        degreeShift = 0;
        refresh (true);
    };
    octaveUpButton.onClick = [this]
    {
        firstKey = std::min (firstKey + 12, 91);
        degreeShift = 0;
        refresh (true);
    };

    statusLabel.setFont (marzel::font (12.5f, juce::Font::bold));
    statusLabel.setColour (juce::Label::textColourId, marzel::sun);
    statusLabel.setMinimumHorizontalScale (0.7f);

    list.setRowHeight (22);
    list.getViewport()->setSingleStepSizes (20, 22);
    list.setColour (juce::ListBox::backgroundColourId, marzel::ink);
    list.setColour (juce::ListBox::outlineColourId, marzel::cardLine);
    list.setOutlineThickness (1);
    list.setModel (this);

    // How MIDI channels are read: a setting of the processor, not a host parameter.
    for (auto mode : { MidiInputMode::normal, MidiInputMode::mpe, MidiInputMode::channelPeriod })
        midiInputBox.addItem (utf8 (midiinput::nameOf (mode)), (int) mode + 1);
    midiInputBox.setComponentID ("midiInput");
    midiInputBox.setTooltip (utf8 ("MIDI-Eingang: „Normal“ – alle Kanäle gleich; „MPE“ – Tonhöhe, Druck und Slide je Note "
                                   "von einem MPE-Controller; „Kanal = Periode“ – Kanal 2–8 spielt eine bis sieben Perioden "
                                   "höher, Kanal 9–16 acht bis eine tiefer"));
    midiInputBox.onChange = [this] {
        if (const int id = midiInputBox.getSelectedId(); id > 0)
            processor.setMidiInputMode ((MidiInputMode) (id - 1));
    };

    for (auto* c : std::initializer_list<juce::Component*> { &layoutButtons, &fillContinuousButton, &fillPianoButton,
                                                            &fillWhiteButton, &muteAllButton, &midiInputBox, &learnButton,
                                                            &degreesLeftButton, &degreesRightButton,
                                                            &octaveDownButton, &octaveUpButton, &statusLabel, &list })
        addAndMakeVisible (c);

    // Open on the root key.
    processor.buildTuning (tuning, false);
    selectedKey = juce::jlimit (0, 127, tuning.rootNote);
    centreKeyboardOn (selectedKey);
    refresh (true);
    selectListRow (selectedKey);
}

MappingPanel::~MappingPanel()
{
    releasePreview();
    list.setModel (nullptr);
}

//==============================================================================
juce::String MappingPanel::noteName (int note) { return mt::noteName (note); }

juce::String MappingPanel::decimal (double value, int decimals) { return germanNumber (value, decimals); }

MappingPanel::Pitch MappingPanel::pitchOfStep (std::int64_t step) const
{
    Pitch p;
    p.cents = tuning.centsForStep ((double) step);
    p.hz = tuning.frequencyForStep ((double) step);
    const auto piano = mt::nearestPianoKey (p.hz);
    p.nearestNote = piano.note;
    p.deviation = piano.cents;
    return p;
}

std::optional<std::int64_t> MappingPanel::stepOfKey (int key) const
{
    if (key < 0 || key > 127 || effectiveMap[(size_t) key] == mt::mutedKey)
        return std::nullopt;
    return (std::int64_t) effectiveMap[(size_t) key] + tuning.transpose;
}

//==============================================================================
void MappingPanel::centreKeyboardOn (int key)
{
    const int octaveStart = 12 * (int) mt::floorDiv (key, 12);
    firstKey = octaveStart < 12 ? 0 : (octaveStart < 103 ? octaveStart - 12 : 91);
    degreeShift = 0;
}

void MappingPanel::showKeyIfHidden (int key)
{
    if (! isVisible (key))
        centreKeyboardOn (key);
}

void MappingPanel::selectListRow (int key)
{
    list.selectRow (key, true, true);
    list.scrollToEnsureRowIsOnscreen (key);
}

void MappingPanel::playPreview (int note)
{
    releasePreview();
    previewNote = note;
    processor.keyboardState.noteOn (1, note, 0.8f);
}

void MappingPanel::releasePreview()
{
    if (previewNote >= 0)
        processor.keyboardState.noteOff (1, previewNote, 0.0f);
    previewNote = -1;
}

void MappingPanel::mapKey (int key, std::int64_t step)
{
    processor.setKeyMapEntry (key, toEntry (step - tuning.transpose));
}

void MappingPanel::fillMap (mt::KeyMapFill mode)
{
    processor.fillKeyMap (mode);
    degreeShift = 0;
    refresh (true);
}

//==============================================================================
void MappingPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int t = std::min (H, 28);
    layoutTopRow (W, t);

    statusLabel.setBounds (0, t + 6, W, 22);

    const int y0 = t + 36, o = H - y0;
    const int w = std::min (W, 380);
    listHeaderArea = juce::Rectangle<int> (W - w, y0, w, std::min (o, 20)).toFloat();
    list.setBounds (W - w, y0 + 20, w, o - 20);

    const int b = W - w - std::min (W - w, 14);
    const int A = std::min (b, 30), F = std::min (b - A, 30);
    const int leftX = -(30 - A) / 2, rightX = b - F - (30 - F) / 2;
    const int cw = std::max (b - A - F - 8, 0);

    const int C = std::min (o, 16), D = std::min (o, 108);
    stripArea = juce::Rectangle<int> (A + 4, y0 + C, cw, std::max (D - C, 0)).toFloat();
    const int stripArrowsY = y0 + C + (D - C - 40) / 2;
    degreesLeftButton.setBounds (leftX, stripArrowsY, 30, 40);
    degreesRightButton.setBounds (rightX, stripArrowsY, 30, 40);

    const int o2 = o - D, I = std::min (o2, 184), K = I - std::min (o2, 18), J = std::min (K, 16);
    keyboardArea = juce::Rectangle<int> (A + 4, H + J - I, cw, K - J).toFloat();
    const int octaveArrowsY = (int) keyboardArea.getY() + (K - J - 40) / 2;
    octaveDownButton.setBounds (leftX, octaveArrowsY, 30, 40);
    octaveUpButton.setBounds (rightX, octaveArrowsY, 30, 40);

    linesArea = { stripArea.getX(), stripArea.getBottom(), stripArea.getWidth(), keyboardArea.getY() - stripArea.getBottom() };

    const int visibleRows = std::max (list.getHeight() / 22, 1);
    const double divisor = visibleRows > 126 ? 1.0 : 128.0 - visibleRows;
    list.setVerticalPosition (juce::jlimit (0.0, 1.0, (selectedKey - visibleRows / 2.0) / divisor));
}

void MappingPanel::layoutTopRow (int width, int height)
{
    juce::Rectangle<int> row (0, 0, width, height);
    layoutButtons.setBounds (row.removeFromLeft (std::min (width, 300)));
    row.removeFromLeft (14);
    fillContinuousButton.setBounds (row.removeFromLeft (148));
    row.removeFromLeft (6);
    fillPianoButton.setBounds (row.removeFromLeft (148));
    row.removeFromLeft (6);
    fillWhiteButton.setBounds (row.removeFromLeft (148));
    row.removeFromLeft (6);
    muteAllButton.setBounds (row.removeFromLeft (100));
    learnButton.setBounds (row.removeFromRight (std::min (row.getWidth(), 110)));
    row.removeFromLeft (6);
    midiInputBox.setBounds (row.removeFromLeft (juce::jlimit (0, 132, row.getWidth() - 6)));
}

//==============================================================================
juce::Rectangle<float> MappingPanel::pianoKeyBounds (int key) const
{
    int whiteKeys = 0, whiteBefore = 0;
    for (int k = firstKey; k < firstKey + shownKeys; ++k)
        if (! isBlackKey (k))
        {
            ++whiteKeys;
            whiteBefore += k < key ? 1 : 0;
        }

    const float ww = keyboardArea.getWidth() / (float) whiteKeys;
    const float x = keyboardArea.getX() + (float) whiteBefore * ww;

    if (isBlackKey (key))
        return { x - 0.31f * ww, keyboardArea.getY(), 0.62f * ww, 0.6f * keyboardArea.getHeight() };
    return { x, keyboardArea.getY(), ww, keyboardArea.getHeight() };
}

juce::Rectangle<float> MappingPanel::stepCellBounds (std::int64_t step) const
{
    const float cw = stripArea.getWidth() / (float) degreeCells;
    return { stripArea.getX() + (float) (step - firstDegree) * cw, stripArea.getY(), cw, stripArea.getHeight() };
}

//==============================================================================
void MappingPanel::refresh (bool force)
{
    // A restored state or a tool may have changed the mode.
    midiInputBox.setSelectedId ((int) processor.getMidiInputMode() + 1, juce::dontSendNotification);

    processor.buildTuning (tuning, false);
    effectiveMap = processor.effectiveKeyMap();

    learnFromMidiInput();

    const auto print = currentFingerprint();
    if (! force && print == fingerprint)
        return;
    fingerprint = print;

    updateStripRange();
    statusLabel.setText (statusText(), juce::dontSendNotification);
    list.updateContent();
    list.repaint();
    repaint();
}

void MappingPanel::learnFromMidiInput()
{
    const int count = processor.midiInNoteCount.load();
    if (count == lastLearnCount)
        return;

    const int before = lastLearnCount;
    lastLearnCount = count;

    const int note = processor.lastMidiInNote.load();
    if (before == -1 || ! learnButton.getToggleState() || note < 0)
        return;

    selectedKey = std::min (note, 127);
    showKeyIfHidden (selectedKey);
    selectListRow (selectedKey);
    refresh (true);
}

std::uint64_t MappingPanel::currentFingerprint() const
{
    Fingerprint print;
    print.add (tuning.transpose).add (tuning.layout).add (tuning.rootNote).add (selectedKey).add (firstKey)
         .add (tuning.rootFrequency).add (learnButton.getToggleState()).add (tuning.period).add (tuning.stretch)
         .add (degreeShift).add (tuning.degrees.size());
    for (const double d : tuning.degrees)
        print.add (d);
    for (const int entry : effectiveMap)
        print.add (entry);

    for (int note = 0; note < 128; ++note)
        if (processor.keyboardState.isNoteOnForChannels (0xffff, note))
            print.add (note);
    return print.value;
}

void MappingPanel::updateStripRange()
{
    std::int64_t lo = 0, hi = 0;
    bool any = false;
    for (int k = firstKey; k < std::min (firstKey + shownKeys, 128); ++k)
        if (const auto step = stepOfKey (k))
        {
            lo = any ? std::min (lo, *step) : *step;
            hi = any ? std::max (hi, *step) : *step;
            any = true;
        }
    if (! any)
    {
        lo = -6;
        hi = 30;
    }

    const auto span = hi - lo;
    firstDegree = lo + degreeShift - 1 - (span < 12 ? (12 - span) / 2 : 0);
    degreeCells = (int) std::min<std::int64_t> (std::max<std::int64_t> (span, 12) + 3, 72);
}

juce::String MappingPanel::statusText() const
{
    juce::String text = utf8 ("Ausgewählt: ") + noteName (selectedKey) + utf8 (" → ");

    const auto step = stepOfKey (selectedKey);
    if (! step)
        return text + "stumm";

    const auto pitch = pitchOfStep (*step);
    const auto dot = utf8 ("  ·  ");
    text << "Stufe " << juce::String ((juce::int64) *step) << dot
         << decimal (pitch.cents, 1) << " ct" << dot
         << decimal (pitch.hz, 2) << " Hz" << dot
         << "klingt wie " << noteName (pitch.nearestNote) << " "
         << (pitch.deviation >= 0.0 ? "+" : "") << decimal (pitch.deviation, 1) << " ct";

    if (learnButton.getToggleState())
        text << utf8 ("   —   Lernen: jetzt die Stufe oben anklicken");
    return text;
}
