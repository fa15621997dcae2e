// tessaron-render: plays a MIDI file through TessaronProcessor into a WAV file.

#include "MidiRenderer.h"
#include "ProcessorSetup.h"
#include "ProgressDisplay.h"
#include "RenderOptions.h"
#include "WavFileOutput.h"

#include "plugin/PluginProcessor.h"

#include <csignal>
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

    // Ctrl-C, SIGTERM and SIGHUP stop the render cleanly, so its temporary file is
    // removed. No SA_RESTART: a wait for a pipe's reader ends at the signal too.
    volatile std::sig_atomic_t stoppedBy = 0;
    void onStopSignal (int signal) { stoppedBy = signal; }

    void handleStopSignals()
    {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset (&action.sa_mask);
        for (int signal : { SIGINT, SIGTERM, SIGHUP })
            sigaction (signal, &action, nullptr);

        // A reader that goes away makes writing fail with a message instead of killing us.
        std::signal (SIGPIPE, SIG_IGN);
    }

    int stopped (const render::WavFileOutput& output)
    {
        const auto what = output.isStream() ? "the stream to " + output.name() + " ends early"
                                            : output.name() + " was left as it was";
        return fail ("interrupted by " + juce::String (stoppedBy == SIGINT ? "Ctrl-C" : stoppedBy == SIGTERM ? "SIGTERM" : "SIGHUP")
                     + "; " + what, 128 + stoppedBy);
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
        handleStopSignals();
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
        if (auto error = render::readMidiFile (options.input, events); error.isNotEmpty())
            return fail (error);

        if (auto error = render::configureProcessor (processor, options); error.isNotEmpty())
            return fail (error);

        render::WavFileOutput output;
        const auto openError = options.toStandardOutput
                               ? output.openStandardOutput (options.sampleRate, options.numChannels, options.format)
                               : output.open (options.output, options.sampleRate, options.numChannels, options.format);
        if (stoppedBy != 0)
            return stopped (output);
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
                                                    { return stoppedBy == 0 && output.write (block, numSamples); },
                                                    [&] (double fraction) { progress.update (fraction); });

        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
        progress.finish();

        if (stoppedBy != 0)
            return stopped (output);
        if (result.cancelled)
            return fail (output.writeFailure());
        if (auto error = output.commit(); error.isNotEmpty())
            return fail (error);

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
