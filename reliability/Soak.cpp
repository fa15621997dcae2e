// Soak render: long random performances through processBlock.
//
// The render is a chain of episodes. Each one picks a sample rate, channel count
// and block size, randomises the settings (every parameter across its range,
// system, layout, key map, Scala scales, edited degrees, programs), plays dense
// random MIDI on all 16 channels (more notes than voices, pitch bend, sustain and
// sostenuto pedals, all-notes-off) with parameter, tuning and key-map changes while
// it plays, then releases everything and renders the tail. Checked throughout:
// every sample is finite and within +-1; the tail ends in exact silence within
// the release time plus the reverb's decay and then stays silent (no voice is
// left sounding); and the cost per sample stays steady once the processor is idle.
//
//   tessaron_soak [--seconds N] [--seed S] [--no-timing]
//
// N is the length of the rendered audio; --no-timing skips the cost check (for
// sanitizer builds, where times mean little).

#include "Harness.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
enum Phase { dense, tail, idle, numPhases };
const char* const phaseNames[] = { "playing", "tail", "idle" };

/** Longest a tail may take beyond the release time: the reverb's decay at full size. */
constexpr double reverbDecaySeconds = 30.0;
/** Mean rate of MIDI events while playing: far more held notes than voices. */
constexpr double eventsPerSecond = 60.0;
/** How long the output must stay exactly silent once the tail is over. */
constexpr double idleSeconds = 1.0;

struct Failure
{
    bool any = false;
    juce::String text;

    void set (const juce::String& what)
    {
        if (! any)
            text = what;
        any = true;
    }
};

class Soak
{
public:
    Soak (uint32_t seed, double secondsToRender)
        : rng (seed), midiSource (seed * 2654435761u + 17u), target (secondsToRender),
          parameters (harness::rangedParameters (processor)), scalaTexts (harness::scalaTexts (400))
    {
        midi.ensureSize (16384);
    }

    void run()
    {
        while (rendered < target && ! failure.any)
            episode();
    }

    double rendered = 0;            // seconds of audio
    int episodes = 0;
    long long notesStarted = 0;
    long long changes = 0;
    std::vector<double> tailSeconds;
    std::array<std::vector<double>, numPhases> nsPerSample;
    Failure failure;

private:
    void episode()
    {
        ++episodes;
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        sampleRate = rates[rng() % 3];
        channels = rng() % 4 == 0 ? 1 : 2;
        const int sizes[] = { 32, 64, 128, 256, 512, 1024 };
        blockSize = sizes[rng() % 6];
        varyBlockSize = rng() % 4 == 0;

        processor.setPlayConfigDetails (0, channels, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        buffer.setSize (channels, 2048);

        randomiseEverything();

        // Dense playing with changes along the way.
        const double playSeconds = std::uniform_real_distribution<double> (1.5, 6.0) (rng);
        for (double t = 0; t < playSeconds && ! failure.any;)
        {
            const int n = nextBlockSize();
            midiSource.fill (midi, n, n * eventsPerSecond / sampleRate, 0.55f);
            countNotes();
            t += render (n, dense);

            if (rng() % 8 == 0)
                changeParameter();
            if (rng() % 200 == 0)
                changeTuningSources();
        }

        // Release everything: note-offs and pedals up, or all-notes-off on every channel.
        if (rng() % 3 == 0)
            for (int channel = 1; channel <= 16; ++channel)
                midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
        harness::releaseEverything (midi);

        const double limit = processor.plainValue (Param::release) + reverbDecaySeconds;
        double t = 0, secondPeak = 0;
        juce::String peaks;   // the level of every second of the tail, for the failure report
        bool silent = false;
        while (! silent && ! failure.any)
        {
            if (t > limit)
            {
                failure.set ("the output is still not silent " + juce::String (t, 1) + " s after everything was released"
                             " (release " + juce::String (processor.plainValue (Param::release), 3) + " s, hall "
                             + juce::String (processor.plainValue (Param::hall), 3) + "); peak per second:" + peaks);
                return;
            }
            const int n = nextBlockSize();
            const double before = t;
            t += render (n, tail, &silent);
            secondPeak = std::max (secondPeak, (double) buffer.getMagnitude (0, n));
            if ((int) t != (int) before)
            {
                peaks << " " << juce::String (secondPeak, 8);
                secondPeak = 0;
            }
        }
        tailSeconds.push_back (t);

        for (double s = 0; s < idleSeconds && ! failure.any;)
        {
            bool blockSilent = false;
            const int n = nextBlockSize();
            s += render (n, idle, &blockSilent);
            if (! blockSilent)
                failure.set ("sound came back " + juce::String (s, 3) + " s after the tail had gone silent");
        }
    }

    int nextBlockSize()
    {
        return varyBlockSize ? (int) (rng() % 2048) + 1 : blockSize;
    }

    /** Renders one block; returns its length in seconds. */
    double render (int numSamples, Phase phase, bool* silentOut = nullptr)
    {
        buffer.setSize (channels, numSamples, false, false, true);

        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        midi.clear();

        if (numSamples >= 64)
            nsPerSample[(size_t) phase].push_back (std::chrono::duration<double, std::nano> (end - start).count() / numSamples);

        const auto check = harness::checkBlock (buffer);
        if (! check.ok)
            failure.set ("sample " + juce::String (check.value) + " on channel " + juce::String (check.channel)
                         + " in episode " + juce::String (episodes) + " (" + phaseNames[phase] + "), "
                         + juce::String (rendered, 2) + " s into the render");
        if (silentOut != nullptr)
            *silentOut = check.silent;

        const double seconds = numSamples / sampleRate;
        rendered += seconds;
        return seconds;
    }

    void countNotes()
    {
        for (const auto event : midi)
            if (event.getMessage().isNoteOn())
                ++notesStarted;
    }

    void randomiseEverything()
    {
        if (rng() % 3 == 0)
            processor.setCurrentProgram ((int) (rng() % 18));
        for (auto* parameter : parameters)
            if (rng() % 2 == 0)
                parameter->setValueNotifyingHost (harness::randomNormalised (rng));
        for (int i = 0; i < 3; ++i)
            changeTuningSources();
        processor.setPlainValueNotifyingHost (Param::system, (float) harness::randomSystem (rng));
        processor.setPlainValueNotifyingHost (Param::layout, (float) (rng() % 3));
    }

    void changeParameter()
    {
        ++changes;
        auto* parameter = parameters[rng() % parameters.size()];
        parameter->setValueNotifyingHost (harness::randomNormalised (rng));
    }

    void changeTuningSources()
    {
        ++changes;
        switch (rng() % 5)
        {
            case 0:
            {
                const auto text = ! scalaTexts.empty() && rng() % 4 != 0 ? scalaTexts[rng() % scalaTexts.size()]
                                                                          : harness::randomScalaText (rng);
                processor.loadScala (text, "soak");
                break;
            }
            case 1:
            {
                mt::Tuning tuning;
                processor.buildTuning (tuning, false);
                processor.editDegree ((int) (rng() % (tuning.degrees.size() + 1)),
                                      std::uniform_real_distribution<double> (-1200.0, 4800.0) (rng));
                break;
            }
            case 2:
                processor.fillKeyMap ((TessaronProcessor::KeyMapFill) (rng() % 4));
                break;
            case 3:
                processor.setKeyMapEntry ((int) (rng() % 128), rng() % 5 == 0 ? mt::mutedKey : (int) (rng() % 97) - 48);
                break;
            default:
                processor.setPlainValueNotifyingHost (Param::system, (float) harness::randomSystem (rng));
                processor.setPlainValueNotifyingHost (Param::layout, (float) (rng() % 3));
                break;
        }
    }

    std::mt19937 rng;
    harness::RandomMidi midiSource;
    double target;
    TessaronProcessor processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<juce::String> scalaTexts;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int channels = 2, blockSize = 256;
    bool varyBlockSize = false;
};
} // namespace

