#include "plugin/Parameters.h"
#include "plugin/Utf8.h"

#include "tuning/SystemsCatalogue.h"

#include <cmath>

namespace params
{

float skewForCentre (float minimum, float maximum, float centre)
{
    return (float) (std::log (0.5) / std::log ((centre - minimum) / (maximum - minimum)));
}

juce::String centsText (float value)
{
    const auto number = std::abs (value) < 10.0f ? juce::String (value, 1) : juce::String (value, 0);
    return (value > 0.04f ? "+" : "") + number + " ct";
}

juce::String percentText (float value)   { return juce::String (juce::roundToInt (value * 100.0f)) + " %"; }

juce::String hzText (float value)
{
    if (value >= 1000.0f)
        return juce::String (value / 1000.0f, 1) + " kHz";
    return (value < 100.0f ? juce::String (value, 1) : juce::String (value, 0)) + " Hz";
}

juce::String secondsText (float value)
{
    if (value < 1.0f)
        return juce::String (juce::roundToInt (value * 1000.0f)) + " ms";
    return juce::String (value, 2) + " s";
}

juce::String oneDecimal (float value, const char* unit) { return juce::String (value, 1) + unit; }
juce::String wholeCents (float value)   { return juce::String (juce::roundToInt (value)) + " ct"; }
juce::String lfoRateText (float value)  { return juce::String (value, value < 10.0f ? 2 : 1) + " Hz"; }
juce::String glideText (float value)    { return value < 0.001f ? juce::String ("aus") : secondsText (value); }
juce::String stepsText (int value)      { return juce::String (value) + (value == 1 ? " Stufe" : " Stufen"); }
juce::String signedStepsText (int value) { return (value > 0 ? "+" : "") + juce::String (value) + " St."; }
juce::String countText (int value)      { return juce::String (value) + "x"; }

juce::StringArray rootNoteNames()
{
    juce::StringArray names;
    for (int note = 24; note <= 96; ++note)
        names.add (juce::MidiMessage::getMidiNoteName (note, true, true, 4));
    return names;
}

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using FloatText = juce::String (*) (float);
    using IntText = juce::String (*) (int);

    juce::StringArray waveNames() { return { "Sinus", "Dreieck", utf8 ("S\xc3\xa4gezahn"), "Rechteck", "Puls" }; }


    struct Builder
    {
        Layout& layout;

