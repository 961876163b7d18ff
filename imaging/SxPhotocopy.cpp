/*
 * Turns an image into a black-and-white drawing by comparing two blurs of its lightness. Each
 * filter entry point copies the overlap of its images into a plane of one byte per pixel, and
 * photocopyPlane blurs that plane twice, columns first and then rows. It counts the ratios between
 * the blurs to find two ramps, then hands one grey per pixel to the entry point's write callback.
 * The plane is a private copy that gets overwritten, so source and destination can be the same
 * image. Both ramps depend on whole-image counts, so the last step cannot start before the blurs
 * and the counting are done.
 */
#include "imaging/SxPhotocopy.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxIntColourModels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

// Sigma must be above zero, since every exponent and scale below divides by it. The callers here
// get it from sigmaReaching with a radius of at least 1.
void computeDericheCoefficients(SxDericheCoefficients& set, double sigma)
{
    const double div = std::sqrt(2.0 * M_PI) * sigma;
    const double x0 = -1.783 / sigma, x1 = -1.723 / sigma, x2 = 0.6318 / sigma, x3 = 1.997 / sigma;
    const double x4 = 1.6803 / div, x5 = 3.735 / div, x6 = -0.6803 / div, x7 = -0.2598 / div;
    double* np = set.np;
    double* dp = set.dp;
    np[0] = x4 + x6;
    np[1] = std::exp(x1) * (x7 * std::sin(x3) - (x6 + 2 * x4) * std::cos(x3)) +
            std::exp(x0) * (x5 * std::sin(x2) - (2 * x6 + x4) * std::cos(x2));
    np[2] = 2 * std::exp(x0 + x1) *
                ((x4 + x6) * std::cos(x3) * std::cos(x2) - x5 * std::cos(x3) * std::sin(x2) -
                 x7 * std::cos(x2) * std::sin(x3)) +
            x6 * std::exp(2 * x0) + x4 * std::exp(2 * x1);
    np[3] = std::exp(x1 + 2 * x0) * (x7 * std::sin(x3) - x6 * std::cos(x3)) +
            std::exp(x0 + 2 * x1) * (x5 * std::sin(x2) - x4 * std::cos(x2));
    np[4] = 0.0;
    dp[0] = 0.0;
    dp[1] = -2 * std::exp(x1) * std::cos(x3) - 2 * std::exp(x0) * std::cos(x2);
    dp[2] = 4 * std::cos(x3) * std::cos(x2) * std::exp(x0 + x1) + std::exp(2 * x1) + std::exp(2 * x0);
    dp[3] = -2 * std::cos(x2) * std::exp(x0 + 2 * x1) - 2 * std::cos(x3) * std::exp(x1 + 2 * x0);
    dp[4] = std::exp(2 * x0 + 2 * x1);
    // The backward pass leaves out the centre sample, which the forward pass already weighs with
    // np[0]. Counting it in both would make the kernel too heavy in the middle.
    set.nm[0] = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        set.dm[i] = dp[i];
        if (i > 0)
            set.nm[i] = np[i] - dp[i] * np[0];
    }
    // sumD starts at 1 for the implicit leading term of the denominator, because dp[0] is stored
    // as 0.
    double sumD = 1.0, sumNp = 0.0, sumNm = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        sumD += dp[i];
        sumNp += np[i];
        sumNm += set.nm[i];
    }
    // On a constant input c the forward recursion settles at c * a and the backward one at c * b.
    // The products with dp and dm below are therefore the feedback that an endless run of one
    // value would give.
    const double a = sumNp / sumD, b = sumNm / sumD;
    for (int i = 0; i < 5; ++i)
    {
        set.bdp[i] = dp[i] * a;
        set.bdm[i] = set.dm[i] * b;
    }
}

