#include "AudioAnalysis.h"
#include "ProcessorHarness.h"

#include "dsp/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    bool allZero (const std::vector<float>& x, int start, int end)
    {
        for (int i = start; i < end; ++i)
            if (x[(size_t) i] != 0.0f)
                return false;
        return true;
    }

    /** The output before its DC blocker: the blocker's recursion undone, in double. */
    std::vector<float> beforeDcBlocker (const std::vector<float>& y, double sampleRate)
    {
        const double pole = (double) (float) std::exp (-2.0 * M_PI * DcBlocker::cutoffHz / sampleRate);
        std::vector<float> x (y.size());
        double previousX = 0.0, previousY = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            previousX = y[i] - pole * previousY + previousX;
            previousY = y[i];
            x[i] = (float) previousX;
        }
        return x;
    }
}

//==============================================================================
// Which notes are recorded, merged and dropped.

TEST (BlockMidi, MutedKeyIsSilentButStillRecorded)
{
    ProcessorHarness r;
    r.processor.setKeyMapEntry (61, mt::mutedKey);   // also switches the layout to "Mapping"
    ASSERT_EQ (std::lround (r.processor.plainValue (Param::layout)), 2);

    r.render (2048, ProcessorHarness::noteOn (61));
    EXPECT_TRUE (allZero (r.channel (0), 0, 2048));
    EXPECT_TRUE (allZero (r.channel (1), 0, 2048));
    EXPECT_EQ (r.processor.lastNote.load(), 61);
    EXPECT_EQ (r.processor.lastMidiInNote.load(), 61);
    EXPECT_EQ (r.processor.midiInNoteCount.load(), 1);

    // The note-off of the muted key passes harmlessly; a neighbour still plays.
    r.render (512, ProcessorHarness::noteOff (61));
    r.render (2048, ProcessorHarness::noteOn (62));
    EXPECT_GT (analysis::peak (r.channel (0), r.position() - 1024), 0.01f);
    EXPECT_EQ (r.processor.lastNote.load(), 62);
    EXPECT_EQ (r.processor.midiInNoteCount.load(), 2);
}

TEST (BlockMidi, MutedEntryDoesNotMatterOutsideTheMappingLayout)
{
    for (int layout : { 0, 1 })
    {
        SCOPED_TRACE (layout);
        ProcessorHarness r;
        r.processor.setKeyMapEntry (61, mt::mutedKey);
        r.set (Param::layout, (float) layout);
        r.render (2048, ProcessorHarness::noteOn (61));
        EXPECT_GT (analysis::peak (r.channel (0), 1024), 0.01f);
    }
}

TEST (BlockMidi, OnlyMutedNoteOnsAreDroppedFromAMixedBlock)
{
    ProcessorHarness r;
    r.processor.fillKeyMap (mt::KeyMapFill::WhiteKeys);   // black keys muted
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 0);   // C#4, muted
    events.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 100);  // E4
    events.addEvent (juce::MidiMessage::noteOn (1, 66, (juce::uint8) 100), 200);  // F#4, muted
    r.render (4096, events);

    EXPECT_TRUE (allZero (r.channel (0), 0, 100));
    EXPECT_GT (analysis::peak (r.channel (0), 100, 4096), 0.01f);
    EXPECT_EQ (r.processor.lastNote.load(), 66);
    EXPECT_EQ (r.processor.midiInNoteCount.load(), 3);
}

TEST (BlockMidi, OnScreenNotesMoveOnlyLastNote)
{
    ProcessorHarness r;
    r.processor.keyboardState.noteOn (1, 64, 0.8f);
    r.render (2048);
    EXPECT_EQ (r.processor.lastNote.load(), 64);
    EXPECT_EQ (r.processor.lastMidiInNote.load(), -1);
    EXPECT_EQ (r.processor.midiInNoteCount.load(), 0);
    EXPECT_GT (analysis::peak (r.channel (0), 1024), 0.01f);

    r.render (512, ProcessorHarness::noteOn (67));
    EXPECT_EQ (r.processor.lastNote.load(), 67);
    EXPECT_EQ (r.processor.lastMidiInNote.load(), 67);
    EXPECT_EQ (r.processor.midiInNoteCount.load(), 1);

    juce::MidiBuffer zeroVelocity;
    zeroVelocity.addEvent (juce::MidiMessage (0x90, 70, 0), 0);
    r.render (512, zeroVelocity);
    EXPECT_EQ (r.processor.lastNote.load(), 67);
    EXPECT_EQ (r.processor.midiInNoteCount.load(), 1);
}

