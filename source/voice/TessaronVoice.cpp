#include "TessaronVoice.h"

#include "TessaronSynthesiser.h"
#include "CopyKernel.h"
#include "FilterKernel.h"
#include "SideBySideKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

static_assert (TessaronVoice::maxCopies == unison::maxCopies && TessaronVoice::controlInterval == unison::segmentLength,
               "the kernels render a voice's copies a control interval at a time");
static_assert (voicegroup::pieceLength / TessaronVoice::controlInterval + 2 <= voicegroup::CoefficientSteps::most,
               "a piece's segments and the silence after them");

namespace
{
    constexpr int maxCopies = TessaronVoice::maxCopies;
    constexpr double twoPi = 6.283185307179586;
    constexpr double middleC = 261.6255653;
    /** An oscillator below this would be heard only as a shifting offset, a thump at the
        note's start and end: a note that would sound one stays silent. */
    constexpr double lowestAudibleHz = 5.0;
    /** Time constant of the level's way to a new MPE pressure: short enough to follow
        the finger, long enough that a jump in pressure does not click. */
    constexpr double pressureSeconds = 0.03;

    /** Copy i's place among n copies, [n][i], from -1 for the first to +1 for the last;
        0 for a single copy. A table, because the ticks need it for every copy. */
    const auto unisonPositions = [] {
        // Rows 0 and 1 stay zero, as n - 1 would divide by zero for one copy. Three copies give
        // -1, 0 and +1.
        std::array<std::array<double, maxCopies>, maxCopies + 1> positions {};
        for (int n = 2; n <= maxCopies; ++n)
            for (int i = 0; i < n; ++i)
                positions[(size_t) n][(size_t) i] = 2.0 * (double) i / (n - 1) - 1.0;
        return positions;
    }();

    /** 1 / sqrt (n) for n copies, the level that keeps their sum as loud as one copy. */
    const auto unisonNorms = [] {
        std::array<float, maxCopies + 1> norms {};
        for (int n = 1; n <= maxCopies; ++n)
            norms[(size_t) n] = (float) (1.0 / std::sqrt ((double) n));
        return norms;
    }();

    EightValues eightValues (const unison::CopyArray& values) noexcept
    {
        EightValues result;
        std::memcpy (result.data(), values.data(), sizeof (values));
        return result;
    }
}

//==============================================================================
TessaronVoice::TessaronVoice (VoiceContext* contextToUse) : context (contextToUse) {}

bool TessaronVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    // A null sound fails the cast too, so it is refused.
    return dynamic_cast<TessaronSound*> (sound) != nullptr;
}

void TessaronVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    if (newRate > 0.0)
    {
        sampleRate = (float) newRate;
        controlSeconds = controlInterval / (double) sampleRate;
        ampEnv.sampleRate = sampleRate;
        filterEnv.sampleRate = sampleRate;
        ampInputs = {};
        filterInputs = {};
        pitch = {};
    }
}

void TessaronVoice::startNote (int midiNote, float velocity, juce::SynthesiserSound*, int pitchWheelPosition)
{
    auto& ctx = *context;
    ctx.noteSeed = ctx.noteSeed * 1664525u + 1013904223u;

    // The synthesiser has set the note's channel; the base class tells it only by asking.
    // A note started without one (by the voice's owner itself) plays as on channel 1.
    int noteChannel = 1;
    for (int c = 1; c <= 16; ++c)
        if (isPlayingChannel (c))
        {
            noteChannel = c;
            break;
        }
    const int periods = ctx.midiInputMode == MidiInputMode::channelPeriod ? midiinput::periodsForChannel (noteChannel) : 0;
    const double target = stepFor (midiNote, periods);
    const bool glides = ctx.voiceParams.glide > 0.0005f && std::isfinite (ctx.lastStep);
    upcoming = { midiNote, velocity, pitchWheelPosition, noteChannel, periods, -1.0f,
                 ctx.noteSeed | 1u, glides ? ctx.lastStep : target };
    ctx.lastStep = target;

    // A stolen note is still fading out: this one starts when the fade ends.
    upcoming.waiting = ampEnv.stage == EnvelopeStage::Fade;
    upcoming.fadeLeftAtStart = ampEnv.fadeLeft;
    if (! upcoming.waiting)
        beginNote();
}

std::array<double, 2> TessaronVoice::heldPitch (const mt::Tuning& tuning, bool atTarget) const noexcept
{
    const double position = atTarget ? (double) tuning.stepForNote (note) : glidePosition;
    const double step = context->voiceParams.steppedGlide == 1 ? std::round (position) : position;
    const double root = 1200.0 * std::log2 (tuning.rootFrequency);
    return { root + tuning.centsForStep (step) + keptCents[0],
             root + tuning.centsForStep (step + context->voiceParams.osc2Steps) + keptCents[1] };
}