int main (int argc, char** argv)
{
    double seconds = 600.0;
    uint32_t seed = 1;
    bool timing = true;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        if (option == "--no-timing")                   timing = false;
        else if (option == "--seconds" && i + 1 < argc) seconds = std::atof (argv[++i]);
        else if (option == "--seed" && i + 1 < argc)    seed = (uint32_t) std::strtoul (argv[++i], nullptr, 10);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto wallStart = std::chrono::steady_clock::now();

    Soak soak (seed, seconds);
    soak.run();

    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const auto tails = harness::summarise (soak.tailSeconds);
    std::printf ("soak: %.1f s of audio in %.1f s (seed %u): %d episodes, %lld note-ons, %lld setting changes\n",
                 soak.rendered, wall, seed, soak.episodes, soak.notesStarted, soak.changes);
    std::printf ("soak: tails to exact silence: median %.2f s, longest %.2f s\n", tails.median, tails.max);

    int failures = 0;
    if (soak.failure.any)
    {
        std::printf ("FAIL: %s\n", soak.failure.text.toRawUTF8());
        ++failures;
    }

    for (int phase = 0; phase < numPhases; ++phase)
    {
        const auto s = harness::summarise (soak.nsPerSample[(size_t) phase]);
        std::printf ("soak: cost while %-7s %7zu blocks, ns per sample: median %.1f, p99 %.1f, p99.9 %.1f, max %.1f (max %.1f x median)\n",
                     phaseNames[phase], s.count, s.median, s.p99, s.p999, s.max, s.max / std::max (s.median, 1e-9));

        // Idle blocks do the same work every time (the reverb on silence), so their
        // cost must be steady: a denormal or a voice left running would show here.
        // p99 rather than the maximum, so that a preempted block does not count.
        if (timing && phase == idle && s.count > 100 && s.p99 > 4.0 * s.median)
        {
            std::printf ("FAIL: idle cost is not steady: p99 %.1f ns per sample against a median of %.1f\n", s.p99, s.median);
            ++failures;
        }
    }

    std::printf (failures == 0 ? "soak: OK\n" : "soak: FAILED\n");
    return failures == 0 ? 0 : 1;
}
