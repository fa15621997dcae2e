#include "Lv2Description.h"

#include <stdexcept>

namespace lv2description
{
namespace
{
    [[noreturn]] void fail (const juce::String& message)
    {
        throw std::runtime_error (("LV2 description: " + message).toStdString());
    }

    juce::String turtleString (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String turtleNumber (float value)
    {
        return value == std::round (value) ? juce::String ((int) value) : juce::String (value);
    }

    juce::String parameterId (const juce::AudioProcessorParameter& parameter)
    {
        if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
            return withId->paramID;
        fail ("parameter " + juce::String (parameter.getParameterIndex()) + " has no ID");
    }

    /** What follows lv2:maximum in a parameter's description, up to its closing " .".
        No lv2:portProperty: LV2 defines port properties for ports only, and a parameter
        carrying one fails the schemas' checks. */
    juce::String symbolAndScalePoints (juce::AudioProcessorParameter& parameter)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
        const auto numSteps = parameter.getNumSteps();
        // The parameters JUCE gives scale points (a few hundred steps at most).
        const auto listsValues = parameter.isDiscrete() && 2 <= numSteps && numSteps < 1000;

        // Hosts name a control by its symbol (jalv: -c system=12); without one they make
        // one up from the URI.
        juce::String text = " ;\n\tlv2:symbol " + turtleString (parameterId (parameter));

        if (listsValues)
        {
            juce::StringArray points;
            for (int i = 0; i < numSteps; ++i)
            {
                const auto normalised = (float) i / (float) (numSteps - 1);
                const auto plain = ranged != nullptr ? ranged->convertFrom0to1 (normalised) : normalised;
                points.add ("[\n\t\trdfs:label " + turtleString (parameter.getText (normalised, 1024))
                            + " ;\n\t\trdf:value " + turtleNumber (plain) + " ;\n\t]");
            }
            text << " ;\n\tlv2:scalePoint " << points.joinIntoString (" , ");
        }
        return text + " .\n\n";
    }

    /** Replaces, in the description of `parameter`, everything after its maximum. */
    juce::String correctParameter (const juce::String& dsp, juce::AudioProcessorParameter& parameter)
    {
        const auto id = parameterId (parameter);
        const juce::String head = "plug:" + id + "\n\ta lv2:Parameter ;\n";
        const auto start = dsp.indexOf (head);
        if (start < 0 || dsp.indexOf (start + 1, head) >= 0)
            fail ("no single description of parameter " + id);

        const juce::String maximum = "\tlv2:maximum ";
        const auto end = dsp.indexOf (start, " .\n\n");
        const auto maximumAt = dsp.indexOf (start, maximum);
        if (end < 0 || maximumAt < 0 || maximumAt > end)
            fail ("no maximum in the description of parameter " + id);

        auto valueEnd = maximumAt + maximum.length();
        while (valueEnd < end && ! juce::CharacterFunctions::isWhitespace (dsp[valueEnd]))
            ++valueEnd;

        return dsp.substring (0, valueEnd) + symbolAndScalePoints (parameter) + dsp.substring (end + 4);
    }

    juce::String replaceNumberAfter (const juce::String& text, const juce::String& key, int value)
    {
        const auto at = text.indexOf (key);
        if (at < 0 || text.indexOf (at + 1, key) >= 0)
            fail ("no single " + key.trim());
        const auto numberStart = at + key.length();
        auto numberEnd = numberStart;
        while (juce::CharacterFunctions::isDigit (text[numberEnd]))
            ++numberEnd;
        if (numberEnd == numberStart)
            fail ("no number after " + key.trim());
        return text.substring (0, numberStart) + juce::String (value) + text.substring (numberEnd);
    }

    /** Replaces the one occurrence of `from` by `to`; text that already holds `to` and
        no `from` is left as it is, so the correction can be applied again. */
    juce::String replaceOnce (const juce::String& text, const juce::String& from, const juce::String& to,
                              const juce::String& what)
    {
        const auto at = text.indexOf (from);
        if (at < 0)
        {
            if (text.contains (to))
                return text;
            fail ("no " + what);
        }
        if (text.indexOf (at + 1, from) >= 0)
            fail ("more than one " + what);
        return text.substring (0, at) + to + text.substring (at + from.length());
    }

