// The hall reverb must give juce::Reverb's samples to the bit: the same calls go to both,
// block by block, and every block's output is compared byte for byte.

#include "dsp/HallReverb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    enum class Layout { stereo, mono, alternating };

    struct Case
    {
        const char* name;
        double sampleRate;
        Layout layout;
        int blockSize;                  ///< 0: random sizes, sometimes far longer than a host's block
        double laterRate = 0.0;         ///< if set, setSampleRate switches to it two seconds in
        bool noDenormals = true;        ///< flush denormals to zero, as the processor does
        bool asConstructed = false;     ///< keep the constructor's 44.1 kHz: no setSampleRate first
    };

    /** Bursts of noise from 1 ms to 100 ms long, with silences between them as long. */
    std::vector<float> burstsAndSilence (int length, double sampleRate, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) length, 0.0f);
        for (int at = 0; at < length;)
        {
            const int burst = (int) (sampleRate * (0.001 + 0.099 * random.nextDouble()));
            const float level = random.nextFloat();
            for (int i = at; i < std::min (length, at + burst); ++i)
                samples[(size_t) i] = level * (2.0f * random.nextFloat() - 1.0f);
            at += burst + (int) (sampleRate * (0.001 + 0.099 * random.nextDouble()));
        }
        return samples;
    }

    /** The processor's hall setting, and other parameters around it. */
    juce::Reverb::Parameters hall (float amount, float roomSize = 0.82f, float damping = 0.4f, float width = 1.0f,
                                   float freeze = 0.0f)
    {
        juce::Reverb::Parameters p;
        p.roomSize = roomSize;
        p.damping = damping;
        p.wetLevel = 0.5f * amount;
        p.dryLevel = 1.0f - 0.35f * amount;
        p.width = width;
        p.freezeMode = freeze;
        return p;
    }

    /** Something done to both reverbs between blocks, at the first block boundary from `seconds` on. */
    struct Event
    {
        double seconds;
        std::function<void (juce::Reverb&, HallReverb&)> apply;
    };

    template <typename Call>
    Event toBoth (double seconds, Call call)
    {
        return { seconds, [call] (juce::Reverb& a, HallReverb& b) { call (a); call (b); } };
    }

    /** Gains gliding across blocks (a change while the last still glides), the damping
        and room glides, a narrower image, freezing and thawing, clearing, a new rate. */
    std::vector<Event> eventsFor (const Case& c)
    {
        std::vector<Event> events {
            toBoth (0.4, [] (auto& r) { r.setParameters (hall (0.9f)); }),
            toBoth (0.405, [] (auto& r) { r.setParameters (hall (0.1f)); }),
            toBoth (0.9, [] (auto& r) { r.setParameters (hall (0.6f, 0.5f, 0.9f, 0.4f)); }),
            toBoth (1.3, [] (auto& r) { r.setParameters (hall (0.6f, 0.5f, 0.9f, 0.4f, 1.0f)); }),
            toBoth (1.8, [] (auto& r) { r.setParameters (hall (0.3f, 1.0f, 0.0f, 0.0f)); }),
            toBoth (2.0, [] (auto& r) { r.reset(); }),
            toBoth (2.5, [] (auto& r) { r.setParameters (hall (1.0f)); }),
        };
        if (c.laterRate > 0.0)
            events.push_back (toBoth (2.2, [rate = c.laterRate] (auto& r) { r.setSampleRate (rate); }));
        std::sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.seconds < b.seconds; });
        return events;
    }

    /** The first differing sample of two blocks, or -1. */
    int firstDifference (const std::vector<float>& a, const std::vector<float>& b, int from, int count)
    {
        if (std::memcmp (a.data() + from, b.data() + from, sizeof (float) * (size_t) count) == 0)
            return -1;
        for (int i = from; i < from + count; ++i)
            if (std::memcmp (&a[(size_t) i], &b[(size_t) i], sizeof (float)) != 0)
                return i;
        return -1;
    }

    /** Three seconds of bursts through both reverbs with the case's blocks, layout and
        events; fails at the first block whose samples differ. */
    void expectSameSamples (const Case& c)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (c.noDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        juce::Reverb reference;
        auto hallReverb = std::make_unique<HallReverb>();
        reference.setParameters (hall (0.3f));
        hallReverb->setParameters (hall (0.3f));
        if (! c.asConstructed)
        {
            reference.setSampleRate (c.sampleRate);
            hallReverb->setSampleRate (c.sampleRate);
        }

        const int length = (int) (3.0 * c.sampleRate);
        const std::vector<float> input[] = { burstsAndSilence (length, c.sampleRate, 1),
                                             burstsAndSilence (length, c.sampleRate, 2) };
        std::vector<float> expected[] = { input[0], input[1] };
        std::vector<float> actual[] = { input[0], input[1] };

        const auto events = eventsFor (c);
        size_t nextEvent = 0;
        juce::Random random (42);
        for (int from = 0; from < length;)
        {
            for (; nextEvent < events.size() && events[nextEvent].seconds * c.sampleRate <= from; ++nextEvent)
                events[nextEvent].apply (reference, *hallReverb);

            int count = c.blockSize;
            if (count == 0)
                count = random.nextInt (20) == 0 ? 5000 + random.nextInt (20000) : 1 + random.nextInt (1500);
            count = std::min (count, length - from);

            const bool stereo = c.layout == Layout::stereo || (c.layout == Layout::alternating && random.nextBool());
            if (stereo)
            {
                reference.processStereo (expected[0].data() + from, expected[1].data() + from, count);
                hallReverb->processStereo (actual[0].data() + from, actual[1].data() + from, count);
            }
            else
            {
                reference.processMono (expected[0].data() + from, count);
                hallReverb->processMono (actual[0].data() + from, count);
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                const int at = firstDifference (expected[ch], actual[ch], from, count);
                if (at >= 0)
                {
                    FAIL() << "channel " << ch << ", sample " << at << " (block of " << count << " from " << from
                           << ", " << (stereo ? "stereo" : "mono") << "): " << actual[ch][(size_t) at]
                           << " instead of " << expected[ch][(size_t) at];
                }
            }
            from += count;
        }

        // The comparison means something only if the reverb was heard: its tail sounds
        // in the silences between the bursts.
        int tailSamples = 0;
        for (size_t i = 0; i < (size_t) length; ++i)
            if (input[0][i] == 0.0f && input[1][i] == 0.0f && std::abs (actual[0][i]) > 1.0e-3f)
                ++tailSamples;
        EXPECT_GT (tailSamples, length / 20);
    }
}