        void choice (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, utf8 (name), choices, defaultIndex));
        }

        void integer (const char* id, const char* name, int minimum, int maximum, int defaultValue, IntText text)
        {
            layout.add (std::make_unique<juce::AudioParameterInt> (
                juce::ParameterID { id, 1 }, utf8 (name), minimum, maximum, defaultValue,
                juce::AudioParameterIntAttributes().withStringFromValueFunction ([text] (int v, int) { return text (v); })));
        }

        template <typename TextFunction>
        void floating (const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue, TextFunction text)
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID { id, 1 }, utf8 (name), range, defaultValue,
                juce::AudioParameterFloatAttributes().withStringFromValueFunction ([text] (float v, int) { return text (v); })));
        }

        void proportion (const char* id, const char* name, float defaultValue)
        {
            floating (id, name, { 0.0f, 1.0f, 0.001f }, defaultValue, percentText);
        }

        void time (const char* id, const char* name, float defaultValue)
        {
            floating (id, name, skewed (0.001f, 10.0f, 0.001f, 0.4f), defaultValue, secondsText);
        }

        static juce::NormalisableRange<float> skewed (float minimum, float maximum, float step, float centre)
        {
            return { minimum, maximum, step, skewForCentre (minimum, maximum, centre) };
        }
    };

    juce::StringArray systemNames()
    {
        juce::StringArray names;
        for (int i = 0; i < mt::numSystems; ++i)
            names.add (utf8 (mt::systemInfo ((mt::System) i).name));
        return names;
    }

    auto unitText (const char* unit)
    {
        return [unit] (float v) { return oneDecimal (v, unit); };
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    Layout layout;
    Builder b { layout };
    using R = juce::NormalisableRange<float>;

    b.choice ("system", "Stimmung", systemNames(), 0);
    b.integer ("divisions", "Teilung", 1, 96, 12, stepsText);
    b.floating ("period", "Periode", Builder::skewed (100.0f, 3600.0f, 0.1f, 1200.0f), 1200.0f, unitText (" ct"));
    b.choice ("root", "Grundton", rootNoteNames(), 36);
    b.floating ("a4", "Kammerton", R (380.0f, 480.0f, 0.1f), 440.0f, unitText (" Hz"));
    b.floating ("fine", "Feinstimmung", R (-100.0f, 100.0f, 0.1f), 0.0f, centsText);
    b.floating ("stretch", "Spreizung", R (-100.0f, 100.0f, 0.1f), 0.0f, centsText);
    b.integer ("transpose", "Transponieren", -48, 48, 0, signedStepsText);
    b.choice ("layout", "Tasten", { "Fortlaufend", "Klaviergriff", "Mapping" }, 0);
    b.floating ("bend", "Bend-Bereich", Builder::skewed (0.0f, 2400.0f, 1.0f, 300.0f), 200.0f, wholeCents);
    b.floating ("drift", "Drift", Builder::skewed (0.0f, 50.0f, 0.1f, 10.0f), 0.0f, unitText (" ct"));
    b.choice ("wave1", "Welle 1", waveNames(), 2);
    b.choice ("wave2", "Welle 2", waveNames(), 3);
    b.integer ("osc2steps", "Intervall", -48, 48, 0, signedStepsText);
    b.floating ("osc2fine", "Fein 2", R (-100.0f, 100.0f, 0.1f), 7.0f, centsText);
    b.proportion ("mix", "Mischung", 0.35f);
    b.floating ("pw", "Pulsbreite", R (0.05f, 0.95f, 0.001f), 0.3f, percentText);
    b.proportion ("noise", "Rauschen", 0.0f);
    b.integer ("unison", "Unison", 1, 8, 1, countText);
    b.floating ("detune", "Verstimmung", Builder::skewed (0.0f, 100.0f, 0.1f, 20.0f), 12.0f, unitText (" ct"));
    b.proportion ("spread", "Stereobreite", 0.5f);
    b.choice ("ftype", "Filtertyp", { "Tiefpass", "Bandpass", "Hochpass", "Kerbe" }, 0);
    b.floating ("cutoff", "Cutoff", Builder::skewed (20.0f, 20000.0f, 1.0f, 1000.0f), 6000.0f, hzText);
    b.proportion ("resonance", "Resonanz", 0.15f);
    b.floating ("fenv", "Filter-Hk.", R (-1.0f, 1.0f, 0.001f), 0.2f, percentText);
    b.proportion ("keytrack", "Mitlauf", 0.5f);
    b.time ("attack", "Anstieg", 0.01f);
    b.time ("decay", "Abfall", 0.3f);
    b.proportion ("sustain", "Halten", 0.75f);
    b.time ("release", "Ausklang", 0.35f);
    b.time ("fattack", "Filter-Anstieg", 0.005f);
    b.time ("fdecay", "Filter-Abfall", 0.5f);
    b.proportion ("fsustain", "Filter-Halten", 0.3f);
    b.time ("frelease", "Filter-Ausklang", 0.4f);
    b.floating ("lforate", "LFO-Tempo", Builder::skewed (0.05f, 20.0f, 0.01f, 3.0f), 5.0f, lfoRateText);
    b.floating ("vibrato", "Vibrato", Builder::skewed (0.0f, 200.0f, 0.1f, 30.0f), 0.0f, unitText (" ct"));
    b.proportion ("lfofilter", "LFO-Filter", 0.0f);
    b.floating ("glide", "Gleiten", Builder::skewed (0.0f, 3.0f, 0.001f, 0.4f), 0.0f, glideText);
    b.choice ("glidemode", "Gleitart", { "Gleitend", "In Stufen" }, 0);
    b.proportion ("velocity", "Anschlag", 0.6f);
    b.proportion ("hall", "Hall", 0.2f);
    b.floating ("gain", "Lautst\xc3\xa4rke", R (-24.0f, 6.0f, 0.1f), -3.0f, unitText (" dB"));

    return layout;
}

} // namespace params
