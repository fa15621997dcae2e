#include "plugin/PluginProcessor.h"
#include "plugin/Parameters.h"
#include "plugin/Utf8.h"

#include <gtest/gtest.h>

namespace
{
    enum class Kind { choice, integer, floating };

    struct Row
    {
        const char* id;
        const char* name;
        Kind kind;
        float minimum, maximum, step;
        float skew;          // 1 = linear
        float defaultValue;  // plain value (index for choices)
    };

    // clang-format off
    const Row table[] = {
        { "system",    "Stimmung",        Kind::choice,   0, 24, 1, 1, 0 },
        { "divisions", "Teilung",         Kind::integer,  1, 96, 1, 1, 12 },
        { "period",    "Periode",         Kind::floating, 100, 3600, 0.1f, 0.59885573f, 1200 },
        { "root",      "Grundton",        Kind::choice,   0, 72, 1, 1, 36 },
        { "a4",        "Kammerton",       Kind::floating, 380, 480, 0.1f, 1, 440 },
        { "fine",      "Feinstimmung",    Kind::floating, -100, 100, 0.1f, 1, 0 },
        { "stretch",   "Spreizung",       Kind::floating, -100, 100, 0.1f, 1, 0 },
        { "transpose", "Transponieren",   Kind::integer,  -48, 48, 1, 1, 0 },
        { "layout",    "Tasten",          Kind::choice,   0, 2, 1, 1, 0 },
        { "bend",      "Bend-Bereich",    Kind::floating, 0, 2400, 1, 0.33333334f, 200 },
        { "drift",     "Drift",           Kind::floating, 0, 50, 0.1f, 0.43067655f, 0 },
        { "wave1",     "Welle 1",         Kind::choice,   0, 4, 1, 1, 2 },
        { "wave2",     "Welle 2",         Kind::choice,   0, 4, 1, 1, 3 },
        { "osc2steps", "Intervall",       Kind::integer,  -48, 48, 1, 1, 0 },
        { "osc2fine",  "Fein 2",          Kind::floating, -100, 100, 0.1f, 1, 7 },
        { "mix",       "Mischung",        Kind::floating, 0, 1, 0.001f, 1, 0.35f },
        { "pw",        "Pulsbreite",      Kind::floating, 0.05f, 0.95f, 0.001f, 1, 0.3f },
        { "noise",     "Rauschen",        Kind::floating, 0, 1, 0.001f, 1, 0 },
        { "unison",    "Unison",          Kind::integer,  1, 8, 1, 1, 1 },
        { "detune",    "Verstimmung",     Kind::floating, 0, 100, 0.1f, 0.43067655f, 12 },
        { "spread",    "Stereobreite",    Kind::floating, 0, 1, 0.001f, 1, 0.5f },
        { "ftype",     "Filtertyp",       Kind::choice,   0, 3, 1, 1, 0 },
        { "cutoff",    "Cutoff",          Kind::floating, 20, 20000, 1, 0.22990455f, 6000 },
        { "resonance", "Resonanz",        Kind::floating, 0, 1, 0.001f, 1, 0.15f },
        { "fenv",      "Filter-Hk.",      Kind::floating, -1, 1, 0.001f, 1, 0.2f },
        { "keytrack",  "Mitlauf",         Kind::floating, 0, 1, 0.001f, 1, 0.5f },
        { "attack",    "Anstieg",         Kind::floating, 0.001f, 10, 0.001f, 0.21517764f, 0.01f },
        { "decay",     "Abfall",          Kind::floating, 0.001f, 10, 0.001f, 0.21517764f, 0.3f },
        { "sustain",   "Halten",          Kind::floating, 0, 1, 0.001f, 1, 0.75f },
        { "release",   "Ausklang",        Kind::floating, 0.001f, 10, 0.001f, 0.21517764f, 0.35f },
        { "fattack",   "Filter-Anstieg",  Kind::floating, 0.001f, 10, 0.001f, 0.21517764f, 0.005f },
        { "fdecay",    "Filter-Abfall",   Kind::floating, 0.001f, 10, 0.001f, 0.21517764f, 0.5f },
        { "fsustain",  "Filter-Halten",   Kind::floating, 0, 1, 0.001f, 1, 0.3f },
        { "frelease",  "Filter-Ausklang", Kind::floating, 0.001f, 10, 0.001f, 0.21517764f, 0.4f },
        { "lforate",   "LFO-Tempo",       Kind::floating, 0.05f, 20, 0.01f, 0.36263394f, 5 },
        { "vibrato",   "Vibrato",         Kind::floating, 0, 200, 0.1f, 0.36536813f, 0 },
        { "lfofilter", "LFO-Filter",      Kind::floating, 0, 1, 0.001f, 1, 0 },
        { "glide",     "Gleiten",         Kind::floating, 0, 3, 0.001f, 0.34401017f, 0 },
        { "glidemode", "Gleitart",        Kind::choice,   0, 1, 1, 1, 0 },
        { "velocity",  "Anschlag",        Kind::floating, 0, 1, 0.001f, 1, 0.6f },
        { "hall",      "Hall",            Kind::floating, 0, 1, 0.001f, 1, 0.2f },
        { "gain",      "Lautst\xc3\xa4rke", Kind::floating, -24, 6, 0.1f, 1, -3 },
    };
    // clang-format on