void TessaronVoice::keepPitch (const std::array<double, 2>& before, const mt::Tuning& tuning) noexcept
{
    // The note stands on its key's new step rather than gliding there across the change.
    glidePosition = tuning.stepForNote (note);
    keptCents = {};
    const auto now = heldPitch (tuning);
    keptCents = { before[0] - now[0], before[1] - now[1] };
}

void TessaronVoice::beginNote()
{
    const auto& p = context->voiceParams;

    pitchWheel = upcoming.pitchWheel;
    channel = upcoming.channel;
    periodShift = upcoming.periodShift;
    pressure = upcoming.pressure;
    note = upcoming.note;
    noteVelocity = upcoming.velocity;
    rng = upcoming.seed;
    glidePosition = upcoming.glideFrom;
    keptCents = {};

    // Every copy's draws, whatever the unison setting, so a note's randomness does not
    // depend on it.
    for (size_t i = 0; i < (size_t) maxCopies; ++i)
    {
        phase1[i] = uniformRandom (rng);
        phase2[i] = uniformRandom (rng);
        driftOffset[i] = 2.0f * uniformRandom (rng) - 1.0f;
        driftPhase[i] = uniformRandom (rng);
        driftRate[i] = 0.08f + 0.25f * uniformRandom (rng);
        triState1[i] = triangleStart (phase1[i]);
        triState2[i] = triangleStart (phase2[i]);
    }

    lfoPhase = 0.0f;
    filterEnv.level = 0.0f;
    svfLeft = {};
    svfRight = {};

    setupEnvelope (ampEnv, ampInputs, p.attack, p.decay, p.sustain, p.release);
    setupEnvelope (filterEnv, filterInputs, p.filterAttack, p.filterDecay, p.filterSustain, p.filterRelease);
    ampEnv.trigger();
    filterEnv.trigger();
    controlCounter = 0;

    // Let go before it could start, it is held as long as it was held while waiting.
    releaseIn = upcoming.released ? upcoming.heldSamples : -1;
    upcoming.waiting = upcoming.released = false;
}

void TessaronVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        if (upcoming.waiting)
        {
            upcoming.released = true;
            upcoming.heldSamples = upcoming.fadeLeftAtStart - ampEnv.fadeLeft;
        }
        releaseIn = -1;
        ampEnv.release();
        filterEnv.release();
        return;
    }

    // Free at once, but the sound fades out rather than stopping dead, which would click;
    // a note waiting for an earlier fade is dropped.
    upcoming.waiting = upcoming.released = false;
    releaseIn = -1;
    ampEnv.fadeOut (std::max (1, (int) std::lround (stopFadeSeconds * sampleRate)));
    clearCurrentNote();
}

// While a note waits, the wheel moves only that note; the one fading out keeps its last bend.
void TessaronVoice::pitchWheelMoved (int newValue)
{
    (upcoming.waiting ? upcoming.pitchWheel : pitchWheel) = newValue;
}

void TessaronVoice::aftertouchChanged (int newValue) { pressureChanged (newValue); }
void TessaronVoice::channelPressureChanged (int newValue) { pressureChanged (newValue); }

void TessaronVoice::pressureChanged (int value) noexcept
{
    if (context->midiInputMode == MidiInputMode::mpe)
        (upcoming.waiting ? upcoming.pressure : pressure) = (float) juce::jlimit (0, 127, value) / 127.0f;
}

double TessaronVoice::stepFor (int key, int periods) const
{
    const auto& tuning = context->tuning;
    const double step = tuning.stepForNote (key);
    return periods == 0 ? step : step + (double) periods * (double) tuning.degrees.size();
}

//==============================================================================
inline void TessaronVoice::setupEnvelope (VoiceEnvelope& envelope, EnvelopeInputs& applied,
                                          float attack, float decay, float sustain, float release)
{
    // Every tick asks; the exponentials are needed only when a time moved.
    if (attack == applied.attack && decay == applied.decay && sustain == applied.sustain && release == applied.release)
        return;

    setupEnvelopeAnew (envelope, applied, attack, decay, sustain, release);
}

void TessaronVoice::setupEnvelopeAnew (VoiceEnvelope& envelope, EnvelopeInputs& applied,
                                       float attack, float decay, float sustain, float release)
{
    envelope.setup (attack, decay, sustain, release);
    applied = { attack, decay, sustain, release };
}

