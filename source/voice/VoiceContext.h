#pragma once

#include "tuning/Tuning.h"
#include "voice/MidiInputMode.h"
#include "voice/MpeZones.h"

#include <cstdint>
#include <limits>

/** The per-block copy of the voice parameters, converted for the voices.
    Written by the processor at the start of every block on the audio thread. */
struct VoiceParams
{
    int wave1 = 2;
    int wave2 = 3;
    int osc2Steps = 0;
    float osc2Fine = 0.0f;          ///< cents
    float mix = 0.0f;
    float pulseWidth = 0.5f;
    float noise = 0.0f;
    int unison = 1;                 ///< the voice clamps it to 1..8
    float detune = 0.0f;            ///< cents
    float spread = 0.0f;
    float drift = 0.0f;             ///< cents
    int filterType = 0;
    float cutoff = 8000.0f;         ///< Hz
    float resonance = 0.1f;
    float filterEnvAmount = 0.0f;
    float keyTrack = 0.5f;
    float attack = 0.01f, decay = 0.2f;   ///< seconds
    float sustain = 0.8f;
    float release = 0.3f;                 ///< seconds
    float filterAttack = 0.01f, filterDecay = 0.4f;
    float filterSustain = 0.3f;
    float filterRelease = 0.4f;
    float lfoRate = 5.0f;           ///< Hz
    float vibrato = 0.0f;           ///< cents
    float lfoToFilter = 0.0f;
    float glide = 0.0f;             ///< seconds
    int steppedGlide = 0;           ///< 1 = "In Stufen"
    float velocitySens = 0.7f;
};

/** The record every voice points to. Owned by the processor; touched only on the
    audio thread while audio runs. */
struct VoiceContext
{
    VoiceParams voiceParams;
    mt::Tuning tuning;                                           ///< the live tuning
    float bendRange = 200.0f;                                    ///< cents for a full pitch-wheel deflection
    double lastStep = std::numeric_limits<double>::quiet_NaN();  ///< glide origin of the next note
    std::uint32_t noteSeed = 0x1234567u;                         ///< seed of every note start's random values
    MidiInputMode midiInputMode = MidiInputMode::normal;        ///< how the channels are read
    MpeZones mpe;                                                ///< zones and per-channel values in MPE mode
};
