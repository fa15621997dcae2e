#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The voice renders its unison copies on four lanes (up to four copies) or on eight
// (AVX, where the processor has it); every copy count and shape pair must take its path
// safely and give the same samples whatever the host's block size. A host automating in
// blocks of 32 samples, as pluginval does, meets every one of them.

namespace
{
    struct Rendered
    {
        std::vector<std::vector<float>> channels;
        bool finite;
    };

    /** A chord on the given settings: the notes start and end inside blocks. */
    Rendered renderChord (int unison, int wave1, int wave2, int blockSize)
    {
        ProcessorHarness r (44100.0, 2, blockSize);
        r.set (Param::unison, (float) unison);
        r.set (Param::wave1, (float) wave1);
        r.set (Param::wave2, (float) wave2);
        r.set (Param::mix, 0.4f);
        r.set (Param::pw, 0.3f);
        r.set (Param::noise, 0.2f);
        r.set (Param::detune, 20.0f);
        r.set (Param::spread, 0.8f);
        r.set (Param::drift, 5.0f);
        r.set (Param::release, 0.01f);
        r.prepare();

        juce::MidiBuffer chord;
        for (int i = 0; i < 3; ++i)
        {
            chord.addEvent (juce::MidiMessage::noteOn (1, 48 + 7 * i, (juce::uint8) 100), 10 + 45 * i);
            chord.addEvent (juce::MidiMessage::noteOff (1, 48 + 7 * i), 1500 + 99 * i);
        }
        r.render (3000, chord);
        return { r.output, r.finite };
    }
}

TEST (VoiceVectorPaths, EveryCopyCountAndShapeGivesTheSameSamplesInAnyBlockSize)
{
    for (int unison = 1; unison <= 8; ++unison)
        for (int wave1 = 0; wave1 < 5; ++wave1)
            for (int wave2 = 0; wave2 < 5; ++wave2)
            {
                SCOPED_TRACE ("unison " + std::to_string (unison) + ", waves " + std::to_string (wave1) + " and "
                              + std::to_string (wave2));
                const auto inSmallBlocks = renderChord (unison, wave1, wave2, 32);
                const auto inOneBlock = renderChord (unison, wave1, wave2, 4096);

                ASSERT_TRUE (inSmallBlocks.finite);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < inOneBlock.channels[ch].size(); ++i)
                        ASSERT_EQ (inSmallBlocks.channels[ch][i], inOneBlock.channels[ch][i])
                            << "channel " << ch << ", sample " << i;

                float peak = 0.0f;
                for (float x : inOneBlock.channels[0])
                    peak = std::max (peak, std::abs (x));
                EXPECT_GT (peak, 0.01f);
            }
}
