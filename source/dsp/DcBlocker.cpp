#include "dsp/DcBlocker.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** One sample of one channel; x1 and y1 are its previous input and output. */
    inline float blockStep (float x, float& x1, float& y1, float pole) noexcept
    {
        float y = (x - x1) + pole * y1;
        if (x == 0.0f && std::abs (y) < DcBlocker::flushLevel)
            y = 0.0f;
        x1 = x;
        y1 = y;
        return y;
    }
}

void DcBlocker::prepare (double sampleRate) noexcept
{
    pole = (float) std::exp (-2.0 * 3.141592653589793 * cutoffHz / sampleRate);
    reset();
}

void DcBlocker::reset() noexcept
{
    std::fill (std::begin (lastInput), std::end (lastInput), 0.0f);
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
}

void DcBlocker::process (float* const* channels, int numChannels, int offset, int count) noexcept
{
    const int n = std::min (numChannels, maxChannels);

    // Silence in and nothing left to decay: silence out, without the recursion's cost.
    // While something sounds the first samples tell; in silence every sample is looked
    // at, in a loop the compiler vectorises.
    auto sounds = [] (float x) { return std::abs (x) > 0.0f; };
    auto anythingSounds = [&] {
        for (int ch = 0; ch < n; ++ch)
            if (sounds (lastInput[ch]) || sounds (lastOutput[ch]) || (count > 0 && sounds (channels[ch][offset])))
                return true;
        float loudest = 0.0f;
        for (int ch = 0; ch < n; ++ch)
            for (int i = 0; i < count; ++i)
                loudest = std::max (loudest, std::abs (channels[ch][offset + i]));
        return loudest > 0.0f;
    };
    if (! anythingSounds())
        return;

    if (n == 2)
    {
        // Both channels in one loop, so that their recursions overlap.
        float* left = channels[0] + offset;
        float* right = channels[1] + offset;
        float x1l = lastInput[0], y1l = lastOutput[0], x1r = lastInput[1], y1r = lastOutput[1];
        for (int i = 0; i < count; ++i)
        {
            left[i] = blockStep (left[i], x1l, y1l, pole);
            right[i] = blockStep (right[i], x1r, y1r, pole);
        }
        lastInput[0] = x1l;
        lastOutput[0] = y1l;
        lastInput[1] = x1r;
        lastOutput[1] = y1r;
    }
    else if (n == 1)
    {
        float* samples = channels[0] + offset;
        for (int i = 0; i < count; ++i)
            samples[i] = blockStep (samples[i], lastInput[0], lastOutput[0], pole);
    }
}
