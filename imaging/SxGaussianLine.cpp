/*
 * Filters one line of interleaved bytes, either with weighted taps or with a running box mean.
 * makeGaussianKernel builds the weights for convolveLine, while boxBlurLinePass needs only a
 * width. Both line functions turn away empty input and then pick a template by channel count. Near
 * the ends the window shrinks to the samples that exist and the divisor shrinks with it, so edges
 * do not darken. Scratch buffers are thread_local, so calls on different threads share none.
 */
#include "imaging/SxGaussianLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int makeGaussianKernel(double sigma, std::vector<double>& kernel)
{
    // One unit wider than asked for, so sigma 0 still blurs.
    const double s = std::fabs(sigma) + 1.0;
    // The half width ceil(2s - 0.5) is the last pixel whose left edge still lies before the
    // cut-off at 2s. Sigma 0 gives s = 1, ceil(1.5) = 2 and 5 taps; sigma 1 gives s = 2, ceil(3.5)
    // = 4 and 9 taps.
    const int taps = std::max(1, static_cast<int>(std::ceil(2.0 * s - 0.5) * 2.0 + 1.0));
    const int centre = taps / 2;
    const double twoSigmaSquared = 2.0 * s * s;
    kernel.assign(static_cast<size_t>(taps), 0.0);

    for (int k = centre + 1; k < taps; ++k)
    {
        const double d = k - centre;
        double sum = 0.0;
        for (int m = 1; m <= 50; ++m)
        {
            // Fifty points from d - 0.48 to d + 0.5. Points past 2s add nothing but still count in
            // the division by 50, so the outermost tap fades: with s = 1 and d = 2 only about half
            // of its points contribute.
            const double x = d - 0.5 + 0.02 * m;
            if (x <= 2.0 * s)
                sum += std::exp(-x * x / twoSigmaSquared);
        }
        kernel[static_cast<size_t>(k)] = sum / 50.0;
    }
    for (int k = 0; k < centre; ++k)
        kernel[static_cast<size_t>(k)] = kernel[static_cast<size_t>(taps - 1 - k)];
    double centreSum = 0.0;
    // The centre pixel takes 51 points, both ends included, so that its own sum is symmetric;
    // hence the division by 51.
    for (int m = 0; m <= 50; ++m)
    {
        const double x = -0.5 + 0.02 * m;
        centreSum += std::exp(-x * x / twoSigmaSquared);
    }
    kernel[static_cast<size_t>(centre)] = centreSum / 51.0;

    // The cut-off and the sampling leave the sum away from 1. convolveLine does not divide in the
    // middle of a line, so flat areas would change brightness without this step.
    double total = 0.0;
    for (double tap : kernel)
        total += tap;
    for (double& tap : kernel)
        tap /= total;
    return taps;
}

