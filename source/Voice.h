#pragma once

#include "VoiceContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The single sound every voice plays. */
class TessaronSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** One played note. (Placeholder: silent until the sound engine lands.) */
class TessaronVoice : public juce::SynthesiserVoice
{
public:
    explicit TessaronVoice (VoiceContext* contextToUse) : context (contextToUse) {}

    bool canPlaySound (juce::SynthesiserSound* s) override { return dynamic_cast<TessaronSound*> (s) != nullptr; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool) override { clearCurrentNote(); }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}

private:
    VoiceContext* context;
};