void dericheGaussianLine(const SxDericheCoefficients& set, const uint8_t* input, uint8_t* output, int count, int step,
                         double* scratch)
{
    if (count <= 0)
        return;
    // The forward results fill the first half of scratch and the backward results the second half.
    double* vp = scratch;
    double* vm = scratch + count;
    auto s = [&](int k) { return double(input[size_t(k) * size_t(step)]); };
    const double first = s(0), last = s(count - 1);
    for (int k = 0; k < count; ++k)
    {
        // Only t + 1 taps fall inside the line: at k = 1, taps 0 and 1 read real samples and taps
        // 2 to 4 use the boundary terms. kb mirrors k, so one loop runs both recursions from
        // opposite ends.
        const int t = std::min(k, 4), kb = count - 1 - k;
        double forward = 0.0, backward = 0.0;
        for (int i = 0; i <= t; ++i)
        {
            // Tap 0 has no feedback term: vp[k] is not computed yet and scratch may still hold the
            // previous line.
            forward += set.np[i] * s(k - i) - (i > 0 ? set.dp[i] * vp[k - i] : 0.0);
            backward += set.nm[i] * s(kb + i) - (i > 0 ? set.dm[i] * vm[kb + i] : 0.0);
        }
        // Beyond either end the line is treated as repeating its edge value forever, with the
        // recursion already settled on it. Without these terms the ends would fade toward black.
        for (int j = t + 1; j <= 4; ++j)
        {
            forward += (set.np[j] - set.bdp[j]) * first;
            backward += (set.nm[j] - set.bdm[j]) * last;
        }
        vp[k] = forward;
        vm[kb] = backward;
    }
    for (int k = 0; k < count; ++k)
        output[size_t(k) * size_t(step)] = sxTruncToByte(vp[k] + vm[k]);
}

