#pragma once

#include "ArrowButton.h"
#include "tuning/Tuning.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class TessaronProcessor;

/**
    One on-screen key per step of the current tuning. Each key shows its step, its
    cents above the root, its frequency and its deviation from the nearest 12-tone
    pitch. Clicking plays, dragging glides step by step, the letters
    "awsedftgzhujkolp" play the first sixteen keys while the keyboard has the focus,
    and a double click edits the step's pitch. Message thread only.
*/
class StepKeyboard : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    struct Key
    {
        int64_t step = 0;                ///< 0 = the root, negative below it
        int note = -1;                   ///< the MIDI note that plays this step, -1 when none does
        juce::Rectangle<float> bounds;
    };

    /** What a key shows: its colours and its four lines (step, cents, Hz, deviation). */
    struct Face
    {
        juce::Colour fill, text;
        juce::String number, cents, hz, deviation;
    };

    /** The face of a step under a tuning, sounding or not, reachable by a MIDI key or not. */
    static Face faceFor (const mt::Tuning&, int64_t step, bool sounding, bool hasNote);

    /** Where and how big a key's computer-keyboard letter is drawn. */
    struct LetterHint
    {
        juce::Rectangle<float> area;
        float fontHeight = 9.5f;
        juce::Justification justification = juce::Justification::centredLeft;
    };

    /** The letter's place on a key: in the bottom left corner beside the dot where every
        letter fits there, else smaller and centred in the free band above the dot, so
        that every key a letter plays shows it. `narrow` keys show only their number. */
    static LetterHint letterHintFor (juce::Rectangle<float> key, bool narrow);

    explicit StepKeyboard (TessaronProcessor&);
    ~StepKeyboard() override;

    /** Takes a fresh tuning from the processor and lays the keys out anew. */
    void rebuild();
    /** Rebuilds and repaints only when something the keys show has changed. */
    void refresh();
    /** Opens the dialog that changes the pitch of a step (or the period, on a root above step 0). */
    void editStep (long step);

    /** Reads a typed pitch: cents, or Hz when it says "hz" (any case); a decimal comma
        is accepted. False when a Hz value is not above zero. */
    static bool parsePitch (const juce::String& text, double rootFrequency, double& cents);

    const std::vector<Key>& getKeys() const { return keys; }
    int64_t getFirstStep() const { return firstStep; }
    /** Shifts the visible range by one period (direction -1 or +1). */
    void shiftPeriod (int direction);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;

private:
    const Key* keyAt (juce::Point<float>) const;
    void play (const Key&, float velocity);
    void releaseMouseNote();
    uint64_t currentFingerprint (const mt::Tuning&) const;
    int noteForStep (int64_t step) const;
    /** Applies an accepted dialog value: a degree (j != 0) or the period (j == 0, k >= 1). */
    void applyEdit (const juce::String& text, double shownCents, int64_t k, int64_t j, double stretchFactor,
                    double rootFrequency, double period, int degreeCount);

    TessaronProcessor& processor;
    mt::Tuning tuning;
    std::vector<Key> keys;
    int64_t firstStep = 0;
    int mouseNote = -1;
    std::array<int, 16> keyNotes;
    ArrowButton periodDownButton { false }, periodUpButton { true };
    juce::Rectangle<float> keyArea;
    uint64_t fingerprint = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StepKeyboard)
    JUCE_DECLARE_NON_COPYABLE (StepKeyboard)
};
