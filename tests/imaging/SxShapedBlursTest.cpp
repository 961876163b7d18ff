/*
 * Checks image, mask and grid blurs against slow references that sum the weights directly, using
 * seeded noise so that a failure repeats. The integer blurs are compared byte for byte, so their
 * references must also copy the pass order and the truncation after each pass. The float grids are
 * compared with a double-precision mean to within 1e-4. Further cases fill a destination with a
 * marker value and look for it afterwards, which shows where a blur must not write, and use
 * extreme radii and lengths to exercise overflow and running time.
 */
#include "imaging/SxShapedBlurs.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace imagingtest;

namespace
{
/** Plain stack blur: every weight summed explicitly, rows then columns, each pass truncated. */
SxImageRgbaBytes slowStackBlur(const SxImageRgbaBytes& in, int R)
{
    const int W = in.width, H = in.height;
    // Holds the row pass already truncated to bytes. Keeping fractions here would give slightly
    // different results from a blur that stores bytes between its passes.
    std::vector<uint8_t> rows(size_t(W) * H * 4);
    // The triangular weights 1..R + 1..1 add up to (R + 1)^2: for R = 2, 1 + 2 + 3 + 2 + 1 = 9.
    const int64_t divisor = int64_t(R + 1) * (R + 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int64_t s = 0;
                // Positions past either end repeat the edge pixel, so the full set of weights is
                // used everywhere and the divisor never changes.
                for (int i = -R; i <= R; ++i)
                    s += int64_t(R + 1 - std::abs(i)) * in.getLinePointer(y)[std::clamp(x + i, 0, W - 1) * 4 + c];
                rows[(size_t(y) * W + x) * 4 + c] = uint8_t(s / divisor);
            }
    SxImageRgbaBytes out(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int64_t s = 0;
                for (int i = -R; i <= R; ++i)
                    s += int64_t(R + 1 - std::abs(i)) * rows[(size_t(std::clamp(y + i, 0, H - 1)) * W + x) * 4 + c];
                out.getLinePointer(y)[x * 4 + c] = uint8_t(s / divisor);
            }
    return out;
}

/** Plain clamped convolution with the kernel's taps -c..c - 1 (the last tap takes no part),
    columns first, then rows, each pass truncated. */
SxImageAlphaByte slowGaussianRuns(const SxImageAlphaByte& in, double radius)
{
    // Sigma is chosen so that the Gaussian falls to 1/255 at this reach. Radius 1 gives a reach of
    // 2.35 and a sigma of about 0.706. The factor stays a float widened to double, because double
    // 1.35 is a slightly different number.
    const double reach = std::fabs(radius * double(1.35f)) + 1.0;
    const SxGaussianKernel255 k = buildGaussianKernel255(std::sqrt(reach * reach / (-2.0 * std::log(1.0 / 255.0))));
    const int c = k.halfLength;
    // The normaliser sums exactly the taps used below, -c..c - 1. Including tap c here alone could
    // make a flat mask darker.
    int64_t n = 0;
    for (int i = -c; i < c; ++i)
        n += k.centre()[i];
    SxImageAlphaByte mid(in), out(in);
    // Columns must come first: each pass drops its fraction, so swapping the two can change the
    // last bit.
    for (int x = 0; x < in.width; ++x)
        for (int y = 0; y < in.height; ++y)
        {
            int64_t s = 0;
            for (int i = -c; i < c; ++i)
                s += int64_t(k.centre()[i]) * in.data[std::clamp(y + i, 0, in.height - 1) * in.width + x];
            mid.data[y * in.width + x] = uint8_t(s / n);
        }
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
        {
            int64_t s = 0;
            for (int i = -c; i < c; ++i)
                s += int64_t(k.centre()[i]) * mid.data[y * in.width + std::clamp(x + i, 0, in.width - 1)];
            out.data[y * in.width + x] = uint8_t(s / n);
        }
    return out;
}

/** A mask with long runs: noise quantised into a few levels over blocks. */
SxImageAlphaByte blockyMask(int w, int h, unsigned seed)
{
    SxImageAlphaByte mask = noiseMask(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.data[y * w + x] = uint8_t((mask.data[(y / 3) * 3 * w + (x / 5) * 5] / 64) * 80);
    return mask;
}

// Values run from -3.00 to 6.99 in steps of 0.01. Tests below rely on this range for their 16-bit
// scaling and for a marker outside it.
SxFloatGrid noiseGrid(int w, int h, unsigned seed)
{
    SxFloatGrid grid(w, h);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < grid.valueCount(); ++i)
        grid.data[i] = float(rng() % 1000) / 100.0f - 3.0f;
    return grid;
}
} // namespace

