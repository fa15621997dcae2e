#pragma once

#include "TessaronVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

/**
    JUCE's synthesiser with two changes that leave its results as they are: its voices
    render together, in groups whose filters share vector lanes (renderTogether), and
    JUCE's voice-stealing policy is rebuilt so that stealing a voice does not allocate
    (JUCE 7's own version frees and regrows its scratch list on every steal). Audio
    thread, inside renderNextBlock.
*/
class TessaronSynthesiser : public juce::Synthesiser
{
public:
    /** Voices beyond this count are never stolen. */
    static constexpr int maxStealableVoices = 64;

    /** The voices' context, whose MIDI input mode and MPE zones the incoming messages
        are read by; without one every channel is read alike. */
    void useContext (VoiceContext* voiceContext) noexcept { context = voiceContext; }

    /** In MPE mode the zone configuration, bend ranges, manager wheels and slides go
        into the context's zones before the synthesiser handles a message. */
    void handleMidiEvent (const juce::MidiMessage&) override;
    /** In MPE mode a manager channel's pedals hold every note of its zone. */
    void handleSustainPedal (int midiChannel, bool isDown) override;
    void handleSostenutoPedal (int midiChannel, bool isDown) override;

    /** Renders voices into the output, each adding to it in the given order, exactly as
        each voice's renderNextBlock would one after the other. Their filters run side by
        side, groups of eight voices on vector lanes, so that no voice waits for its own
        filter sample by sample. */
    static void renderTogether (TessaronVoice* const* voices, int count, juce::AudioBuffer<float>& output,
                                int startSample, int numSamples);

    /** The last pitch wheel of a channel (1..16), 8192 at rest (audio). */
    int channelWheel (int channel) const noexcept { return lastPitchWheelValues[juce::jlimit (1, 16, channel) - 1]; }

    /** Voice i, without the lock that getVoice takes (audio: the voice list does not change while playing). */
    TessaronVoice* tessaronVoice (int i) const noexcept { return static_cast<TessaronVoice*> (voices.getUnchecked (i)); }

protected:
    void renderVoices (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;

private:
    VoiceContext* context = nullptr;

    bool readsMpe() const noexcept { return context != nullptr && context->midiInputMode == MidiInputMode::mpe; }
    /** Runs a pedal on every channel of the zone a manager channel manages, else on
        the channel alone. */
    template <typename Pedal>
    void pedalOnZone (int midiChannel, Pedal&& pedal);

    /** Up to voicesPerGroup voices through one shared filter stage. */
    static void renderGroup (TessaronVoice* const* voices, int count, juce::AudioBuffer<float>& output,
                             int startSample, int numSamples);

    /** A piece of a group whose voices all render one copy, side by side on vector lanes
        through their filters into the output: the samples each voice rendered. */
    static void renderSideBySide (TessaronVoice* const* voices, int count, FilterMode mode,
                                  voicegroup::FilterState& states, int length, const double* bendCents,
                                  const unison::LaneOutput& output, int* rendered);

    struct LaneTickRunner;
};
