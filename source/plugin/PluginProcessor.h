#pragma once

#include "dsp/DcBlocker.h"
#include "dsp/HallReverb.h"
#include "voice/TessaronSynthesiser.h"
#include "voice/VoiceContext.h"
#include "tuning/KeyMap.h"
#include "tuning/Tuning.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <vector>

/**
    The synthesiser's audio processor.

    Threads: processBlock, updateParameters and everything marked "audio" run on the
    audio thread; everything marked "message" runs on the message thread. The two
    share only the parameters (atomic raw values), the tuning sources under scaleLock
    with tuningVersion, keyboardState (its own lock) and the published values.
*/
class TessaronProcessor : public juce::AudioProcessor
{
public:
    using KeyMapFill = mt::KeyMapFill;

    TessaronProcessor();
    ~TessaronProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==============================================================================
    // Host-facing properties
    const juce::String getName() const override { return "Tessaron"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 4.0; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    /** audio: the audio callback. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** audio: copies the parameters into the voice snapshot, keeps the live tuning
        up to date, sets reverb and gain. Called at the start of every block. */
    void updateParameters();

    //==============================================================================
    // Programs (factory presets) — message
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    // Saved state — message
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Tuning — message unless noted

    /** Fills `tuning` from the parameters and the guarded sources. Non-blocking mode
        (audio thread) only tries scaleLock and returns false when it was busy. */
    bool buildTuning (mt::Tuning& tuning, bool nonBlocking) const;

    /** Display name of the current scale. */
    juce::String describeScale() const;

    /** Replaces degree index (1..N-1), or the period for index N, in a copy of the
        current scale; the copy becomes the own scale and `system` switches to 24. */
    void editDegree (int index, double cents);

    /** Parses a Scala text; on success installs it as the Scala scale and selects
        system 23. Returns the German error message, empty on success. */
    juce::String loadScala (const juce::String& text, const juce::String& name);

    /** The key map the current layout produces, without transposition. */
    std::array<int, 128> effectiveKeyMap() const;
    /** Stores the own key map and makes sure the layout is "Mapping". */
    void setKeyMap (const std::array<int, 128>& map);
    /** Changes one key, starting from the effective map; keys outside 0..127 are ignored. */
    void setKeyMapEntry (int key, int step);
    /** Replaces the whole own key map by a generated one. */
    void fillKeyMap (KeyMapFill mode);

    /** Copies of the guarded tuning sources, each read under scaleLock: the scale
        loaded from a Scala text, the own (edited) scale, the own key map and the two
        scales' names. */
    std::vector<double> scalaScaleCopy() const   { return lockedCopy (scalaScale); }
    std::vector<double> customScaleCopy() const  { return lockedCopy (customScale); }
    std::array<int, 128> keyMapCopy() const      { return lockedCopy (keyMap); }
    juce::String scalaNameCopy() const           { return lockedCopy (scalaName); }
    juce::String customNameCopy() const          { return lockedCopy (customName); }

    /** The plain value of a parameter (message or audio). */
    float plainValue (const char* id) const;
    /** Sets a parameter to a plain value through the host-notifying path (message). */
    void setPlainValueNotifyingHost (const char* id, float value);

    //==============================================================================
    // Members, in construction order.

    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;   ///< on-screen keys press notes here (message); merged per block (audio)

    // Published for the editor: written by the audio thread only.
    // Relaxed atomics: the editor reads the ring while the audio thread writes it; on
    // x86-64 a relaxed float store or load is a plain move.
    std::array<std::atomic<float>, 4096> scopeBuffer {};
    std::atomic<int> scopeWritePos { 0 };
    std::atomic<int> lastNote { -1 };
    std::atomic<int> lastMidiInNote { -1 };
    std::atomic<int> midiInNoteCount { 0 };
    int editorPage = 0;                      ///< editor only: the page to show when the editor opens

private:
    TessaronSynthesiser synth;               // audio
    HallReverb reverb;                       // audio
    int reverbQuietLength = 4800;            // audio: samples below the residue that end a tail
    int reverbQuietSamples = 0;              // audio: samples since the output was last above it
    VoiceContext voiceContext;               // audio
    float cachedHall = -1.0f;                // audio
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoothed;   // audio
    DcBlocker dcBlocker;                     // audio: after the soft clipper
    int currentProgram = 0;                  // message
    bool programJustRestored = false;        // message: a state restore set currentProgram
    bool parameterValuesAnnounced = false;   // message: the LV2 host has been told every value

    void loadProgram (int index);

    /** A program change asked for outside the message thread, loaded on it. JUCE's VST3
        wrapper reports parameter changes made outside its message thread to the host
        with the next block, and those reports outlive a state restored in between: a
        host that applies the saved program and then restores the state (Ardour does,
        from a thread of its own) would hear the program's values last and undo the
        restore. A restore in between supersedes the change. */
    struct PendingProgram : juce::AsyncUpdater
    {
        explicit PendingProgram (TessaronProcessor& p) : processor (p) {}
        ~PendingProgram() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

        TessaronProcessor& processor;
        std::atomic<int> index { -1 };
        std::atomic<int> restoresBefore { 0 };   ///< restoresDone when it was asked for
    };
    std::atomic<int> restoresDone { 0 };
    juce::CriticalSection restoreLock;   ///< a pending program is loaded before or after a restore, never during
    PendingProgram pendingProgram { *this };

public:
    // Tuning sources. scaleTables is constant after construction; the next five are
    // guarded by scaleLock and followed by one tuningVersion increment per change.
    std::array<std::vector<double>, 25> scaleTables;
    mutable juce::SpinLock scaleLock;

private:
    std::vector<double> scalaScale;
    std::vector<double> customScale;
    std::array<int, 128> keyMap {};
    juce::MidiBuffer filteredMidi;           // audio
    juce::String scalaName;
    juce::String customName;

public:
    std::atomic<int> tuningVersion { 0 };

private:
    // What the live tuning was last completely built from (audio).
    int builtVersion = -1;
    int builtSystem = -1;
    int builtDivisions = -1;
    float builtPeriod = -1.0f;

    void bumpTuningVersion() { tuningVersion.fetch_add (1); }

    template <typename T>
    T lockedCopy (const T& source) const
    {
        const juce::SpinLock::ScopedLockType lock (scaleLock);
        return source;
    }

    struct RawParameters;
    std::unique_ptr<RawParameters> rawParameters;   // cached atomic plain values

    int fullTuningBuilds = 0;                // audio: diagnostics

public:
    /** audio: the live tuning the voices play. */
    const mt::Tuning& liveTuning() const { return voiceContext.tuning; }
    /** audio: the voice snapshot of the last block. */
    const VoiceParams& liveVoiceParams() const { return voiceContext.voiceParams; }
    /** audio: how often updateParameters has rebuilt the whole live tuning. */
    int liveTuningBuildCount() const { return fullTuningBuilds; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronProcessor)
};