TEST(StackBlur, MatchesTheExplicitWeightedSumsOnEveryPath)
{
    const SxImageRgbaBytes input = noiseImage(37, 23, 5);
    // The radius is truncated to an integer: 0.9 becomes 0 and must copy, 2.5 becomes 2. At 30 the
    // window of 61 pixels is larger than the image both ways, so clamping happens at both ends at
    // once.
    for (float r : {0.9f, 1.0f, 2.5f, 7.0f, 30.0f})
    {
        SxImageRgbaBytes out(input.width, input.height);
        stackBlurRgba(input, out, r);
        const SxImageRgbaBytes expected = int(r) < 1 ? SxImageRgbaBytes(input) : slowStackBlur(input, int(r));
        EXPECT_TRUE(sameBytes(out, expected)) << "r = " << r;
        expectEveryPathAgrees(
            input, [r](const SxImageRgbaBytes& s, SxImageRgbaBytes& d) { stackBlurRgba(s, d, r); }, "stack blur");
    }
    // r = 1: (left + 2 centre + right) / 4 truncated, then the same down the columns.
    SxImageRgbaBytes row(3, 1);
    const uint8_t bytes[12] = {0, 0, 0, 0, 10, 20, 30, 41, 255, 255, 255, 255};
    // The bytes of a pixel lie in the order alpha, red, green, blue, so the middle pixel has green
    // 30 and blue 41.
    std::copy(bytes, bytes + 12, row.data);
    SxImageRgbaBytes out(3, 1);
    stackBlurRgba(row, out, 1.0f);
    // 315 / 4 truncates to 78. The column pass leaves it alone, since a single row is its own
    // neighbour above and below: (78 + 2 * 78 + 78) / 4 = 78.
    EXPECT_EQ(out.getPixel(1, 0).g, (0 + 2 * 30 + 255) / 4);
    // At the left edge the missing neighbour is the pixel itself, so only the right one
    // contributes: 41 / 4 = 10.
    EXPECT_EQ(out.getPixel(0, 0).b, (0 + 0 + 41) / 4);
}

TEST(StackBlur, HugeRadiiStayExactWithoutHugeTables)
{
    // The weighted sums pass 2^31 for R above 2900; a division table would hold 256 (R + 1)^2 ints.
    const SxImageRgbaBytes input = noiseImage(6, 5, 11);
    SxImageRgbaBytes out(6, 5);
    stackBlurRgba(input, out, 60000.0f);
    // The reference takes 120001 steps per value and pass here, which is affordable only because
    // the image is 6 x 5.
    EXPECT_TRUE(sameBytes(out, slowStackBlur(input, 60000)));
    stackBlurRgba(input, out, 3.0e12f); // limited, finishes at once
    SxImageRgbaBytes nan(6, 5);
    stackBlurRgba(input, nan, std::nanf("")); // copies
    EXPECT_TRUE(sameBytes(nan, input));
}

