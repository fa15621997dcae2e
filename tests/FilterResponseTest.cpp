#include "AudioAnalysis.h"
#include "dsp/SignalPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;

    /** The gain at `frequency` of the state-variable filter with cutoff fc and damping k:
        the analog prototypes H(s) under the bilinear transform, which maps the digital
        frequency f to the analog tan(pi f / rate) / tan(pi fc / rate) (fc itself to 1). */
    double analyticGain (FilterMode mode, double frequency, double fc, double k)
    {
        const double omega = std::tan (M_PI * frequency / sampleRate) / std::tan (M_PI * fc / sampleRate);
        const std::complex<double> s (0.0, omega);
        const auto denominator = s * s + k * s + 1.0;
        switch (mode)
        {
            case FilterMode::LowPass:  return std::abs (1.0 / denominator);
            case FilterMode::BandPass: return std::abs (k * s / denominator);
            case FilterMode::HighPass: return std::abs (s * s / denominator);
            case FilterMode::Notch:    return std::abs ((s * s + 1.0) / denominator);
        }
        return 0.0;
    }

    /** A sine of amplitude 1 through the filter; the gain measured after it has settled. */
    double measuredGain (FilterMode mode, double frequency, const SvfCoefficients& coeffs)
    {
        constexpr int settle = 48000, measure = 24000;
        SvfState state;
        std::vector<float> out ((size_t) measure);
        for (int i = 0; i < settle + measure; ++i)
        {
            const auto x = (float) std::sin (2.0 * M_PI * frequency * i / sampleRate);
            const float y = svfProcess (state, coeffs, mode, x);
            if (i >= settle)
                out[(size_t) (i - settle)] = y;
        }
        return analysis::amplitudeAt (out.data(), measure, frequency, sampleRate);
    }

    const char* modeName (FilterMode mode)
    {
        switch (mode)
        {
            case FilterMode::LowPass:  return "low-pass";
            case FilterMode::BandPass: return "band-pass";
            case FilterMode::HighPass: return "high-pass";
            case FilterMode::Notch:    return "notch";
        }
        return "?";
    }
}

TEST (FilterResponse, GainAroundTheCutoffFollowsTheAnalyticResponse)
{
    // Resonance 0 is Q 0.5 (k = 2), resonance 1 Q 25 (k = 0.04); beyond 0..1 it is held there.
    const struct { float resonance; double k; } resonances[] = { { 0.0f, 2.0 }, { 1.0f, 0.04 }, { -0.5f, 2.0 }, { 3.0f, 0.04 } };

    for (double fc : { 1000.0, 5000.0 })
        for (const auto& r : resonances)
        {
            const auto coeffs = SvfCoefficients::make (fc, r.resonance, sampleRate);
            for (auto mode : { FilterMode::LowPass, FilterMode::BandPass, FilterMode::HighPass, FilterMode::Notch })
                for (double frequency : { fc / 4.0, fc, 4.0 * fc })
                {
                    SCOPED_TRACE (testing::Message() << modeName (mode) << ", cutoff " << fc << " Hz, resonance "
                                                     << r.resonance << ", at " << frequency << " Hz");
                    const double expected = analyticGain (mode, frequency, fc, r.k);
                    const double measured = measuredGain (mode, frequency, coeffs);
                    // Within 0.05 dB, or 1e-3 absolute where the response is near zero
                    // (the notch at its centre).
                    EXPECT_NEAR (measured, expected, std::max (expected * 0.006, 1e-3));
                }
        }
}
