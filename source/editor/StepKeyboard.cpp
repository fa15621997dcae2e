#include "StepKeyboard.h"

#include "Fingerprint.h"
#include "GermanNumbers.h"
#include "Marzel.h"
#include "plugin/PluginProcessor.h"
#include "tuning/Piano.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    const char* const letters = "awsedftgzhujkolp";
    constexpr int letterCount = 16;
    constexpr int maxKeys = 48;           // plus the key that closes the span
    constexpr int64_t stepLimit = 400;    // how far the visible range may be shifted
    constexpr float buttonWidth = 26.0f;

    /** A leading number of a trimmed text; 0 when there is none. */
    double leadingNumber (const juce::String& text) { return text.trim().getDoubleValue(); }
}

StepKeyboard::StepKeyboard (TessaronProcessor& p) : processor (p)
{
    keyNotes.fill (-1);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);

    for (auto* button : { &periodDownButton, &periodUpButton })
    {
        button->setTooltip (juce::String::fromUTF8 ("Eine Periode tiefer bzw. h\xc3\xb6her"));
        addAndMakeVisible (*button);
    }
    periodDownButton.onClick = [this] { shiftPeriod (-1); };
    periodUpButton.onClick = [this] { shiftPeriod (1); };

    setTooltip (juce::String::fromUTF8 ("Eine Taste je Stufe. Klicken spielt, ziehen gleitet \xc3\xbc" "ber die Stufen, "
                                        "Doppelklick \xc3\xa4ndert die Stufe (in Hz oder Cent). "
                                        "Tastatur: A W S E D F T G Z H U J K O L P"));
    rebuild();
}

StepKeyboard::~StepKeyboard()
{
    // Nothing may keep sounding once the keys that hold it are gone.
    releaseMouseNote();
    for (auto& note : keyNotes)
        if (note >= 0)
            processor.keyboardState.noteOff (1, std::exchange (note, -1), 0.0f);
}

//==============================================================================
void StepKeyboard::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float left = juce::jmin (w, buttonWidth);
    const float rest = w - left;
    const float right = juce::jmin (rest, buttonWidth);
    const float buttonHeight = juce::jmax (h - 4.0f, 0.0f);

    periodDownButton.setBounds (juce::Rectangle<float> (0.0f, 2.0f, left, buttonHeight).toNearestInt());
    periodUpButton.setBounds (juce::Rectangle<float> (w - right, 2.0f, right, buttonHeight).toNearestInt());
    keyArea = { left + 6.0f, 0.0f, juce::jmax (rest - right - 12.0f, 0.0f), h };
    rebuild();
}

int StepKeyboard::noteForStep (int64_t step) const
{
    switch (tuning.layout)
    {
        case mt::continuousLayout:
        {
            const int64_t note = step - tuning.transpose + tuning.rootNote;
            return note >= 0 && note <= 127 ? (int) note : -1;
        }
        case mt::pianoFingeringLayout:
            for (int m = 0; m < 128; ++m)
                if (tuning.stepForNote (m) == step)
                    return m;
            return -1;
        default:
            for (int m = 0; m < 128; ++m)
                if (tuning.keyMap[(size_t) m] != mt::mutedKey && (int64_t) tuning.keyMap[(size_t) m] + tuning.transpose == step)
                    return m;
            return -1;
    }
}

void StepKeyboard::rebuild()
{
    processor.buildTuning (tuning, false);

    int n = (int) tuning.degrees.size();
    if (n <= 11)
        n *= (12 + n - 1) / n;
    const int count = n > 0 ? juce::jmin (n, maxKeys) + 1 : 2;
    const float width = keyArea.getWidth() / (float) count;

    keys.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto& key = keys[(size_t) i];
        key.step = firstStep + i;
        key.note = noteForStep (key.step);
        key.bounds = { keyArea.getX() + (float) i * width + 1.5f, keyArea.getY(), juce::jmax (width - 3.0f, 0.0f), keyArea.getHeight() };
    }
}