TEST(StackBlur, DifferentSizesWorkOverTheOverlap)
{
    const SxImageRgbaBytes input = noiseImage(20, 12, 3);
    SxImageRgbaBytes larger(25, 10);
    larger.fill(0x11223344u);
    stackBlurRgba(input, larger, 3.0f);
    // The expected result blurs the 20 x 10 crop, so source rows 10 and 11 must not leak in
    // through the window: row 9 is repeated instead.
    SxImageRgbaBytes cropped(20, 10);
    cropped.copyFrom(input);
    const SxImageRgbaBytes expected = slowStackBlur(cropped, 3);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 25; ++x)
            ASSERT_EQ(larger.getPixel(x, y).toPacked(), x < 20 ? expected.getPixel(x, y).toPacked() : 0x11223344u)
                << x << "," << y;
}

TEST(RunGaussian, KernelAndNormaliserOfRadiusOne)
{
    const double reach = 1.0 * double(1.35f) + 1.0;
    const SxGaussianKernel255 k = buildGaussianKernel255(std::sqrt(reach * reach / (-2.0 * std::log(1.0 / 255.0))));
    ASSERT_EQ(k.halfLength, 3);
    // Each tap is 255 * exp(-d^2 / (2 sigma^2)) truncated: 93.49 gives 93 at distance 1, and 4.6
    // gives 4 at distance 2.
    EXPECT_EQ(k.taps, (std::vector<int>{0, 4, 93, 255, 93, 4, 0}));
    int n = 0;
    for (int i = -3; i < 3; ++i)
        n += k.centre()[i];
    EXPECT_EQ(n, 449);

    // Each entry pairs the number of equal values left from that position, itself included, with
    // the value. A reader can therefore enter a run at any point and know how far it extends.
    std::vector<std::pair<int, uint8_t>> runs;
    const uint8_t line[] = {7, 7, 7, 2, 9, 9};
    encodeRuns(line, 1, 6, runs);
    EXPECT_EQ(runs, (std::vector<std::pair<int, uint8_t>>{{3, 7}, {2, 7}, {1, 7}, {1, 2}, {2, 9}, {1, 9}}));
    const uint8_t column[] = {4, 0, 4, 0, 5}; // every other byte
    // Stride 2 picks 4, 4, 5 and skips the zeros. The vector still holds six entries from the call
    // above, so the encoder has to replace them, not append.
    encodeRuns(column, 2, 3, runs);
    EXPECT_EQ(runs, (std::vector<std::pair<int, uint8_t>>{{2, 4}, {1, 4}, {1, 5}}));
}

TEST(RunGaussian, MatchesAPlainConvolutionAndKeepsFlatMasks)
{
    struct Case
    {
        int w, h;
        // The 5 x 4 mask is smaller than the kernel's reach of about 17, and the one-column mask
        // makes the row pass clamp at every tap but the centre.
        double radius;
    } cases[] = {{40, 30, 1.0}, {40, 30, 3.7}, {33, 41, 20.0}, {5, 4, 12.0}, {1, 9, 2.0}};
    for (const Case& c : cases)
    {
        const SxImageAlphaByte input = blockyMask(c.w, c.h, 9);
        SxImageAlphaByte out(input);
        gaussianBlurAlphaRuns(out, c.radius);
        EXPECT_TRUE(sameBytes(out, slowGaussianRuns(input, c.radius))) << c.w << "x" << c.h << " r " << c.radius;
        // Declared after the first blur and destroyed at the end of the loop body, so only the
        // second blur of each case runs under the limit.
        ThreadLimit one(1);
        SxImageAlphaByte serial(input);
        gaussianBlurAlphaRuns(serial, c.radius);
        EXPECT_TRUE(sameBytes(out, serial));
    }
    SxImageAlphaByte flat(30, 20);
    flat.fill(173);
    gaussianBlurAlphaRuns(flat, 9.0);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(flat.data[i], 173);
    // Totals pass 2^31 at large radii: 64-bit sums keep a flat mask flat.
    SxImageAlphaByte wideFlat(30, 20);
    wideFlat.fill(200);
    // The reach of 135001 gives taps that sum to about 26 million; times 200 that is roughly
    // 5.2e9.
    gaussianBlurAlphaRuns(wideFlat, 1.0e5);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(wideFlat.data[i], 200);
    SxImageAlphaByte untouched = blockyMask(8, 8, 1), before(untouched);
    // The reference cannot stand in here: it takes the absolute value of the radius and would blur
    // at -3. Zero and negative radii must leave the mask as it was.
    gaussianBlurAlphaRuns(untouched, 0.0);
    gaussianBlurAlphaRuns(untouched, -3.0);
    EXPECT_TRUE(sameBytes(untouched, before));
    gaussianBlurAlphaRuns(untouched, 1.0e30); // limited reach: finishes, values stay in range
}