TEST (HallReverb, GivesJuceReverbsSamplesToTheBit)
{
    const Case cases[] = {
        { "stereo, blocks of 1", 44100.0, Layout::stereo, 1 },
        { "stereo, blocks of 7", 44100.0, Layout::stereo, 7 },
        { "stereo, blocks of 64", 44100.0, Layout::stereo, 64 },
        { "stereo, blocks of 512", 44100.0, Layout::stereo, 512 },
        { "stereo, blocks of 4096", 44100.0, Layout::stereo, 4096 },
        { "stereo, random blocks", 44100.0, Layout::stereo, 0 },
        { "stereo, 48 kHz", 48000.0, Layout::stereo, 0 },
        { "stereo, 96 kHz", 96000.0, Layout::stereo, 0 },
        { "stereo, 192 kHz", 192000.0, Layout::stereo, 0 },
        { "stereo, 192 kHz in one block of a second", 192000.0, Layout::stereo, 192000 },
        { "stereo, 3 kHz: combs shorter than a run", 3000.0, Layout::stereo, 0 },
        { "stereo, 44.1 kHz then 192 kHz", 44100.0, Layout::stereo, 0, 192000.0 },
        { "stereo, 96 kHz then 22.05 kHz", 96000.0, Layout::stereo, 0, 22050.0 },
        { "stereo, denormals kept", 44100.0, Layout::stereo, 0, 0.0, false },
        { "stereo, as constructed", 44100.0, Layout::stereo, 0, 0.0, true, true },
        { "mono, blocks of 1", 44100.0, Layout::mono, 1 },
        { "mono, blocks of 7", 44100.0, Layout::mono, 7 },
        { "mono, blocks of 512", 44100.0, Layout::mono, 512 },
        { "mono, blocks of 4096", 44100.0, Layout::mono, 4096 },
        { "mono, random blocks", 44100.0, Layout::mono, 0 },
        { "mono, 48 kHz", 48000.0, Layout::mono, 0 },
        { "mono, 96 kHz", 96000.0, Layout::mono, 0 },
        { "mono, 192 kHz", 192000.0, Layout::mono, 0 },
        { "mono and stereo blocks in turn", 44100.0, Layout::alternating, 0 },
        { "mono and stereo blocks in turn, 48 kHz", 48000.0, Layout::alternating, 0 },
    };
    for (const auto& c : cases)
        expectSameSamples (c);
}