inline double TessaronVoice::CentsMemo::centsFor (const mt::Tuning& tuning, double at) noexcept
{
    const auto& degrees = tuning.degrees;
    if (at == step && degrees.size() == count && tuning.period == period && tuning.stretch == stretch
        && degrees[low] == lowDegree && degrees[high] == highDegree)
        return cents;
    return centsAnew (tuning, at);
}

double TessaronVoice::CentsMemo::centsAnew (const mt::Tuning& tuning, double at) noexcept
{
    const auto& degrees = tuning.degrees;
    cents = tuning.centsForStep (at);

    // The degrees it read: the step's own and, for a fractional step, the next one.
    step = std::numeric_limits<double>::quiet_NaN();   // kept only where the degree is found
    count = degrees.size();
    if (count == 0 || ! (std::abs (at) < 1.0e15))
        return cents;

    const auto whole = (long long) std::floor (at);
    const auto n = (long long) count;
    low = (std::size_t) (whole - mt::floorDiv (whole, n) * n);
    high = low + 1 == count ? 0 : low + 1;
    lowDegree = degrees[low];
    highDegree = degrees[high];
    period = tuning.period;
    stretch = tuning.stretch;
    step = at;
    return cents;
}

void TessaronVoice::controlTick (double bendCents)
{
    const auto& ctx = *context;
    const auto& p = ctx.voiceParams;
    const auto& tuning = ctx.tuning;
    const double rate = sampleRate;
    const double dt = controlSeconds;

    setupEnvelope (ampEnv, ampInputs, p.attack, p.decay, p.sustain, p.release);
    setupEnvelope (filterEnv, filterInputs, p.filterAttack, p.filterDecay, p.filterSustain, p.filterRelease);

    // A note let go while it waited for a fade ends at the first tick once its held time is over.
    if (releaseIn == 0)
    {
        ampEnv.release();
        filterEnv.release();
        releaseIn = -1;
    }
    else if (releaseIn > 0)
    {
        releaseIn = std::max (0, releaseIn - controlInterval);
    }

    // Glide: exponential with a time constant of a quarter of the glide time.
    const double target = stepFor (note, periodShift);
    if (p.glide > 0.0005f)
    {
        glidePosition += (target - glidePosition) * (1.0 - std::exp (-4.0 * dt / p.glide));
        if (std::abs (target - glidePosition) < 0.0001)
            glidePosition = target;
    }
    else
    {
        glidePosition = target;
    }

    const double step = p.steppedGlide == 1 ? std::round (glidePosition) : glidePosition;

    lfoPhase = (float) (lfoPhase + p.lfoRate * dt);
    if (lfoPhase > 1.0f)
        lfoPhase -= std::floor (lfoPhase);
    // An LFO that modulates nothing contributes zeros either way.
    const bool lfoHeard = p.vibrato != 0.0f || p.lfoToFilter != 0.0f;
    const double lfo = lfoHeard ? std::sin (twoPi * lfoPhase) : 0.0;
    const double vibratoCents = p.vibrato * lfo;

    const double cents1 = oscillatorCents[0].centsFor (tuning, step) + bendCents + vibratoCents + keptCents[0];
    const double cents2 = oscillatorCents[1].centsFor (tuning, step + p.osc2Steps) + p.osc2Fine + bendCents + vibratoCents
                        + keptCents[1];

    // The frequencies and the key tracking's octaves are kept while cents and root stay.
    const bool pitchChanged = cents1 != pitch.cents1 || cents2 != pitch.cents2 || tuning.rootFrequency != pitch.root;
    if (pitchChanged)
    {
        pitch.cents1 = cents1;
        pitch.cents2 = cents2;
        pitch.root = tuning.rootFrequency;
        pitch.hz1 = tuning.rootFrequency * std::exp2 (cents1 / 1200.0);
        pitch.hz2 = tuning.rootFrequency * std::exp2 (cents2 / 1200.0);
        // A key map entry far out of range gives an infinite frequency; its octaves stay
        // finite, since key tracking at 0 would otherwise turn them into a NaN cutoff.
        pitch.octaves = std::log2 (std::clamp (pitch.hz1, 1.0, std::numeric_limits<double>::max()) / middleC);
    }
    const double f1 = pitch.hz1, f2 = pitch.hz2;

    // Unison copies, spread evenly from -1 to +1 in detune and pan.
    const int n = juce::jlimit (1, maxCopies, p.unison);
    const double fmax = 0.45 * rate;
    copies = n;
    const bool panChanged = n != panCopies || p.spread != panSpread;
    panCopies = n;
    panSpread = p.spread;
    const bool ratioChanged = n != ratioCopies || p.detune != ratioDetune || ratioDrifted;
    ratioCopies = n;
    ratioDetune = p.detune;
    ratioDrifted = p.drift != 0.0f;
    const bool incrementsChanged = pitchChanged || ratioChanged || ratioDrifted;

    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const double position = unisonPositions[(size_t) n][i];

        driftPhase[i] = (float) (driftPhase[i] + driftRate[i] * dt);
        if (driftPhase[i] > 1.0f)
            driftPhase[i] -= 1.0f;

        // Without drift a copy's ratio depends on the detune alone and is kept.
        double ratio = detuneRatio[i];
        if (p.drift != 0.0f)
        {
            const double driftValue = 0.6 * driftOffset[i] + 0.4 * std::sin (twoPi * driftPhase[i]);
            ratio = std::exp2 ((position * p.detune + driftValue * p.drift) / 1200.0);
        }
        else if (ratioChanged)
        {
            ratio = std::exp2 (position * p.detune / 1200.0);
            detuneRatio[i] = ratio;
        }

        if (incrementsChanged)
        {
            increment1[i] = (float) (std::min (f1 * ratio, fmax) / rate);
            increment2[i] = (float) (std::min (f2 * ratio, fmax) / rate);
        }

        if (panChanged)
        {
            const double angle = n == 1 ? juce::MathConstants<double>::pi / 4.0
                                        : (1.0 + position * p.spread) * juce::MathConstants<double>::pi / 4.0;
            gainLeft[i] = (float) (juce::MathConstants<double>::sqrt2 * std::cos (angle));
            gainRight[i] = (float) (juce::MathConstants<double>::sqrt2 * std::sin (angle));
        }
    }

    unisonNorm = unisonNorms[(size_t) n];

    // Filter: key tracking follows oscillator 1; the envelope spans +-5 octaves, the LFO +-2,
    // an MPE slide +-4.
    const bool mpe = ctx.midiInputMode == MidiInputMode::mpe;
    double octaves = p.keyTrack * pitch.octaves + p.filterEnvAmount * 5.0 * filterEnv.level + p.lfoToFilter * 2.0 * lfo;
    if (mpe)
        octaves += ctx.mpe.slideOctaves (channel);
    if (octaves != cutoffInputs.octaves || p.cutoff != cutoffInputs.cutoff || rate != cutoffInputs.rate)
    {
        const double cutoff = p.cutoff * std::exp2 (octaves);
        cutoffInputs = { octaves, p.cutoff, rate, cutoff < 16.0 ? 16.0 : std::min (cutoff, 0.46 * rate) };
    }
    const double cutoff = cutoffInputs.limited;
    if (cutoff != coefficientInputs.cutoff || p.resonance != coefficientInputs.resonance || rate != coefficientInputs.rate)
    {
        coefficientInputs = { cutoff, rate, p.resonance };
        filterCoeffs = SvfCoefficients::make (cutoff, p.resonance, rate);
    }

    const bool subAudio = (p.mix < 1.0f && ! (f1 >= lowestAudibleHz)) || (p.mix > 0.0f && ! (f2 >= lowestAudibleHz));
    if (subAudio)
        velocityGain = 0.0f;
    else if (mpe && pressure >= 0.0f)
    {
        // The pressure takes the velocity's place; the level glides to it.
        const float pressed = p.velocitySens * (pressure * pressure) + (1.0f - p.velocitySens);
        velocityGain += (pressed - velocityGain) * (float) (1.0 - std::exp (-dt / pressureSeconds));
    }
    else
        velocityGain = p.velocitySens * (noteVelocity * noteVelocity) + (1.0f - p.velocitySens);
}

