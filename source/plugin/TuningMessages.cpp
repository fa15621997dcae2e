// MIDI Tuning Standard messages received with the MIDI input: they build a key table on
// the audio thread, which allocates nothing here and only tries scaleLock. A message
// takes effect at its own sample: the block is rendered in pieces between them.

#include "plugin/PluginProcessor.h"

#include "tuning/TuningExport.h"

void TessaronProcessor::receiveTuningMessages (juce::MidiBuffer& midi)
{
    tuningMidi.clear();
    bool anySysEx = false;
    for (const auto event : midi)
        anySysEx = anySysEx || event.data[0] == 0xf0;

    // JUCE's synthesiser and keyboard state copy every event into a MidiMessage, which
    // allocates for a long one: SysEx goes no further than here. The buffer only shrinks.
    if (anySysEx)
    {
        filteredMidi.clear();
        for (const auto event : midi)
            (event.data[0] == 0xf0 ? tuningMidi : filteredMidi).addEvent (event.data, event.numBytes, event.samplePosition);
        midi.clear();
        midi.addEvents (filteredMidi, 0, -1, 0);
    }

    // A table a busy lock held back in the last block.
    handOverKeyTable();
}

void TessaronProcessor::renderWithTuningMessages (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples)
{
    int from = 0;
    for (const auto event : tuningMidi)
    {
        const int at = juce::jlimit (0, numSamples, event.samplePosition);
        if (at > from)
        {
            synth.renderNextBlock (buffer, midi, from, at - from);
            from = at;
        }

        // A new table starts from what every key sounds at now.
        if (! mtsPending)
            for (int k = 0; k < 128; ++k)
                mtsTable[(size_t) k] = mt::keyPitch (voiceContext.tuning, k).frequency;

        const auto kind = mt::applyMtsMessage (event.data, (size_t) event.numBytes, mtsTable, &mtsName);
        if (kind == mt::MtsKind::none)
            continue;

        mtsPending = true;
        mtsKeepsHeld = mtsKeepsHeld || kind == mt::MtsKind::nonRealTime;

        if (handOverKeyTable() && rebuildLiveTuning())
            builtVersion = tuningVersion.load();
    }

    if (from < numSamples)
        synth.renderNextBlock (buffer, midi, from, numSamples - from);
}

bool TessaronProcessor::handOverKeyTable()
{
    if (! mtsPending)
        return false;

    const juce::SpinLock::ScopedTryLockType lock (scaleLock);
    if (! lock.isLocked())
        return false;   // handed over with a later block

    keyTable = mtsTable;
    keyTableSource = KeyTableSource::mts;
    mtsTableName = mtsName.text;
    keyTableOn.store (true);
    heldNotesKeepNext = mtsKeepsHeld;
    mtsPending = false;
    mtsKeepsHeld = false;
    bumpTuningVersion();
    return true;
}

bool TessaronProcessor::rebuildLiveTuning()
{
    constexpr int maxVoices = 16;
    const int numVoices = std::min (synth.getNumVoices(), maxVoices);
    std::array<std::array<double, 2>, maxVoices> before {};
    auto voice = [this] (int i) { return synth.tessaronVoice (i); };

    if (heldNotesKeepNext)
        for (int i = 0; i < numVoices; ++i)
            before[(size_t) i] = voice (i)->heldPitch (voiceContext.tuning);

    if (! buildTuning (voiceContext.tuning, true))
        return false;

    for (int i = 0; i < numVoices; ++i)
    {
        if (heldNotesKeepNext && voice (i)->isVoiceActive())
            voice (i)->keepPitch (before[(size_t) i], voiceContext.tuning);
        else
            voice (i)->followTuning();
    }
    heldNotesKeepNext = false;
    return true;
}
