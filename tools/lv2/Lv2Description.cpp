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

    /** What follows lv2:maximum in a parameter's description, up to its closing " .". */
    juce::String propertiesAndScalePoints (juce::AudioProcessorParameter& parameter)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
        const auto isChoice = dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr;
        const auto isInteger = dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr;
        const auto numSteps = parameter.getNumSteps();
        // The parameters JUCE gives scale points (a few hundred steps at most).
        const auto listsValues = parameter.isDiscrete() && 2 <= numSteps && numSteps < 1000;

        juce::StringArray properties;
        if (isChoice || isInteger)
            properties.add ("lv2:integer");
        if (listsValues)
            properties.add ("lv2:enumeration");
        if (parameter.isBoolean())
            properties.add ("lv2:toggled");

        // Hosts name a control by its symbol (jalv: -c system=12); without one they make
        // one up from the URI.
        juce::String text = " ;\n\tlv2:symbol " + turtleString (parameterId (parameter));
        if (! properties.isEmpty())
            text << " ;\n\tlv2:portProperty " << properties.joinIntoString (" , ");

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

        return dsp.substring (0, valueEnd) + propertiesAndScalePoints (parameter) + dsp.substring (end + 4);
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

} // namespace lv2description
