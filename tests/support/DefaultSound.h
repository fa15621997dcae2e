#pragma once

#include "plugin/Parameters.h"

/** The voice snapshot of the instrument's default sound: every voice parameter at its
    default, converted as the processor converts it each block. A bare VoiceParams holds
    its construction values instead, a sound the instrument never starts with. */
inline VoiceParams defaultVoiceParams()
{
    VoiceParams voice;
    params::toVoiceParams (params::defaultValues(), voice);
    return voice;
}
