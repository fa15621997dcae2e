#include "ProcessorSetup.h"

#include "PluginProcessor.h"
#include "SavedState.h"
#include "ScalaFileIO.h"

namespace render
{
namespace
{
    juce::String quoted (const juce::File& file)  { return "'" + file.getFullPathName() + "'"; }

    /** A message for a missing file or a folder in its place. */
    juce::String checkReadable (const juce::File& file, const char* what)
    {
        if (file.isDirectory())
            return juce::String (what) + " " + quoted (file) + " is a directory";
        if (! file.existsAsFile())
            return juce::String (what) + " " + quoted (file) + " does not exist";
        return {};
    }

    /** Reads a whole file, with a message for a missing or unreadable one. */
    juce::String readFile (const juce::File& file, const char* what, juce::MemoryBlock& data)
    {
        if (auto error = checkReadable (file, what); error.isNotEmpty())
            return error;
        if (! file.loadFileAsData (data))
            return juce::String (what) + " " + quoted (file) + " cannot be read";
        return {};
    }

    juce::String applyState (TessaronProcessor& processor, const juce::File& file)
    {
        juce::MemoryBlock block;
        if (auto error = readFile (file, "the state file", block); error.isNotEmpty())
            return error;
        // The processor would ignore an unreadable block silently; here it is an error.
        const auto read = savedstate::readStateBlock (block.getData(), (int) block.getSize(), processor.parameters.state.getType());
        if (read.xml == nullptr)
            return "the state file " + quoted (file) + " " + read.problem;

        processor.setStateInformation (block.getData(), (int) block.getSize());
        return {};
    }

    juce::String applyScala (TessaronProcessor& processor, const juce::File& file)
    {
        if (auto error = checkReadable (file, "the Scala file"); error.isNotEmpty())
            return error;

        // Read as the editor's load dialog reads it, encodings included.
        const auto message = processor.loadScala (readScalaText (file), file.getFileNameWithoutExtension());
        if (message.isNotEmpty())
            return "the Scala file " + quoted (file) + " was rejected: \"" + message + "\"";
        return {};
    }

    juce::String applySet (TessaronProcessor& processor, const juce::String& id, double value)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id));
        if (parameter == nullptr)
            return "unknown parameter ID '" + id + "' (see --list-params)";

        // The host path would clamp silently; a value outside the table is a typing error.
        const auto& range = parameter->getNormalisableRange();
        if (value < range.start || value > range.end)
            return "the value " + juce::String (value) + " for '" + id + "' is outside its range "
                   + juce::String (range.start) + " to " + juce::String (range.end);

        processor.setPlainValueNotifyingHost (id.toRawUTF8(), (float) value);
        return {};
    }

    juce::String number (float value)
    {
        return juce::String (value);   // shortest form: 12, 0.35, 1200
    }
}

int findPreset (TessaronProcessor& processor, const juce::String& indexOrName)
{
    const auto count = processor.getNumPrograms();
    const auto text = indexOrName.trim();

    if (text.containsOnly ("0123456789") && text.isNotEmpty())
    {
        const auto index = text.getIntValue();
        return index < count ? index : -1;
    }

    int prefixMatch = -1, prefixMatches = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto name = processor.getProgramName (i);
        if (name.equalsIgnoreCase (text))
            return i;
        if (name.startsWithIgnoreCase (text))
        {
            prefixMatch = i;
            ++prefixMatches;
        }
    }
    return prefixMatches == 1 ? prefixMatch : -1;
}

juce::String configureProcessor (TessaronProcessor& processor, const RenderOptions& options)
{
    if (options.preset.isNotEmpty())
    {
        const auto index = findPreset (processor, options.preset);
        if (index < 0)
        {
            juce::StringArray fitting;
            for (int i = 0; i < processor.getNumPrograms(); ++i)
                if (processor.getProgramName (i).startsWithIgnoreCase (options.preset.trim()))
                    fitting.add (juce::String (i) + " " + processor.getProgramName (i));

            if (fitting.size() > 1)
                return "the preset name '" + options.preset + "' fits several presets: " + fitting.joinIntoString (", ");
            return "unknown preset '" + options.preset + "' (see --list-presets)";
        }
        processor.setCurrentProgram (index);
    }

    if (options.stateFile != juce::File())
        if (auto error = applyState (processor, options.stateFile); error.isNotEmpty())
            return error;

    if (options.scalaFile != juce::File())
        if (auto error = applyScala (processor, options.scalaFile); error.isNotEmpty())
            return error;

    for (const auto& [id, value] : options.sets)
        if (auto error = applySet (processor, id, value); error.isNotEmpty())
            return error;

    return {};
}

juce::String presetList (TessaronProcessor& processor)
{
    juce::String text;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text << juce::String (i).paddedLeft (' ', 2) << "  " << processor.getProgramName (i) << "\n";
    return text;
}

juce::String parameterList (TessaronProcessor& processor)
{
    juce::StringArray ids, names, ranges, defaults;
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());

        auto rangeText = number (range.start) + ".." + number (range.end);
        if (range.interval > 0.0f && dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            rangeText << " step " << number (range.interval);

        ids.add (parameter->paramID);
        names.add (parameter->getName (64));
        ranges.add (rangeText);
        defaults.add (number (defaultValue) + " (" + parameter->getText (parameter->getDefaultValue(), 64) + ")");
    }

    const auto width = [] (const juce::StringArray& column)
    {
        int w = 0;
        for (const auto& s : column)
            w = juce::jmax (w, s.length());
        return w;
    };
    const int idWidth = width (ids), nameWidth = width (names), rangeWidth = width (ranges);

    juce::String text;
    for (int i = 0; i < ids.size(); ++i)
        text << ids[i].paddedRight (' ', idWidth) << "  " << names[i].paddedRight (' ', nameWidth) << "  "
             << ranges[i].paddedRight (' ', rangeWidth) << "  " << defaults[i] << "\n";
    return text;
}

} // namespace render