namespace
{
inline uint8_t roundedByte(double v)
{
    v += 0.5;
    // The negated test also sends NaN to 0. Both limits are checked before the cast, because
    // converting an out-of-range double to int is undefined.
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : static_cast<uint8_t>(static_cast<int>(v));
}

// Sums taps firstTap..lastTap over the samples they cover, channel by channel, into acc; every
// channel sums its taps in ascending order whatever the channel count, so a strip of columns
// filtered as one wide line gives the same values as each column alone.
template <int CH>
inline void accumulate(const double* kernel, int firstTap, int lastTap, const double* in, int firstSample, int channels,
                       double* __restrict acc)
{
    const int ch = CH > 0 ? CH : channels;
    const double* sample = in + static_cast<size_t>(firstSample) * static_cast<size_t>(ch);
    // The first tap overwrites acc, so callers need not clear it between outputs, but firstTap
    // must not exceed lastTap.
    const double w0 = kernel[firstTap];
    for (int c = 0; c < ch; ++c)
        acc[c] = w0 * sample[c];
    for (int k = firstTap + 1; k <= lastTap; ++k)
    {
        const double w = kernel[k];
        sample += ch;
        for (int c = 0; c < ch; ++c)
            acc[c] += w * sample[c];
    }
}

// Channel counts known at compile time keep the sums in registers; 0 is any count.
template <int CH>
void convolveLineImpl(const double* kernel, int taps, const uint8_t* src, uint8_t* dst, int n, int channels)
{
    const int ch = CH > 0 ? CH : channels;
    const int h = taps / 2;
    thread_local std::vector<double> widened;
    thread_local std::vector<double> accStorage;
    // The whole line is copied to doubles before any output is written, so src and dst may be the
    // same line.
    widened.resize(static_cast<size_t>(n) * static_cast<size_t>(ch));
    for (size_t i = 0; i < widened.size(); ++i)
        widened[i] = src[i];
    const double* in = widened.data();
    double localAcc[CH > 0 ? CH : 1];
    if (CH == 0)
        accStorage.resize(static_cast<size_t>(ch));
    double* acc = CH > 0 ? localAcc : accStorage.data();

    auto emit = [&](int o)
    {
        uint8_t* out = dst + static_cast<size_t>(o) * static_cast<size_t>(ch);
        for (int c = 0; c < ch; ++c)
            out[c] = roundedByte(acc[c]);
    };
    auto emitNormalised = [&](int o, double weight)
    {
        uint8_t* out = dst + static_cast<size_t>(o) * static_cast<size_t>(ch);
        for (int c = 0; c < ch; ++c)
            out[c] = roundedByte(acc[c] / weight);
    };
    auto tapSum = [&](int first, int last)
    {
        double sum = 0.0;
        for (int k = first; k <= last; ++k)
            sum += kernel[k];
        return sum;
    };

    if (n >= taps)
    {
        // At the left end, taps before h - o would fall on negative positions. With 5 taps, h = 2
        // and output 0 uses taps 2..4 on samples 0..2.
        for (int o = 0; o < h; ++o)
        {
            accumulate<CH>(kernel, h - o, taps - 1, in, 0, channels, acc);
            emitNormalised(o, tapSum(h - o, taps - 1));
        }
        for (int o = h; o < n - h; ++o)
        {
            accumulate<CH>(kernel, 0, taps - 1, in, o - h, channels, acc);
            emit(o);
        }
        for (int o = std::max(h, n - h); o < n; ++o)
        {
            accumulate<CH>(kernel, 0, h + n - 1 - o, in, o - h, channels, acc);
            emitNormalised(o, tapSum(0, h + n - 1 - o));
        }
        return;
    }
    for (int o = 0; o < n; ++o)
    {
        // Inputs i with tap h - o + i inside the kernel.
        const int firstSample = std::max(0, o - h);
        // Both ends can be cut at once here. With n = 3 and 5 taps, output 1 covers samples 0..2
        // with taps 1..3.
        const int lastSample = std::min(n - 1, o + h);
        const int firstTap = h - o + firstSample;
        const int lastTap = h - o + lastSample;
        accumulate<CH>(kernel, firstTap, lastTap, in, firstSample, channels, acc);
        emitNormalised(o, tapSum(firstTap, lastTap));
    }
}

// The mean (S + m / 2) / m in unsigned integers. Below 65536 samples a float division gives the
// same quotient (the sum stays under 2^24 and the quotient's fraction is at least 1 / m), and it
// vectorises where an integer division does not.
template <int CH> inline void writeMeans(const int32_t* __restrict sum, int m, uint8_t* __restrict out, int channels)
{
    const int ch = CH > 0 ? CH : channels;
    // Adding half the count before a truncating division rounds halves up: a sum of 10 over 4
    // samples gives 12 / 4 = 3.
    const int32_t half = m / 2;
    if (m < 65536)
    {
        const float divisor = static_cast<float>(m);
        for (int c = 0; c < ch; ++c)
            out[c] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(sum[c] + half) / divisor));
    }
    else
        for (int c = 0; c < ch; ++c)
            out[c] = static_cast<uint8_t>(static_cast<uint32_t>(sum[c] + half) / static_cast<uint32_t>(m));
}