TEST(GridBlurs, CosineBlurIsTheNormalisedWeightedMean)
{
    const SxFloatGrid input = noiseGrid(17, 13, 4);
    for (float r : {0.4f, 1.0f, 3.2f, 20.0f})
    {
        const int n = int(r + 0.5f);
        SxFloatGrid out(17, 13);
        cosineBlurFloatGrid(input, out, r);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 17; ++x)
            {
                double s = 0, t = 0;
                // The window is cut at the grid's edge, not clamped, and t sums only the weights
                // inside it. For n = 1 a corner divides by 1.5 * 1.5 = 2.25, an inner value by 4.
                for (int j = std::max(0, y - n); j <= std::min(12, y + n); ++j)
                    for (int i = std::max(0, x - n); i <= std::min(16, x + n); ++i)
                    {
                        // A raised cosine that would reach zero at distance n + 1, so all taps
                        // within n count. For n = 1 the weights are 0.5, 1, 0.5.
                        auto w = [n](int d)
                        { return (std::cos(double(float(std::abs(d)) / float(n + 1) * 3.141592f)) + 1) * 0.5; };
                        s += input.data[j * 17 + i] * w(i - x) * w(j - y);
                        t += w(i - x) * w(j - y);
                    }
                ASSERT_NEAR(out.data[y * 17 + x], s / t, 1e-4) << "r " << r << " at " << x << "," << y;
            }
        if (n == 0)
        {
            EXPECT_TRUE(std::equal(out.data, out.data + 221, input.data));
        }
        // Source and destination may be the same grid, and the result must then be identical to
        // the bit, so the blur cannot read values it has already replaced.
        SxFloatGrid inPlace(input);
        cosineBlurFloatGrid(inPlace, inPlace, r);
        EXPECT_TRUE(std::equal(out.data, out.data + 221, inPlace.data));
    }
}

TEST(GridBlurs, BoxMeansOfFloatAnd16BitGrids)
{
    const SxFloatGrid input = noiseGrid(19, 11, 8);
    SxUShortGrid input16(19, 11);
    // Shifts the noise to 0..9.99, so the largest value is about 65464 and still fits in 16 bits.
    for (size_t i = 0; i < 209; ++i)
        input16.data[i] = uint16_t((input.data[i] + 3.0f) * 6553.0f);
    // 1.4 and 1.5 lie on either side of the rounding step, giving half widths 1 and 2; 40 covers
    // the whole grid from any position.
    for (float r : {0.0f, 1.4f, 1.5f, 6.0f, 40.0f})
    {
        const int h = std::max(1, int(r + 0.5f)); // the float blur has no copy case: r = 0 is 3 x 3
        SxFloatGrid out(19, 11);
        boxBlurFloatGrid(input, out, r);
        SxUShortGrid out16(19, 11);
        boxBlurUShortGrid(input16, out16, r);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 19; ++x)
            {
                double s = 0;
                int64_t s16 = 0, count = 0;
                for (int j = std::max(0, y - h); j <= std::min(10, y + h); ++j)
                    for (int i = std::max(0, x - h); i <= std::min(18, x + h); ++i)
                    {
                        s += input.data[j * 19 + i];
                        s16 += input16.data[j * 19 + i];
                        ++count;
                    }
                ASSERT_NEAR(out.data[y * 19 + x], s / double(count), 1e-4) << r;
                ASSERT_EQ(out16.data[y * 19 + x], r < 1.0f ? input16.data[y * 19 + x] : uint16_t(s16 / count)) << r;
            }
        SxUShortGrid inPlace(input16);
        boxBlurUShortGrid(inPlace, inPlace, r);
        EXPECT_TRUE(std::equal(out16.data, out16.data + 209, inPlace.data));
    }
}

