#include "TuningFiles.h"

#include "plugin/PluginProcessor.h"
#include "tuning/ScalaFile.h"
#include "tuning/TuningExport.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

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
            if (! (cents.back() > 0.5))
                return failure ("the stretched period is " + juce::String (cents.back(), 3)
                                + " cents; a Scala scale needs a period above 0.5 cent");
            return { textBytes (mt::scalaFileText (name, cents), true), {} };
        }

        case ExportFormat::kbm:
        {
            const auto mapping = mt::mappingForTuning (tuning);
            if (! mapping)
                return failure ("every key is muted; a keyboard mapping needs a sounding reference key");
            return { textBytes (mt::keyboardMappingText (*mapping, name), true), {} };
        }

        case ExportFormat::tun:
            return { textBytes (mt::anaMarkText (tuning, name), true), {} };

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

juce::String PendingFile::write (const juce::File& targetFile, const juce::MemoryBlock& bytes)
{
    target = targetFile;
    const auto name = "'" + target.getFullPathName() + "'";

    // Replacing a link would replace the link itself, and a device or pipe cannot be
    // replaced at all: the file written is the regular file a link leads to.
    struct stat status;
    if (lstat (target.getFullPathName().toRawUTF8(), &status) == 0)
    {
        char resolved[PATH_MAX];
        if (realpath (target.getFullPathName().toRawUTF8(), resolved) == nullptr)
            return "cannot write " + name + ": it is a link that leads nowhere";
        if (stat (resolved, &status) == 0 && S_ISDIR (status.st_mode))
            return "cannot write " + name + ": it is a directory";
        if (stat (resolved, &status) != 0 || ! S_ISREG (status.st_mode))
            return "cannot write " + name + ": it is not a regular file";
        target = juce::File (juce::String::fromUTF8 (resolved));
    }

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return "cannot write " + name + ": the folder '" + folder.getFullPathName() + "' does not exist";
    if (target.existsAsFile() && ! target.hasWriteAccess())
        return "cannot write " + name + ": the file is read-only";

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary->getFile());
        if (! out.openedOk())
            return "cannot write " + name + ": " + out.getStatus().getErrorMessage();
        out.write (bytes.getData(), bytes.getSize());
        out.flush();
        if (out.getStatus().failed())
            return "cannot write " + name + ": " + out.getStatus().getErrorMessage();
    }

    // A short write that reported no error still shows in the size.
    if (temporary->getFile().getSize() != (juce::int64) bytes.getSize())
        return "cannot write " + name + ": the disk is full or the file was cut short";
    return {};
}

juce::String PendingFile::commit()
{
    if (temporary == nullptr || ! temporary->overwriteTargetFileWithTemporary())
        return "cannot write '" + target.getFullPathName() + "': replacing it failed";
    return {};
}

} // namespace exchange