uint64_t StepKeyboard::currentFingerprint (const mt::Tuning& t) const
{
    Fingerprint print;
    print.add (t.rootNote).add (firstStep).add (t.layout).add (t.stretch).add (t.degrees.size())
         .add (t.period).add (t.transpose).add (t.rootFrequency);
    for (auto degree : t.degrees)
        print.add (degree);

    for (int note = 0; note < 128; ++note)
        if (processor.keyboardState.isNoteOnForChannels (0xffff, note))
            print.add (note);
    print.add (-1);   // ends the notes
    // The layout's key map decides which keys have a note.
    if (t.layout == mt::keyMapLayout)
        for (auto entry : t.keyMap)
            print.add (entry);
    return print.value;
}

void StepKeyboard::refresh()
{
    mt::Tuning fresh;
    processor.buildTuning (fresh, false);
    const auto print = currentFingerprint (fresh);
    if (print == fingerprint)
        return;
    fingerprint = print;
    rebuild();
    repaint();
}

void StepKeyboard::shiftPeriod (int direction)
{
    const int64_t span = juce::jmin ((int64_t) tuning.degrees.size(), (int64_t) maxKeys);
    firstStep = juce::jlimit (-stepLimit, stepLimit, firstStep + direction * span);
    rebuild();
    repaint();
}

//==============================================================================
StepKeyboard::Face StepKeyboard::faceFor (const mt::Tuning& t, int64_t step, bool sounding, bool hasNote)
{
    const double cents = t.centsForStep ((double) step);
    const double hz = t.rootFrequency * std::pow (2.0, cents / 1200.0);
    const auto [nearest, deviation] = mt::nearestPianoKey (hz);
    const int pitchClass = (int) (nearest - mt::floorDiv (nearest, 12) * 12);
    const bool blackKey = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;

    Face face;
    if (std::abs (deviation) > 12.0)
        face.fill = marzel::red, face.text = juce::Colours::white;
    else if (blackKey)
        face.fill = marzel::ink, face.text = marzel::paper;
    else
        face.fill = marzel::paper, face.text = marzel::ink;
    if (sounding)
        face.fill = marzel::sun, face.text = marzel::ink;
    if (! hasNote)
        face.fill = face.fill.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (face.fill.getAlpha() * 0.35f)));

    const int rounded = juce::roundToInt (deviation);
    face.number = juce::String ((juce::int64) step);
    face.cents = germanNumber (cents, 1);
    face.hz = germanNumber (hz, 1);
    face.deviation = (rounded > 0 ? "+" : rounded == 0 ? juce::String::fromUTF8 ("\xc2\xb1") : juce::String()) + juce::String (rounded);
    return face;
}

StepKeyboard::LetterHint StepKeyboard::letterHintFor (juce::Rectangle<float> b, bool narrow)
{
    // Every key of a row gets the same place and size: what the widest letter allows.
    const float fullSize = 9.5f;
    const float widest = marzel::font (fullSize, juce::Font::bold).getStringWidthFloat ("W");

    const juce::Rectangle<float> corner (b.getX() + 3.0f, b.getBottom() - 18.0f, b.getWidth() / 2.0f - 8.0f, 12.0f);
    if (widest <= corner.getWidth())
        return { corner, fullSize, juce::Justification::centredLeft };

    // Between the last line of text and the dot (7 px, centred 12 px above the bottom),
    // a pixel clear of the dot; the type shrinks to what the band and the key allow.
    const float textBottom = b.getY() + 6.0f + 16.0f + (narrow ? 0.0f : 3.0f * 14.0f);
    const float bandBottom = b.getBottom() - 12.0f - 3.5f - 1.0f;
    const float width = juce::jmax (b.getWidth() - 4.0f, 0.0f);
    const float size = juce::jmax (0.0f, juce::jmin (fullSize, bandBottom - textBottom, fullSize * width / widest));
    return { { b.getX() + 2.0f, bandBottom - size, width, size }, size, juce::Justification::centred };
}