    /** Leaves out an empty foaf:mbox; a given address becomes a mailto: URI. */
    juce::String correctMailbox (const juce::String& dsp)
    {
        const juce::String key = "\t\tfoaf:mbox <";
        const auto at = dsp.indexOf (key);
        if (at < 0)
            return dsp;
        const auto close = dsp.indexOf (at, "> ;\n");
        if (close < 0)
            fail ("an unclosed foaf:mbox");
        const auto address = dsp.substring (at + key.length(), close);
        if (address.isEmpty())
            return dsp.substring (0, at) + dsp.substring (close + 4);
        if (address.startsWith ("mailto:"))
            return dsp;
        return dsp.substring (0, at) + key + "mailto:" + address + dsp.substring (close);
    }
}

Lv2Version lv2Version (const juce::String& releaseVersion)
{
    const auto parts = juce::StringArray::fromTokens (releaseVersion, ".", "");
    if (parts.size() != 3 || ! parts.joinIntoString ("").containsOnly ("0123456789"))
        fail ("version " + releaseVersion + " is not major.minor.patch");

    const auto major = parts[0].getIntValue(), minor = parts[1].getIntValue(), patch = parts[2].getIntValue();
    if (major < 1 || minor >= 50)
        fail ("version " + releaseVersion + " has no LV2 version (major from 1, minor below 50)");
    return { 100 * major + 2 * minor, 2 * patch };
}

juce::String correctPluginDescription (const juce::String& dsp, juce::AudioProcessor& processor,
                                       const juce::String& releaseVersion)
{
    auto text = dsp;
    for (auto* parameter : processor.getParameters())
        text = correctParameter (text, *parameter);

    // doap:maintainer and doap:release describe a doap:Project, which the plug-in is too.
    text = replaceOnce (text, "\ta lv2:InstrumentPlugin ;\n",
                        "\ta lv2:InstrumentPlugin , doap:Project ;\n\tdoap:license <" + juce::String (licenseUri) + "> ;\n",
                        "plug-in type");
    text = replaceOnce (text, "\tdoap:description \"" + processor.getName() + "\" ;\n",
                        // Untagged English: lilv gives hosts whose language has no text the untagged one.
                        "\tdoap:description " + turtleString (juce::CharPointer_UTF8 (descriptionEnglish)) + " , "
                            + turtleString (juce::CharPointer_UTF8 (descriptionGerman)) + "@de ;\n",
                        "description");

    const auto version = lv2Version (releaseVersion);
    text = replaceNumberAfter (text, "\tlv2:minorVersion ", version.minor);
    text = replaceNumberAfter (text, "\tlv2:microVersion ", version.micro);
    return correctMailbox (text);
}

juce::String correctManifest (const juce::String& manifest, juce::AudioProcessor& processor,
                              const juce::String& pluginUri)
{
    const auto count = processor.getNumPrograms();
    const auto width = juce::String (count).length();
    auto text = manifest;

    // The presets' state names the program under a key of JUCE's wrapper, which LV2
    // requires to be a defined property.
    const auto programProperty = "<" + pluginUri + ":Program>\n\ta rdf:Property ;\n\trdfs:label \"Programm\" ;\n"
                                 "\trdfs:range xsd:int .\n";
    if (! text.contains (programProperty))
    {
        text = replaceOnce (text, "@prefix xsd:", "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n@prefix xsd:",
                            "xsd prefix");
        text << "\n" << programProperty;
    }

    for (int number = 1; number <= count; ++number)
    {
        const auto juceUri = "<" + pluginUri + ":preset" + juce::String (number) + ">\n";
        const auto paddedUri = "<" + pluginUri + ":preset" + juce::String (number).paddedLeft ('0', width) + ">\n";
        if (text.contains (juceUri))
            text = text.replace (juceUri, paddedUri);
        else if (! text.contains (paddedUri))
            fail ("no preset " + juce::String (number) + " in the manifest");
    }
    return text;
}

juce::String correctUiDescription (const juce::String& ui)
{
    // ui:noUserResize is a feature, not extension data, and the options interface is
    // extension data, not a feature: JUCE lists each under the other as well.
    auto text = replaceOnce (ui, "\t\topts:interface ,\n\t\tui:noUserResize ,\n", "\t\topts:interface ,\n",
                             "UI extension data");
    const juce::String features = "\tlv2:optionalFeature\n";
    const auto at = text.indexOf (features);
    if (at < 0)
        fail ("no optional features of the UI");
    const auto end = text.indexOf (at, ";\n");
    const auto list = text.substring (at, end).replace ("\t\topts:interface ,\n", "");
    return text.substring (0, at) + list + text.substring (end);
}

} // namespace lv2description
