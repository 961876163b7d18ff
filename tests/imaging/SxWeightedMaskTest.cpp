// The weighted mask (dominant brightness of a window) and the in-place scatters.
#include "imaging/SxWeightedMask.h"
#include "foundation/SxNumCpusOverride.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

using imagingtest::sameBytes;

namespace
{
/** The weighted mask the slow way: a fresh histogram of every window through weightedAverageColour. */
SxImageRgbaBytes slowWeightedMask(const SxImageRgbaBytes& input, int n, const std::function<bool(int, int)>& inside)
{
    // The output starts as a copy so that each pixel keeps its alpha: weightedAverageColour writes
    // only the three colour bytes after it.
    SxImageRgbaBytes out(input);
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x)
        {
            int histogram[256] = {};
            int sums[4][256] = {};
            for (int dy = -n; dy <= n; ++dy)
                for (int dx = -n; dx <= n; ++dx)
                {
                    const int xx = x + dx, yy = y + dy;
                    // The window is clipped at the image border: positions outside it add nothing,
                    // so a corner pixel averages over fewer samples.
                    if (xx < 0 || yy < 0 || xx >= input.width || yy >= input.height || !inside(dx, dy))
                        continue;
                    const SxPixel p = input.getPixel(xx, yy);
                    // The weights add up to 1, so the bin stays within 0 to 255. The brightness is
                    // cut, not rounded; results are compared byte for byte, so the binning here
                    // has to agree with that of the code under test.
                    const int bin = int(0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b);
                    ++histogram[bin];
                    // The channels are ordered alpha, red, green, blue. Row 0 of the sums, the one
                    // for alpha, stays empty.
                    sums[1][bin] += p.r;
                    sums[2][bin] += p.g;
                    sums[3][bin] += p.b;
                }
            weightedAverageColour(histogram, sums, 8.0f, out.getLinePointer(y) + size_t(x) * 4, 4);
        }
    return out;
}

/** A photo-like image: smooth colour areas with a little noise, so windows hold a few dominant bins. */
SxImageRgbaBytes blockyImage(int w, int h, unsigned seed)
{
    SxImageRgbaBytes image = imagingtest::noiseImage(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            SxPixel p = image.getPixel(x, y);
            // Blocks of 4 by 3 pixels step through 0, 90 and 180. At (5, 4) the base is (1 + 1) %
            // 3 * 90 = 180, which gives red 180 to 187, green 68 to 75 and blue 90 to 153, so no
            // channel wraps around.
            const int base = ((x / 4 + y / 3) % 3) * 90;
            p.r = uint8_t(base + p.r % 8);
            p.g = uint8_t(255 - base - p.g % 8);
            p.b = uint8_t((base / 2 + p.b % 64));
            image.setPixel(p.toPacked(), x, y);
        }
    return image;
}

// A 9 by 9 brush that is solid within 4 steps of its centre, counted along rows and columns: 41 of
// the 81 pixels are 255 and the rest 0.
SxImageAlphaByte diamondBrush()
{
    SxImageAlphaByte brush(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            brush.data[y * 9 + x] = std::abs(x - 4) + std::abs(y - 4) <= 4 ? 255 : 0;
    return brush;
}
} // namespace

