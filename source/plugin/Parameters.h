#pragma once

#include "voice/VoiceContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

/** The 42 host parameters in host order; each enumerator is named after its ID.
    Code names a parameter by its enumerator, so a misspelt one does not compile. */
enum class Param : int
{
    system, divisions, period, root, a4, fine, stretch, transpose, layout, bend, drift,
    wave1, wave2, osc2steps, osc2fine, mix, pw, noise, unison, detune, spread,
    ftype, cutoff, resonance, fenv, keytrack, attack, decay, sustain, release,
    fattack, fdecay, fsustain, frelease, lforate, vibrato, lfofilter, glide, glidemode,
    velocity, hall, gain
};

/** The parameter table: every parameter's ID, name, range, default, value text,
    editor caption and tooltip, and how the voice snapshot takes it, in one row.
    The layout, the audio thread's raw values, the per-block voice copy and the
    editor's controls are all read off it. */
namespace params
{
    constexpr int count = 42;

    using FloatText = juce::String (*) (float);
    using IntText = juce::String (*) (int);
    using ChoiceList = juce::StringArray (*)();

    /** Plain range: minimum, maximum, step, and the value put at mid travel (skewed
        ranges only). Choices run over their indices, integers over whole numbers. */
    struct Range
    {
        float minimum = 0.0f, maximum = 0.0f, step = 1.0f;
        float centre = 0.0f;
        bool skewed = false;
    };

    /** What a row shows as its value: a float text, an integer text or choice texts;
        which of them is set decides the parameter's kind. */
    struct Text
    {
        constexpr Text (FloatText f) : floatText (f) {}
        constexpr Text (IntText i) : intText (i) {}
        constexpr Text (ChoiceList c) : choices (c) {}

        FloatText floatText = nullptr;
        IntText intText = nullptr;
        ChoiceList choices = nullptr;
    };

    enum class Kind { choice, integer, floating };

    /** The editor's texts for a parameter (UTF-8, null where there is none): a knob's
        caption and tooltip, a combo box's tooltip, a button row's tooltips by choice. */
    struct Control
    {
        const char* caption = nullptr;
        const char* tooltip = nullptr;
        std::array<const char*, 4> choiceTooltips {};
    };

    /** How the voice snapshot takes a value: as it is, rounded, rounded and clamped to
        the row's range, or as the flag value > 0.5. */
    enum class Conversion { none, asIs, rounded, roundedClamped, flag };

    struct ToVoice
    {
        Conversion conversion = Conversion::none;
        float VoiceParams::* floatField = nullptr;
        int VoiceParams::* intField = nullptr;
    };

    struct Row
    {
        Param param;
        const char* id;
        const char* name;    ///< UTF-8
        Range range;
        float defaultValue;  ///< plain value, an index for choices
        Text text;
        Control control {};
        ToVoice voice {};

        constexpr Kind kind() const
        {
            return text.choices != nullptr ? Kind::choice : text.intText != nullptr ? Kind::integer : Kind::floating;
        }
    };

    /** Every row, in host order. */
    const std::array<Row, count>& rows();
    const Row& row (Param);

    /** The parameter's host ID. */
    const char* id (Param);
    /** The parameter an ID names, for IDs that arrive as text (command lines, saved
        states, hosts); nothing for an unknown ID. */
    std::optional<Param> find (juce::StringRef id);

    /** The layout in host-visible order. */
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Plain values of all parameters, indexed by Param. */
    using Values = std::array<float, count>;
    Values defaultValues();

    /** The atomic plain values the value tree state keeps, looked up once. */
    using RawValues = std::array<std::atomic<float>*, count>;
    RawValues rawValues (juce::AudioProcessorValueTreeState&);
    Values load (const RawValues&);

    /** Stores every voice parameter of `values`, converted as its row says, in `voice`.
        No allocation: the audio thread calls it for every block. */
    void toVoiceParams (const Values& values, VoiceParams& voice);

    /** Skew factor that puts `centre` at the middle of the normalised travel. */
    float skewForCentre (float minimum, float maximum, float centre);

    /** Value-to-text functions (a decimal point, as hosts show them). */
    juce::String centsText (float value);
    juce::String percentText (float value);
    juce::String hzText (float value);
    juce::String secondsText (float value);
    juce::String oneDecimal (float value, const char* unit);
    juce::String oneDecimalCents (float value);
    juce::String oneDecimalHz (float value);
    juce::String oneDecimalDecibels (float value);
    juce::String wholeCents (float value);
    juce::String lfoRateText (float value);
    juce::String glideText (float value);
    juce::String stepsText (int value);
    juce::String signedStepsText (int value);
    juce::String countText (int value);

    /** Choice texts of `root`: MIDI notes 24..96, "C1" .. "C7". */
    juce::StringArray rootNoteNames();
}