TEST(GridBlurs, RectanglesAreClippedAndOnlyTheirValuesChange)
{
    const SxFloatGrid input = noiseGrid(12, 10, 2);
    SxUShortGrid input16(12, 10);
    for (size_t i = 0; i < 120; ++i)
        input16.data[i] = uint16_t(i * 300);
    // Right and bottom are inclusive: the first rectangle covers 5 x 3 values. The next two are
    // cut at opposite corners, and the last lies outside, so it must change nothing.
    const SxRect rects[] = {{2, 3, 6, 5}, {-5, -8, 3, 2}, {8, 7, 400, 300}, {20, 20, 30, 30}};
    for (const SxRect& rect : rects)
    {
        SxFloatGrid whole(12, 10), cosine(12, 10), box(12, 10);
        // No mean of values between -3 and 6.99 can be -9, so a -9 left behind proves the value
        // was not written.
        std::fill(cosine.data, cosine.data + 120, -9.0f);
        std::fill(box.data, box.data + 120, -9.0f);
        cosineBlurFloatGrid(input, cosine, 2.0f, &rect);
        boxBlurFloatGrid(input, box, 2.0f, &rect);
        SxFloatGrid wholeBox(12, 10);
        cosineBlurFloatGrid(input, whole, 2.0f);
        boxBlurFloatGrid(input, wholeBox, 2.0f);
        SxUShortGrid box16(12, 10), whole16(12, 10);
        boxBlurUShortGrid(input16, box16, 2.0f, &rect);
        boxBlurUShortGrid(input16, whole16, 2.0f);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const bool inside = x >= std::max(0, int(rect.left)) && x <= int(rect.right) &&
                                    y >= std::max(0, int(rect.top)) && y <= int(rect.bottom);
                const int i = y * 12 + x;
                // Inside, the result must equal the blur of the whole grid: the rectangle limits
                // what is written, while the windows still read input beyond it.
                ASSERT_EQ(cosine.data[i], inside ? whole.data[i] : -9.0f) << x << "," << y;
                ASSERT_EQ(box.data[i], inside ? wholeBox.data[i] : -9.0f);
                ASSERT_EQ(box16.data[i], inside ? whole16.data[i] : 0);
            }
    }
    // Grids of different sizes: the overlap only.
    SxUShortGrid wide(20, 4);
    wide.data[15] = 1234;
    boxBlurUShortGrid(input16, wide, 1.0f);
    EXPECT_EQ(wide.data[15], 1234);
    // The mean of columns 4..6 in rows 0 and 1 is 19800 / 6 = 3300, so a zero would mean the
    // overlap was skipped.
    EXPECT_NE(wide.data[5], 0);
}

