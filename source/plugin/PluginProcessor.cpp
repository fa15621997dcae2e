#include "plugin/PluginProcessor.h"

#include "dsp/FastTanh.h"
#include "plugin/Parameters.h"
#include "editor/PluginEditor.h"
#include "tuning/ScalaFile.h"
#include "tuning/SystemsCatalogue.h"

#include <cmath>

namespace
{
    constexpr int numVoices = 16;
    constexpr int scopeMask = 4095;
    constexpr int outputPiece = 64;   ///< samples the output stage takes at a time

    /** The reverb, Freeverb as JUCE has it, rounds its state to keep denormals out and
        so never decays to zero: a residue far below hearing circulates for ever. Once
        its input is silent and its output has stayed below this level (-100 dB) for
        reverbQuietSeconds, it is cleared, so a tail ends in exact silence. The quiet
        time is counted in samples across blocks: one short block near a zero crossing
        says nothing about the tail. */
    constexpr float reverbResidue = 1.0e-5f;
    constexpr double reverbQuietSeconds = 0.1;

    /** The last sample index at which any channel's magnitude exceeds `level`, or -1. */
    int lastSampleAbove (const juce::AudioBuffer<float>& buffer, float level)
    {
        int last = -1;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = buffer.getNumSamples() - 1; i > last; --i)
                if (std::abs (data[i]) > level)
                {
                    last = i;
                    break;
                }
        }
        return last;
    }

    bool isNoteOn (const juce::MidiMessageMetadata& event)
    {
        return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0;
    }
}

/** The atomic plain values of every parameter, looked up once. */
struct TessaronProcessor::RawParameters
{
    explicit RawParameters (juce::AudioProcessorValueTreeState& state)
    {
        auto get = [&state] (const char* id) { return state.getRawParameterValue (id); };
        system = get ("system");       divisions = get ("divisions"); period = get ("period");
        root = get ("root");           a4 = get ("a4");               fine = get ("fine");
        stretch = get ("stretch");     transpose = get ("transpose"); layout = get ("layout");
        bend = get ("bend");           drift = get ("drift");         wave1 = get ("wave1");
        wave2 = get ("wave2");         osc2steps = get ("osc2steps"); osc2fine = get ("osc2fine");
        mix = get ("mix");             pw = get ("pw");               noise = get ("noise");
        unison = get ("unison");       detune = get ("detune");       spread = get ("spread");
        ftype = get ("ftype");         cutoff = get ("cutoff");       resonance = get ("resonance");
        fenv = get ("fenv");           keytrack = get ("keytrack");   attack = get ("attack");
        decay = get ("decay");         sustain = get ("sustain");     release = get ("release");
        fattack = get ("fattack");     fdecay = get ("fdecay");       fsustain = get ("fsustain");
        frelease = get ("frelease");   lforate = get ("lforate");     vibrato = get ("vibrato");
        lfofilter = get ("lfofilter"); glide = get ("glide");         glidemode = get ("glidemode");
        velocity = get ("velocity");   hall = get ("hall");           gain = get ("gain");
    }

    std::atomic<float> *system, *divisions, *period, *root, *a4, *fine, *stretch, *transpose, *layout,
                       *bend, *drift, *wave1, *wave2, *osc2steps, *osc2fine, *mix, *pw, *noise, *unison,
                       *detune, *spread, *ftype, *cutoff, *resonance, *fenv, *keytrack, *attack, *decay,
                       *sustain, *release, *fattack, *fdecay, *fsustain, *frelease, *lforate, *vibrato,
                       *lfofilter, *glide, *glidemode, *velocity, *hall, *gain;
};

namespace
{
    int nearest (const std::atomic<float>* value) { return juce::roundToInt (value->load()); }

    /** The fields of a tuning that come from parameters alone, without any lock. */
    template <typename Raw>
    void applyScalarFields (mt::Tuning& tuning, const Raw& r)
    {
        tuning.rootNote = nearest (r.root) + 24;
        tuning.rootFrequency = (double) r.a4->load()
                             * std::pow (2.0, (tuning.rootNote - 69) / 12.0 + (double) r.fine->load() / 1200.0);
        tuning.stretch = r.stretch->load();
        tuning.transpose = nearest (r.transpose);
        tuning.layout = juce::jlimit (0, 2, nearest (r.layout));
    }

    float gainFromDecibels (float decibels) { return juce::Decibels::decibelsToGain (decibels); }
}

