#pragma once
// One-dimensional line filters behind the separable Gaussian blur. A line holds n samples of
// `channels` interleaved bytes (sample i of channel c at line[i * channels + c]); each channel is
// filtered on its own, so a strip of several image columns can be filtered as one line with
// more channels. Pure functions; any thread.
#include <cstdint>
#include <vector>

/** Fills kernel with the sampled Gaussian for sigma (taken as |sigma| + 1): an odd number N of
    taps, symmetric about N / 2, summing to 1, each the mean of the curve over its pixel. Returns N.
    The kernel is the caller's. */
int makeGaussianKernel(double sigma, std::vector<double>& kernel);

/** dst = src filtered by the N-tap kernel: the weighted sum plus 0.5, truncated. Near the ends, and
    for lines shorter than the kernel, only taps over existing samples are used and the result is
    divided by their weight. */
void convolveLine(const double* kernel, int taps, const uint8_t* src, uint8_t* dst, int n, int channels);

/** dst = mean of a box of w samples, rounded half up, over the samples inside the line. Odd w is
    centred; even w reaches one sample further right with alignment -1 or 0 and one sample further
    left with alignment +1. Costs the same for any w. */
void boxBlurLinePass(int w, int alignment, const uint8_t* src, uint8_t* dst, int n, int channels);
