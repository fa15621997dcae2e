#include "tuning/Piano.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

// The tuning core names notes without JUCE; the names are JUCE's, sharps, middle C = "C4".
TEST (NoteNames, AreJucesForEveryMidiNote)
{
    for (int note = -2; note <= 129; ++note)
        EXPECT_EQ (juce::String (mt::noteName (note)), juce::MidiMessage::getMidiNoteName (note, true, true, 4)) << note;
}
