#include "TuningFiles.h"

#include "plugin/PluginProcessor.h"
#include "tuning/ScalaFile.h"
#include "tuning/TuningExport.h"

#include <algorithm>
#include <cmath>


namespace exchange
{
namespace
{
    juce::MemoryBlock textBytes (const std::string& text, bool crlf)
    {
        juce::MemoryBlock block;
        for (const char c : text)
        {
            if (c == '\n' && crlf)
                block.append ("\r", 1);
            block.append (&c, 1);
        }
        return block;
    }

    FileContent failure (const juce::String& message)
    {
        FileContent content;
        content.error = message;
        return content;
    }
}

juce::String exportName (TessaronProcessor& processor)
{
    auto name = processor.describeScale();
    if (processor.plainValue (Param::stretch) != 0.0f)
        name << ", Spreizung " << processor.parameter (Param::stretch).getCurrentValueAsText();
    return name;
}

FileContent tuningFile (TessaronProcessor& processor, ExportFormat format)
{
    mt::Tuning tuning;
    processor.buildTuning (tuning, false);
    const auto name = exportName (processor).toStdString();

    switch (format)
    {
        case ExportFormat::scl:
        {
            const auto cents = mt::playedScale (tuning);
            if (! std::all_of (cents.begin(), cents.end(), [] (double c) { return std::isfinite (c); }))
                return failure ("a degree of the stretched scale is not a finite number of cents");
            if (! (cents.back() > 0.5))
                return failure ("the stretched period is " + juce::String (cents.back(), 3)
                                + " cents; a Scala scale needs a period above 0.5 cent");
            return { textBytes (mt::scalaFileText (name, cents), true), {} };
        }

        case ExportFormat::kbm:
        {
            const auto mapping = mt::mappingForTuning (tuning);
            if (! mapping)
                return failure (mt::firstKeyWithoutWritablePitch (tuning) < 0
                                    ? "every key is muted; a keyboard mapping needs a sounding reference key"
                                    : "no key that is not muted sounds at a finite frequency above 0 Hz; a keyboard mapping needs one as its reference key");
            return { textBytes (mt::keyboardMappingText (*mapping, name), true), {} };
        }

        case ExportFormat::tun:
        {
            const auto text = mt::anaMarkText (tuning, name);
            if (! text)
            {
                const auto key = mt::firstKeyWithoutWritablePitch (tuning);
                return failure ("key " + juce::String (key) + " (" + mt::noteName (key) + ") sounds at "
                                + juce::String (mt::keyPitch (tuning, key).frequency) + " Hz, which a .tun file cannot hold");
            }
            return { textBytes (*text, true), {} };
        }

        case ExportFormat::syx:
        {
            const auto dump = mt::mtsBulkDump (tuning, name);
            return { juce::MemoryBlock (dump.data(), dump.size()), {} };
        }

        case ExportFormat::table:
            return { textBytes (mt::tuningTableText (tuning, name), false), {} };
    }
    return failure ("unknown format");
}

FileContent stateFile (TessaronProcessor& processor)
{
    FileContent content;
    processor.getStateInformation (content.bytes);
    return content;
}

} // namespace exchange