int TessaronVoice::renderSegmentIntoLane (voicegroup::FilterInput& input, int lane, int offset, int numSamples)
{
    const auto& p = context->voiceParams;

    // The oscillators do not depend on the envelopes, so all copies are rendered for the
    // whole segment, the envelopes and the noise alongside. Should the amplitude envelope
    // finish inside it, the note is over and the rest of the segment no longer matters.
    unison::SegmentSteps steps;
    steps.amp = ampEnv;
    steps.filter = filterEnv;
    steps.random = rng;
    steps.noiseLevel = p.noise;
    const unison::SegmentSettings settings { p.wave1, p.wave2, p.pulseWidth, copies,
                                             eightValues (gainLeft), eightValues (gainRight),
                                             1.0f - p.mix, p.mix, unisonNorm, velocityGain, p.noise > 0.0f };
    unison::MixedSegment mixed;
    auto osc1 = unison::loadCopies (phase1, increment1, triState1, copies);
    auto osc2 = unison::loadCopies (phase2, increment2, triState2, copies);
    unison::renderSegment (settings, osc1, osc2, numSamples, steps, mixed);
    unison::storeCopies (osc1, phase1, triState1, copies);
    unison::storeCopies (osc2, phase2, triState2, copies);

    // Into this voice's lane for the shared filter.
    using voicegroup::FilterInput;
    FilterInput::putLane (input.channel[0], lane, offset, mixed.left, steps.end);
    FilterInput::putLane (input.channel[1], lane, offset, mixed.right, steps.end);
    FilterInput::putLane (input.gain, lane, offset, mixed.gain, steps.end);

    ampEnv = steps.amp;
    filterEnv = steps.filter;
    rng = steps.random;
    return steps.end;
}