TEST (BlockMidi, BufferIsEmptyAfterTheBlock)
{
    ProcessorHarness r;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi = ProcessorHarness::noteOn (60);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 10000), 10);
    r.processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
}

//==============================================================================
// Output stage: gain and soft clipping.

TEST (BlockOutput, GainThenTanhSoftClippingThenTheDcBlocker)
{
    // Fresh processors start every note from the same seed, so the same MIDI gives the
    // same signal before the output stage; at -24 dB that stage is almost linear, and
    // that signal is read back from it with the DC blocker undone. The louder outputs
    // must be the soft-clipped signal through the blocker, held within full scale.
    auto renderAt = [] (float decibels) {
        ProcessorHarness r;
        r.set (Param::gain, decibels);
        r.set (Param::unison, 4.0f);
        r.set (Param::hall, 0.0f);
        r.prepare();
        juce::MidiBuffer chord;
        for (int note : { 48, 55, 60, 64, 67, 72 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        r.render (0.5, chord);
        return r.channel (0);
    };

    const auto quiet = beforeDcBlocker (renderAt (-24.0f), 48000.0);
    const auto unity = renderAt (0.0f);
    const auto loud = renderAt (6.0f);
    const float quietGain = juce::Decibels::decibelsToGain (-24.0f);
    const float loudGain = juce::Decibels::decibelsToGain (6.0f);

    std::vector<float> x (quiet.size()), unityExpected (x.size()), loudExpected (x.size());
    for (size_t i = 0; i < quiet.size(); ++i)
    {
        x[i] = std::atanh (quiet[i]) / quietGain;   // the block's signal before the output stage
        unityExpected[i] = std::tanh (x[i]);
        loudExpected[i] = std::tanh (x[i] * loudGain);
    }
    const auto unityBefore = beforeDcBlocker (unity, 48000.0);
    for (auto* expected : { &unityExpected, &loudExpected })
    {
        DcBlocker blocker;
        blocker.prepare (48000.0);
        float* channels[] = { expected->data() };
        blocker.process (channels, 1, 0, (int) expected->size());
        for (auto& sample : *expected)
            sample = juce::jlimit (-1.0f, 1.0f, sample);
    }

    int nearFullScale = 0, held = 0;
    for (size_t i = 0; i < quiet.size(); ++i)
    {
        ASSERT_NEAR (unity[i], unityExpected[i], 2e-4f) << i;
        ASSERT_NEAR (loud[i], loudExpected[i], 2e-4f) << i;
        ASSERT_LE (std::abs (loud[i]), 1.0f);
        held += std::abs (loud[i]) == 1.0f;

        if (std::abs (std::abs (x[i]) - 1.0f) < 0.005f)
        {
            ++nearFullScale;
            EXPECT_NEAR (std::abs (unityBefore[i]), 0.7616f, 0.003f);
        }
    }
    EXPECT_GT (nearFullScale, 10);   // the chord really reached full scale
    EXPECT_GT (held, 0);             // and at +6 dB the blocker's overshoot was held at it
}

//==============================================================================
// Silence and the oscilloscope ring.

TEST (BlockOutput, ExactSilenceOnceTheLastVoiceHasFinished)
{
    ProcessorHarness r;
    r.set (Param::hall, 0.0f);
    r.render (0.2, ProcessorHarness::noteOn (60));
    r.render (0.5, ProcessorHarness::noteOff (60));   // release 0.35 s: done before 0.5 s

    const int start = r.position();
    r.render (1.0);
    EXPECT_TRUE (allZero (r.channel (0), start, r.position()));
    EXPECT_TRUE (allZero (r.channel (1), start, r.position()));
    for (const auto& s : r.processor.scopeBuffer)
        ASSERT_EQ (s.load(), 0.0f);
}

TEST (BlockOutput, ReverbTailFadesBelowMinus100DecibelsWithinTheTailTime)
{
    // JUCE's reverb normalises tiny values by adding and removing 0.1, which leaves a
    // limit cycle of a few 1e-6 at full hall instead of exact zeros: inaudible, but not
    // digital silence.
    ProcessorHarness r;
    r.set (Param::hall, 1.0f);
    r.render (0.2, ProcessorHarness::noteOn (60));
    r.render (0.5, ProcessorHarness::noteOff (60));
    EXPECT_GT (analysis::peak (r.channel (0), r.position() - 4800), 0.001f);   // the hall is ringing

    r.render (4.0);
    const int start = r.position();
    r.render (1.0);
    EXPECT_LT (analysis::peak (r.channel (0), start), 1e-5f);
}

TEST (BlockOutput, ReverbTailEndsOnTheSameSampleWhateverTheBlockSize)
{
    // Hosts send small and split blocks; a short block near a zero crossing of the tail
    // must not pass for the end of it.
    struct Tail
    {
        int end = 0;              ///< one past the last sample that is not zero
        float peakBeforeEnd = 0;  ///< over the 0.1 s before it
    };
    auto tailWithBlocks = [] (int blockSize) {
        ProcessorHarness r (48000.0, 2, blockSize);
        r.set (Param::hall, 1.0f);
        juce::MidiBuffer melody;
        for (int i = 0; i < 4; ++i)
        {
            melody.addEvent (juce::MidiMessage::noteOn (1, 60 + 4 * i, (juce::uint8) 100), 6000 * i);
            melody.addEvent (juce::MidiMessage::noteOff (1, 60 + 4 * i), 6000 * i + 4000);
        }
        r.render (6.0, melody);

        Tail tail;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = r.position(); i > tail.end; --i)
                if (r.channel (ch)[(size_t) i - 1] != 0.0f)
                {
                    tail.end = i;
                    break;
                }
        for (int ch = 0; ch < 2; ++ch)
            tail.peakBeforeEnd = std::max (tail.peakBeforeEnd, analysis::peak (r.channel (ch), tail.end - 4800, tail.end));
        return tail;
    };

    const auto reference = tailWithBlocks (512);
    EXPECT_GT (reference.end, 48000);                // well after the melody's last release,
    EXPECT_LT (reference.end, 6 * 48000 - 24000);    // and over before the rendering is
    for (int blockSize : { 1, 7, 32, 512 })
    {
        SCOPED_TRACE (blockSize);
        const auto tail = tailWithBlocks (blockSize);
        EXPECT_NEAR (tail.end, reference.end, 512);
        EXPECT_LT (tail.peakBeforeEnd, 1e-5f);       // below -100 dBFS for its last 0.1 s
    }
}

TEST (BlockScope, RingHoldsTheChannelMeanAndWrapsAfter4096Samples)
{
    ProcessorHarness r (48000.0, 2, 300);   // blocks that do not divide the ring
    r.set (Param::unison, 3.0f);          // spread copies: left and right differ
    r.set (Param::spread, 1.0f);
    r.render (2048, ProcessorHarness::noteOn (60));
    const int start = r.processor.scopeWritePos.load();
    EXPECT_EQ (start, 2048);

    r.render (4096);
    EXPECT_EQ (r.processor.scopeWritePos.load(), start);

    // Newest sample just before the write position, oldest at it.
    const auto& left = r.channel (0);
    const auto& right = r.channel (1);
    const int end = r.position();
    for (int age = 1; age <= 4096; ++age)
    {
        const auto index = (size_t) ((start - age) & 4095);
        const auto sample = (size_t) (end - age);
        ASSERT_FLOAT_EQ (r.processor.scopeBuffer[index].load(), (left[sample] + right[sample]) / 2.0f) << age;
    }
    EXPECT_NE (left, right);   // the default sound is stereo, so the mean is not just one side
}

TEST (BlockScope, MonoOutputGoesToTheScopeAsItIs)
{
    ProcessorHarness r (44100.0, 1, 512);
    r.render (4096, ProcessorHarness::noteOn (69));
    const auto& mono = r.channel (0);
    EXPECT_GT (analysis::peak (mono), 0.01f);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (r.processor.scopeBuffer[(size_t) i].load(), mono[(size_t) i]) << i;
}
