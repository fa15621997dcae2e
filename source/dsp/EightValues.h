#pragma once

/**
    Eight floats, one per vector lane: the unison copies of a voice, or the voices of a
    group. Plain floats, so the voice and the kernels' interfaces hold no vector types;
    the kernels load them into vectors of four or eight lanes and store them back.
*/
struct EightValues
{
    static constexpr int size = 8;
    alignas (16) float values[size];

    float get (int i) const noexcept { return values[i]; }
    void set (int i, float value) noexcept { values[i] = value; }

    const float* data() const noexcept { return values; }
    float* data() noexcept { return values; }
};

/** The widest vector: eight floats. Counts of samples that vectors read whole are
    rounded up to it. */
constexpr int widestVector = EightValues::size;

constexpr int roundUpToWidestVector (int count) noexcept
{
    return (count + widestVector - 1) / widestVector * widestVector;
}
