#pragma once

#include "dsp/SignalPrimitives.h"
#include "voice/VoiceContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

// The kernels the voice renders with; their interfaces are for the voice's own source files.
namespace voicegroup { struct FilterInput; struct CoefficientSteps; struct FilterState; }
namespace unison { struct LaneVoices; struct LaneOutput; }

/** The single sound every voice plays. */
class TessaronSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/**
    One played note: two band-limited oscillators with up to eight unison copies each,
    noise, a stereo state-variable filter, amplitude and filter envelopes, glide,
    vibrato, pitch bend and a slow random drift per copy.

    The pitch comes from the context's tuning: the key becomes a scale step, the step
    (fractional while gliding) cents above the root, the cents Hz. Pitch, envelopes and
    filter are recomputed every 32 samples (the control tick); everything else runs per
    sample.

    Audio thread only: the synthesiser starts, stops and renders voices inside its own
    rendering, and the processor updates the context at the start of each block.
*/
class TessaronVoice : public juce::SynthesiserVoice
{
public:
    static constexpr int maxCopies = 8;
    static constexpr int controlInterval = 32;   ///< samples from one control tick to the next
    /** A note stopped without tail-off (stolen, or all sound off) fades out in this time
        instead of stopping dead; a note started in its voice meanwhile follows the fade. */
    static constexpr double stopFadeSeconds = 0.005;

    explicit TessaronVoice (VoiceContext* contextToUse);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void setCurrentPlaybackSampleRate (double newRate) override;

