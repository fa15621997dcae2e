/*
 * Mixes a synthesiser's voices into an audio buffer, picks the voice that gives way to a new note,
 * and spreads pedal messages over the channels of an MPE zone. Rendering gathers the voices in
 * their order, splits them into groups, and renders each group piece by piece, either in the
 * side-by-side kernel or lane by lane followed by the group filter. The choice is made anew for
 * each piece. Within a group the filter memory lives in one shared state, loaded from the voices
 * before the first piece and stored back after the last, so code that runs between pieces must
 * change that state and not the voices' own filters.
 */
#include "TessaronSynthesiser.h"
#include "SideBySideKernel.h"

#include <algorithm>
#include <array>

namespace
{
    using namespace voicegroup;

    /** The scale at which every voice's filtered output joins the mix. */
    constexpr float voiceOutputGain = 0.28f;

    /** Adds a voice's filtered samples into the output at the mixing scale: left and right
        into channels 0 and 1 (any further channels untouched), or their mean into a single
        channel. */
    void addToOutput (const float* left, const float* right, int numSamples, juce::AudioBuffer<float>& output,
                      int startSample) noexcept
    {
        // With no channels neither branch runs and nothing is written.
        if (output.getNumChannels() >= 2)
        {
            float* outLeft = output.getWritePointer (0, startSample);
            float* outRight = output.getWritePointer (1, startSample);
            for (int j = 0; j < numSamples; ++j)
            {
                outLeft[j] += left[j] * voiceOutputGain;
                outRight[j] += right[j] * voiceOutputGain;
            }
        }
        else if (output.getNumChannels() == 1)
        {
            float* out = output.getWritePointer (0, startSample);
            for (int j = 0; j < numSamples; ++j)
                out[j] += (left[j] + right[j]) * 0.5f * voiceOutputGain;
        }
    }

    /** addToOutput of the first `voices` voices of a group, one after the other, each
        with `numSamples` samples: the output's samples are read and written once, each
        sample's sum taken in the voices' order. */
    void addGroupToOutput (const FilterOutput& filtered, int voices, int numSamples, juce::AudioBuffer<float>& output,
                           int startSample) noexcept
    {
        // Sums eight samples in a local array so that the output is loaded and stored once per
        // chunk, however many voices there are. With 20 samples, two chunks cover 0 to 15 and the
        // last loop takes 16 to 19. Both loops add the voices in the same order, because float
        // sums depend on the order and a sample should not change with its place in the block.
        constexpr int chunk = 8;
        auto addVoices = [&] (float* out, auto&& voiceSample) {
            int j = 0;
            for (; j + chunk <= numSamples; j += chunk)
            {
                float sum[chunk];
                for (int k = 0; k < chunk; ++k)
                    sum[k] = out[j + k];
                for (int i = 0; i < voices; ++i)
                    for (int k = 0; k < chunk; ++k)
                        sum[k] += voiceSample (i, j + k);
                for (int k = 0; k < chunk; ++k)
                    out[j + k] = sum[k];
            }
            for (; j < numSamples; ++j)
                for (int i = 0; i < voices; ++i)
                    out[j] += voiceSample (i, j);
        };

        if (output.getNumChannels() >= 2)
            for (int ch = 0; ch < 2; ++ch)
                addVoices (output.getWritePointer (ch, startSample),
                           [&] (int i, int j) { return filtered[ch][i][j] * voiceOutputGain; });
        else if (output.getNumChannels() == 1)
            addVoices (output.getWritePointer (0, startSample),
                       [&] (int i, int j) { return (filtered[0][i][j] + filtered[1][i][j]) * 0.5f * voiceOutputGain; });
    }
}