void StepKeyboard::paint (juce::Graphics& g)
{
    const int64_t n = (int64_t) tuning.degrees.size();

    std::vector<int64_t> sounding;
    for (int note = 0; note < 128; ++note)
        if (processor.keyboardState.isNoteOnForChannels (0xffff, note))
            sounding.push_back (tuning.stepForNote (note));

    const bool narrow = keys.empty() || keys.front().bounds.getWidth() < 30.0f;

    for (size_t i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];
        const auto b = key.bounds;
        const bool isSounding = std::find (sounding.begin(), sounding.end(), key.step) != sounding.end();
        const auto face = faceFor (tuning, key.step, isSounding, key.note >= 0);

        g.setColour (face.fill);
        g.fillRoundedRectangle (b, 5.0f);

        const juce::Rectangle<float> edge (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f), juce::jmax (b.getHeight() - 1.0f, 0.0f));
        const bool periodRoot = key.step - mt::floorDiv (key.step, n) * n == 0;
        g.setColour (periodRoot ? marzel::red : juce::Colour (0x50000000u));
        g.drawRoundedRectangle (edge, 5.0f, periodRoot ? 2.5f : 1.0f);

        g.setColour (face.text.withAlpha ((juce::uint8) 0xE6));
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ b.getCentreX(), b.getBottom() - 12.0f }));

        auto area = juce::Rectangle<float> (b.getX() + 2.0f, b.getY() + 6.0f, juce::jmax (b.getWidth() - 4.0f, 0.0f), juce::jmax (b.getHeight() - 12.0f, 0.0f));
        g.setColour (face.text);
        g.setFont (marzel::font (narrow ? 10.0f : 13.0f, juce::Font::bold));
        g.drawText (face.number, area.removeFromTop (juce::jmin (area.getHeight(), 16.0f)), juce::Justification::centred, false);

        if (! narrow)
        {
            g.setColour (face.text.withAlpha ((juce::uint8) 0xCC));
            g.setFont (marzel::font (10.0f, juce::Font::plain));
            for (const auto* line : { &face.cents, &face.hz, &face.deviation })
                g.drawFittedText (*line, area.removeFromTop (juce::jmin (area.getHeight(), 14.0f)).toNearestInt(),
                                  juce::Justification::centred, 1, 0.7f);
        }

        if (i < (size_t) letterCount)
        {
            const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) letters[i]);
            const auto hint = letterHintFor (b, narrow);
            g.setColour (face.text.withAlpha ((juce::uint8) 0x8C));
            g.setFont (marzel::font (hint.fontHeight, juce::Font::bold));
            g.drawText (juce::String::charToString (letter), hint.area, hint.justification, false);
        }
    }
}

//==============================================================================
const StepKeyboard::Key* StepKeyboard::keyAt (juce::Point<float> p) const
{
    for (const auto& key : keys)
        if (key.bounds.contains (p))
            return &key;
    return nullptr;
}

void StepKeyboard::play (const Key& key, float velocity)
{
    if (key.note < 0 || key.note == mouseNote)
        return;
    releaseMouseNote();
    mouseNote = key.note;
    processor.keyboardState.noteOn (1, mouseNote, velocity);
}

void StepKeyboard::releaseMouseNote()
{
    if (mouseNote >= 0)
        processor.keyboardState.noteOff (1, std::exchange (mouseNote, -1), 0.0f);
}

void StepKeyboard::mouseDown (const juce::MouseEvent& e)
{
    if (const auto* key = keyAt (e.position))
    {
        const auto b = key->bounds;
        play (*key, juce::jlimit (0.3f, 1.0f, (e.position.y - b.getY()) / b.getHeight() + 0.2f));
    }
}

void StepKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    if (const auto* key = keyAt (e.position))
        play (*key, 0.8f);
}

void StepKeyboard::mouseUp (const juce::MouseEvent&) { releaseMouseNote(); }

bool StepKeyboard::keyPressed (const juce::KeyPress& press)
{
    const auto c = juce::CharacterFunctions::toLowerCase (press.getTextCharacter());
    return c != 0 && juce::String (letters).containsChar (c);
}

bool StepKeyboard::keyStateChanged (bool)
{
    bool changed = false;
    for (int i = 0; i < letterCount; ++i)
    {
        auto& held = keyNotes[(size_t) i];
        if (juce::KeyPress::isKeyCurrentlyDown ((int) letters[i]))
        {
            if (held < 0 && i < (int) keys.size() && keys[(size_t) i].note >= 0)
            {
                held = keys[(size_t) i].note;
                processor.keyboardState.noteOn (1, held, 0.8f);
                changed = true;
            }
        }
        else if (held >= 0)
        {
            processor.keyboardState.noteOff (1, std::exchange (held, -1), 0.0f);
            changed = true;
        }
    }
    return changed;
}

