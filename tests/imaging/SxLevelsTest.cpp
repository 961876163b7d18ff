// Levels tables, their application to masks and colour images, and the automatic points.
#include "imaging/SxLevels.h"
#include "ImagingTestImages.h"
#include "imaging/SxMaskContrast.h"

#include <gtest/gtest.h>

using namespace imagingtest;

namespace
{
// A 256 x 1 mask holding 0..255, run through levels: entry i of the result is the table entry.
SxImageAlphaByte levelsOfRamp(int black, int white, float gamma, float mix)
{
    SxImageAlphaByte ramp(256, 1);
    for (int i = 0; i < 256; ++i)
        ramp.data[i] = uint8_t(i);
    applyLevelsAlpha(ramp, black, white, gamma, mix);
    return ramp;
}
} // namespace

TEST(Levels, TableValues)
{
    const SxImageAlphaByte identity = levelsOfRamp(0, 255, 0.5f, 1.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(identity.data[i], i);

    // Black 120: the values between spread by 255 / 135 (1 / (1 - 120 / 255)).
    const SxImageAlphaByte contrast = levelsOfRamp(120, 255, 0.5f, 1.0f);
    const struct
    {
        int in, out;
    } cases[] = {{1, 0}, {120, 0}, {121, 1}, {122, 3}, {123, 5}, {188, 128}, {254, 253}, {255, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(contrast.data[c.in], c.out) << c.in;

    // Gamma 0.2 is the exponent 0.7 (brighter), gamma 1 the exponent 8.65 (much darker).
    const SxImageAlphaByte bright = levelsOfRamp(0, 255, 0.2f, 1.0f);
    const SxImageAlphaByte dark = levelsOfRamp(0, 255, 1.0f, 1.0f);
    EXPECT_EQ(bright.data[128], 157); // (128 / 255)^0.7 * 255
    EXPECT_EQ(dark.data[128], 0);     // (128 / 255)^8.65 * 255 = 0.6
    EXPECT_EQ(dark.data[230], 104);   // (230 / 255)^8.65 * 255 = 104.4

    const SxImageAlphaByte unmixed = levelsOfRamp(120, 200, 0.9f, 0.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(unmixed.data[i], i);
    const SxImageAlphaByte halfMixed = levelsOfRamp(120, 255, 0.5f, 0.5f);
    EXPECT_EQ(halfMixed.data[100], 50);
    EXPECT_EQ(halfMixed.data[255], 255);

    // A white point at or below the black point: 255 from the white point up, 0 below.
    const SxImageAlphaByte crossed = levelsOfRamp(200, 100, 0.5f, 1.0f);
    EXPECT_EQ(crossed.data[99], 0);
    EXPECT_EQ(crossed.data[100], 255);
    EXPECT_EQ(crossed.data[220], 255);
}

TEST(Levels, ZeroMaskValuesStayZero)
{
    // With black -10 and mix 0.5 the table maps 0 to 5, but a zero stays zero.
    SxImageAlphaByte mask(4, 1);
    mask.data[1] = 40;
    applyLevelsAlpha(mask, -10, 255, 0.5f, 0.5f);
    EXPECT_EQ(mask.data[0], 0);
    EXPECT_GT(mask.data[1], 40);
}

TEST(Levels, ColourLevelsSkipTransparentPixelsAndKeepAlpha)
{
    SxImageRgbaBytes image(3, 1);
    image.setPixel(sxPackColour(0, 100, 150, 200), 0, 0);
    image.setPixel(sxPackColour(90, 100, 150, 200), 1, 0);
    image.setPixel(sxPackColour(255, 10, 250, 60), 2, 0);
    applyLevelsRgba(image, 60, 250, 0.5f, 1.0f);
    EXPECT_EQ(image.getPixel(0, 0).toPacked(), sxPackColour(0, 100, 150, 200));
    const SxPixel p = image.getPixel(1, 0);
    EXPECT_EQ(p.a, 90);
    EXPECT_EQ(levelsOfRamp(60, 250, 0.5f, 1.0f).data[100], p.r);
    const SxPixel q = image.getPixel(2, 0);
    EXPECT_EQ(q.toPacked(), sxPackColour(255, 0, 255, 0));
}

TEST(Levels, RectanglesAreClippedToTheImage)
{
    const SxImageAlphaByte source = noiseMask(10, 6, 41u);
    const SxRect rects[] = {{-50.0f, -50.0f, 3.0f, 2.0f}, {7.0f, 4.0f, 900.0f, 900.0f}, {20.0f, 0.0f, 30.0f, 5.0f}};
    const SxImageAlphaByte all = levelsOfRamp(120, 255, 0.5f, 1.0f);
    for (const SxRect& r : rects)
    {
        SxImageAlphaByte mask(source);
        applyLevelsAlpha(mask, 120, 255, 0.5f, 1.0f, &r);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const uint8_t v = source.data[y * 10 + x];
                const bool inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
                EXPECT_EQ(mask.data[y * 10 + x], inside && v != 0 ? all.data[v] : v) << x << "," << y;
            }
        SxImageRgbaBytes image(10, 6);
        image.fill(sxPackColour(255, 130, 130, 130));
        applyLevelsRgba(image, 120, 255, 0.5f, 1.0f, &r); // must stay inside the buffer
    }
}

TEST(Levels, AutomaticPointsFromTheHistogram)
{
    // Greys 50..200 across the width, a transparent strip on the right.
    SxImageRgbaBytes image(151, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 151; ++x)
            image.setPixel(x > 120 ? 0u : sxPackColour(255, uint8_t(50 + x), uint8_t(50 + x), uint8_t(50 + x)), x, y);
    const std::vector<int> histogram = buildLuminanceHistogram(image);
    ASSERT_EQ(histogram.size(), 256u);
    int opaque = 0;
    for (int count : histogram)
        opaque += count;
    EXPECT_EQ(opaque, 100 * 81); // columns 0..80 of the samples land on x <= 120
    EXPECT_EQ(histogram[49], 0);
    EXPECT_EQ(histogram[50], 100);

    // The sampled greys run from 50 to 170: black 49 (one below the first full bin), white 171.
    SxImageRgbaBytes expected(image);
    applyLevelsRgba(expected, 49, 171, 122 * 0.5f / 255.0f, 1.0f);
    autoLevels(image, 1.0f);
    EXPECT_TRUE(sameBytes(image, expected));
    EXPECT_LT(image.getPixel(0, 0).r, 10);    // the darkest grey becomes nearly black
    EXPECT_GT(image.getPixel(120, 5).r, 245); // the lightest nearly white
    EXPECT_EQ(image.getPixel(140, 5).toPacked(), 0u);
}

TEST(MaskContrast, ConstantZeroAndIsolatedPixels)
{
    SxImageAlphaByte constant(30, 20);
    constant.fill(90);
    maskContrastByBlur(constant, constant, 4.0f, 0.5f);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(constant.data[i], 255);

    SxImageAlphaByte zeros(30, 20);
    maskContrastByBlur(zeros, zeros, 4.0f, 0.5f);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(zeros.data[i], 0);

    // A single 1 among zeros: the blur truncates to 0 there, so the pixel counts as bright.
    SxImageAlphaByte single(30, 20);
    single.data[10 * 30 + 15] = 1;
    SxImageAlphaByte out(30, 20);
    maskContrastByBlurVariant(single, out, 2.0f, 123.0f, 456.0f, 0.5f);
    EXPECT_EQ(out.data[10 * 30 + 15], 255);
    EXPECT_EQ(out.data[10 * 30 + 16], 0);
}

TEST(MaskContrast, DarkerThanTheNeighbourhoodFallsOff)
{
    // A dip of 150 in a field of 200.
    SxImageAlphaByte mask(21, 21);
    mask.fill(200);
    mask.data[10 * 21 + 10] = 150;
    SxImageAlphaByte out(21, 21);
    maskContrastByBlur(mask, out, 3.0f, 0.5f);
    EXPECT_EQ(out.data[0], 255);
    // 150 / 199 gives 192, which levels with black 120 and exponent 0.65 take to about 170.
    const int dip = out.data[10 * 21 + 10];
    EXPECT_GT(dip, 150);
    EXPECT_LT(dip, 190);
    EXPECT_EQ(out.data[10 * 21 + 14], 255); // at least as bright as its blur
}

TEST(AdaptiveThreshold, ToleranceSetsTheMargin)
{
    // A pixel of 190 in a field of 200 lies 10 below its blur (about 199.6 truncated to 199).
    SxImageAlphaByte mask(15, 15);
    mask.fill(200);
    mask.data[7 * 15 + 7] = 190;
    SxImageAlphaByte out(15, 15);
    adaptiveThresholdAlpha(mask, out, 2.0f, 1.0f);
    EXPECT_EQ(out.data[7 * 15 + 7], 0);
    EXPECT_EQ(out.data[0], 255);
    adaptiveThresholdAlpha(mask, out, 2.0f, 0.0f); // needs more than 12.75
    EXPECT_EQ(out.data[7 * 15 + 7], 255);
    mask.data[7 * 15 + 7] = 180;
    adaptiveThresholdAlpha(mask, out, 2.0f, 0.0f);
    EXPECT_EQ(out.data[7 * 15 + 7], 0);

    SxImageRgbaBytes image(15, 15);
    image.fill(sxPackColour(77, 200, 200, 200));
    image.setPixel(sxPackColour(66, 150, 150, 150), 7, 7);
    SxImageRgbaBytes colourOut(15, 15);
    adaptiveThresholdRgba(image, colourOut, 2.0f, 0.5f);
    EXPECT_EQ(colourOut.getPixel(7, 7).toPacked(), sxPackColour(66, 0, 0, 0));
    EXPECT_EQ(colourOut.getPixel(0, 0).toPacked(), sxPackColour(77, 255, 255, 255));
}