//==============================================================================
TessaronProcessor::TessaronProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TESSARON", createLayout())
{
    for (int i = 0; i < mt::numSystems; ++i)
        scaleTables[(size_t) i] = mt::builtInScale (i);

    scalaScale.reserve (mt::maxDegrees);
    customScale.reserve (mt::maxDegrees);
    for (int i = 1; i <= 12; ++i)
        scalaScale.push_back (i * 100.0);
    customScale = scalaScale;

    scalaName = juce::String (juce::CharPointer_UTF8 ("keine Datei geladen"));
    keyMap = mt::defaultKeyMap();

    rawParameters = std::make_unique<RawParameters> (parameters);

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new TessaronVoice (&voiceContext));
    synth.addSound (new TessaronSound());
    synth.setNoteStealingEnabled (true);
}

TessaronProcessor::~TessaronProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TessaronProcessor::createLayout()
{
    return params::createLayout();
}

bool TessaronProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* TessaronProcessor::createEditor()
{
    return new TessaronEditor (*this);
}

float TessaronProcessor::plainValue (const char* id) const
{
    return parameters.getRawParameterValue (id)->load();
}

void TessaronProcessor::setPlainValueNotifyingHost (const char* id, float value)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
void TessaronProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    reverbQuietLength = juce::jmax (1, (int) std::lround (reverbQuietSeconds * sampleRate));
    reverbQuietSamples = 0;
    builtSystem = -1;

    gainSmoothed.reset (sampleRate, 0.02);
    gainSmoothed.setCurrentAndTargetValue (gainFromDecibels (rawParameters->gain->load()));
    dcBlocker.prepare (sampleRate);

    cachedHall = -1.0f;
    keyboardState.reset();
    filteredMidi.ensureSize (8192);
    updateParameters();

    // JUCE's LV2 wrapper tells the host a parameter's value only when it changes and
    // answers no request for it, so a host would show every control at 0 until it is
    // moved: every value is announced once, sent with the first block. Only once, as
    // hosts queue these messages for their UI and a queue filled on every re-prepare
    // can outgrow what they reserved.
    if (wrapperType == wrapperType_LV2 && ! parameterValuesAnnounced)
    {
        parameterValuesAnnounced = true;
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
}

void TessaronProcessor::updateParameters()
{
    const auto& r = *rawParameters;
    auto& p = voiceContext.voiceParams;

    p.wave1 = juce::jlimit (0, 4, nearest (r.wave1));
    p.wave2 = juce::jlimit (0, 4, nearest (r.wave2));
    p.osc2Steps = nearest (r.osc2steps);
    p.osc2Fine = r.osc2fine->load();
    p.mix = r.mix->load();
    p.pulseWidth = r.pw->load();
    p.noise = r.noise->load();
    p.unison = nearest (r.unison);
    p.detune = r.detune->load();
    p.spread = r.spread->load();
    p.drift = r.drift->load();
    p.filterType = juce::jlimit (0, 3, nearest (r.ftype));
    p.cutoff = r.cutoff->load();
    p.resonance = r.resonance->load();
    p.filterEnvAmount = r.fenv->load();
    p.keyTrack = r.keytrack->load();
    p.attack = r.attack->load();
    p.decay = r.decay->load();
    p.sustain = r.sustain->load();
    p.release = r.release->load();
    p.filterAttack = r.fattack->load();
    p.filterDecay = r.fdecay->load();
    p.filterSustain = r.fsustain->load();
    p.filterRelease = r.frelease->load();
    p.lfoRate = r.lforate->load();
    p.vibrato = r.vibrato->load();
    p.lfoToFilter = r.lfofilter->load();
    p.glide = r.glide->load();
    p.steppedGlide = r.glidemode->load() > 0.5f ? 1 : 0;
    p.velocitySens = r.velocity->load();

    voiceContext.bendRange = r.bend->load();

    const int system = nearest (r.system);
    const int divisions = nearest (r.divisions);
    const float period = r.period->load();
    const int version = tuningVersion.load();

    if (system == builtSystem && divisions == builtDivisions
        && juce::approximatelyEqual (period, builtPeriod) && version == builtVersion)
    {
        applyScalarFields (voiceContext.tuning, r);
    }
    else
    {
        ++fullTuningBuilds;

        if (buildTuning (voiceContext.tuning, true))
        {
            builtSystem = system;
            builtDivisions = divisions;
            builtPeriod = period;
            builtVersion = version;
        }
    }

    const float hall = r.hall->load();
    if (! juce::approximatelyEqual (hall, cachedHall))
    {
        cachedHall = hall;
        HallReverb::Parameters reverbParameters;
        reverbParameters.roomSize = 0.82f;
        reverbParameters.damping = 0.4f;
        reverbParameters.wetLevel = 0.5f * hall;
        reverbParameters.dryLevel = 1.0f - 0.35f * hall;
        reverbParameters.width = 1.0f;
        reverbParameters.freezeMode = 0.0f;
        reverb.setParameters (reverbParameters);
    }

    gainSmoothed.setTargetValue (gainFromDecibels (r.gain->load()));
}

void TessaronProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();

    updateParameters();

    for (const auto event : midi)
    {
        if (isNoteOn (event))
        {
            lastMidiInNote.exchange (event.data[1]);
            midiInNoteCount.fetch_add (1);
        }
    }

    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    const auto& tuning = voiceContext.tuning;
    auto isMuted = [&tuning] (int note) {
        return tuning.layout == mt::keyMapLayout && tuning.keyMap[(size_t) (note & 127)] == mt::mutedKey;
    };

    bool anyMuted = false;
    for (const auto event : midi)
    {
        if (isNoteOn (event))
        {
            lastNote.exchange (event.data[1]);
            anyMuted = anyMuted || isMuted (event.data[1]);
        }
    }

    if (anyMuted)
    {
        filteredMidi.clear();
        for (const auto event : midi)
            if (! (isNoteOn (event) && isMuted (event.data[1])))
                filteredMidi.addEvent (event.data, event.numBytes, event.samplePosition);
        midi.swapWith (filteredMidi);
    }

    synth.renderNextBlock (buffer, midi, 0, numSamples);

    const int lastVoiceSample = lastSampleAbove (buffer, 0.0f);
    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (numChannels == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);

    // The samples since the voices or the reverb were last audible; a count at the quiet
    // length means the reverb has been cleared and stays silent.
    const int lastAudible = std::max (lastVoiceSample, lastSampleAbove (buffer, reverbResidue));
    const bool cleared = lastAudible < 0 && reverbQuietSamples >= reverbQuietLength;
    const int quiet = lastAudible >= 0 ? numSamples - 1 - lastAudible : reverbQuietSamples + numSamples;
    if (quiet >= reverbQuietLength && ! cleared)
    {
        reverb.reset();   // clears its lines: no allocation

        // Silence from the sample that completed the quiet time, so the tail ends on the
        // same sample whatever the block size.
        const int from = numSamples - (quiet - reverbQuietLength);
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, from), numSamples - from);
    }
    reverbQuietSamples = std::min (quiet, reverbQuietLength);

    int writePos = scopeWritePos.load();
    float* const* channels = buffer.getArrayOfWritePointers();

    // Gain and soft clipping a piece at a time, so tanh runs on vectors of samples; then
    // the clipper's DC off, held within full scale (a long-saturated low note overshoots).
    for (int from = 0; from < numSamples; from += outputPiece)
    {
        const int count = std::min (outputPiece, numSamples - from);
        float gains[outputPiece];
        for (int j = 0; j < count; ++j)
            gains[j] = gainSmoothed.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* samples = channels[ch] + from;
            juce::FloatVectorOperations::multiply (samples, gains, count);
            tanhInPlace (samples, count);
        }
        dcBlocker.process (channels, numChannels, from, count);
        for (int ch = 0; ch < std::min (numChannels, DcBlocker::maxChannels); ++ch)
            juce::FloatVectorOperations::clip (channels[ch] + from, channels[ch] + from, -1.0f, 1.0f, count);

        for (int j = from; j < from + count; ++j)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                sum += channels[ch][j];

            scopeBuffer[(size_t) writePos].store (numChannels > 0 ? sum / (float) numChannels : 0.0f,
                                                 std::memory_order_relaxed);
            writePos = (writePos + 1) & scopeMask;
        }
    }

    scopeWritePos.exchange (writePos);
    midi.clear();
}

