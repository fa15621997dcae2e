#include "dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    float floatWithBits (std::uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (a)) == 0;
    }

    /** Every 61st bit pattern of the whole float range (both signs, denormals, infinities,
        NaNs), then every float of [0.5, 0.75], where the two forms meet. */
    std::vector<float> sweep()
    {
        std::vector<float> values;
        values.reserve ((size_t) ((1ull << 32) / 61 + (1ull << 22)));
        for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 61)
            values.push_back (floatWithBits ((std::uint32_t) bits));
        for (float x = 0.5f; x <= 0.75f; x = std::nextafter (x, 1.0f))
            values.push_back (x);
        return values;
    }
}

TEST (FastTanh, FollowsTheLibraryTanhOverTheWholeFloatRange)
{
    const auto values = sweep();
    auto vectorised = values;
    tanhInPlace (vectorised.data(), (int) vectorised.size());

    double worst = 0.0;
    float worstAt = 0.0f;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const float x = values[i];
        const float scalar = fastTanh (x);
        ASSERT_TRUE (sameBits (vectorised[i], scalar)) << "vectors and floats differ at " << x;

        if (std::isnan (x))
        {
            ASSERT_TRUE (std::isnan (scalar)) << "NaN in, " << scalar << " out";
            continue;
        }
        const double error = std::abs ((double) scalar - (double) std::tanh (x));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    }
    EXPECT_LE (worst, 2e-7) << "at " << worstAt;
}

TEST (FastTanh, KeepsSignsLimitsAndSmallValues)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE (sameBits (fastTanh (0.0f), 0.0f));
    EXPECT_TRUE (sameBits (fastTanh (-0.0f), -0.0f));
    EXPECT_EQ (fastTanh (inf), 1.0f);
    EXPECT_EQ (fastTanh (-inf), -1.0f);
    EXPECT_EQ (fastTanh (std::numeric_limits<float>::max()), 1.0f);
    EXPECT_EQ (fastTanh (-std::numeric_limits<float>::max()), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));

    // Quiet signals and denormals pass unchanged (tanh x differs from x by x^3 / 3).
    for (float x : { 1.0e-40f, -1.0e-40f, std::numeric_limits<float>::min(), 1.0e-6f, -3.0e-5f, 2.4e-4f })
        EXPECT_TRUE (sameBits (fastTanh (x), x)) << x;

    // The soft clipper's reference points: full scale at 0 dB and +6 dB.
    EXPECT_NEAR (fastTanh (1.0f), 0.7615942f, 1e-7f);
    EXPECT_NEAR (fastTanh (1.9952623f), 0.9637f, 1e-4f);
}

TEST (FastTanh, InPlaceHandlesEveryLengthAndLeavesTheRestAlone)
{
    // Lengths around the vector widths: the last samples are not a whole vector.
    for (int count = 0; count <= 19; ++count)
    {
        std::vector<float> samples (24);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.37f * (float) i - 3.0f;
        const auto original = samples;

        tanhInPlace (samples.data(), count);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const float expected = (int) i < count ? fastTanh (original[i]) : original[i];
            ASSERT_TRUE (sameBits (samples[i], expected)) << "length " << count << ", sample " << i;
        }
    }
}
