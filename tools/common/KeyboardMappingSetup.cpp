#include "KeyboardMappingSetup.h"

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
        if (auto* root = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter ("root")))
        {
            const auto& range = root->getNormalisableRange();
            ranges.lowestRoot = 24 + (int) range.start;   // choice index 0 names MIDI note 24
            ranges.highestRoot = 24 + (int) range.end;
        }
        if (auto* fine = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter ("fine")))
        {
            const auto& range = fine->getNormalisableRange();
            ranges.fineLimit = juce::jmin (-range.start, range.end);
            if (range.interval > 0.0f)
                ranges.fineStep = range.interval;
        }
        return ranges;
    }
}

juce::String applyKeyboardMapping (TessaronProcessor& processor, const juce::File& file, juce::String* notice)
{
    if (file.isDirectory())
        return "the keyboard mapping " + quoted (file) + " is a directory";
    if (! file.existsAsFile())
        return "the keyboard mapping " + quoted (file) + " does not exist";

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        const auto reason = in.getStatus().getErrorMessage();
        return "the keyboard mapping " + quoted (file) + " cannot be read: " + reason.substring (0, 1).toLowerCase() + reason.substring (1);
    }

    // Decoded as Scala files are: UTF-8, else Windows-1252.
    const auto parsed = mt::parseKeyboardMapping (in.readEntireStreamAsString().toStdString());
    if (! parsed.ok)
        return "the keyboard mapping " + quoted (file) + " was rejected: \"" + juce::String::fromUTF8 (parsed.error.c_str()) + "\"";

    const auto& mapping = parsed.mapping;
    mt::Tuning tuning;
    processor.buildTuning (tuning, false);

    const auto a4 = (double) processor.plainValue ("a4");
    const auto placement = mt::placeReference (tuning, a4, mapping, parameterRanges (processor));
    if (! placement.ok)
        return "the keyboard mapping " + quoted (file) + " cannot be applied: no root key and fine tuning make key "
               + juce::String (mapping.referenceNote) + " sound at " + juce::String (mapping.referenceFrequency) + " Hz with a4 at "
               + juce::String (a4, 1) + " Hz on this scale";

    processor.setKeyMap (placement.keyMap);
    processor.setPlainValueNotifyingHost ("transpose", 0.0f);
    processor.setPlainValueNotifyingHost ("root", (float) (placement.rootNote - 24));
    processor.setPlainValueNotifyingHost ("fine", (float) placement.fine);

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