TEST(SxWeightedMask, AverageColourFavoursTheDominantBin)
{
    int histogram[256] = {};
    int sums[4][256] = {};
    // Nine pixels of (30, 40, 50) stand against one of (250, 200, 150). The fullest bin has weight
    // 1, so red comes to about 30 / 1.000001, just under 30, and is cut to 29.
    histogram[40] = 9;
    sums[1][40] = 9 * 30, sums[2][40] = 9 * 40, sums[3][40] = 9 * 50;
    histogram[200] = 1;
    sums[1][200] = 250, sums[2][200] = 200, sums[3][200] = 150;
    uint8_t pixel[4] = {77, 0, 0, 0};
    weightedAverageColour(histogram, sums, 8.0f, pixel, 4);
    EXPECT_EQ(pixel[0], 77); // alpha is never written
    EXPECT_EQ(pixel[1], 29); // (1 / 9)^8 leaves the minority out; the divisor's start takes one off
    EXPECT_EQ(pixel[2], 39);
    EXPECT_EQ(pixel[3], 49);

    // A whole-number exponent by squaring equals the general power; exponent 1 is the plain mean.
    uint8_t squared[4] = {}, general[4] = {}, mean[4] = {};
    weightedAverageColour(histogram, sums, 3.0f, squared, 4);
    // 3.0005 is not a whole number, so it takes the general power, yet it is near enough to 3 that
    // the results may differ by one level at most.
    weightedAverageColour(histogram, sums, 3.0005f, general, 4);
    weightedAverageColour(histogram, sums, 1.0f, mean, 2);
    EXPECT_NEAR(squared[1], general[1], 1);
    // The plain mean of red is (270 + 250) / 10 = 52. The small start of the divisor puts the
    // quotient just below that, so the byte is 51.
    EXPECT_EQ(mean[1], uint8_t((9 * 30.0f / 9 + 250.0f / 9) / (1.0f + 1.0f / 9 + 0.000001f)));
    EXPECT_EQ(mean[2], 0); // only channels below the count are written

    // With nothing in the window every channel is 0.
    const int empty[256] = {};
    uint8_t none[4] = {5, 6, 7, 8};
    // The sums still hold the colours from above, so the zeros can only come from the empty
    // histogram.
    weightedAverageColour(empty, sums, 8.0f, none, 4);
    EXPECT_EQ(std::vector<uint8_t>(none, none + 4), (std::vector<uint8_t>{5, 0, 0, 0}));
}

TEST(SxWeightedMask, SlidingWindowsEqualFreshHistograms)
{
    const SxImageRgbaBytes input = blockyImage(23, 19, 4);
    for (const float size : {2.0f, 5.0f, 6.0f, 9.0f})
    {
        SCOPED_TRACE(size);
        // The sizes give n = 1, 2, 3 and 4. The window is always 2n + 1 wide, so an odd size such
        // as 5 reads only the first 5 of the 6 scaled brush columns.
        const int n = int(size) / 2;
        SxImageRgbaBytes circular(input);
        weightedMaskCircular(circular, size);
        EXPECT_TRUE(sameBytes(circular,
                              slowWeightedMask(input, n, [n](int dx, int dy) { return dx * dx + dy * dy <= n * n; })));

        const SxImageAlphaByte brush = diamondBrush();
        SxImageAlphaByte scaled(int(size) + 1, int(size) + 1);
        // Both rectangles run to the last pixel index: 8 for the 9-pixel brush, int(size) for the
        // scaled one.
        scaled.drawScaled(brush, SxRect(0, 0, 8, 8), SxRect(0, 0, float(int(size)), float(int(size))),
                          SxInterpolationMethod::bilinear);
        SxImageRgbaBytes brushed(input);
        weightedMask(brushed, brush, size);
        // Scaling leaves soft edges in the brush, and 128 splits them into inside and outside.
        // Adding n turns the offsets -n to n into rows and columns 0 to 2n.
        EXPECT_TRUE(sameBytes(
            brushed,
            slowWeightedMask(input, n, [&](int dx, int dy) { return scaled.getLinePointer(dy + n)[dx + n] >= 128; })));
        // The limit lasts until the end of the loop body, so it has to come after the brushed
        // render it is compared with.
        imagingtest::ThreadLimit oneThread(1);
        SxImageRgbaBytes serial(input);
        weightedMask(serial, brush, size);
        EXPECT_TRUE(sameBytes(serial, brushed));
    }
}