namespace
{
// Ratios below 2 times 1000 give indices 0 to 1999, so each counted ratio has a bin.
constexpr int rampBins = 2000;

/** Both ramps' histograms in one pass over the pixels: bins of int(ratio * 1000) for ratios below
    0.75 and for 0.75 up to 2. Bands count on their own and add up at the end. */
void countRatios(const uint8_t* d1, const uint8_t* d2, int count, std::vector<int64_t>& under,
                 std::vector<int64_t>& over)
{
    under.assign(rampBins, 0);
    over.assign(rampBins, 0);
    std::mutex merge;
    runInBands(count, 1 << 18,
               [&](int i0, int i1)
               {
                   std::vector<int64_t> u(rampBins, 0), o(rampBins, 0);
                   for (int i = i0; i < i1; ++i)
                   {
                       // Pixels with a zero divisor are left out of both histograms, and so out of
                       // the total that the shares refer to.
                       if (d2[i] == 0)
                           continue;
                       const double ratio = double(d1[i]) / double(d2[i]);
                       if (ratio < 0.75)
                           ++u[size_t(ratio * 1000.0)];
                       else if (ratio < 2.0)
                           ++o[size_t(ratio * 1000.0)];
                   }
                   // The bands add whole numbers, so the order in which they take the lock cannot
                   // change the totals.
                   std::lock_guard<std::mutex> lock(merge);
                   for (int b = 0; b < rampBins; ++b)
                   {
                       under[size_t(b)] += u[size_t(b)];
                       over[size_t(b)] += o[size_t(b)];
                   }
               });
}

double rampFromHistogram(const std::vector<int64_t>& bins, double share, bool under)
{
    int64_t n = 0;
    for (int64_t b : bins)
        n += b;
    // For the upper side a ramp of 0 makes photocopyPlane turn its lightened pixels fully white,
    // which is what a white share of 1 asks for.
    if (share == 0.0 || n == 0)
        return under ? 1.0 : 0.0;
    int64_t sum = 0;
    for (int j = 0; j < rampBins; ++j)
    {
        sum += bins[size_t(j)];
        // With 100 pixels counted, 20 in bin 300, 10 in bin 400 and the rest above, a share of
        // 0.25 is first exceeded at j = 400 (0.30). The lower ramp is then 0.75 - 0.4 = 0.35, and
        // ratios up to 0.4 end black.
        if (double(sum) / double(n) > share)
            return under ? 0.75 - j / 1000.0 : j / 1000.0 - 0.75;
    }
    // A share of 1 ends here, since the running sum can reach the total but not exceed it.
    return under ? 0.0 : 1.0;
}

double sigmaReaching(double r)
{
    // Solves exp(-r * r / (2 * sigma * sigma)) = 1 / 255 for sigma, the width at which the
    // Gaussian has dropped to one grey level at distance r. A radius of 11 gives about 3.3.
    return std::sqrt(r * r / (-2.0 * std::log(1.0 / 255.0)));
}

/** The shared algorithm over a lightness plane of W x H; write(i, result) stores pixel i. */
template <typename Write>
void photocopyPlane(std::vector<uint8_t>& L, int W, int H, float maskRadius, float sharpness, float whiteShare,
                    Write write)
{
    // The sign of the mask radius is ignored, a non-finite radius counts as 0 and huge ones are
    // capped, so sigma stays finite and positive.
    const double radius = std::isfinite(maskRadius) ? std::min(std::fabs(double(maskRadius)), 1.0e6) : 0.0;
    // Sharpness 1 gives a radius of 2, 0.5 gives 6 and 0 gives 11. Values above 1 stay at 2.
    const double r1 = std::max(1.0, (1.0 - double(sharpness)) * 10.0) + 1.0;
    const double r2 = radius + 1.0;
    SxDericheCoefficients setA, setB;
    computeDericheCoefficients(setA, sigmaReaching(std::isfinite(r1) ? std::min(r1, 1.0e6) : 2.0));
    computeDericheCoefficients(setB, sigmaReaching(r2));
    std::vector<uint8_t> M(L.size());

    runInBands(W, std::max(1, (1 << 15) / std::max(H, 1)),
               [&](int x0, int x1)
               {
                   // Each band has its own scratch, as lines of different bands may be filtered at
                   // the same time.
                   std::vector<double> scratch(size_t(2) * size_t(H));
                   for (int x = x0; x < x1; ++x)
                   {
                       // The second blur must read the column before the next call overwrites it
                       // in place with the first blur.
                       dericheGaussianLine(setB, L.data() + x, M.data() + x, H, W, scratch.data());
                       dericheGaussianLine(setA, L.data() + x, L.data() + x, H, W, scratch.data());
                   }
               });
    runInBands(
        H, std::max(1, (1 << 15) / std::max(W, 1)),
        [&](int y0, int y1)
        {
            std::vector<double> scratch(size_t(2) * size_t(W));
            for (int y = y0; y < y1; ++y)
            {
                dericheGaussianLine(setA, L.data() + size_t(y) * W, L.data() + size_t(y) * W, W, 1, scratch.data());
                dericheGaussianLine(setB, M.data() + size_t(y) * W, M.data() + size_t(y) * W, W, 1, scratch.data());
            }
        });

    const int count = W * H;
    std::vector<int64_t> under, over;
    countRatios(L.data(), M.data(), count, under, over);
    const double rampDown = rampFromHistogram(under, 0.25, true);
    // The histogram adds up from low ratios to high, so the white share is turned round: 0.25
    // looks for the ratio that 75 percent stay below, and the quarter beyond it becomes white.
    const double rampUp = rampFromHistogram(over, 1.0 - double(whiteShare), false);
    runInBands(H, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int i = y0 * W; i < y1 * W; ++i)
                   {
                       const double d1 = L[size_t(i)], d2 = M[size_t(i)];
                       double result;
                       // A second blur of 2 or less gives black whatever the first blur holds,
                       // which also keeps zero out of the division below.
                       if (d2 <= 2.0)
                           result = 0.0;
                       else
                       {
                           const double ratio = d1 / d2;
                           if (ratio < 0.75)
                           {
                               // The factor falls from 1 at a ratio of 0.75 to 0 at the ramp's
                               // end. With a ramp of 0.35 and a ratio of 0.575 it is 0.5, so a d1
                               // of 100 becomes 50.
                               const double mult =
                                   rampDown == 0.0 ? 0.0 : (rampDown - std::min(rampDown, 0.75 - ratio)) / rampDown;
                               result = d1 * mult;
                           }
                           else
                           {
                               const double mult = rampUp == 0.0 ? 1.0 : std::min(rampUp, ratio - 0.75) / rampUp;
                               // Scales the distance to white instead of the value: with a ramp of
                               // 0.4 and a ratio of 0.95, mult is 0.5 and a d1 of 155 becomes 205.
                               // At a ratio of 0.75 a non-zero ramp leaves d1 unchanged, so the
                               // two branches meet.
                               result = 255.0 - (255.0 - d1) * (1.0 - mult);
                           }
                       }
                       write(i, sxTruncToByte(result));
                   }
               });
}
} // namespace