int TessaronVoice::renderIntoLane (voicegroup::FilterInput& input, int lane, int from, int to, double bend,
                                   voicegroup::CoefficientSteps& coefficients)
{
    int done = from;
    while (done < to && ! ampEnv.isIdle())
    {
        if (controlCounter == 0)
            controlTick (bend);

        coefficients.add (done, filterCoeffs);
        const int segment = std::min (to - done, controlInterval - controlCounter);
        const int rendered = renderSegmentIntoLane (input, lane, done, segment);
        controlCounter = (controlCounter + rendered) % controlInterval;
        done += rendered;
    }

    // After the note's end.
    for (auto* rows : { &input.channel[0], &input.channel[1], &input.gain })
        voicegroup::FilterInput::fillLane (*rows, lane, done, to, 0.0f);
    if (done < to)
        coefficients.add (done, { 0.0f, 0.0f });
    return done;
}

double TessaronVoice::bendCents() const noexcept
{
    if (context->midiInputMode == MidiInputMode::mpe)
        return context->mpe.bendCents (channel, pitchWheel, context->bendRange);
    return (pitchWheel - 8192) / 8192.0 * context->bendRange;
}

bool TessaronVoice::rendersOneCopy() const noexcept
{
    // When a tick is due, `copies` is out of date, so this applies the same clamp as controlTick
    // to foresee its result.
    return controlCounter == 0 ? juce::jlimit (1, maxCopies, context->voiceParams.unison) == 1 : copies == 1;
}

void TessaronVoice::putIntoLane (unison::LaneVoices& voices, int lane) const noexcept
{
    voices.osc1.phase.set (lane, phase1[0]);
    voices.osc1.triState.set (lane, triState1[0]);
    voices.osc2.phase.set (lane, phase2[0]);
    voices.osc2.triState.set (lane, triState2[0]);
    voices.random[lane] = rng;
    putControlValuesIntoLane (voices, lane);
}

void TessaronVoice::putControlValuesIntoLane (unison::LaneVoices& voices, int lane) const noexcept
{
    voices.osc1.increment.set (lane, increment1[0]);
    voices.osc2.increment.set (lane, increment2[0]);
    voices.leftGain.set (lane, gainLeft[0]);
    voices.rightGain.set (lane, gainRight[0]);
    voices.norm.set (lane, unisonNorm);
    voices.voiceGain.set (lane, velocityGain);
    voices.filterG.set (lane, filterCoeffs.g);
    voices.filterK.set (lane, filterCoeffs.k);
    voices.amp[lane] = ampEnv;
    voices.filter[lane] = filterEnv;
}

void TessaronVoice::takeFromLane (const unison::LaneVoices& voices, int lane) noexcept
{
    // Increments, gains and norm are not read back, as only controlTick changes them.
    phase1[0] = voices.osc1.phase.get (lane);
    triState1[0] = voices.osc1.triState.get (lane);
    phase2[0] = voices.osc2.phase.get (lane);
    triState2[0] = voices.osc2.triState.get (lane);
    ampEnv = voices.amp[lane];
    filterEnv = voices.filter[lane];
    rng = voices.random[lane];
}

void TessaronVoice::tickInLane (unison::LaneVoices& voices, int lane, double bend)
{
    ampEnv = voices.amp[lane];
    filterEnv = voices.filter[lane];
    controlTick (bend);
    putControlValuesIntoLane (voices, lane);
}

void TessaronVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // A group of one, so a voice rendered alone takes the same path as voices rendered together.
    TessaronVoice* const self[] = { this };
    TessaronSynthesiser::renderTogether (self, 1, output, startSample, numSamples);
}