void StepKeyboard::focusLost (FocusChangeType)
{
    for (auto& held : keyNotes)
        if (held >= 0)
            processor.keyboardState.noteOff (1, std::exchange (held, -1), 0.0f);
}

//==============================================================================
void StepKeyboard::mouseDoubleClick (const juce::MouseEvent& e)
{
    releaseMouseNote();
    if (const auto* key = keyAt (e.position))
        editStep ((long) key->step);
}

bool StepKeyboard::parsePitch (const juce::String& typed, double rootFrequency, double& cents)
{
    const auto text = typed.trim().replaceCharacter (',', '.');
    if (text.containsIgnoreCase ("hz"))
    {
        const double hz = leadingNumber (text.upToFirstOccurrenceOf ("h", false, true));
        if (! (hz > 0.0))
            return false;
        cents = 1200.0 * std::log2 (hz / rootFrequency);
        return true;
    }
    cents = leadingNumber (text.upToFirstOccurrenceOf ("c", false, true));
    return true;
}

void StepKeyboard::editStep (long step)
{
    const int n = (int) tuning.degrees.size();
    const int64_t k = mt::floorDiv (step, n);
    const int64_t j = step - k * n;

    if (k < 1 && j == 0)
    {
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::InfoIcon, "Tessaron",
            juce::String::fromUTF8 ("Der Grundton selbst bleibt bei 0 ct. Verschiebe ihn mit Kammerton, Feinstimmung oder Grundton.\n"
                                    "Die Taste eine Periode h\xc3\xb6her \xc3\xa4ndert die Periode."),
            {}, this);
        return;
    }

    const double stretchFactor = (tuning.period + tuning.stretch) / tuning.period;
    const double cents = tuning.centsForStep ((double) step);

    auto* window = new juce::AlertWindow (
        "Stufe " + juce::String ((juce::int64) step) + juce::String::fromUTF8 (" \xc3\xa4ndern"),
        juce::String::fromUTF8 ("Neuer Wert in Cent \xc3\xbc" "ber dem Grundton oder in Hertz (z. B. \xe2\x80\x9e" "701,96\xe2\x80\x9c oder \xe2\x80\x9e"
                                "392 Hz\xe2\x80\x9c).\nDie Stimmung wird dabei zu \xe2\x80\x9e" "Eigene (bearbeitet)\xe2\x80\x9c."),
        juce::MessageBoxIconType::QuestionIcon, this);
    window->addTextEditor ("value", germanNumber (cents, 3), "Wert");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->setLookAndFeel (&marzel::dialogLookAndFeel());

    // Whenever the window gets the keys they go to the value field first, not to a button
    // (the field selects its text, so that typing replaces it); Return and Escape pass
    // from there to the buttons.
    window->getTextEditor ("value")->setExplicitFocusOrder (1);

    juce::WeakReference<StepKeyboard> self (this);
    const double rootFrequency = tuning.rootFrequency, period = tuning.period;
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, window, k, j, stretchFactor, rootFrequency, period, n, cents] (int result) {
        const auto text = window->getTextEditorContents ("value");
        if (result == 1 && self != nullptr)
            self->applyEdit (text, cents, k, j, stretchFactor, rootFrequency, period, n);
    }), true);
}

void StepKeyboard::applyEdit (const juce::String& text, double shownCents, int64_t k, int64_t j, double stretchFactor,
                              double rootFrequency, double period, int degreeCount)
{
    double cents = 0.0;
    if (! parsePitch (text, rootFrequency, cents))
        return;

    // The value as it was offered (to its three decimals) changes nothing.
    if (std::abs (cents - shownCents) <= 0.0005 + 1e-9)
        return;

    const double unstretched = cents / stretchFactor;
    if (j != 0)
        processor.editDegree ((int) j, unstretched - (double) k * period);
    else if (unstretched / (double) k > 1.0)
        processor.editDegree (degreeCount, unstretched / (double) k);
    refresh();
}
