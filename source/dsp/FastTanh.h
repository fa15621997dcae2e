#pragma once

/**
    tanh for the output stage's soft clipping, on vectors of samples.

    Within 2e-7 of std::tanh for every float (the tests sweep the whole range): near
    zero an odd polynomial, relative error about one rounding, so quiet signals pass
    unchanged; further out 1 - 2 / (e^(2|x|) + 1), with the exponential from a power of
    two times a polynomial. tanh(+-0) is +-0, tanh(+-inf) is +-1, NaN stays NaN.

    The arithmetic is one template for float and the vector types (FastTanhKernel.h), so
    a float and every width give the same bits.
*/

/** tanh of one sample. */
float fastTanh (float x) noexcept;

/** tanh of every sample, in place: eight at a time where the AVX kernels run, else four;
    the samples after the last whole vector one by one. Same bits as fastTanh. */
void tanhInPlace (float* samples, int count) noexcept;