//==============================================================================
bool TessaronProcessor::buildTuning (mt::Tuning& tuning, bool nonBlocking) const
{
    const auto& r = *rawParameters;
    bool complete = true;

    // Copies under scaleLock: entered when blocking, only tried on the audio thread.
    auto underLock = [this, nonBlocking, &complete] (auto&& copy) {
        if (nonBlocking)
        {
            const juce::SpinLock::ScopedTryLockType lock (scaleLock);
            if (lock.isLocked())
                copy();
            else
                complete = false;
        }
        else
        {
            const juce::SpinLock::ScopedLockType lock (scaleLock);
            copy();
        }
    };

    const int s = nearest (r.system);
    const int sc = juce::jlimit (0, mt::numSystems - 1, s);

    if (s <= 0)
    {
        const int m = nearest (r.divisions);
        const int count = m >= 2 ? std::min (m, 96) : 1;
        const double period = r.period->load();
        double values[96];
        for (int k = 1; k <= count; ++k)
            values[k - 1] = k * period / count;
        tuning.setScale (values, (size_t) count);
    }
    else if (sc <= (int) mt::System::goldenSteps)
    {
        const auto& table = scaleTables[(size_t) sc];
        tuning.setScale (table.data(), table.size());
    }
    else
    {
        const auto& scale = s == (int) mt::System::scalaFile ? scalaScale : customScale;
        underLock ([&] { tuning.setScale (scale.data(), scale.size()); });
    }

    underLock ([&] { tuning.keyMap = keyMap; });

    applyScalarFields (tuning, r);
    return complete;
}

juce::String TessaronProcessor::describeScale() const
{
    const int s = nearest (rawParameters->system);

    if (s <= 0)
    {
        const int m = nearest (rawParameters->divisions);
        const float period = rawParameters->period->load();
        if (std::abs (period - 1200.0f) < 0.05f)
            return juce::String (m) + "-TET";
        return juce::String (m) + " gleiche Stufen in " + juce::String (period, 1) + " ct";
    }

    if (s <= (int) mt::System::goldenSteps)
        return juce::String (juce::CharPointer_UTF8 (mt::systemInfo ((mt::System) s).name));

    const juce::SpinLock::ScopedLockType lock (scaleLock);
    if (s == (int) mt::System::scalaFile)
        return scalaName;
    return customName.isEmpty() ? juce::String ("Eigene Stimmung") : customName;
}

void TessaronProcessor::editDegree (int index, double cents)
{
    mt::Tuning current;
    buildTuning (current, false);
    auto values = current.toScalaCents();

    if (index < 1 || index > (int) values.size())
        return;

    values[(size_t) index - 1] = cents;

    const bool renames = nearest (rawParameters->system) < (int) mt::System::customEdited;
    const auto newName = renames ? describeScale() + ", bearbeitet" : juce::String();

    {
        const juce::SpinLock::ScopedLockType lock (scaleLock);
        customScale = values;
        if (renames)
            customName = newName;
    }

    bumpTuningVersion();
    setPlainValueNotifyingHost ("system", (float) mt::System::customEdited);
}

juce::String TessaronProcessor::loadScala (const juce::String& text, const juce::String& name)
{
    auto result = mt::parseScala (text.toStdString());
    if (! result.ok)
        return juce::String::fromUTF8 (result.error.c_str());

    const auto description = juce::String::fromUTF8 (result.description.c_str()).trim();
    auto newName = name.isNotEmpty() ? name : description;
    if (name.isNotEmpty() && description.isNotEmpty())
        newName = name + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 ")) + description;

    {
        const juce::SpinLock::ScopedLockType lock (scaleLock);
        scalaScale.assign (result.cents.begin(), result.cents.end());   // keeps the reserved room
        scalaName = newName;
    }

    bumpTuningVersion();
    setPlainValueNotifyingHost ("system", (float) mt::System::scalaFile);
    return {};
}

//==============================================================================
std::array<int, 128> TessaronProcessor::effectiveKeyMap() const
{
    mt::Tuning tuning;
    buildTuning (tuning, false);
    return mt::effectiveKeyMap (tuning);
}

void TessaronProcessor::setKeyMap (const std::array<int, 128>& map)
{
    {
        const juce::SpinLock::ScopedLockType lock (scaleLock);
        keyMap = map;
    }

    bumpTuningVersion();

    const int layout = nearest (rawParameters->layout);
    if (layout == mt::continuousLayout || layout == mt::pianoFingeringLayout)
        setPlainValueNotifyingHost ("layout", (float) mt::keyMapLayout);
}

void TessaronProcessor::setKeyMapEntry (int key, int step)
{
    if (key < 0 || key > 127)
        return;

    auto map = effectiveKeyMap();
    map[(size_t) key] = step;
    setKeyMap (map);
}

void TessaronProcessor::fillKeyMap (KeyMapFill mode)
{
    mt::Tuning tuning;
    buildTuning (tuning, false);
    setKeyMap (mt::filledKeyMap (tuning, mode));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaronProcessor();
}
