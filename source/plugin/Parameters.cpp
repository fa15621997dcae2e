#include "plugin/Parameters.h"
#include "plugin/Utf8.h"

#include "tuning/SystemsCatalogue.h"

#include <cmath>
#include <utility>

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
juce::String oneDecimalCents (float value)    { return oneDecimal (value, " ct"); }
juce::String oneDecimalHz (float value)       { return oneDecimal (value, " Hz"); }
juce::String oneDecimalDecibels (float value) { return oneDecimal (value, " dB"); }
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

    juce::StringArray systemNames()
    {
        juce::StringArray names;
        for (int i = 0; i < mt::numSystems; ++i)
            names.add (utf8 (mt::systemInfo ((mt::System) i).name));
        return names;
    }

    juce::StringArray layoutNames()     { return { "Fortlaufend", "Klaviergriff", "Mapping" }; }
    juce::StringArray waveNames()       { return { "Sinus", "Dreieck", utf8 ("Sägezahn"), "Rechteck", "Puls" }; }
    juce::StringArray filterTypeNames() { return { "Tiefpass", "Bandpass", "Hochpass", "Kerbe" }; }
    juce::StringArray glideModeNames()  { return { "Gleitend", "In Stufen" }; }

    constexpr Range linear (float minimum, float maximum, float step) { return { minimum, maximum, step, 0.0f, false }; }
    constexpr Range centred (float minimum, float maximum, float step, float centre) { return { minimum, maximum, step, centre, true }; }
    constexpr Range whole (int minimum, int maximum) { return { (float) minimum, (float) maximum, 1.0f, 0.0f, false }; }
    constexpr Range indices (int choices) { return whole (0, choices - 1); }

    // The two shapes that recur.
    constexpr Range proportion = linear (0.0f, 1.0f, 0.001f);
    constexpr Range time = centred (0.001f, 10.0f, 0.001f, 0.4f);

    constexpr Control knob (const char* caption, const char* tooltip) { return { caption, tooltip, {} }; }
    constexpr Control combo (const char* tooltip) { return { nullptr, tooltip, {} }; }
    constexpr Control buttons (std::array<const char*, 4> tooltips) { return { nullptr, nullptr, tooltips }; }

    constexpr ToVoice asIs (float VoiceParams::* field)         { return { Conversion::asIs, field, nullptr }; }
    constexpr ToVoice rounded (int VoiceParams::* field)        { return { Conversion::rounded, nullptr, field }; }
    constexpr ToVoice roundedClamped (int VoiceParams::* field) { return { Conversion::roundedClamped, nullptr, field }; }
    constexpr ToVoice flag (int VoiceParams::* field)           { return { Conversion::flag, nullptr, field }; }

    using P = Param;
    using V = VoiceParams;

    // clang-format off
    constexpr std::array<Row, count> table {{
        { P::system, "system", "Stimmung", indices (mt::numSystems), 0, systemNames },
        { P::divisions, "divisions", "Teilung", whole (1, 96), 12, stepsText,
          knob ("Teilung", "In wie viele gleiche Schritte die Periode geteilt wird (1 bis 96). Nur bei „Gleichstufig (frei)“.") },
        { P::period, "period", "Periode", centred (100.0f, 3600.0f, 0.1f, 1200.0f), 1200.0f, oneDecimalCents,
          knob ("Periode", "Intervall, das sich wiederholt: 1200 ct = Oktave, 1902 ct = Duodezime, 2400 ct = zwei Oktaven. "
                           "Nur bei „Gleichstufig (frei)“.") },
        { P::root, "root", "Grundton", indices (73), 36, rootNoteNames,
          combo ("Taste, auf der Stufe 0 liegt. Ihre Frequenz ergibt sich aus Kammerton und Feinstimmung.") },
        { P::a4, "a4", "Kammerton", linear (380.0f, 480.0f, 0.1f), 440.0f, oneDecimalHz,
          knob ("Kammerton", "Frequenz von A4, aus der sich die Frequenz des Grundtons ergibt (440 Hz, Barock 415 Hz, …)") },
        { P::fine, "fine", "Feinstimmung", linear (-100.0f, 100.0f, 0.1f), 0.0f, centsText,
          knob ("Feinstimmung", "Verschiebt den Grundton um bis zu ±100 ct") },
        { P::stretch, "stretch", "Spreizung", linear (-100.0f, 100.0f, 0.1f), 0.0f, centsText,
          knob ("Spreizung", "Verbreitert oder staucht jede Periode um so viele Cent – wie die gestreckte Stimmung eines Klaviers") },
        { P::transpose, "transpose", "Transponieren", whole (-48, 48), 0, signedStepsText,
          knob ("Transponieren", "Verschiebt alle Tasten um ganze Stufen der Stimmung") },
        { P::layout, "layout", "Tasten", indices (3), 0, layoutNames,
          buttons ({ "Jede MIDI-Taste spielt die nächste Stufe – ideal für Stimmungen mit mehr oder weniger als 12 Tönen",
                     "Zwölf Tasten = eine Periode, jede Taste spielt die nächstgelegene Stufe. Gewohnte Griffe, "
                     "andere Stimmung (z. B. Werckmeister oder reine Stimmung)" }) },
        { P::bend, "bend", "Bend-Bereich", centred (0.0f, 2400.0f, 1.0f, 300.0f), 200.0f, wholeCents,
          knob ("Bend-Bereich", "Wie weit das Pitchbend-Rad die Tonhöhe verändert, in Cent") },
        { P::drift, "drift", "Drift", centred (0.0f, 50.0f, 0.1f, 10.0f), 0.0f, oneDecimalCents,
          knob ("Drift", "Zufällige, langsam wandernde Verstimmung je Kopie – wie ein alter Analogsynthesizer"), asIs (&V::drift) },
        { P::wave1, "wave1", "Welle 1", indices (5), 2, waveNames,
          combo ("Wellenform von Oszillator 1"), roundedClamped (&V::wave1) },
        { P::wave2, "wave2", "Welle 2", indices (5), 3, waveNames,
          combo ("Wellenform von Oszillator 2"), roundedClamped (&V::wave2) },
        { P::osc2steps, "osc2steps", "Intervall", whole (-48, 48), 0, signedStepsText,
          knob ("Intervall", "Abstand von Oszillator 2 in Stufen der Stimmung: in 19-TET ist +19 eine Oktave, "
                             "in Bohlen-Pierce +13 eine Duodezime"), rounded (&V::osc2Steps) },
        { P::osc2fine, "osc2fine", "Fein 2", linear (-100.0f, 100.0f, 0.1f), 7.0f, centsText,
          knob ("Fein 2", "Feinverstimmung von Oszillator 2 in Cent (Schwebung)"), asIs (&V::osc2Fine) },
        { P::mix, "mix", "Mischung", proportion, 0.35f, percentText,
          knob ("Mischung", "0 % nur Oszillator 1, 100 % nur Oszillator 2"), asIs (&V::mix) },
        { P::pw, "pw", "Pulsbreite", linear (0.05f, 0.95f, 0.001f), 0.3f, percentText,
          knob ("Pulsbreite", "Breite der Pulswelle"), asIs (&V::pulseWidth) },
        { P::noise, "noise", "Rauschen", proportion, 0.0f, percentText,
          knob ("Rauschen", "Weißes Rauschen dazumischen (Atem, Anblasgeräusch)"), asIs (&V::noise) },
        { P::unison, "unison", "Unison", whole (1, 8), 1, countText,
          knob ("Unison", "Bis zu acht Kopien je Oszillator"), rounded (&V::unison) },
        { P::detune, "detune", "Verstimmung", centred (0.0f, 100.0f, 0.1f, 20.0f), 12.0f, oneDecimalCents,
          knob ("Verstimmung", "Abstand der äußersten Unison-Kopien in Cent"), asIs (&V::detune) },
        { P::spread, "spread", "Stereobreite", proportion, 0.5f, percentText,
          knob ("Breite", "Stereobreite der Unison-Kopien"), asIs (&V::spread) },
        { P::ftype, "ftype", "Filtertyp", indices (4), 0, filterTypeNames,
          buttons ({ "Tiefpass", "Bandpass", "Hochpass", "Kerbfilter: nimmt ein schmales Band heraus" }),
          roundedClamped (&V::filterType) },
        { P::cutoff, "cutoff", "Cutoff", centred (20.0f, 20000.0f, 1.0f, 1000.0f), 6000.0f, hzText,
          knob ("Cutoff", "Grenzfrequenz des Filters"), asIs (&V::cutoff) },
        { P::resonance, "resonance", "Resonanz", proportion, 0.15f, percentText,
          knob ("Resonanz", "Betonung an der Grenzfrequenz"), asIs (&V::resonance) },
        { P::fenv, "fenv", "Filter-Hk.", linear (-1.0f, 1.0f, 0.001f), 0.2f, percentText,
          knob ("Hüllkurve", "Wie weit die Filter-Hüllkurve den Cutoff verschiebt (±5 Oktaven)"), asIs (&V::filterEnvAmount) },
        { P::keytrack, "keytrack", "Mitlauf", proportion, 0.5f, percentText,
          knob ("Mitlauf", "Wie weit der Cutoff der gespielten Tonhöhe folgt"), asIs (&V::keyTrack) },
        { P::attack, "attack", "Anstieg", time, 0.01f, secondsText,
          knob ("Anstieg", "Attack der Lautstärke"), asIs (&V::attack) },
        { P::decay, "decay", "Abfall", time, 0.3f, secondsText,
          knob ("Abfall", "Decay der Lautstärke"), asIs (&V::decay) },
        { P::sustain, "sustain", "Halten", proportion, 0.75f, percentText,
          knob ("Halten", "Sustain der Lautstärke"), asIs (&V::sustain) },
        { P::release, "release", "Ausklang", time, 0.35f, secondsText,
          knob ("Ausklang", "Release der Lautstärke"), asIs (&V::release) },
        { P::fattack, "fattack", "Filter-Anstieg", time, 0.005f, secondsText,
          knob ("Anstieg", "Attack des Filters"), asIs (&V::filterAttack) },
        { P::fdecay, "fdecay", "Filter-Abfall", time, 0.5f, secondsText,
          knob ("Abfall", "Decay des Filters"), asIs (&V::filterDecay) },
        { P::fsustain, "fsustain", "Filter-Halten", proportion, 0.3f, percentText,
          knob ("Halten", "Sustain des Filters"), asIs (&V::filterSustain) },
        { P::frelease, "frelease", "Filter-Ausklang", time, 0.4f, secondsText,
          knob ("Ausklang", "Release des Filters"), asIs (&V::filterRelease) },
        { P::lforate, "lforate", "LFO-Tempo", centred (0.05f, 20.0f, 0.01f, 3.0f), 5.0f, lfoRateText,
          knob ("Tempo", "Geschwindigkeit des LFO"), asIs (&V::lfoRate) },
        { P::vibrato, "vibrato", "Vibrato", centred (0.0f, 200.0f, 0.1f, 30.0f), 0.0f, oneDecimalCents,
          knob ("Vibrato", "Tonhöhen-Modulation in Cent – klein für Gesang, groß für Sirene"), asIs (&V::vibrato) },
        { P::lfofilter, "lfofilter", "LFO-Filter", proportion, 0.0f, percentText,
          knob ("Filter", "LFO auf den Cutoff (bis ±2 Oktaven)"), asIs (&V::lfoToFilter) },
        { P::glide, "glide", "Gleiten", centred (0.0f, 3.0f, 0.001f, 0.4f), 0.0f, glideText,
          knob ("Gleiten", "Portamento: Zeit, um von einem Ton zum nächsten zu gleiten"), asIs (&V::glide) },
        { P::glidemode, "glidemode", "Gleitart", indices (2), 0, glideModeNames,
          buttons ({ "Stufenlos von Ton zu Ton gleiten", "Glissando: springt beim Gleiten über jede Stufe der Stimmung" }),
          flag (&V::steppedGlide) },
        { P::velocity, "velocity", "Anschlag", proportion, 0.6f, percentText,
          knob ("Anschlag", "Wie stark die Anschlagsstärke die Lautstärke beeinflusst"), asIs (&V::velocitySens) },
        { P::hall, "hall", "Hall", proportion, 0.2f, percentText,
          knob ("Hall", "Raumanteil") },
        { P::gain, "gain", "Lautstärke", linear (-24.0f, 6.0f, 0.1f), -3.0f, oneDecimalDecibels,
          knob ("Lautstärke", "Ausgangspegel") },
    }};
    // clang-format on

    constexpr bool inHostOrder (const std::array<Row, count>& rows)
    {
        for (int i = 0; i < count; ++i)
            if (rows[(size_t) i].param != (Param) i)
                return false;
        return true;
    }
    static_assert (inHostOrder (table), "the rows follow the enumerators");

    /** One row's share of the voice copy. The row is a constant, so this compiles to the
        plain store its conversion asks for, or to nothing. */
    template <size_t index>
    void copyToVoice (const Values& values, VoiceParams& voice)
    {
        constexpr const Row& r = table[index];
        constexpr auto conversion = r.voice.conversion;
        const float value = values[index];

        if constexpr (conversion == Conversion::asIs)
            voice.*r.voice.floatField = value;
        else if constexpr (conversion == Conversion::rounded)
            voice.*r.voice.intField = juce::roundToInt (value);
        else if constexpr (conversion == Conversion::roundedClamped)
            voice.*r.voice.intField = juce::jlimit ((int) r.range.minimum, (int) r.range.maximum, juce::roundToInt (value));
        else if constexpr (conversion == Conversion::flag)
            voice.*r.voice.intField = value > 0.5f ? 1 : 0;
    }

    template <size_t... indices>
    void copyToVoice (const Values& values, VoiceParams& voice, std::index_sequence<indices...>)
    {
        (copyToVoice<indices> (values, voice), ...);
    }

    juce::NormalisableRange<float> rangeOf (const Row& r)
    {
        const auto& range = r.range;
        return { range.minimum, range.maximum, range.step,
                 range.skewed ? skewForCentre (range.minimum, range.maximum, range.centre) : 1.0f };
    }

    std::unique_ptr<juce::RangedAudioParameter> create (const Row& r)
    {
        const juce::ParameterID parameterID { r.id, 1 };
        const auto name = utf8 (r.name);
        const auto& range = r.range;

        switch (r.kind())
        {
            case Kind::choice:
            {
                const auto choices = r.text.choices();
                jassert (choices.size() == (int) range.maximum + 1);
                return std::make_unique<juce::AudioParameterChoice> (parameterID, name, choices, (int) r.defaultValue);
            }
            case Kind::integer:
            {
                const auto text = r.text.intText;
                return std::make_unique<juce::AudioParameterInt> (
                    parameterID, name, (int) range.minimum, (int) range.maximum, (int) r.defaultValue,
                    juce::AudioParameterIntAttributes().withStringFromValueFunction ([text] (int v, int) { return text (v); }));
            }
            case Kind::floating:
                break;
        }

        const auto text = r.text.floatText;
        return std::make_unique<juce::AudioParameterFloat> (
            parameterID, name, rangeOf (r), r.defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction ([text] (float v, int) { return text (v); }));
    }
}

const std::array<Row, count>& rows()
{
    return table;
}

const Row& row (Param p)
{
    return table[(size_t) p];
}

const char* id (Param p)
{
    return row (p).id;
}

std::optional<Param> find (juce::StringRef text)
{
    for (const auto& r : table)
        if (text == juce::StringRef (r.id))
            return r.param;
    return std::nullopt;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& r : table)
        layout.add (create (r));
    return layout;
}

Values defaultValues()
{
    Values values {};
    for (const auto& r : table)
        values[(size_t) r.param] = r.defaultValue;
    return values;
}

RawValues rawValues (juce::AudioProcessorValueTreeState& state)
{
    RawValues raw {};
    for (const auto& r : table)
        raw[(size_t) r.param] = state.getRawParameterValue (r.id);
    return raw;
}

Values load (const RawValues& raw)
{
    Values values {};
    for (size_t i = 0; i < raw.size(); ++i)
        values[i] = raw[i]->load();
    return values;
}

void toVoiceParams (const Values& values, VoiceParams& voice)
{
    copyToVoice (values, voice, std::make_index_sequence<count>());
}

} // namespace params
