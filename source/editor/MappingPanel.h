#pragma once

#include "ArrowButton.h"
#include "ChoiceButtons.h"
#include "tuning/KeyMap.h"
#include "tuning/Tuning.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

class TessaronProcessor;

/**
    The mapping page: which MIDI key plays which step of the scale.

    A strip of scale steps above three octaves of piano keys, a line from every shown
    key to the step it plays, and a list of all 128 keys with an editable step each.
    Dragging a line from a key to a step (or back) maps it; clicking plays; the context
    menu, the fill buttons, typing into the list and learn mode edit the map as well.

    Every edit goes through the processor's key-map operations; the panel keeps only a
    display copy of the map. Message thread only. Mouse and context menu:
    MappingPanelMouse.cpp; drawing: MappingPanelDrawing.cpp; the key list: MappingKeyList.cpp.
*/
class MappingPanel : public juce::Component,
                     public juce::ListBoxModel
{
public:
    explicit MappingPanel (TessaronProcessor&);
    ~MappingPanel() override;

    /** Re-reads tuning and map, handles learn mode, and redraws when something shown
        changed or when forced. The editor calls it when the page is shown (forced) and
        from its timer while the page is shown. */
    void refresh (bool force);

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The rectangle of a key of the shown keyboard, in panel coordinates. */
    juce::Rectangle<float> pianoKeyBounds (int key) const;
    /** The rectangle of a step's cell in the strip, before the 1 px gaps. */
    juce::Rectangle<float> stepCellBounds (std::int64_t step) const;

    /** Opens the context menu of a key at the mouse position. */
    void showNoteMenu (int key);
    /** The context menu of a key: header and the five edits, ids 1..5. */
    juce::PopupMenu noteMenu (int key) const;
    /** Applies a context-menu choice (1..5) to a key; 0 (dismissed) changes nothing. */
    void applyNoteMenuChoice (int key, int choice);

    // What the page shows, for the editor's read-outs and for tests.
    int getSelectedKey() const noexcept             { return selectedKey; }
    int getFirstKey() const noexcept                { return firstKey; }
    std::int64_t getFirstDegree() const noexcept    { return firstDegree; }
    int getDegreeCells() const noexcept             { return degreeCells; }
    juce::String getStatusText() const              { return statusLabel.getText(); }

    // juce::ListBoxModel (MappingKeyList.cpp)
    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existingComponentToUpdate) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** One row of the key list: key name, editable step, cents, Hz and the nearest piano note. */
    class Row : public juce::Component
    {
    public:
        explicit Row (MappingPanel&);

        void update (int key, bool selected);
        void resized() override;
        void paint (juce::Graphics&) override;

    private:
        void stepTyped();

        MappingPanel& panel;
        juce::Label stepLabel;
        int key = 0;
        bool selected = false;
    };

private:
    static constexpr std::int64_t noDegree = std::numeric_limits<std::int64_t>::min();
    static constexpr int shownKeys = 37;

    /** A step's pitch under the panel's tuning copy, and how it compares with a piano. */
    struct Pitch
    {
        double cents = 0.0;
        double hz = 0.0;
        int nearestNote = 0;       ///< the nearest 12-tone equal-tempered MIDI note
        double deviation = 0.0;    ///< cents from that note
    };

    Pitch pitchOfStep (std::int64_t step) const;
    /** The step a key plays (entry + transpose), or nothing for a muted key. */
    std::optional<std::int64_t> stepOfKey (int key) const;
    bool isVisible (int key) const noexcept   { return key >= firstKey && key < firstKey + shownKeys; }

    static bool isBlackKey (int key)   { return ! mt::isWhiteKey (key); }
    /** Note name with sharps and octave, middle C = "C4"; also for notes outside 0..127. */
    static juce::String noteName (int note);
    /** A number with a decimal comma. */
    static juce::String decimal (double value, int decimals);

    // Hit testing (MappingPanelMouse.cpp): -1 / noDegree when the point is on no key / no step.
    int keyAt (juce::Point<float>) const;
    std::int64_t stepAt (juce::Point<float>) const;
    /** A MIDI note that plays a step under the current layout, -1 when none does. */
    int noteForStep (std::int64_t step) const;

    void centreKeyboardOn (int key);
    void showKeyIfHidden (int key);
    void selectListRow (int key);
    void playPreview (int note);
    void releasePreview();
    void mapKey (int key, std::int64_t step);
    void fillMap (mt::KeyMapFill);

    void layoutTopRow (int width, int height);
    void updateStripRange();
    juce::String statusText() const;
    std::uint64_t currentFingerprint() const;
    void learnFromMidiInput();

    // Drawing (MappingPanelDrawing.cpp)
    void drawTitles (juce::Graphics&) const;
    void drawListHeader (juce::Graphics&) const;
    void drawStepCells (juce::Graphics&, const std::array<bool, 128>& sounding) const;
    void drawPianoKeys (juce::Graphics&, const std::array<bool, 128>& sounding) const;
    void drawLines (juce::Graphics&, const std::array<bool, 128>& sounding) const;
    void drawLine (juce::Graphics&, int key, juce::Colour, float thickness) const;
    void drawDragLine (juce::Graphics&) const;

    // Typing into the key list (MappingKeyList.cpp)
    void applyTypedStep (int key, const juce::String& text);

    TessaronProcessor& processor;
    mt::Tuning tuning;
    std::array<int, 128> effectiveMap {};

    ChoiceButtons layoutButtons;
    juce::TextButton fillContinuousButton, fillPianoButton, fillWhiteButton, muteAllButton, learnButton;
    ArrowButton degreesLeftButton { false }, degreesRightButton { true }, octaveDownButton { false }, octaveUpButton { true };
    juce::Label statusLabel;
    juce::ListBox list;
    juce::ComboBox midiInputBox;   ///< how the processor reads MIDI channels; id = mode + 1

    juce::Rectangle<float> stripArea, linesArea, keyboardArea, listHeaderArea;

    int firstKey = 48;
    std::int64_t firstDegree = -6;
    int degreeCells = 37;
    std::int64_t degreeShift = 0;
    int selectedKey = 60;

    int dragKey = -1;
    std::int64_t dragDegree = noDegree;
    juce::Point<float> dragPos;
    bool dragging = false;

    int previewNote = -1;
    int lastLearnCount = -1;
    std::uint64_t fingerprint = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingPanel)
};
