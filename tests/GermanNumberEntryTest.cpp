#include "EditorHarness.h"

#include "editor/GermanNumberEntry.h"

TEST (GermanNumberEntry, CommaUnitsAndBlanksAreRead)
{
    struct Case { const char* typed; const char* shown; double expected; };
    const Case cases[] = {
        { "1300,5", "1300.0 ct", 1300.5 },   { "1300,5 ct", "1300.0 ct", 1300.5 }, { "1300.5ct", "1200.0 ct", 1300.5 },
        { " 440 Hz ", "440.0 Hz", 440.0 },    { "-3,5 dB", "-3.0 dB", -3.5 },       { "\xe2\x88\x92" "12 St.", "0 St.", -12.0 },
        { "+7", "+7.0 ct", 7.0 },             { ",5", "0.0 ct", 0.5 },              { "5,", "0.0 ct", 5.0 },
        // a unit scales to the parameter's own; a bare number is in the unit shown
        { "1,5 kHz", "6.0 kHz", 1500.0 },     { "800 Hz", "6.0 kHz", 800.0 },       { "2", "6.0 kHz", 2000.0 },
        { "250 ms", "1.50 s", 0.25 },         { "0,5 s", "250 ms", 0.5 },           { "300", "250 ms", 0.3 },
        { "50 %", "30 %", 0.5 },              { "50", "30 %", 0.5 },                { "0,5", "aus", 0.5 },
        { "3 Stufen", "12 Stufen", 3.0 },     { "4x", "1x", 4.0 },                  { "20 Cent", "+7.0 ct", 20.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto value = readGermanNumber (juce::String::fromUTF8 (c.typed), c.shown);
        ASSERT_TRUE (value.has_value());
        EXPECT_NEAR (*value, c.expected, 1e-9);
    }

    for (const auto* typed : { "", "  ", "abc", "ct", ",", "-", "1,2,3", "12 Äpfel", "1e3", "zwölf", "aus" })
    {
        SCOPED_TRACE (typed);
        EXPECT_FALSE (readGermanNumber (juce::String::fromUTF8 (typed), "440.0 Hz").has_value());
    }
}

/** Typing into a knob's value box, as the user does: the box's editor, then Return. */
class KnobEntry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        harness.open();
    }

    float type (Param id, const char* text)
    {
        auto& slider = harness.editor->knobs.at (id)->slider;
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        if (box == nullptr)
            return -12345.0f;

        box->showEditor();
        if (auto* editor = box->getCurrentTextEditor())
            editor->setText (juce::String::fromUTF8 (text));
        box->hideEditor (false);
        EditorHarness::pump();
        return harness.processor.plainValue (id);
    }

    EditorHarness harness;
};

TEST_F (KnobEntry, GermanInputSetsTheParameterAndNonsenseKeepsIt)
{
    struct Case { Param id; const char* typed; float expected; };
    const Case cases[] = {
        { Param::period, "1300,5", 1300.5f },      { Param::period, "abc", 1300.5f },      { Param::period, "1250,5 ct", 1250.5f },
        { Param::a4, " 415 Hz ", 415.0f },         { Param::a4, "Hz", 415.0f },            { Param::a4, "432,5", 432.5f },
        { Param::mix, "25 %", 0.25f },             { Param::mix, "75", 0.75f },            { Param::mix, "viel", 0.75f },
        { Param::attack, "250 ms", 0.25f },        { Param::cutoff, "1,5 kHz", 1500.0f },  { Param::gain, "-6,5 dB", -6.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (params::id (c.id)) + " <- " + juce::String::fromUTF8 (c.typed));
        EXPECT_NEAR (type (c.id, c.typed), c.expected, 0.051f);
    }
}
