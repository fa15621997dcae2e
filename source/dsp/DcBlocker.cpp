#include "dsp/DcBlocker.h"

#include <cmath>

void DcBlocker::prepare (double sampleRate) noexcept
{
    pole = (float) std::exp (-2.0 * 3.141592653589793 * cutoffHz / sampleRate);
    reset();
}

void DcBlocker::process (float* samples, int count) noexcept
{
    float x1 = lastInput, y1 = lastOutput;
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        float y = (x - x1) + pole * y1;
        if (x == 0.0f && std::abs (y) < flushLevel)
            y = 0.0f;
        samples[i] = y;
        x1 = x;
        y1 = y;
    }
    lastInput = x1;
    lastOutput = y1;
}
