#include "ProcessorSetup.h"

#include "KeyboardMappingSetup.h"
#include "StopSignals.h"
#include "plugin/PluginProcessor.h"
#include "state/SavedState.h"
#include "state/ScalaFileIO.h"

#include <vector>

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

    /** Why a file that exists cannot be opened, such as "permission denied"; empty
        when it can. */
    juce::String openingFault (const juce::File& file)
    {
        juce::FileInputStream in (file);
        if (in.openedOk())
            return {};
        const auto reason = in.getStatus().getErrorMessage();
        return reason.substring (0, 1).toLowerCase() + reason.substring (1);
    }

    juce::String cannotBeRead (const juce::File& file, const char* what, const juce::String& reason)
    {
        return juce::String (what) + " " + quoted (file) + " cannot be read" + (reason.isNotEmpty() ? ": " + reason : juce::String());
    }

    /** Reads a whole file, with a message for a missing, unopenable or unreadable one.
        A file larger than maxBytes is refused before it is read. */
    juce::String readFile (const juce::File& file, const char* what, juce::MemoryBlock& data,
                           juce::int64 maxBytes = -1, const char* maxNote = "")
    {
        if (auto error = checkReadable (file, what); error.isNotEmpty())
            return error;
        if (auto reason = openingFault (file); reason.isNotEmpty())
            return cannotBeRead (file, what, reason);
        if (maxBytes >= 0 && file.getSize() > maxBytes)
            return juce::String (what) + " " + quoted (file) + " is too large (" + juce::String (file.getSize())
                   + " bytes; " + maxNote + " " + juce::String (maxBytes) + ")";
        if (! readFileUnlessStopped (file, data))
            return cannotBeRead (file, what, {});
        return {};
    }

    juce::String applyState (TessaronProcessor& processor, const juce::File& file)
    {
        const char* what = "the state file";
        juce::MemoryBlock block;
        // Refused before it is read into memory, where its size would not fit the int
        // that setStateInformation takes.
        if (auto error = readFile (file, what, block, savedstate::maxBlockBytes, "a saved state has at most");
            error.isNotEmpty())
            return error;

        // The processor would ignore an unreadable block silently; here it is an error.
        const auto read = savedstate::readStateBlock (block.getData(), (int) block.getSize(), processor.parameters.state.getType());
        if (read.xml == nullptr)
            return juce::String (what) + " " + quoted (file) + " " + read.problem;

        processor.setStateInformation (block.getData(), (int) block.getSize());
        return {};
    }

    juce::String applyScala (TessaronProcessor& processor, const juce::File& file)
    {
        // An unopenable file is named as such: it would otherwise read as an empty text,
        // which the reader calls no Scala file.
        juce::MemoryBlock bytes;
        if (auto error = readFile (file, "the Scala file", bytes); error.isNotEmpty())
            return error;

        // Read as the editor's load dialog reads it, encodings included.
        const auto message = processor.loadScala (readScalaText (bytes), file.getFileNameWithoutExtension());
        if (message.isNotEmpty())
            return "the Scala file " + quoted (file) + " was rejected: \"" + message + "\"";
        return {};
    }

    juce::String applyKeyTableFile (TessaronProcessor& processor, const juce::File& file, bool sysEx)
    {
        const char* what = sysEx ? "the SysEx file" : "the tuning file";
        juce::MemoryBlock bytes;
        if (auto error = readFile (file, what, bytes); error.isNotEmpty())
            return error;

        const auto name = file.getFileNameWithoutExtension();
        const auto message = sysEx ? processor.loadSyx (bytes, name) : processor.loadAnaMark (readScalaText (bytes), name);
        if (message.isNotEmpty())
            return juce::String (what) + " " + quoted (file) + " was rejected: \"" + message + "\"";
        return {};
    }

    juce::String number (float value)
    {
        return juce::String (value);   // shortest form: 12, 0.35, 1200
    }

    /** A range end as --list-params prints it, read back: the float 0.001f lies above
        the decimal 0.001 a user types. */
    double printedValue (float value)
    {
        return number (value).getDoubleValue();
    }

    juce::String applySet (TessaronProcessor& processor, const juce::String& id, double value)
    {
        const auto known = params::find (id);
        if (! known)
            return "unknown parameter ID '" + id + "' (see --list-params)";
        auto* parameter = &processor.parameter (*known);

        // The host path would clamp silently; a value outside the table is a typing error.
        const auto& range = parameter->getNormalisableRange();
        if (value < printedValue (range.start) || value > printedValue (range.end))
            return "the value " + juce::String (value) + " for '" + id + "' is outside its range "
                   + number (range.start) + " to " + number (range.end);

        processor.setPlainValueNotifyingHost (*known, (float) value);
        return {};
    }

    /** A name as preset names are compared: lower case, for the Latin-1 capitals
        (Ä, Ö, Ü ...) too, and the en dash written as the hyphen users type. */
    juce::String matchingForm (const juce::String& name)
    {
        juce::String folded;
        for (auto c : name.trim())
        {
            if (c == 0x2013)
                c = '-';
            else if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7))
                c += 0x20;
            else if (c == 0x1e9e)
                c = 0xdf;   // capital sharp s
            folded += juce::String::charToString (c);
        }
        return folded;
    }

    /** The factory sounds a name fits: the one it names exactly, else all it begins. */
    juce::Array<int> presetsFitting (TessaronProcessor& processor, const juce::String& name)
    {
        const auto wanted = matchingForm (name);
        juce::Array<int> beginnings;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
        {
            const auto candidate = matchingForm (processor.getProgramName (i));
            if (candidate == wanted)
                return { i };
            if (candidate.startsWith (wanted))
                beginnings.add (i);
        }
        return beginnings;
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

    const auto fitting = presetsFitting (processor, text);
    return fitting.size() == 1 ? fitting.getFirst() : -1;
}

