// The editor's live read-outs: a real editor on a real processor, its 30 Hz timer
// run by the message loop.

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "tuning/SystemsCatalogue.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

class EditorReadouts : public ::testing::Test
{
protected:
    void set (const char* id, float value) { processor.setPlainValueNotifyingHost (id, value); }

    /** Lets the editor's timer run a few ticks. */
    void tick() { juce::MessageManager::getInstance()->runDispatchLoopUntil (120); }

    juce::String pressed() { tick(); return editor->pressedLabel.getText(); }
    juce::String summary() { tick(); return editor->tuningInfoLabel.getText(); }

    TessaronProcessor processor;
    std::unique_ptr<TessaronEditor> editor { new TessaronEditor (processor) };
};

TEST_F (EditorReadouts, PressedNoteAgainstA440Piano)
{
    EXPECT_EQ (pressed(), utf8 ("Gedr\xc3\xbc" "ckt: \xe2\x80\x93")) << "before the first note";

    struct Case { int divisions; float period; int note; const char* text; };
    const Case cases[] = {
        { 12, 1200.0f, 69, "Gedr\xc3\xbc" "ckt: Taste A4 \xe2\x86\x92 Stufe 9  \xc2\xb7  900,0 ct  \xc2\xb7  440,00 Hz  \xc2\xb7  Klavier: A4 +0,0 ct" },
        { 12, 1200.0f, 48, "Gedr\xc3\xbc" "ckt: Taste C3 \xe2\x86\x92 Stufe -12  \xc2\xb7  -1200,0 ct  \xc2\xb7  130,81 Hz  \xc2\xb7  Klavier: C3 +0,0 ct" },
        // 50 ct above C4 lies exactly halfway: compared with the upper key.
        { 24, 1200.0f, 61, "Gedr\xc3\xbc" "ckt: Taste C#4 \xe2\x86\x92 Stufe 1  \xc2\xb7  50,0 ct  \xc2\xb7  269,29 Hz  \xc2\xb7  Klavier: C#4 -50,0 ct" },
        // 17.3 kHz lies beyond the MIDI range: no piano key name.
        { 12, 1300.0f, 127, "Gedr\xc3\xbc" "ckt: Taste G9 \xe2\x86\x92 Stufe 67  \xc2\xb7  7258,3 ct  \xc2\xb7  17,318 kHz  \xc2\xb7  Klavier:  -41,7 ct" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        set ("divisions", (float) c.divisions);
        set ("period", c.period);
        processor.lastNote.store (c.note);
        EXPECT_EQ (pressed(), utf8 (c.text));
    }
}

TEST_F (EditorReadouts, TuningSummaryWithItsClassification)
{
    struct Case { int system, divisions; float period; const char* text; };
    const Case cases[] = {
        { 0, 12, 1200.0f, "12-TET  \xc2\xb7  12 Stufen  \xc2\xb7  Periode 1200,0 ct  \xc2\xb7  \xc3\x98 Schritt 100,0 ct  \xc2\xb7  C4 = 261,63 Hz" },
        { 0, 19, 1200.0f, "19-TET  \xc2\xb7  19 Stufen  \xc2\xb7  Periode 1200,0 ct  \xc2\xb7  \xc3\x98 Schritt 63,2 ct  \xc2\xb7  C4 = 261,63 Hz  \xc2\xb7  mikrotonal" },
        { 0, 13, 1902.0f, "13 gleiche Stufen in 1902.0 ct  \xc2\xb7  13 Stufen  \xc2\xb7  Periode 1902,0 ct  \xc2\xb7  \xc3\x98 Schritt 146,3 ct  \xc2\xb7  C4 = 261,63 Hz  \xc2\xb7  makrotonal" },
        { 0, 12, 1206.0f, "12 gleiche Stufen in 1206.0 ct  \xc2\xb7  12 Stufen  \xc2\xb7  Periode 1206,0 ct  \xc2\xb7  \xc3\x98 Schritt 100,5 ct  \xc2\xb7  C4 = 261,63 Hz" },
        { 0, 1, 1200.0f, "1-TET  \xc2\xb7  1 Stufe  \xc2\xb7  Periode 1200,0 ct  \xc2\xb7  \xc3\x98 Schritt 1200,0 ct  \xc2\xb7  C4 = 261,63 Hz  \xc2\xb7  makrotonal" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        set ("system", (float) c.system);
        set ("divisions", (float) c.divisions);
        set ("period", c.period);
        EXPECT_EQ (summary(), utf8 (c.text));
    }

    set ("system", (float) mt::System::bohlenPierceEqual);
    const auto bohlenPierce = summary();
    EXPECT_TRUE (bohlenPierce.contains (utf8 ("13 Stufen  \xc2\xb7  Periode 1902,0 ct  \xc2\xb7  \xc3\x98 Schritt 146,3 ct"))) << bohlenPierce;
    EXPECT_TRUE (bohlenPierce.endsWith (utf8 ("  \xc2\xb7  makrotonal")));
    EXPECT_EQ (editor->systemBox.getTooltip(),
               utf8 (mt::systemInfo (mt::System::bohlenPierceEqual).description)) << "the system box explains the chosen system";

    set ("root", 45);   // A4 as root
    EXPECT_TRUE (summary().endsWith (utf8 ("A4 = 440,00 Hz  \xc2\xb7  makrotonal")));
}

TEST_F (EditorReadouts, KnobsWithoutEffectAreDimmed)
{
    auto& knobs = editor->knobs;
    auto alpha = [&] (const char* id) { return knobs.at (id)->slider.getAlpha(); };
    auto captionAlpha = [&] (const char* id) { return knobs.at (id)->label.getAlpha(); };
    const float alphaStep = 1.0f / 255.0f;   // a component keeps its alpha in eight bits

    tick();
    EXPECT_NEAR (alpha ("divisions"), 1.0f, alphaStep);
    EXPECT_TRUE (knobs.at ("period")->slider.isEnabled());
    EXPECT_NEAR (alpha ("pw"), 0.45f, alphaStep) << "neither oscillator plays the pulse";
    EXPECT_NEAR (alpha ("detune"), 0.45f, alphaStep) << "one unison copy";
    EXPECT_NEAR (alpha ("spread"), 0.45f, alphaStep);
    EXPECT_NEAR (captionAlpha ("detune"), 1.0f, alphaStep);
    EXPECT_TRUE (knobs.at ("detune")->slider.isEnabled()) << "dimmed, but it still reacts";

    set ("system", (float) mt::System::werckmeister3);
    set ("wave2", 4);
    set ("unison", 2);
    tick();
    for (const auto* id : { "divisions", "period" })
    {
        SCOPED_TRACE (id);
        EXPECT_NEAR (alpha (id), 0.35f, alphaStep);
        EXPECT_NEAR (captionAlpha (id), 0.35f, alphaStep);
        EXPECT_FALSE (knobs.at (id)->slider.isEnabled());
    }
    EXPECT_NEAR (alpha ("pw"), 1.0f, alphaStep);
    EXPECT_NEAR (alpha ("detune"), 1.0f, alphaStep);
    EXPECT_NEAR (alpha ("spread"), 1.0f, alphaStep);

    set ("system", 0);
    set ("unison", 1);
    tick();
    EXPECT_NEAR (alpha ("period"), 1.0f, alphaStep);
    EXPECT_TRUE (knobs.at ("period")->slider.isEnabled());
    EXPECT_NEAR (alpha ("spread"), 0.45f, alphaStep);
}

TEST_F (EditorReadouts, FactorySoundSelectorFollowsTheProgram)
{
    tick();
    EXPECT_EQ (editor->presetBox.getText(), processor.getProgramName (0)) << "the first tick shows the current program";
    for (int program : { 5, processor.getNumPrograms() - 1, 1 })
    {
        SCOPED_TRACE (program);
        processor.setCurrentProgram (program);
        tick();
        EXPECT_EQ (editor->presetBox.getText(), processor.getProgramName (program));
    }
}

TEST_F (EditorReadouts, ANewEditorShowsTheStateAtOnce)
{
    processor.lastNote.store (69);
    processor.setCurrentProgram (3);
    editor.reset (new TessaronEditor (processor));
    tick();
    EXPECT_TRUE (editor->pressedLabel.getText().contains ("Taste A4"));
    EXPECT_EQ (editor->presetBox.getText(), processor.getProgramName (3));
}