TEST(MotionBlur, WalksAlongTheAngleAndAveragesByAlpha)
{
    SxImageRgbaBytes input = noiseImage(16, 9, 21);
    SxImageRgbaBytes line(16, 9), both(16, 9), down(16, 9), diagonal(16, 9);
    motionBlurRgba(input, line, 5.0f, 0.0f, false);
    motionBlurRgba(input, both, 5.0f, 0.0f, true);
    motionBlurRgba(input, down, 5.0f, float(M_PI / 2), false);
    motionBlurRgba(input, diagonal, 5.0f, float(M_PI / 4), false); // dx = dy = 3: one diagonal step a sample
    // Alpha is the plain mean, while colour is weighted by alpha. Samples with alpha 100, red 200
    // and alpha 50, red 50 give alpha 75 and red 22500 / 150 = 150.
    auto expectMean = [&](const SxImageRgbaBytes& out, int x, int y, std::vector<std::pair<int, int>> samples)
    {
        int64_t a = 0, r = 0, count = 0;
        for (auto [sx, sy] : samples)
        {
            // Samples outside the image are dropped and not counted, so at x = 15 a walk to the
            // right averages just the pixel itself.
            if (sx < 0 || sy < 0 || sx >= 16 || sy >= 9)
                continue;
            const SxPixel p = input.getPixel(sx, sy);
            a += p.a;
            r += int64_t(p.r) * p.a;
            ++count;
        }
        EXPECT_EQ(out.getPixel(x, y).a, a / count) << x << "," << y;
        // Colour is compared only where the mean alpha is not zero, which also keeps a = 0 out of
        // the division.
        if (a / count != 0)
        {
            EXPECT_EQ(out.getPixel(x, y).r, r / a) << x << "," << y;
        }
    };
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
        {
            std::vector<std::pair<int, int>> right, twoWays, under, diag;
            for (int i = 0; i < 5; ++i)
            {
                right.push_back({x + i, y});
                under.push_back({x, y + i});
                diag.push_back({x + i, y + i});
                // At i = 0 both pushes add the starting pixel, so it counts twice in a two-way
                // blur.
                twoWays.push_back({x + i, y});
                twoWays.push_back({x - i, y});
            }
            expectMean(line, x, y, right);
            expectMean(both, x, y, twoWays);
            expectMean(down, x, y, under);
            expectMean(diagonal, x, y, diag);
        }
    expectEveryPathAgrees(
        input, [](const SxImageRgbaBytes& s, SxImageRgbaBytes& d) { motionBlurRgba(s, d, 7.0f, 2.5f, true); },
        "motion blur");
}

TEST(MotionBlur, TransparentWindowsKeepColourAndLongWalksStop)
{
    const uint32_t clearColour = SxPixel{0, 0xa0, 0xb0, 0xc0}.toPacked();
    SxImageRgbaBytes clear(8, 4);
    clear.fill(clearColour);
    SxImageRgbaBytes out(8, 4);
    out.fill(SxPixel{0x44, 0x55, 0x66, 0x77}.toPacked());
    motionBlurRgba(clear, out, 3.0f, 0.0f, true);
    // With no alpha in the window there is no weight to average colour by, so only alpha is
    // written, and the colour kept is the destination's, not the source's.
    EXPECT_EQ(out.getPixel(2, 2).toPacked(), SxPixel({0, 0x55, 0x66, 0x77}).toPacked()); // own colour kept
    motionBlurRgba(clear, clear, 3.0f, 0.0f, true);
    EXPECT_EQ(clear.getPixel(2, 2).toPacked(), clearColour);

    SxImageRgbaBytes untouched(4, 4);
    untouched.fill(0x01020304u);
    // A length under 1 leaves the destination alone; it does not copy the source, as stackBlurRgba
    // does for a radius under 1.
    motionBlurRgba(noiseImage(4, 4, 1), untouched, 0.5f, 0.0f, false);
    EXPECT_EQ(untouched.getPixel(1, 1).toPacked(), 0x01020304u);

    // Lengths far beyond the image finish at once: the walk stops where it leaves.
    SxImageRgbaBytes opaque(30, 20);
    // With one opaque colour the mean is the same however many samples the walk takes, so the
    // check does not depend on where it stops.
    opaque.fill(0xff804020u);
    SxImageRgbaBytes far(30, 20);
    motionBlurRgba(opaque, far, 2.0e9f, 0.3f, true);
    EXPECT_EQ(far.getPixel(10, 10).toPacked(), 0xff804020u);

    // A smaller destination: the overlap only.
    SxImageRgbaBytes small(5, 3);
    motionBlurRgba(opaque, small, 4.0f, 0.0f, false);
    EXPECT_EQ(small.getPixel(4, 2).toPacked(), 0xff804020u);
}