TEST(SxWeightedMask, EdgeCasesByCase)
{
    struct Case
    {
        const char* name;
        SxPixel pixel;
        float size;
        bool emptyBrush;
        SxPixel expected;
    };
    // Size 1.9 gives n = 0, a window of the pixel itself: green 10 / 1.000001 is cut to 9, while 0
    // stays 0. In a uniform image the same happens whatever the window holds.
    const Case cases[] = {
        {"a lone pixel comes back one lower", {90, 10, 0, 255}, 1.9f, false, {90, 9, 0, 254}},
        {"a uniform image comes back one lower", {255, 200, 100, 1}, 9.0f, false, {255, 199, 99, 0}},
        {"an empty brush window gives 0", {33, 200, 100, 50}, 9.0f, true, {33, 0, 0, 0}},
    };
    const SxImageAlphaByte emptyBrush(5, 5);
    SxImageAlphaByte fullBrush(5, 5);
    fullBrush.fill(255);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxImageRgbaBytes image(12, 7);
        image.fill(c.pixel.toPacked());
        SxImageRgbaBytes brushed(image);
        weightedMask(brushed, c.emptyBrush ? emptyBrush : fullBrush, c.size);
        // This pixel lies on the bottom row and the one below in a corner, where the window is
        // clipped.
        EXPECT_EQ(brushed.getPixel(3, 6).toPacked(), c.expected.toPacked());
        // The circular mask takes no brush, so the empty brush has no counterpart there.
        if (!c.emptyBrush)
        {
            weightedMaskCircular(image, c.size);
            EXPECT_EQ(image.getPixel(11, 0).toPacked(), c.expected.toPacked());
        }
    }

    // Alpha is never changed; a bad size changes nothing.
    const SxImageRgbaBytes noise = imagingtest::noiseImage(15, 10, 9);
    SxImageRgbaBytes image(noise);
    weightedMaskCircular(image, 7.0f);
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(image.data[i * 4], noise.data[i * 4]);
    for (const float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e9f})
    {
        // One copy goes through all three functions, so a change made by one of them shows in the
        // single comparison.
        SxImageRgbaBytes untouched(noise);
        weightedMaskCircular(untouched, bad);
        weightedMask(untouched, fullBrush, bad);
        weightedMaskThreaded(untouched, fullBrush, bad);
        EXPECT_TRUE(sameBytes(untouched, noise));
    }
}

TEST(SxWeightedMask, ThreadedBandsEqualTheWholeImage)
{
    const SxImageAlphaByte brush = diamondBrush();
    for (const int cpus : {1, 4})
        for (const int height : {1, 2, 3, 17, 40})
        {
            SCOPED_TRACE(std::to_string(cpus) + " cpus, height " + std::to_string(height));
            // Size 7 reaches three rows up and down, so bands need source rows from their
            // neighbours. Heights 1 to 3 are smaller than that window and, with 4 processors,
            // leave fewer rows than processors.
            SxNumCpusOverride processors(cpus);
            const SxImageRgbaBytes input = blockyImage(21, height, unsigned(height));
            SxImageRgbaBytes whole(input), threaded(input);
            weightedMask(whole, brush, 7.0f);
            weightedMaskThreaded(threaded, brush, 7.0f);
            EXPECT_TRUE(sameBytes(whole, threaded));
        }
}

TEST(SxWeightedMask, ScattersRepeatPerSeedAndKeepTheValues)
{
    const SxImageRgbaBytes photo = imagingtest::noiseImage(30, 20, 2);
    imagingtest::expectRepeatableScatter(photo, 4.0f,
                                         [](const SxImageRgbaBytes& in, float radius, int seed)
                                         {
                                             SxImageRgbaBytes out(in);
                                             scatterRgba(out, radius, seed);
                                             return out;
                                         });

    // A radius far beyond the image moves nothing: every offset leaves it.
    SxImageRgbaBytes far(photo);
    scatterRgba(far, 1.0e30f, 3);
    EXPECT_TRUE(sameBytes(far, photo));

    // Every scattered value is one that was in the image.
    const SxImageAlphaByte mask = imagingtest::noiseMask(30, 20, 6);
    imagingtest::expectRepeatableScatter(mask, 3.0f,
                                         [](const SxImageAlphaByte& in, float radius, int seed)
                                         {
                                             SxImageAlphaByte out(in);
                                             scatterAlpha(out, radius, seed);
                                             return out;
                                         });
    SxImageAlphaByte scattered(mask);
    scatterAlpha(scattered, 3.0f, 8);
    // 600 is 30 x 20, the whole mask. Only membership is checked, not how often a value occurs, so
    // a scatter may repeat one value and lose another.
    const std::set<uint8_t> before(mask.data, mask.data + 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(before.count(scattered.data[i]) == 1);
}
