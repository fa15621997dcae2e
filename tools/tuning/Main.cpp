// tessaron-tuning: builds a tuning as Tessaron plays it and writes it for other instruments.

#include "KeyboardMappingSetup.h"
#include "ProcessorSetup.h"
#include "StopSignals.h"
#include "TuningFiles.h"
#include "TuningOptions.h"

#include "plugin/PluginProcessor.h"
#include "state/AtomicFile.h"

#include <cstdio>
#include <list>

namespace
{
    constexpr int failed = 1;         // bad input or a file that cannot be written
    constexpr int badUsage = 2;       // the command line itself is malformed

    /** The text with its control characters (but line breaks and tabs) as escapes: a
        scale's name or a file name may hold an ESC, which a terminal would obey. */
    juce::String printable (const juce::String& text)
    {
        juce::String result;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if ((c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7f && c < 0xa0))
                result << (c < 0x80 ? "\\x" : "\\u00") << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
            else
                result << juce::String::charToString (c);
        }
        return result;
    }

    int fail (const juce::String& message, int status = failed)
    {
        std::fprintf (stderr, "tessaron-tuning: %s\n", printable (message).toRawUTF8());
        return status;
    }

    int stopped()
    {
        const auto signal = render::stopSignal();
        return fail ("interrupted by " + render::signalName (signal) + "; no file was written", 128 + signal);
    }

    void print (const juce::String& text)
    {
        std::fputs (text.toRawUTF8(), stdout);
    }

    int run (const exchange::TuningOptions& options)
    {
        render::catchStopSignals();
        TessaronProcessor processor;

        if (options.action == exchange::Action::listPresets)
        {
            print (render::presetList (processor));
            return 0;
        }
        if (options.action == exchange::Action::listParams)
        {
            print (render::parameterList (processor));
            return 0;
        }

        // The mapping comes last, once scale, stretch and a4 are what they will be;
        // this program applies it itself to hear about the reference key's deviation.
        auto sound = options.sound;
        sound.keyboardMappingFile = juce::File();
        const auto setupError = render::configureProcessor (processor, sound);
        if (render::stopSignal() != 0)
            return stopped();
        if (setupError.isNotEmpty())
            return fail (setupError);

        if (options.sound.keyboardMappingFile != juce::File())
        {
            juce::String notice;
            const auto error = exchange::applyKeyboardMapping (processor, options.sound.keyboardMappingFile, &notice);
            if (render::stopSignal() != 0)
                return stopped();
            if (error.isNotEmpty())
                return fail (error);
            if (notice.isNotEmpty() && ! options.quiet)
                std::fprintf (stderr, "tessaron-tuning: note: %s\n", printable (notice).toRawUTF8());
        }

        if (options.exports.empty() && options.stateOutput == juce::File())
        {
            const auto table = exchange::tuningFile (processor, exchange::ExportFormat::table);
            print (printable (juce::String::fromUTF8 ((const char*) table.bytes.getData(), (int) table.bytes.getSize())));
            return 0;
        }

        // Every file is written before any target is replaced.
        std::list<AtomicFile> pending;
        const auto prepare = [&] (const juce::File& target, const exchange::FileContent& content) -> juce::String
        {
            const auto cannot = "cannot write '" + target.getFullPathName() + "': ";
            if (content.error.isNotEmpty())
                return cannot + content.error;
            auto& file = pending.emplace_back();
            if (auto error = file.open (target); error.isNotEmpty())
                return cannot + error;
            if (! file.write (content.bytes.getData(), content.bytes.getSize()))
                return cannot + file.errorMessage();
            return {};
        };

        for (const auto& e : options.exports)
            if (auto error = prepare (e.file, exchange::tuningFile (processor, e.format)); error.isNotEmpty())
                return fail (error);

        if (options.stateOutput != juce::File())
            if (auto error = prepare (options.stateOutput, exchange::stateFile (processor)); error.isNotEmpty())
                return fail (error);

        if (render::stopSignal() != 0)
            return stopped();
        for (auto& file : pending)
            if (auto error = file.commit(); error.isNotEmpty())
                return fail ("cannot write '" + file.target().getFullPathName() + "': " + error);
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = exchange::parseTuningArguments (arguments);
    if (parsed.error.isNotEmpty())
        return fail (parsed.error, parsed.malformed ? badUsage : failed);

    if (parsed.options.action == exchange::Action::help)
    {
        print (exchange::tuningUsageText());
        return 0;
    }
    if (parsed.options.action == exchange::Action::version)
    {
        print ("tessaron-tuning " TESSARON_VERSION "\n");
        return 0;
    }

    // The processor's parameters need a message manager; no window is ever opened.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (parsed.options);
}