//==============================================================================
juce::SynthesiserVoice* TessaronSynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const
{
    // Oldest first; the lowest and the highest held (not released) notes are protected.
    std::array<juce::SynthesiserVoice*, maxStealableVoices> usable {};
    int count = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        // The array has a fixed size, so playable voices beyond maxStealableVoices are not
        // considered.
        if (count == maxStealableVoices || ! voice->canPlaySound (sound))
            continue;

        usable[(size_t) count++] = voice;

        // Both comparisons are strict, so of two voices holding the same lowest or highest note,
        // the one met first is protected.
        if (! voice->isPlayingButReleased())
        {
            const int playing = voice->getCurrentlyPlayingNote();
            if (low == nullptr || playing < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || playing > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // Sorts only the filled part: the entries behind it are null and the comparison dereferences
    // its arguments.
    std::sort (usable.begin(), usable.begin() + count,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    if (top == low)   // a single held note: the low one keeps its protection
        top = nullptr;

    // Returns the first match in the sorted array, so the oldest voice that meets the condition,
    // or null.
    auto oldestWhere = [&] (auto&& condition) -> juce::SynthesiserVoice* {
        for (int i = 0; i < count; ++i)
            if (condition (usable[(size_t) i]))
                return usable[(size_t) i];
        return nullptr;
    };
    auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    // A voice already on the requested note comes first, even a protected one.
    if (auto* v = oldestWhere ([&] (auto* x) { return x->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    // From here on the candidates get steadily more audible: released notes first, then notes
    // whose key is up but which a pedal still holds, then any unprotected voice.
    if (auto* v = oldestWhere ([&] (auto* x) { return unprotected (x) && x->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* x) { return unprotected (x) && ! x->isKeyDown(); }))
        return v;
    if (auto* v = oldestWhere (unprotected))
        return v;

    // Reached only when every usable voice is protected, or there is none. The top note goes
    // before the low one; with a single held note top is null and low is returned, and with no
    // usable voice the result is null.
    return top != nullptr ? top : low;
}

//==============================================================================
void TessaronSynthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    // The MPE state takes the message before the base class does, because the base class call can
    // lead straight into the pedal handlers below, which ask that state for the zone's channels.
    if (readsMpe())
    {
        if (message.isController())
            context->mpe.controller (message.getChannel(), message.getControllerNumber(), message.getControllerValue());
        else if (message.isPitchWheel())
            context->mpe.pitchWheel (message.getChannel(), message.getPitchWheelValue());
    }
    juce::Synthesiser::handleMidiEvent (message);
}

template <typename Pedal>
void TessaronSynthesiser::pedalOnZone (int midiChannel, Pedal&& pedal)
{
    // The range starts as the message's own channel and both ends are inclusive, so without MPE
    // the pedal acts exactly once.
    int first = midiChannel, last = midiChannel;
    if (readsMpe())
        context->mpe.zoneChannels (midiChannel, first, last);
    for (int channel = first; channel <= last; ++channel)
        pedal (channel);
}

void TessaronSynthesiser::handleSustainPedal (int midiChannel, bool isDown)
{
    // The qualified call reaches the base class handler; an unqualified one would come back here
    // and recurse without end.
    pedalOnZone (midiChannel, [&] (int channel) { juce::Synthesiser::handleSustainPedal (channel, isDown); });
}

void TessaronSynthesiser::handleSostenutoPedal (int midiChannel, bool isDown)
{
    pedalOnZone (midiChannel, [&] (int channel) { juce::Synthesiser::handleSostenutoPedal (channel, isDown); });
}

//==============================================================================
void TessaronSynthesiser::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The voices render together, in their order, so their filters run side by side;
    // a voice of another kind renders on its own, in its place.
    std::array<TessaronVoice*, maxStealableVoices> ours {};
    int count = 0;
    auto renderOurs = [&] {
        renderTogether (ours.data(), count, output, startSample, numSamples);
        count = 0;
    };

    for (auto* voice : voices)
    {
        auto* ourVoice = dynamic_cast<TessaronVoice*> (voice);
        // Flushing before a voice of another kind keeps the mixing order equal to the voices'
        // order. A full array is flushed too, and the voice at hand then goes into entry 0. A
        // flush with nothing gathered does nothing.
        if (ourVoice == nullptr || count == maxStealableVoices)
            renderOurs();

        if (ourVoice != nullptr)
            ours[(size_t) count++] = ourVoice;
        else
            voice->renderNextBlock (output, startSample, numSamples);
    }
    renderOurs();
}

//==============================================================================
void TessaronSynthesiser::renderTogether (TessaronVoice* const* voices, int count, juce::AudioBuffer<float>& output,
                                          int startSample, int numSamples)
{
    for (int first = 0; first < count; first += voicesPerGroup)
        renderGroup (voices + first, std::min (count - first, voicesPerGroup), output, startSample, numSamples);
}

// Renders one group over the whole block. Lane i belongs to sounding[i] throughout, so the idle
// voices are left out once, before the lanes are filled, and a voice that ends midway keeps its
// lane.
void TessaronSynthesiser::renderGroup (TessaronVoice* const* voices, int count, juce::AudioBuffer<float>& output,
                                       int startSample, int numSamples)
{
    TessaronVoice* sounding[voicesPerGroup];
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (! voices[i]->ampEnv.isIdle())
            sounding[n++] = voices[i];

    if (n == 0)
        return;

    // All voices of a synthesiser share the processor's context, so one filter mode.
    const auto mode = (FilterMode) sounding[0]->context->voiceParams.filterType;
    // Where `unison` asks for more copies, a voice's next tick leaves the lanes: a piece
    // side by side then ends before the first tick.
    const bool ticksKeepOneCopy = juce::jlimit (1, TessaronVoice::maxCopies, sounding[0]->context->voiceParams.unison) == 1;

    // The bend is read once per voice and holds for the block, unless a waiting note begins and it
    // is read again.
    double bendCents[voicesPerGroup];
    FilterState states {};
    for (int i = 0; i < n; ++i)
    {
        const auto& v = *sounding[i];
        jassert (v.context == sounding[0]->context);
        bendCents[i] = v.bendCents();
        states.ic1[0].set (i, v.svfLeft.ic1eq);
        states.ic2[0].set (i, v.svfLeft.ic2eq);
        states.ic1[1].set (i, v.svfRight.ic1eq);
        states.ic2[1].set (i, v.svfRight.ic2eq);
    }

    // The input is cleared at most once per block, and only when a piece takes the group filter
    // path, so blocks rendered wholly side by side skip that cost.
    FilterInput input;
    bool inputCleared = false;
    FilterOutput filtered;
    int rendered[voicesPerGroup];

    for (int offset = 0, length = 0; offset < numSamples; offset += length)
    {
        const bool sideBySide = std::all_of (sounding, sounding + n, [] (const TessaronVoice* v) { return v->rendersOneCopy(); });
        length = std::min (sideBySide ? unison::sideBySideLength : pieceLength, numSamples - offset);
        // A piece ends where a fade ends that a note waits for, so that the note starts on
        // a cleared filter right after it.
        for (int i = 0; i < n; ++i)
            if (sounding[i]->upcoming.waiting)
                length = std::min (length, sounding[i]->ampEnv.fadeLeft);

        if (sideBySide)
        {
            // The nearest tick limits the piece: a voice whose counter stands at 9 allows
            // controlInterval - 9 more samples. Idle voices tick no more and so set no limit.
            if (! ticksKeepOneCopy)
                for (int i = 0; i < n; ++i)
                    if (! sounding[i]->ampEnv.isIdle())
                        length = std::min (length, TessaronVoice::controlInterval - sounding[i]->controlCounter);
            unison::LaneOutput out;
            if (output.getNumChannels() >= 1)
                out.left = output.getWritePointer (0, startSample + offset);
            if (output.getNumChannels() >= 2)
                out.right = output.getWritePointer (1, startSample + offset);
            out.scale = voiceOutputGain;
            renderSideBySide (sounding, n, mode, states, length, bendCents, out, rendered);
            // No voice produced a sample, so the rest of the block has nothing to add. The kernel
            // has already mixed its output by now, unlike the other branch, which mixes after
            // filtering.
            if (*std::max_element (rendered, rendered + n) == 0)
                break;
        }
        else
        {
            if (! inputCleared)
                input.clear (std::min (numSamples, pieceLength));   // lanes without a voice stay silent
            inputCleared = true;
            CoefficientSteps coefficients[voicesPerGroup];
            for (int i = 0; i < n; ++i)
                rendered[i] = sounding[i]->renderIntoLane (input, i, 0, length, bendCents[i], coefficients[i]);
            input.setCoefficients (coefficients, n, 0, length);
            // The filter runs as far as the longest voice, but each voice adds only its own
            // samples. With rendered counts of 64 and 40, the filter runs 64 samples and the
            // second voice adds its first 40. Only when all counts agree can the group be added in
            // one pass.
            const int longest = *std::max_element (rendered, rendered + n);
            if (longest == 0)
                break;
            filterGroup (mode, input, states, n, longest, filtered);

            // Voice after voice, each adding its lane into the output.
            if (std::all_of (rendered, rendered + n, [&] (int r) { return r == longest; }))
                addGroupToOutput (filtered, n, longest, output, startSample + offset);
            else
                for (int i = 0; i < n; ++i)
                    addToOutput (filtered[0][i], filtered[1][i], rendered[i], output, startSample + offset);
        }

        for (int i = 0; i < n; ++i)
        {
            auto& v = *sounding[i];
            // The piece was cut to the fade's remaining length, so the new note starts on the very
            // next sample: with 30 samples of fade left, the piece has at most 30. The filter
            // memory is zeroed in the shared state, since the voice's own copy is overwritten from
            // it after the loop.
            if (v.upcoming.waiting && v.ampEnv.isIdle())
            {
                v.beginNote();
                bendCents[i] = v.bendCents();
                for (int ch = 0; ch < 2; ++ch)
                {
                    states.ic1[ch].set (i, 0.0f);
                    states.ic2[ch].set (i, 0.0f);
                }
            }
        }
    }

    // Notes are cleared only after the loop, since a voice that goes idle within the block may
    // still begin its waiting note there.
    for (int i = 0; i < n; ++i)
    {
        auto& v = *sounding[i];
        v.svfLeft = { states.ic1[0].get (i), states.ic2[0].get (i) };
        v.svfRight = { states.ic1[1].get (i), states.ic2[1].get (i) };
        if (v.ampEnv.isIdle())
            v.clearCurrentNote();
    }
}

/** Runs the control tick of a lane's voice inside a side-by-side piece. */
struct TessaronSynthesiser::LaneTickRunner final : unison::LaneTicker
{
    // Keeps plain pointers to the caller's arrays without owning them, so both must outlive the
    // runner. They are indexed by lane, which works because voice i sits in lane i.
    LaneTickRunner (TessaronVoice* const* v, const double* bends) noexcept : voices (v), bendCents (bends) {}

    void tick (int lane, unison::LaneVoices& lanes) noexcept override
    {
        voices[lane]->tickInLane (lanes, lane, bendCents[lane]);
    }

    TessaronVoice* const* voices;
    const double* bendCents;
};

// Moves the voices' state into the lanes, lets the kernel render and mix the piece, then moves the
// state back. In between, the lanes hold the current state, and the voices are reached through the
// runner at their control ticks. On return, rendered[i] is the number of samples voice i added.
void TessaronSynthesiser::renderSideBySide (TessaronVoice* const* voices, int count, FilterMode mode,
                                            voicegroup::FilterState& states, int length, const double* bendCents,
                                            const unison::LaneOutput& output, int* rendered)
{
    constexpr int interval = TessaronVoice::controlInterval;
    const auto& p = voices[0]->context->voiceParams;
    // The settings are read from the first voice, as the group shares one context. A mix of 0.25
    // gives the oscillators shares of 0.75 and 0.25. The single copy, empty arrays and unit gains
    // only fill their places, since the kernel takes those values from the lanes.
    const unison::SegmentSettings settings { p.wave1, p.wave2, p.pulseWidth, 1, {}, {}, 1.0f - p.mix, p.mix,
                                             1.0f, 1.0f, p.noise > 0.0f };

    // Voice i in lane i, its filter too; a voice idle from the start keeps its lane silent.
    unison::LaneVoices lanes {};   // the lanes of no voice: silent, still, never near a step
    lanes.count = count;
    lanes.noiseLevel = p.noise;
    lanes.filterState = states;
    int firstTick[voicesPerGroup];
    for (int i = 0; i < count; ++i)
    {
        voices[i]->putIntoLane (lanes, i);
        // Samples left until the voice's next tick. If the interval were 32, a counter of 20 would
        // give 12; the remainder turns a counter of 0 into 0, a tick before the first sample,
        // instead of 32.
        firstTick[i] = (interval - voices[i]->controlCounter) % interval;
    }
    for (int lane = count; lane < voicesPerGroup; ++lane)   // at rest half-way between steps
    {
        lanes.osc1.phase.set (lane, 0.5f);
        lanes.osc2.phase.set (lane, 0.5f);
    }

    LaneTickRunner runner (voices, bendCents);
    unison::renderSideBySide (settings, mode, lanes, runner, firstTick, length, output, rendered);

    // The kernel worked on its own copy of the filter memory, so it must be copied back for the
    // group's next piece.
    states = lanes.filterState;
    for (int i = 0; i < count; ++i)
    {
        auto& v = *voices[i];
        v.takeFromLane (lanes, i);
        // Advances by the samples the voice really rendered, keeping its ticks in step across
        // pieces of any length. If the interval were 32, a counter of 20 after 256 samples would
        // be 276 % 32 = 20 again.
        v.controlCounter = (v.controlCounter + rendered[i]) % interval;
    }
}
