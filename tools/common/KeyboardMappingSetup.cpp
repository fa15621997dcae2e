#include "KeyboardMappingSetup.h"

#include "StopSignals.h"

#include "plugin/PluginProcessor.h"
#include "tuning/KeyboardMapping.h"

#include <cmath>

namespace exchange
{
namespace
{
    juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

    /** The limits of the root key and fine-tuning parameters, from their own ranges. */
    mt::PlacementRanges parameterRanges (TessaronProcessor& processor)
    {
        mt::PlacementRanges ranges;
        const auto& root = processor.parameter (Param::root).getNormalisableRange();
        ranges.lowestRoot = 24 + (int) root.start;   // choice index 0 names MIDI note 24
        ranges.highestRoot = 24 + (int) root.end;

        const auto& fine = processor.parameter (Param::fine).getNormalisableRange();
        ranges.fineLimit = juce::jmin (-fine.start, fine.end);
        if (fine.interval > 0.0f)
            ranges.fineStep = fine.interval;
        return ranges;
    }
}

juce::String applyKeyboardMapping (TessaronProcessor& processor, const juce::File& file, juce::String* notice)
{
    if (file.isDirectory())
        return "the keyboard mapping " + quoted (file) + " is a directory";
    if (! file.existsAsFile())
        return "the keyboard mapping " + quoted (file) + " does not exist";

    {
        const juce::FileInputStream in (file);
        if (! in.openedOk())
        {
            const auto reason = in.getStatus().getErrorMessage();
            return "the keyboard mapping " + quoted (file) + " cannot be read: " + reason.substring (0, 1).toLowerCase() + reason.substring (1);
        }
    }
    juce::MemoryBlock bytes;
    if (! render::readFileUnlessStopped (file, bytes))
        return "the keyboard mapping " + quoted (file) + " cannot be read";

    // Decoded as Scala files are: UTF-8, else Windows-1252.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    const auto parsed = mt::parseKeyboardMapping (text.toStdString());
    if (! parsed.ok)
        return "the keyboard mapping " + quoted (file) + " was rejected: \"" + juce::String::fromUTF8 (parsed.error.c_str()) + "\"";

    const auto& mapping = parsed.mapping;
    mt::Tuning tuning;
    processor.buildTuning (tuning, false);

    const auto a4 = (double) processor.plainValue (Param::a4);
    const auto placement = mt::placeReference (tuning, a4, mapping, parameterRanges (processor));
    if (! placement.ok)
        return "the keyboard mapping " + quoted (file) + " cannot be applied: no root key and fine tuning make key "
               + juce::String (mapping.referenceNote) + " sound at " + juce::String (mapping.referenceFrequency) + " Hz with a4 at "
               + juce::String (a4, 1) + " Hz on this scale";

    processor.setKeyMap (placement.keyMap);
    processor.setPlainValueNotifyingHost (Param::transpose, 0.0f);
    processor.setPlainValueNotifyingHost (Param::root, (float) (placement.rootNote - 24));
    processor.setPlainValueNotifyingHost (Param::fine, (float) placement.fine);

    // What the reference key now plays, with the parameters as they were stored.
    processor.buildTuning (tuning, false);
    const auto step = (double) placement.referenceStep;
    const auto deviation = 1200.0 * std::log2 (tuning.frequencyForStep (step) / mapping.referenceFrequency);

    if (notice != nullptr && std::abs (deviation) > 0.001)
        *notice = "key " + juce::String (mapping.referenceNote) + " sounds " + juce::String (deviation, 3)
                  + " cent from the mapping's " + juce::String (mapping.referenceFrequency) + " Hz: the fine tuning moves in steps of "
                  + juce::String (parameterRanges (processor).fineStep, 1) + " cent";
    return {};
}

} // namespace exchange