    void startNote (int midiNote, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newValue) override;
    /** Polyphonic aftertouch and channel pressure: in MPE mode the note's level follows
        the pressure from then on, through the velocity curve. */
    void aftertouchChanged (int newValue) override;
    void channelPressureChanged (int newValue) override;
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** What each oscillator of the sounding note plays under the tuning, in cents above
        1 Hz, bend, vibrato, detune and drift aside (audio); with `atTarget`, where the
        note is heading (its key's step) rather than where its glide is. */
    std::array<double, 2> heldPitch (const mt::Tuning& tuning, bool atTarget = false) const noexcept;
    /** After a tuning change that sounding notes do not follow: keeps the pitches the
        note had before it (heldPitch of the old tuning) under the new one (audio). */
    void keepPitch (const std::array<double, 2>& before, const mt::Tuning& tuning) noexcept;
    /** After a tuning change that sounding notes follow: the note plays the tuning's pitch again. */
    void followTuning() noexcept { keptCents = {}; }

private:
    friend class TessaronSynthesiser;   // renders its voices in groups
    using CopyArray = std::array<float, maxCopies>;   ///< a value per unison copy

    /** Renders samples [from, to) of this voice's lane of the group's filter input,
        control ticks included, and adds the filter coefficients it takes on the way to
        `coefficients` (FilterInput::setCoefficients writes them); returns where it
        stopped (before `to` when the amplitude envelope finishes). The lane is silent
        after it. */
    int renderIntoLane (voicegroup::FilterInput& input, int lane, int from, int to, double bendCents,
                        voicegroup::CoefficientSteps& coefficients);

    /** The bend in cents of the current pitch-wheel position. */
    double bendCents() const noexcept;

    /** Whether the voice renders one copy: its next segment can render side by side with
        other voices' (voicegroup). A tick due next sets the copies from the parameters. */
    bool rendersOneCopy() const noexcept;

    /** This voice's single copy, envelopes, noise and filter coefficients into lane `lane`
        of voices rendered side by side, and back after the piece. */
    void putIntoLane (unison::LaneVoices& voices, int lane) const noexcept;
    void takeFromLane (const unison::LaneVoices& voices, int lane) noexcept;

    /** The control tick inside a side-by-side run: the envelopes from the lane, the
        values the tick sets back into it. */
    void tickInLane (unison::LaneVoices& voices, int lane, double bendCents);
    void putControlValuesIntoLane (unison::LaneVoices& voices, int lane) const noexcept;

    /** The step a key plays on this voice's channel: whole periods away from channel 1
        in "Kanal = Periode". */
    double stepFor (int key, int periods) const;
    void pressureChanged (int value) noexcept;

    /** Starts the note `upcoming` holds: its oscillators, filter and envelopes. */
    void beginNote();
    void controlTick (double bendCents);
    /** Renders up to one control interval into the lane from `offset`; returns the number
        of samples done (fewer when the amplitude envelope finishes). */
    int renderSegmentIntoLane (voicegroup::FilterInput& input, int lane, int offset, int numSamples);

    VoiceContext* context;
    float sampleRate = 48000.0f;
    double controlSeconds = controlInterval / 48000.0;   ///< from one control tick to the next
    int note = 60;
    float noteVelocity = 1.0f;
    float velocityGain = 1.0f;
    double glidePosition = 0.0;
    std::array<double, 2> keptCents {};   // added to each oscillator's cents: a pitch kept through a tuning change
    std::uint32_t rng = 1;
    int controlCounter = 0;

    CopyArray phase1 {}, phase2 {};
    CopyArray increment1 {}, increment2 {};
    CopyArray triState1 {}, triState2 {};
    CopyArray gainLeft {}, gainRight {};
    CopyArray driftOffset {}, driftPhase {}, driftRate {};
    float unisonNorm = 1.0f;
    float lfoPhase = 0.0f;

    SvfCoefficients filterCoeffs { 0.5f, 1.4f };
    VoiceEnvelope ampEnv, filterEnv;
    SvfState svfLeft, svfRight;
    int pitchWheel = 8192;

    int copies = 1;   ///< copies set up by the last control tick

    int channel = 1;           ///< MIDI channel of the note, 1..16
    int periodShift = 0;       ///< whole periods the channel adds to the key's step
    float pressure = -1.0f;    ///< MPE pressure 0..1; negative: none yet, the velocity holds

    /** The note startNote was given, as it was when given: its seed and its glide origin
        are taken then, so that notes draw them in the order they were played. */
    struct UpcomingNote
    {
        int note = 60;
        float velocity = 1.0f;
        int pitchWheel = 8192;
        int channel = 1;
        int periodShift = 0;
        float pressure = -1.0f;
        std::uint32_t seed = 1;
        double glideFrom = 0.0;
        bool waiting = false;    ///< for the fade of the voice's stopped note to end
        bool released = false;   ///< by a note-off while waiting
        int fadeLeftAtStart = 0; ///< the fade's samples to go when it was given
        int heldSamples = 0;     ///< how long it was held while waiting, once released
    };
    UpcomingNote upcoming;
    int releaseIn = -1;          ///< samples until a note released while waiting is let go; -1: none

    // Control-rate results kept while their inputs stay the same (they need exp, sin, cos).
    struct EnvelopeInputs
    {
        float attack = -1.0f, decay = -1.0f, sustain = -1.0f, release = -1.0f;
    };
    EnvelopeInputs ampInputs, filterInputs;
    int panCopies = 0;         ///< the pan gains hold for this many copies
    float panSpread = -1.0f;   ///< and this spread
    std::array<double, maxCopies> detuneRatio {};   ///< 2^(position x detune / 1200) per copy
    int ratioCopies = 0;       ///< the ratios hold for this many copies
    float ratioDetune = -1.0f; ///< and this detune
    bool ratioDrifted = true;  ///< the last tick used drift, so no ratio is kept

    struct PitchResults
    {
        double cents1 = std::numeric_limits<double>::quiet_NaN(), cents2 = cents1, root = cents1;   ///< inputs
        double hz1 = 0.0, hz2 = 0.0, octaves = 0.0;   ///< and what they gave
    };
    PitchResults pitch;   ///< the increments, too, hold for these inputs

    /** The tuning's cents of a step, kept while the step and every value of the tuning
        it depends on stay; checking them takes no division, unlike finding the degree. */
    struct CentsMemo
    {
        double step = std::numeric_limits<double>::quiet_NaN();
        std::size_t count = 0;              ///< degrees in the scale
        double period = 0.0, stretch = 0.0;
        std::size_t low = 0, high = 0;      ///< the step's degree and the next one
        double lowDegree = 0.0, highDegree = 0.0;
        double cents = 0.0;

        double centsFor (const mt::Tuning& tuning, double at) noexcept;
        double centsAnew (const mt::Tuning& tuning, double at) noexcept;   ///< centsFor without the check
    };
    CentsMemo oscillatorCents[2];   ///< the steps of oscillators 1 and 2

    struct CutoffInputs
    {
        double cutoff = -1.0, rate = 0.0;
        float resonance = -1.0f;
    };
    CutoffInputs coefficientInputs;   ///< filterCoeffs (they need a tan) hold for these

    struct OctaveInputs
    {
        double octaves = std::numeric_limits<double>::quiet_NaN();
        float cutoff = -1.0f;
        double rate = 0.0;
        double limited = 0.0;   ///< the cutoff they gave, within its limits
    };
    OctaveInputs cutoffInputs;   ///< the cutoff (it needs a power of 2) holds for these

    static void setupEnvelope (VoiceEnvelope&, EnvelopeInputs&, float attack, float decay, float sustain, float release);
    static void setupEnvelopeAnew (VoiceEnvelope&, EnvelopeInputs&, float attack, float decay, float sustain,
                                   float release);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronVoice)
};
