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
        EXPECT_NEAR (processor.plainValue (row.id), row.defaultValue, 1e-6);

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
    const std::pair<const char*, float> centres[] = { { "period", 1200 }, { "bend", 300 }, { "cutoff", 1000 },
                                                      { "attack", 0.4f }, { "lforate", 3 }, { "glide", 0.4f } };
    for (auto [id, centre] : centres)
    {
        SCOPED_TRACE (id);
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), centre, centre * 1e-4);
    }
}

TEST (Parameters, ValueTexts)
{
    TessaronProcessor processor;
    struct Case { const char* id; float value; const char* text; };

    // clang-format off
    const Case cases[] = {
        { "fine", 0, "0.0 ct" }, { "fine", 0.04f, "0.0 ct" }, { "osc2fine", 7, "+7.0 ct" }, { "stretch", 12, "+12 ct" },
        { "fine", -12.5f, "-12.5 ct" }, { "fine", -100, "-100 ct" },
        { "cutoff", 50, "50.0 Hz" }, { "cutoff", 440, "440 Hz" }, { "cutoff", 999, "999 Hz" }, { "cutoff", 1000, "1.0 kHz" },
        { "cutoff", 6000, "6.0 kHz" }, { "cutoff", 20000, "20.0 kHz" },
        { "attack", 0.001f, "1 ms" }, { "release", 0.35f, "350 ms" }, { "decay", 1, "1.00 s" }, { "decay", 10, "10.00 s" },
        { "mix", 0.35f, "35 %" }, { "fenv", -0.2f, "-20 %" }, { "mix", 1, "100 %" }, { "pw", 0.3f, "30 %" },
        { "glide", 0, "aus" }, { "glide", 0.001f, "1 ms" },
        { "divisions", 1, "1 Stufe" }, { "divisions", 12, "12 Stufen" },
        { "transpose", 0, "0 St." }, { "osc2steps", 7, "+7 St." }, { "transpose", -12, "-12 St." },
        { "unison", 4, "4x" }, { "lforate", 5, "5.00 Hz" }, { "lforate", 12, "12.0 Hz" }, { "gain", -3, "-3.0 dB" },
        { "a4", 440, "440.0 Hz" }, { "bend", 200, "200 ct" }, { "period", 1200, "1200.0 ct" }, { "detune", 12, "12.0 ct" },
        { "root", 36, "C4" }, { "root", 0, "C1" }, { "root", 72, "C7" }, { "root", 37, "C#4" },
        { "system", 22, "Goldene Stufen (\xcf\x86)" }, { "layout", 2, "Mapping" }, { "wave1", 2, "S\xc3\xa4gezahn" },
        { "ftype", 3, "Kerbe" }, { "glidemode", 1, "In Stufen" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto* p = processor.parameters.getParameter (c.id);
        EXPECT_EQ (textFor (*p, c.value), utf8 (c.text));
    }
}
