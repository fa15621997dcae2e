#pragma once

#include "ChoiceButtons.h"
#include "EnvelopeView.h"
#include "MappingPanel.h"
#include "Marzel.h"
#include "Scope.h"
#include "StepKeyboard.h"
#include "TuningWheel.h"
#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class TessaronProcessor;

/**
    The synthesiser's editor: a header with the tuning controls over two pages, the
    play page (sound controls, tuning wheel, scope, step keyboard) and the mapping page.

    Everything is laid out once in a design space of 1180 x 862 units inside one
    content component, which a single transform scales to the window. Message thread only.
*/
class TessaronEditor : public juce::AudioProcessorEditor,
                       private juce::Timer
{
public:
    explicit TessaronEditor (TessaronProcessor&);
    ~TessaronEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The two Scala dialogs behind "Scala laden …" and "Als .scl sichern …". */
    void loadScalaFile();
    void saveScalaFile();

    /** What the dialogs do once the user has chosen a file: load the scale (or, from a
        .tun or .syx file, the key table) from it, or write the current tuning to it. A failure is shown in a warning box. */
    void loadScalaFrom (const juce::File& file);
    void saveScalaTo (const juce::File& chosen);

    /** Where the Scala dialogs start: the folder last used in this run of the program
        while it exists, else the documents folder if it exists, else the home folder
        (the home folder first for loading). */
    static juce::File scalaFolder (bool saving);
    /** Remembers the folder of a file the user chose, for the next dialog. */
    static void rememberScalaFolder (const juce::File& chosen);

    /** The largest editor that fits, with its window frame, into the usable area of the
        display: the design size doubled at most, in the fixed aspect ratio, never below
        the smallest size. */
    static juce::Point<int> maximumSizeFor (juce::Rectangle<int> usableArea, juce::Point<int> frame);
    /** Follows the display the editor is on with the constrainer's maximum. */
    void updateSizeLimits();
    void parentHierarchyChanged() override;

    static constexpr int designWidth = 1180;
    static constexpr int designHeight = 862;
    /** The maker's website behind the header. The maker has no public site yet, so the
        address lies under a reserved example domain. */
    static constexpr const char* websiteUrl = "https://orvane.example/";

    /** One rounded panel behind a group of controls, in design units. */
    struct Card
    {
        juce::String title;
        juce::Rectangle<int> area;
        int page = -1;   ///< -1 both pages, 0 play page, 1 mapping page
    };

    /** The only direct child of the editor: paints the background, the cards and the header. */
    class Content : public juce::Component
    {
    public:
        Content();
        void paint (juce::Graphics&) override;

        std::unique_ptr<juce::Drawable> badge;
        std::vector<Card> cards;
        int page = 0;    ///< 0 play page, 1 mapping page
    };

    /** A rotary control bound to one parameter, with its caption. */
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** Shows the play page (0) or the mapping page (1). */
    void showPage (int page);

    //==============================================================================
    // Members, in construction order. The look-and-feel comes before every
    // component, so it outlives them all.
    TessaronProcessor& processor;
    MarzelLookAndFeel lookAndFeel;
    marzel::DialogStyle dialogStyle;   ///< the kit for the dialogs while this editor is open
    juce::TooltipWindow tooltipWindow;
    Content content;
    juce::HyperlinkButton websiteButton;

    juce::Label presetCaption, systemCaption, rootCaption, layoutCaption;
    juce::ComboBox presetBox, systemBox, rootBox, wave1Box, wave2Box;
    std::unique_ptr<juce::ParameterAttachment> systemAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> rootAttachment, wave1Attachment, wave2Attachment;
    juce::TextButton loadScalaButton, saveScalaButton;
    ChoiceButtons layoutButtons, glideModeButtons, filterTypeButtons;
    juce::Label wavesCaption;
    juce::Label tuningInfoLabel;
    juce::Label pressedLabel;

    TuningWheel tuningWheel;
    Scope scope;
    EnvelopeView ampEnvelopeView;
    EnvelopeView filterEnvelopeView;
    StepKeyboard stepKeyboard;
    MappingPanel mappingPanel;

    juce::TextButton playPageButton, mappingPageButton;
    std::vector<juce::Component*> playPageComponents;   ///< shown on the play page only; not owned
    std::map<Param, std::unique_ptr<Knob>> knobs;
    std::unique_ptr<juce::FileChooser> chooser;

    juce::String lastTuningInfo;   ///< the tuning summary last shown
    int lastProgram = -1;          ///< the factory sound last reflected in presetBox
    juce::uint64 lastSummaryInputs = 0, lastPressedInputs = 0;   ///< what the two read-outs were last assembled from

private:
    void addCaption (juce::Label& label, const juce::String& text);
    /** A knob for a parameter, with the caption and tooltip of its table row. */
    void addKnob (Param);
    /** Fills and binds a combo box with a parameter's choices and its tooltip. */
    void addCombo (juce::ComboBox& box,
                   std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                   Param);
    void addHeaderControls();
    void addSoundControls();
    void buildSystemMenu();

    /** Knobs that share an area in equal columns, in design units. */
    struct KnobRow
    {
        std::vector<Param> knobs;
        juce::Rectangle<int> area;
    };
    /** Every knob, row by row in creation order. */
    static const std::vector<KnobRow>& knobRows();
    void placeKnobs (const KnobRow&);
    void showWarning (const juce::String& text);

    // The live read-outs, run 30 times a second.
    void timerCallback() override;
    void updateTuningInfo();
    void updateEnabledStates();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronEditor)
};
