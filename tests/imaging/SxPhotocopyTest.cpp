/*
 * Checks a photocopy filter against a second version assembled from its own building blocks, and
 * those blocks against values worked out by hand. A lightness mask is blurred twice with a
 * recursive Gaussian, two ramps are measured from the ratio of the blurs, and each pixel is
 * darkened or lightened by where its ratio lies around 0.75. The sampled Gaussian and the ramp
 * tables test the parts on their own. The remaining tests compare the whole filter with the
 * assembled one, with flat pictures, and across its colour, mask and preset forms.
 */
#include "imaging/SxPhotocopy.h"
#include "imaging/SxIntColourModels.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace imagingtest;

namespace
{
// Solves exp(-r * r / (2 * sigma * sigma)) = 1 / 255 for sigma, the width at which the bell has
// dropped to one grey level in 255 at distance r. A radius of 9 gives a sigma of about 2.70.
double sigmaReaching(double r)
{
    return std::sqrt(r * r / (-2.0 * std::log(1.0 / 255.0)));
}

/** A mask with soft shapes and fine lines, like a photo's lightness. */
SxImageAlphaByte shapesMask(int w, int h)
{
    SxImageAlphaByte mask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            double v = 170 + 60 * std::sin(x * 0.07) * std::cos(y * 0.05);
            if (std::hypot(x - w * 0.4, y - h * 0.5) < h * 0.3)
                v -= 90;
            if ((x + y) % 17 == 0)
                v -= 70;
            // The clamp is needed: the wave can go down to 110, and the disc and a line together
            // take off 160, which would leave -50.
            mask.data[y * w + x] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    return mask;
}

/** The filter put together from its public steps, for one sharpness radius and mask radius. */
SxImageAlphaByte assembledPhotocopy(const SxImageAlphaByte& in, double r1, double r2, double whiteShare)
{
    const int W = in.width, H = in.height;
    SxDericheCoefficients a, b;
    computeDericheCoefficients(a, sigmaReaching(r1));
    computeDericheCoefficients(b, sigmaReaching(r2));
    std::vector<uint8_t> d1(in.data, in.data + W * H), d2(d1);
    // The blur is given two doubles per sample of the line, so the longer side sets the size for
    // both directions.
    std::vector<double> scratch(2 * std::max(W, H));
    for (int x = 0; x < W; ++x)
    {
        // Columns go first, with the picture width as stride, and rows second. The result is
        // stored as bytes between the passes, so swapping them could change the rounding and break
        // the exact comparison.
        dericheGaussianLine(a, d1.data() + x, d1.data() + x, H, W, scratch.data());
        dericheGaussianLine(b, d2.data() + x, d2.data() + x, H, W, scratch.data());
    }
    for (int y = 0; y < H; ++y)
    {
        dericheGaussianLine(a, d1.data() + y * W, d1.data() + y * W, W, 1, scratch.data());
        dericheGaussianLine(b, d2.data() + y * W, d2.data() + y * W, W, 1, scratch.data());
    }
    // Both ramps are measured over the whole blurred picture, so they have to wait until the two
    // passes are finished.
    const double down = computePhotocopyRamp(d1.data(), d2.data(), W * H, 0.25, true);
    const double up = computePhotocopyRamp(d1.data(), d2.data(), W * H, 1.0 - whiteShare, false);
    SxImageAlphaByte out(W, H);
    for (int i = 0; i < W * H; ++i)
    {
        double v = 0;
        // Leaves nearly black surroundings black and also keeps the division below away from zero.
        if (d2[i] > 2)
        {
            const double ratio = double(d1[i]) / d2[i];
            // Below 0.75 the tone fades towards black as the ratio drops. With a ramp of 0.65, a
            // ratio of 0.7 and d1 of 70 the result is 70 * 0.60 / 0.65, about 64.6, stored as 64.
            // A ramp of 0 gives black instead of a division by zero.
            if (ratio < 0.75)
                v = down == 0 ? 0 : d1[i] * (down - std::min(down, 0.75 - ratio)) / down;
            else
                v = 255 - (255 - d1[i]) * (1 - (up == 0 ? 1 : std::min(up, ratio - 0.75) / up));
        }
        out.data[i] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
    return out;
}
} // namespace

TEST(Photocopy, RecursiveGaussianFollowsASampledGaussian)
{
    // A block tests the smooth edges and a single bright sample the response to a spike.
    std::vector<uint8_t> line(200, 30);
    for (int i = 90; i < 110; ++i)
        line[i] = 230;
    line[40] = 255;
    for (double sigma : {1.5, 4.0, 12.0})
    {
        SxDericheCoefficients set;
        computeDericheCoefficients(set, sigma);
        std::vector<uint8_t> out(200);
        std::vector<double> scratch(400);
        dericheGaussianLine(set, line.data(), out.data(), 200, 1, scratch.data());
        for (int k = 0; k < 200; ++k)
        {
            double s = 0, w = 0;
            for (int i = -int(6 * sigma); i <= int(6 * sigma); ++i)
            {
                const double g = std::exp(-i * i / (2 * sigma * sigma));
                // Positions beyond the ends repeat the end sample, so the recursive filter is held
                // to the same border rule.
                s += g * line[std::clamp(k + i, 0, 199)];
                w += g;
            }
            // Three grey levels are allowed because the recursion only approximates the bell and
            // its output is rounded to bytes.
            ASSERT_NEAR(out[k], s / w, 3.0) << "sigma " << sigma << " at " << k;
        }
    }
}

TEST(Photocopy, SharpnessAndMaskRadiusChooseTheBlurs)
{
    const SxImageAlphaByte input = shapesMask(90, 70);
    struct Case
    {
        float sharpness, maskRadius;
        // The expected radii fit these rules: r1 is ten times (1 - sharpness), at least 1, plus 1,
        // so 0.5 gives 6 and 2.0 still gives 2; r2 is the mask radius without its sign plus 1, so
        // -3 gives 4.
        double r1, r2;
    } cases[] = {{1.0f, 8.0f, 2.0, 9.0}, {0.0f, 8.0f, 11.0, 9.0}, {0.5f, -3.0f, 6.0, 4.0}, {2.0f, 0.0f, 2.0, 1.0}};
    for (const Case& c : cases)
    {
        SxImageAlphaByte out(90, 70);
        photocopyFilterAlpha(input, out, c.maskRadius, c.sharpness, 0.3f);
        EXPECT_TRUE(sameBytes(out, assembledPhotocopy(input, c.r1, c.r2, 0.3))) << c.sharpness << " " << c.maskRadius;
    }
    SxImageAlphaByte preset(90, 70);
    photocopyFilterAlphaPreset(input, preset, 5.0f);
    // The preset takes just the mask radius; the blur radius of 2 matches full sharpness, and the
    // white share is 0.25.
    EXPECT_TRUE(sameBytes(preset, assembledPhotocopy(input, 2.0, 6.0, 0.25)));
}

TEST(Photocopy, RampsAndTheirEmptyCases)
{
    // The last two pairs have a d2 of 0 and thus no ratio, so they must not be counted in the
    // shares.
    const uint8_t d1[] = {10, 20, 70, 100, 150, 0, 5};
    const uint8_t d2[] = {100, 100, 100, 100, 100, 0, 0};
    // Under: ratios 0.1, 0.2, 0.7 -> the share 0.25 is passed at the first bin (0.1): 0.75 - 0.1.
    EXPECT_NEAR(computePhotocopyRamp(d1, d2, 7, 0.25, true), 0.65, 1e-12);
    // Not under: ratios 1.0 and 1.5; share 0.5 is passed at 1.5.
    EXPECT_NEAR(computePhotocopyRamp(d1, d2, 7, 0.5, false), 0.75, 1e-12);
    // A share has to be exceeded, not just met: two of two ratios are not more than 1.0 * 2, so
    // the search finds nothing and falls back to 1, or to 0 for the ratios under 0.75.
    EXPECT_EQ(computePhotocopyRamp(d1, d2, 7, 1.0, false), 1.0); // no bin qualifies
    EXPECT_EQ(computePhotocopyRamp(d1, d2, 7, 1.0, true), 0.0);
    EXPECT_EQ(computePhotocopyRamp(d1, d2, 7, 0.0, true), 1.0);
    EXPECT_EQ(computePhotocopyRamp(d1, d2, 7, 0.0, false), 0.0);
    EXPECT_EQ(computePhotocopyRamp(d1 + 5, d2 + 5, 2, 0.5, true), 1.0); // nothing counted
    // With nothing to count the fallbacks are the other way round, 1 under and 0 not under, the
    // same as for a share of 0.
    EXPECT_EQ(computePhotocopyRamp(d1 + 5, d2 + 5, 2, 0.5, false), 0.0);
}

TEST(Photocopy, FlatDarkAndWhiteShareCases)
{
    SxImageAlphaByte flat(40, 30), out(40, 30);
    flat.fill(100); // ratio 1 everywhere: only the white ramp counts
    photocopyFilterAlpha(flat, out, 6.0f, 0.5f, 0.0f);
    for (int i = 0; i < 1200; ++i)
        ASSERT_NEAR(out.data[i], 255 - (255 - 100) * 0.75, 1.0); // share 1: no bin, rampUp 1, mult 0.25
    photocopyFilterAlpha(flat, out, 6.0f, 0.5f, 1.0f);
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(out.data[i], 255); // white share 1: rampUp 0, mult 1

    flat.fill(2); // D2 <= 2 is black whatever D1 is
    photocopyFilterAlpha(flat, out, 6.0f, 0.5f, 0.5f);
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(out.data[i], 0);
}

TEST(Photocopy, ColourMaskAndInPlaceFormsAgree)
{
    SxImageRgbaBytes colour = noiseImage(50, 40, 4);
    const SxImageAlphaByte shapes = shapesMask(50, 40);
    for (int i = 0; i < 2000; ++i)
    {
        // Half of one byte plus a quarter of another is at most 127 + 63 = 190, so the sum cannot
        // overflow.
        colour.data[i * 4 + 1] = uint8_t(shapes.data[i] / 2 + colour.data[i * 4 + 1] / 4);
        colour.data[i * 4 + 2] = shapes.data[i];
    }
    SxImageAlphaByte lightness(50, 40);
    for (int i = 0; i < 2000; ++i)
        lightness.data[i] =
            uint8_t(lightnessInt(colour.data[i * 4 + 1], colour.data[i * 4 + 2], colour.data[i * 4 + 3]));

    SxImageRgbaBytes grey(50, 40);
    photocopyFilterRgba(colour, grey, 4.0f, 0.8f, 0.4f);
    SxImageAlphaByte masked(50, 40), fromMask(50, 40);
    photocopyFilterMasked(colour, masked, 4.0f, 0.8f, 0.4f);
    photocopyFilterAlpha(lightness, fromMask, 4.0f, 0.8f, 0.4f);
    // The masked form must equal taking the lightness first and filtering that.
    EXPECT_TRUE(sameBytes(masked, fromMask));
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_EQ(grey.data[i * 4], colour.data[i * 4]); // alpha kept
        ASSERT_EQ(grey.data[i * 4 + 1], masked.data[i]);
        ASSERT_EQ(grey.data[i * 4 + 3], masked.data[i]);
    }
    expectEveryPathAgrees(
        colour, [](const SxImageRgbaBytes& s, SxImageRgbaBytes& d) { photocopyFilterRgba(s, d, 4.0f, 0.8f, 0.4f); },
        "photocopy colour");
    expectEveryPathAgrees(
        lightness, [](const SxImageAlphaByte& s, SxImageAlphaByte& d) { photocopyFilterAlpha(s, d, 9.0f, 0.2f, 0.6f); },
        "photocopy mask");

    SxImageAlphaByte wider(60, 20);
    wider.fill(7);
    photocopyFilterAlpha(lightness, wider, 4.0f, 0.8f, 0.4f);
    // The input is 50 x 40 and the output 60 x 20, so they share 50 x 20 pixels. Index 59 is the
    // last pixel of the first row, right of that area, and keeps its fill value.
    EXPECT_EQ(wider.data[59], 7); // outside the overlap
}
