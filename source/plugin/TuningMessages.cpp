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

void TessaronProcessor::captureHeldPitches (HeldPitches& before) const
{
    const int count = std::min (synth.getNumVoices(), (int) before.size());
    for (int i = 0; i < count; ++i)
    {
        const auto* voice = synth.tessaronVoice (i);
        before[(size_t) i] = { voice->heldPitch (voiceContext.tuning), voice->heldPitch (voiceContext.tuning, true) };
    }
}

void TessaronProcessor::keepHeldPitches (const HeldPitches& before)
{
    // Only voices the change moved (where they are heading changed): keeping a pitch
    // also ends the voice's glide.
    const int count = std::min (synth.getNumVoices(), (int) before.size());
    for (int i = 0; i < count; ++i)
    {
        auto* voice = synth.tessaronVoice (i);
        const auto& held = before[(size_t) i];
        if (voice->isVoiceActive() && voice->heldPitch (voiceContext.tuning, true) != held.target)
            voice->keepPitch (held.now, voiceContext.tuning);
    }
}

bool TessaronProcessor::rebuildLiveTuning()
{
    const bool keep = heldNotesKeepNext || ! heldNotesFollow.load();
    HeldPitches before {};
    if (keep)
        captureHeldPitches (before);

    if (! buildTuning (voiceContext.tuning, true))
        return false;

    if (keep)
        keepHeldPitches (before);
    else
        for (int i = 0; i < synth.getNumVoices(); ++i)
            synth.tessaronVoice (i)->followTuning();

    heldNotesKeepNext = false;
    return true;
}
