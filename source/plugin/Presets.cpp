// The factory sounds, exposed as the processor's programs.

#include "plugin/PluginProcessor.h"

#include "tuning/SystemsCatalogue.h"

#include <utility>
#include <vector>

namespace
{
    struct Preset
    {
        const char* name;                                   ///< UTF-8
        std::vector<std::pair<const char*, float>> values;  ///< parameter ID and plain value, in applying order
    };

    const std::vector<Preset>& presets()
    {
        static const std::vector<Preset> list {
            { "Grundklang", {} },
            { "Viertelt\xc3\xb6ne \xe2\x80\x93 Fl\xc3\xa4" "che",
              { { "divisions", 24 }, { "wave1", 2 }, { "wave2", 2 }, { "osc2fine", 9 }, { "mix", 0.5f }, { "unison", 4 },
                { "detune", 14 }, { "spread", 0.8f }, { "cutoff", 2500 }, { "resonance", 0.2f }, { "fenv", 0.25f },
                { "attack", 0.6f }, { "decay", 1 }, { "sustain", 0.8f }, { "release", 1.5f }, { "hall", 0.45f },
                { "vibrato", 6 }, { "lforate", 4.5f } } },
            { "19-TET \xe2\x80\x93 Orgel",
              { { "divisions", 19 }, { "wave1", 0 }, { "wave2", 3 }, { "osc2steps", 19 }, { "osc2fine", 0 }, { "mix", 0.3f },
                { "cutoff", 5000 }, { "attack", 0.01f }, { "decay", 0.2f }, { "sustain", 1 }, { "release", 0.15f }, { "hall", 0.3f } } },
            { "31-TET \xe2\x80\x93 Huygens-Chor",
              { { "divisions", 31 }, { "wave1", 2 }, { "wave2", 1 }, { "osc2steps", 0 }, { "mix", 0.4f }, { "unison", 6 },
                { "detune", 10 }, { "spread", 1 }, { "cutoff", 1800 }, { "fenv", 0.2f }, { "attack", 0.4f }, { "release", 1.2f },
                { "hall", 0.55f } } },
            { "Bohlen-Pierce \xe2\x80\x93 Glocke",
              { { "system", (float) mt::System::bohlenPierceJust }, { "wave1", 0 }, { "wave2", 0 }, { "osc2steps", 13 },
                { "osc2fine", 0 }, { "mix", 0.3f }, { "attack", 0.001f }, { "decay", 1.8f }, { "sustain", 0 },
                { "release", 1.6f }, { "cutoff", 9000 }, { "hall", 0.5f } } },
            { "Gamelan Pelog",
              { { "system", (float) mt::System::pelog }, { "wave1", 1 }, { "wave2", 0 }, { "osc2steps", 7 }, { "osc2fine", 14 },
                { "mix", 0.45f }, { "attack", 0.001f }, { "decay", 1.2f }, { "sustain", 0 }, { "release", 1.2f },
                { "cutoff", 8000 }, { "hall", 0.4f } } },
            { "Slendro \xe2\x80\x93 Gong",
              { { "system", (float) mt::System::slendro }, { "wave1", 0 }, { "wave2", 0 }, { "osc2steps", 5 },
                { "osc2fine", 7 }, { "mix", 0.4f }, { "attack", 0.002f }, { "decay", 2.5f }, { "sustain", 0 }, { "release", 2 },
                { "hall", 0.5f }, { "vibrato", 3 }, { "lforate", 0.7f } } },
            { "Partch \xe2\x80\x93 Chromelodeon",
              { { "system", (float) mt::System::partch43 }, { "wave1", 2 }, { "wave2", 4 }, { "pw", 0.3f }, { "mix", 0.4f },
                { "cutoff", 3000 }, { "fenv", 0.1f }, { "attack", 0.02f }, { "sustain", 0.9f }, { "release", 0.3f },
                { "hall", 0.3f } } },
            { "Naturtonreihe \xe2\x80\x93 Bordun",
              { { "system", (float) mt::System::harmonics16to32 }, { "wave1", 2 }, { "unison", 3 }, { "detune", 4 },
                { "spread", 0.6f }, { "cutoff", 1800 }, { "resonance", 0.35f }, { "lfofilter", 0.15f }, { "lforate", 0.2f },
                { "attack", 1.5f }, { "release", 2.5f }, { "hall", 0.5f } } },
            { "Carlos Alpha \xe2\x80\x93 Streicher",
              { { "system", (float) mt::System::carlosAlpha }, { "wave1", 2 }, { "wave2", 2 }, { "osc2fine", -8 },
                { "mix", 0.5f }, { "unison", 5 }, { "detune", 18 }, { "spread", 1 }, { "attack", 0.35f }, { "release", 0.8f },
                { "cutoff", 4000 }, { "vibrato", 8 } } },
            { "Maqam Rast \xe2\x80\x93 Ney",
              { { "system", (float) mt::System::maqamRast }, { "wave1", 1 }, { "noise", 0.12f }, { "cutoff", 3500 },
                { "resonance", 0.25f }, { "vibrato", 12 }, { "lforate", 5.5f }, { "attack", 0.08f }, { "release", 0.3f },
                { "glide", 0.08f }, { "hall", 0.35f } } },
            { "Werckmeister \xe2\x80\x93 Cembalo",
              { { "system", (float) mt::System::werckmeister3 }, { "layout", 1 }, { "wave1", 4 }, { "pw", 0.2f },
                { "wave2", 2 }, { "osc2steps", 12 }, { "mix", 0.3f }, { "attack", 0.001f }, { "decay", 0.9f }, { "sustain", 0 },
                { "release", 0.5f }, { "cutoff", 7000 }, { "fenv", 0.3f }, { "keytrack", 0.8f }, { "hall", 0.25f } } },
            { "Reine Stimmung \xe2\x80\x93 Orgel",
              { { "system", (float) mt::System::justFiveLimit }, { "layout", 1 }, { "wave1", 0 }, { "wave2", 1 },
                { "osc2steps", 12 }, { "mix", 0.35f }, { "attack", 0.02f }, { "sustain", 1 }, { "release", 0.2f },
                { "hall", 0.35f } } },
            { "5-TET \xe2\x80\x93 Makro-Bass",
              { { "divisions", 5 }, { "root", 12 }, { "wave1", 2 }, { "wave2", 3 }, { "osc2steps", -5 }, { "mix", 0.5f },
                { "cutoff", 600 }, { "resonance", 0.45f }, { "fenv", 0.45f }, { "fattack", 0.001f }, { "fdecay", 0.25f },
                { "fsustain", 0 }, { "attack", 0.002f }, { "decay", 0.3f }, { "sustain", 0.8f }, { "release", 0.12f },
                { "hall", 0.05f }, { "glide", 0.06f } } },
            { "Goldene Stufen \xe2\x80\x93 Treppe",
              { { "system", (float) mt::System::goldenSteps }, { "wave1", 3 }, { "cutoff", 3000 }, { "glide", 0.6f },
                { "glidemode", 1 }, { "hall", 0.5f }, { "release", 0.8f } } },
            { "Gespreizte Oktave \xe2\x80\x93 E-Piano",
              { { "stretch", 12 }, { "wave1", 0 }, { "wave2", 0 }, { "osc2steps", 24 }, { "mix", 0.2f }, { "attack", 0.002f },
                { "decay", 1.5f }, { "sustain", 0.2f }, { "release", 0.6f }, { "velocity", 0.9f }, { "hall", 0.25f } } },
            { "Carlos Gamma \xe2\x80\x93 Schwebung",
              { { "system", (float) mt::System::carlosGamma }, { "wave1", 0 }, { "wave2", 2 }, { "osc2steps", 1 },
                { "mix", 0.5f }, { "cutoff", 2500 }, { "attack", 0.2f }, { "release", 1 }, { "hall", 0.4f } } },
            { "72-TET \xe2\x80\x93 Mikro-Glissando",
              { { "divisions", 72 }, { "wave1", 2 }, { "unison", 2 }, { "detune", 5 }, { "glide", 0.4f }, { "glidemode", 1 },
                { "cutoff", 4000 }, { "release", 0.5f } } },
        };
        return list;
    }
}

int TessaronProcessor::getNumPrograms()
{
    return (int) presets().size();
}

const juce::String TessaronProcessor::getProgramName (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    return juce::String::fromUTF8 (presets()[(size_t) index].name);
}

void TessaronProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    // Hosts re-apply the program they saved with a session after restoring its state;
    // that program is already current and its edits are in the restored parameters.
    const bool reapplyingRestoredProgram = programJustRestored && index == currentProgram;
    programJustRestored = false;
    if (reapplyingRestoredProgram)
        return;

    currentProgram = index;

    if (wrapperType == wrapperType_VST3 && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        pendingProgram.restoresBefore = restoresDone.load();
        pendingProgram.index = index;
        pendingProgram.triggerAsyncUpdate();
        return;
    }
    loadProgram (index);
}

void TessaronProcessor::loadProgram (int index)
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [id, value] : presets()[(size_t) index].values)
        setPlainValueNotifyingHost (id, value);
}

void TessaronProcessor::PendingProgram::handleAsyncUpdate()
{
    const juce::ScopedLock lock (processor.restoreLock);
    const auto requested = index.exchange (-1);
    if (requested >= 0 && restoresBefore == processor.restoresDone)
        processor.loadProgram (requested);
}
