#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/**
    Measurements on rendered audio for tests: pitch from zero crossings, level, and the
    magnitude at a chosen frequency.
*/
namespace analysis
{

/** Fractional sample positions where the signal crosses zero going up (linear
    interpolation between the two samples around each crossing). */
inline std::vector<double> risingZeroCrossings (const float* x, int numSamples)
{
    std::vector<double> crossings;
    for (int i = 1; i < numSamples; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back (i - 1 + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]));
    return crossings;
}

/** Mean frequency over the whole periods between the first and last rising zero
    crossing; 0 when there are fewer than two. Precise for clean periodic signals. */
inline double frequencyByZeroCrossings (const float* x, int numSamples, double sampleRate)
{
    const auto crossings = risingZeroCrossings (x, numSamples);
    if (crossings.size() < 2)
        return 0.0;
    return sampleRate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

inline double frequencyByZeroCrossings (const std::vector<float>& x, int start, int end, double sampleRate)
{
    end = std::min (end, (int) x.size());
    return frequencyByZeroCrossings (x.data() + start, end - start, sampleRate);
}

/** Frequency of every single period between successive rising zero crossings. */
inline std::vector<double> periodFrequencies (const float* x, int numSamples, double sampleRate)
{
    const auto crossings = risingZeroCrossings (x, numSamples);
    std::vector<double> result;
    for (size_t i = 1; i < crossings.size(); ++i)
        result.push_back (sampleRate / (crossings[i] - crossings[i - 1]));
    return result;
}

/** The interval from reference to f in cents. */
inline double centsBetween (double f, double reference)
{
    return 1200.0 * std::log2 (f / reference);
}

inline double rms (const float* x, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) x[i] * x[i];
    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

inline double rms (const std::vector<float>& x, int start, int end)
{
    end = std::min (end, (int) x.size());
    return rms (x.data() + start, end - start);
}

inline float peak (const std::vector<float>& x, int start = 0, int end = -1)
{
    if (end < 0 || end > (int) x.size())
        end = (int) x.size();
    float result = 0.0f;
    for (int i = start; i < end; ++i)
        result = std::max (result, std::abs (x[(size_t) i]));
    return result;
}

/** Amplitude of the component at `frequency` (Hann-windowed single-bin DFT, scaled so a
    sine of amplitude A reads about A when the window holds many periods). */
inline double amplitudeAt (const float* x, int numSamples, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (numSamples - 1));
        re += window * x[i] * std::cos (w * i);
        im -= window * x[i] * std::sin (w * i);
        windowSum += window;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

} // namespace analysis
