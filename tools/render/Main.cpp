// tessaron-render: plays a MIDI file through TessaronProcessor into a WAV file.

#include "MidiRenderer.h"
#include "ProcessorSetup.h"
#include "ProgressDisplay.h"
#include "RenderOptions.h"
#include "StopSignals.h"
#include "WavFileOutput.h"

#include "plugin/PluginProcessor.h"

#include <cstdio>

namespace
{
    constexpr int failed = 1;         // bad input or a failed render
    constexpr int badUsage = 2;       // the command line itself is malformed

    int fail (const juce::String& message, int status = failed)
    {
        std::fprintf (stderr, "tessaron-render: %s\n", message.toRawUTF8());
        return status;
    }

    /** A stop signal ends the render with the output as it was, or a stream cut short. */
    int stopped (const render::WavFileOutput* output)
    {
        const auto signal = render::stopSignal();
        const auto what = output == nullptr ? juce::String ("nothing was written")
                        : output->isStream() ? "the stream to " + output->name() + " ends early"
                                             : output->name() + " was left as it was";
        return fail ("interrupted by " + render::signalName (signal) + "; " + what, 128 + signal);
    }

    void print (const juce::String& text)
    {
        std::fputs (text.toRawUTF8(), stdout);
    }

    juce::String summary (const render::RenderResult& result, double sampleRate, double wallSeconds)
    {
        const auto seconds = (double) result.numSamples / sampleRate;
        const auto peak = result.peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (result.peak, -1000.0f), 1) + " dBFS"
                                             : juce::String ("silent");
        const auto factor = wallSeconds > 0.0 ? juce::String (seconds / wallSeconds, 1) + "x real time"
                                              : juce::String ("instant");
        return "rendered " + juce::String (seconds, 3) + " s (" + juce::String (result.numSamples) + " samples), peak "
               + peak + ", " + factor;
    }

    int run (const render::RenderOptions& options)
    {
        render::catchStopSignals();
        TessaronProcessor processor;

        if (options.action == render::Action::listPresets)
        {
            print (render::presetList (processor));
            return 0;
        }
        if (options.action == render::Action::listParams)
        {
            print (render::parameterList (processor));
            return 0;
        }

        juce::MidiMessageSequence events;
        juce::String warning;
        const auto midiError = render::readMidiFile (options.input, events, &warning);
        if (render::stopSignal() != 0)
            return stopped (nullptr);
        if (midiError.isNotEmpty())
            return fail (midiError);
        if (warning.isNotEmpty())
            std::fprintf (stderr, "tessaron-render: warning: %s\n", warning.toRawUTF8());

        const auto setupError = render::configureProcessor (processor, options);
        if (render::stopSignal() != 0)
            return stopped (nullptr);
        if (setupError.isNotEmpty())
            return fail (setupError);

        render::WavFileOutput output;
        const auto openError = options.toStandardOutput
                               ? output.openStandardOutput (options.sampleRate, options.numChannels, options.format)
                               : output.open (options.output, options.sampleRate, options.numChannels, options.format);
        if (render::stopSignal() != 0)
            return stopped (&output);
        if (openError.isNotEmpty())
            return fail (openError);

        render::RenderSettings settings;
        settings.sampleRate = options.sampleRate;
        settings.numChannels = options.numChannels;
        settings.blockSize = options.blockSize;
        settings.tailSeconds = options.tailSeconds >= 0.0 ? options.tailSeconds : processor.getTailLengthSeconds();

        render::ProgressDisplay progress (! options.quiet);
        const auto started = juce::Time::getMillisecondCounterHiRes();

        const auto result = render::renderSequence (processor, events, settings,
                                                    [&] (const juce::AudioBuffer<float>& block, int numSamples)
                                                    { return render::stopSignal() == 0 && output.write (block, numSamples); },
                                                    [&] (double fraction) { progress.update (fraction); });

        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
        progress.finish();

        if (render::stopSignal() != 0)
            return stopped (&output);
        if (result.cancelled)
            return fail (output.writeFailure());
        const auto commitError = output.commit();
        if (render::stopSignal() != 0 && commitError.isNotEmpty())
            return stopped (&output);
        if (commitError.isNotEmpty())
            return fail (commitError);

        if (! options.quiet)
            std::fprintf (stderr, "%s\n", summary (result, options.sampleRate, wallSeconds).toRawUTF8());
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = render::parseArguments (arguments);
    if (parsed.error.isNotEmpty())
        return fail (parsed.error, parsed.malformed ? badUsage : failed);

    if (parsed.options.action == render::Action::help)
    {
        print (render::usageText());
        return 0;
    }
    if (parsed.options.action == render::Action::version)
    {
        print ("tessaron-render " TESSARON_VERSION "\n");
        return 0;
    }

    // The processor's parameters need a message manager; no window is ever opened.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (parsed.options);
}
