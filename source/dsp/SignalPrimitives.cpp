#include "dsp/SignalPrimitives.h"

// Out of line, so that the record's own step is the one function of the voice's plain
// code, not an inline copy that an object compiled for another instruction set could supply.
float VoiceEnvelope::step() noexcept
{
    return stepEnvelope (*this);
}
