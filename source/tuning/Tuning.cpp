#include "tuning/Tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mt
{

namespace
{
    constexpr double twelve[] = { 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 };
}

KeyMap defaultKeyMap()
{
    KeyMap map {};
    for (int k = 0; k < 128; ++k)
        map[(size_t) k] = k - 60;
    return map;
}

Tuning::Tuning()
{
    degrees.reserve (maxDegrees + 1);
    setScale (nullptr, 0);
}

void Tuning::setScale (const double* values, std::size_t count)
{
    if (count == 0 || values == nullptr)
    {
        values = twelve;
        count = std::size (twelve);
    }

    count = std::min (count, maxDegrees);

    degrees.resize (count);
    degrees[0] = 0.0;
    for (std::size_t i = 1; i < count; ++i)
        degrees[i] = values[i - 1];

    const double last = values[count - 1];
    period = last > 0.5 ? last : 1200.0;
}

int Tuning::stepForNote (int note) const
{
    if (layout == keyMapLayout)
    {
        if (note < 0 || note > 127 || keyMap[(size_t) note] == mutedKey)
            return 0;
        // Saturated: a restored map may hold any int, and the sum must not overflow.
        const long long step = (long long) keyMap[(size_t) note] + transpose;
        return (int) std::clamp (step, (long long) std::numeric_limits<int>::min(), (long long) std::numeric_limits<int>::max());
    }

    if (layout != pianoFingeringLayout)
        return note - rootNote + transpose;

    // Piano fingering: twelve keys span one period, each key takes the degree
    // nearest its 12-tone position; ties keep the lower index.
    const int x = note - rootNote;
    const int o = (int) floorDiv (x, 12);
    const int p = x - 12 * o;
    const double target = p / 12.0 * period;

    constexpr double tieMargin = 1e-9;
    const int n = (int) degrees.size();
    double best = 1e12;
    int bestIndex = 0;

    for (int i = 0; i < n; ++i)
    {
        const double distance = std::abs (degrees[(size_t) i] - target);
        if (distance < best - tieMargin)
        {
            best = distance;
            bestIndex = i;
        }
    }

    if (std::abs (period - target) < best - tieMargin)
        bestIndex = n;

    return bestIndex + n * o + transpose;
}

double Tuning::centsForIntegerStep (long long k) const
{
    const long long n = (long long) degrees.size();
    const long long o = floorDiv (k, n);
    const long long j = k - o * n;
    return ((double) o * period + degrees[(size_t) j]) * (period + stretch) / period;
}

double Tuning::centsForStep (double step) const
{
    const double whole = std::floor (step);
    const double fraction = step - whole;
    const auto i = (long long) whole;
    const double low = centsForIntegerStep (i);

    if (fraction < 1e-9)
        return low;

    return low + (centsForIntegerStep (i + 1) - low) * fraction;
}

double Tuning::frequencyForStep (double step) const
{
    return rootFrequency * std::pow (2.0, centsForStep (step) / 1200.0);
}

std::vector<double> Tuning::toScalaCents() const
{
    std::vector<double> values (degrees.begin() + 1, degrees.end());
    values.push_back (period);
    return values;
}

} // namespace mt
