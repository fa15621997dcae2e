#pragma once

#include <array>
#include <cstddef>
#include <vector>

/**
    The tuning core: a self-contained tuning value and its pitch arithmetic.

    @code
        mt::Tuning t;                          // 12-TET on middle C
        const double steps[] = { 77.965 };     // Carlos Alpha: one degree, period = step
        t.setScale (steps, 1);
        int step = t.stepForNote (61);         // 1
        double hz = t.frequencyForStep (step); // root * 2^(77.965 / 1200)
    @endcode

    Pitches are held as cents above the root in double precision; a frequency is
    derived only at the very end from the root frequency.
*/
namespace mt
{

/** Key-map value of a key that plays nothing. */
constexpr int mutedKey = -1000000;

/** The most degrees a scale may have. */
constexpr std::size_t maxDegrees = 4096;

/** Layout values of the `layout` parameter. */
enum Layout { continuousLayout = 0, pianoFingeringLayout = 1, keyMapLayout = 2 };

using KeyMap = std::array<int, 128>;

/** Integer division rounding toward minus infinity: floorDiv (-1, 12) is -1. b must not be 0. */
constexpr long long floorDiv (long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

/** The initial key map: key k plays step k - 60. */
KeyMap defaultKeyMap();

/** One complete tuning: scale, root, stretch, transposition and key layout.
    Plain copyable value; rebuilding an existing one never allocates. */
struct Tuning
{
    int rootNote = 60;                    ///< MIDI note that plays step 0
    double rootFrequency = 261.6255653;   ///< frequency of step 0 in Hz
    double stretch = 0.0;                 ///< cents added to every period
    int transpose = 0;                    ///< whole steps added to every key's step
    int layout = continuousLayout;        ///< 0 continuous, 1 piano fingering, 2 own key map
    KeyMap keyMap = defaultKeyMap();      ///< used by layout 2: step per key or mutedKey
    std::vector<double> degrees;          ///< cents of the N degrees of one period, degrees[0] == 0
    double period = 1200.0;               ///< the repeating interval in cents

    /** 12-tone equal temperament on middle C. */
    Tuning();

    /** Installs a scale in setscale form: the cents of degrees 1..n-1, then the period.
        A count of 0 gives 12-TET; more than 4096 values are cut; a period of 0.5 cents
        or less becomes 1200. */
    void setScale (const double* values, std::size_t count);

    /** The scale step that a MIDI key plays under the layout. Muted keys and keys
        outside 0..127 give step 0 in the own key map layout. */
    int stepForNote (int note) const;

    /** Cents above the root of a possibly fractional step, stretch included;
        fractional steps interpolate linearly between neighbouring steps. */
    double centsForStep (double step) const;

    /** rootFrequency * 2^(centsForStep(step) / 1200). */
    double frequencyForStep (double step) const;

    /** The scale in setscale form: degrees 1..N-1 followed by the period. */
    std::vector<double> toScalaCents() const;

private:
    double centsForIntegerStep (long long step) const;
};

} // namespace mt