double computePhotocopyRamp(const uint8_t* d1, const uint8_t* d2, int count, double share, bool under)
{
    std::vector<int64_t> below, above;
    countRatios(d1, d2, std::max(count, 0), below, above);
    return rampFromHistogram(under ? below : above, share, under);
}

void photocopyFilterRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float maskRadius,
                         float sharpness, float whiteShare)
{
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    std::vector<uint8_t> L(size_t(W) * size_t(H)), alpha(size_t(W) * size_t(H));
    runInBands(H, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* p = source.getLinePointer(y);
                       for (int x = 0; x < W; ++x, p += 4)
                       {
                           L[size_t(y) * W + x] = uint8_t(lightnessInt(p[1], p[2], p[3]));
                           alpha[size_t(y) * W + x] = p[0];
                       }
                   }
               });
    photocopyPlane(L, W, H, maskRadius, sharpness, whiteShare,
                   [&](int i, uint8_t v)
                   {
                       // The index counts pixels of the W-wide overlap, not of the destination's
                       // own rows: i = W + 3 is row 1, column 3. Bands call this at the same time,
                       // each for its own indices.
                       uint8_t* p = destination.getLinePointer(i / W) + size_t(i % W) * 4;
                       p[0] = alpha[size_t(i)];
                       p[1] = p[2] = p[3] = v;
                   });
}

void photocopyFilterMasked(const SxImageRgbaBytes& source, SxImageAlphaByte& destination, float maskRadius,
                           float sharpness, float whiteShare, float)
{
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    std::vector<uint8_t> L(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
    {
        const uint8_t* p = source.getLinePointer(y);
        // The source's alpha byte p[0] is skipped, so transparent pixels take part with whatever
        // colour they hold.
        for (int x = 0; x < W; ++x, p += 4)
            L[size_t(y) * W + x] = uint8_t(lightnessInt(p[1], p[2], p[3]));
    }
    photocopyPlane(L, W, H, maskRadius, sharpness, whiteShare,
                   [&](int i, uint8_t v) { destination.getLinePointer(i / W)[i % W] = v; });
}

void photocopyFilterAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float maskRadius,
                          float sharpness, float whiteShare, float)
{
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    std::vector<uint8_t> L(size_t(W) * size_t(H));
    // Mask bytes serve directly as lightness values, without conversion.
    for (int y = 0; y < H; ++y)
        std::copy(source.getLinePointer(y), source.getLinePointer(y) + W, L.begin() + long(y) * W);
    photocopyPlane(L, W, H, maskRadius, sharpness, whiteShare,
                   [&](int i, uint8_t v) { destination.getLinePointer(i / W)[i % W] = v; });
}

void photocopyFilterAlphaPreset(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float maskRadius)
{
    photocopyFilterAlpha(source, destination, maskRadius, 1.0f, 0.25f, 0.65f);
}