juce::String configureProcessor (TessaronProcessor& processor, const RenderOptions& options)
{
    if (options.preset.isNotEmpty())
    {
        const auto index = findPreset (processor, options.preset);
        if (index < 0)
        {
            juce::StringArray fitting;
            for (auto i : presetsFitting (processor, options.preset))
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

    if (options.heldNotesFollow >= 0)
        processor.setHeldNotesFollowTuning (options.heldNotesFollow == 1);

    // After the --set values: choosing a system would end the table.
    for (const auto& [file, sysEx] : options.keyTableFiles)
        if (auto error = applyKeyTableFile (processor, file, sysEx); error.isNotEmpty())
            return error;

    // Last: its root and fine tuning depend on the scale, stretch and a4 set above.
    if (options.keyboardMappingFile != juce::File())
        if (auto error = exchange::applyKeyboardMapping (processor, options.keyboardMappingFile); error.isNotEmpty())
            return error;

    if (options.midiInput)
        processor.setMidiInputMode (*options.midiInput);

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
    struct Row { juce::String id, name, range, defaultValue; juce::StringArray choices; };
    std::vector<Row> rows;
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());

        Row row { parameter->paramID, parameter->getName (64), number (range.start) + ".." + number (range.end),
                  number (defaultValue) + " (" + parameter->getText (parameter->getDefaultValue(), 64) + ")", {} };
        if (range.interval > 0.0f && dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            row.range << " step " << number (range.interval);
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            for (int i = 0; i < choice->choices.size(); ++i)
                row.choices.add (juce::String (i) + " " + choice->choices[i]);
        rows.push_back (std::move (row));
    }

    int idWidth = 0, nameWidth = 0, rangeWidth = 0;
    for (const auto& row : rows)
    {
        idWidth = juce::jmax (idWidth, row.id.length());
        nameWidth = juce::jmax (nameWidth, row.name.length());
        rangeWidth = juce::jmax (rangeWidth, row.range.length());
    }

    // Choice names go on lines of their own under the name column, wrapped at 79 columns.
    constexpr int lineWidth = 79;
    const auto indent = juce::String::repeatedString (" ", idWidth + 2);

    juce::String text;
    for (const auto& row : rows)
    {
        text << row.id.paddedRight (' ', idWidth) << "  " << row.name.paddedRight (' ', nameWidth) << "  "
             << row.range.paddedRight (' ', rangeWidth) << "  " << row.defaultValue << "\n";

        juce::String line;
        for (int i = 0; i < row.choices.size(); ++i)
        {
            const auto entry = row.choices[i] + (i + 1 < row.choices.size() ? "," : "");
            if (line.isNotEmpty() && indent.length() + line.length() + 1 + entry.length() > lineWidth)
            {
                text << indent << line << "\n";
                line.clear();
            }
            line << (line.isEmpty() ? "" : " ") << entry;
        }
        if (line.isNotEmpty())
            text << indent << line << "\n";
        if (row.id == "root")
            text << indent << "or a note name: C4 (= 36), F#3, Bb2\n";
    }
    return text;
}

} // namespace render