// Slides one running sum per channel along the line. A leaving sample is read from src again after
// earlier outputs are written, so src and dst must not overlap, unlike in convolveLineImpl.
template <int CH> void boxLineImpl(int w, int alignment, const uint8_t* src, uint8_t* dst, int n, int channels)
{
    const int ch = CH > 0 ? CH : channels;
    const size_t stride = static_cast<size_t>(ch);
    // The window of output o is o - before .. o + after.
    int before, after;
    if (w % 2 == 1)
        before = after = (w - 1) / 2;
    else if (alignment > 0)
        before = w / 2, after = w / 2 - 1;
    else
        before = w / 2 - 1, after = w / 2;

    // Sums of at most 255 * n stay far below 2^31 for any line an image can have.
    thread_local std::vector<int32_t> sums;
    sums.assign(stride, 0);
    int32_t* __restrict sum = sums.data();
    for (int i = 0; i <= std::min(after, n - 1); ++i)
        for (int c = 0; c < ch; ++c)
            sum[c] += src[static_cast<size_t>(i) * stride + static_cast<size_t>(c)];

    auto windowSize = [&](int o) { return std::min(o + after, n - 1) - std::max(o - before, 0) + 1; };
    // Moves the window from o - 1 to o, so outputs must be visited in order, one call for each.
    // Samples beyond either end are skipped, in step with windowSize.
    auto step = [&](int o)
    {
        const int entering = o + after;
        const int leaving = o - before - 1;
        if (entering < n)
            for (int c = 0; c < ch; ++c)
                sum[c] += src[static_cast<size_t>(entering) * stride + static_cast<size_t>(c)];
        if (leaving >= 0)
            for (int c = 0; c < ch; ++c)
                sum[c] -= src[static_cast<size_t>(leaving) * stride + static_cast<size_t>(c)];
    };

    // Outputs whose window lies wholly inside the line: one sample enters, one leaves, m = w.
    const int firstFull = std::max(before + 1, 1);
    const int lastFull = n - 1 - after;
    int o = 0;
    writeMeans<CH>(sum, windowSize(0), dst, channels);
    for (o = 1; o < std::min(firstFull, n); ++o)
    {
        step(o);
        writeMeans<CH>(sum, windowSize(o), dst + static_cast<size_t>(o) * stride, channels);
    }
    // Needs no end tests, since one sample enters and one leaves at each step. With w = 5 and n =
    // 10 it covers outputs 3..7. When the window is wider than the line, this loop is skipped and
    // o carries on into the tail loop.
    for (; o <= lastFull; ++o)
    {
        const uint8_t* entering = src + static_cast<size_t>(o + after) * stride;
        const uint8_t* leaving = src + static_cast<size_t>(o - before - 1) * stride;
        for (int c = 0; c < ch; ++c)
            sum[c] += static_cast<int32_t>(entering[c]) - static_cast<int32_t>(leaving[c]);
        writeMeans<CH>(sum, w, dst + static_cast<size_t>(o) * stride, channels);
    }
    for (; o < n; ++o)
    {
        step(o);
        writeMeans<CH>(sum, windowSize(o), dst + static_cast<size_t>(o) * stride, channels);
    }
}
} // namespace

void convolveLine(const double* kernel, int taps, const uint8_t* src, uint8_t* dst, int n, int channels)
{
    if (n <= 0 || taps <= 0 || channels <= 0)
        return;
    if (channels == 4)
        convolveLineImpl<4>(kernel, taps, src, dst, n, channels);
    else if (channels == 64)
        convolveLineImpl<64>(kernel, taps, src, dst, n, channels);
    else if (channels == 1)
        convolveLineImpl<1>(kernel, taps, src, dst, n, channels);
    else
        convolveLineImpl<0>(kernel, taps, src, dst, n, channels);
}

void boxBlurLinePass(int w, int alignment, const uint8_t* src, uint8_t* dst, int n, int channels)
{
    if (n <= 0 || channels <= 0)
        return;
    // A box without samples has no mean, and w = 0 would give writeMeans a count of 0 to divide
    // by, so the line is copied.
    if (w < 1)
    {
        std::memmove(dst, src, static_cast<size_t>(n) * static_cast<size_t>(channels));
        return;
    }
    if (channels == 4)
        boxLineImpl<4>(w, alignment, src, dst, n, channels);
    else if (channels == 64)
        boxLineImpl<64>(w, alignment, src, dst, n, channels);
    else if (channels == 1)
        boxLineImpl<1>(w, alignment, src, dst, n, channels);
    else
        boxLineImpl<0>(w, alignment, src, dst, n, channels);
}