    /** Text a parameter shows for a plain value. */
    juce::String textFor (juce::RangedAudioParameter& p, float plain)
    {
        return p.getText (p.convertTo0to1 (plain), 100);
    }
}

TEST (Parameters, TableMatchesHostParametersInOrder)
{
    TessaronProcessor processor;
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ (hostParameters.size(), (int) std::size (table));

    for (int i = 0; i < hostParameters.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), utf8 (row.name));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->getLabel().isEmpty());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_NEAR (range.skew, row.skew, 1e-6);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1e-6);
        const auto param = params::find (row.id);
        ASSERT_TRUE (param.has_value());
        EXPECT_EQ ((int) *param, i) << "the enumerators follow the host order";
        EXPECT_STREQ (params::id (*param), row.id);
        EXPECT_EQ (&processor.parameter (*param), p);
        EXPECT_NEAR (processor.plainValue (*param), row.defaultValue, 1e-6);

        switch (row.kind)
        {
            case Kind::choice:   EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr); break;
            case Kind::integer:  EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr); break;
            case Kind::floating:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                EXPECT_FLOAT_EQ (range.interval, row.step);
                break;
        }
    }
}

TEST (Parameters, SkewPutsCentreInTheMiddle)
{
    TessaronProcessor processor;
    const std::pair<Param, float> centres[] = { { Param::period, 1200 }, { Param::bend, 300 }, { Param::cutoff, 1000 },
                                                { Param::attack, 0.4f }, { Param::lforate, 3 }, { Param::glide, 0.4f } };
    for (auto [id, centre] : centres)
    {
        SCOPED_TRACE (params::id (id));
        auto* p = &processor.parameter (id);
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), centre, centre * 1e-4);
    }
}

TEST (Parameters, ValueTexts)
{
    TessaronProcessor processor;
    struct Case { Param id; float value; const char* text; };

    // clang-format off
    const Case cases[] = {
        { Param::fine, 0, "0.0 ct" }, { Param::fine, 0.04f, "0.0 ct" }, { Param::osc2fine, 7, "+7.0 ct" }, { Param::stretch, 12, "+12 ct" },
        { Param::fine, -12.5f, "-12.5 ct" }, { Param::fine, -100, "-100 ct" },
        { Param::cutoff, 50, "50.0 Hz" }, { Param::cutoff, 440, "440 Hz" }, { Param::cutoff, 999, "999 Hz" }, { Param::cutoff, 1000, "1.0 kHz" },
        { Param::cutoff, 6000, "6.0 kHz" }, { Param::cutoff, 20000, "20.0 kHz" },
        { Param::attack, 0.001f, "1 ms" }, { Param::release, 0.35f, "350 ms" }, { Param::decay, 1, "1.00 s" }, { Param::decay, 10, "10.00 s" },
        { Param::mix, 0.35f, "35 %" }, { Param::fenv, -0.2f, "-20 %" }, { Param::mix, 1, "100 %" }, { Param::pw, 0.3f, "30 %" },
        { Param::glide, 0, "aus" }, { Param::glide, 0.001f, "1 ms" },
        { Param::divisions, 1, "1 Stufe" }, { Param::divisions, 12, "12 Stufen" },
        { Param::transpose, 0, "0 St." }, { Param::osc2steps, 7, "+7 St." }, { Param::transpose, -12, "-12 St." },
        { Param::unison, 4, "4x" }, { Param::lforate, 5, "5.00 Hz" }, { Param::lforate, 12, "12.0 Hz" }, { Param::gain, -3, "-3.0 dB" },
        { Param::a4, 440, "440.0 Hz" }, { Param::bend, 200, "200 ct" }, { Param::period, 1200, "1200.0 ct" }, { Param::detune, 12, "12.0 ct" },
        { Param::root, 36, "C4" }, { Param::root, 0, "C1" }, { Param::root, 72, "C7" }, { Param::root, 37, "C#4" },
        { Param::system, 22, "Goldene Stufen (\xcf\x86)" }, { Param::layout, 2, "Mapping" }, { Param::wave1, 2, "S\xc3\xa4gezahn" },
        { Param::ftype, 3, "Kerbe" }, { Param::glidemode, 1, "In Stufen" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (params::id (c.id)) + " " + juce::String (c.value));
        auto* p = &processor.parameter (c.id);
        EXPECT_EQ (textFor (*p, c.value), utf8 (c.text));
    }
}

TEST (Parameters, TextIdsAreLookedUpExactly)
{
    EXPECT_EQ (params::find ("osc2fine"), Param::osc2fine);
    EXPECT_EQ (params::find ("gain"), Param::gain);
    for (const char* unknown : { "", "Cutoff", "cutoff ", "osc2", "lfo-rate" })
        EXPECT_FALSE (params::find (unknown).has_value()) << "'" << unknown << "'";
}
