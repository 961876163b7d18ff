#include "imaging/SxScatteredStrokes.h"

#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

using namespace imagingtest;

namespace
{
const SxPixel black{255, 0, 0, 0};

uint8_t alphaAt(const SxImageRgbaBytes& image, int x, int y)
{
    return image.getPixel(x, y).a;
}
} // namespace

TEST(ScatteredStrokes, AZeroMaskDrawsNothingAndAFullMaskCoversEveryPixel)
{
    const SxImageRgbaBytes empty(30, 20);
    SxImageRgbaBytes untouched(30, 20);
    scatterStrokes(untouched, nullptr, filledMask(30, 20, 0), 1.0f, 4.0f, false, black.toPacked(), 2.0f, 1.0f);
    EXPECT_TRUE(sameBytes(untouched, empty));

    // Spacing 1 and scale 1: R(k) < 1 always, so every pixel draws (without jitter, a dot on itself).
    SxImageRgbaBytes covered(30, 20);
    scatterStrokes(covered, nullptr, filledMask(30, 20, 255), 1.0f, 0.0f, false, black.toPacked(), 1.5f, 1.0f);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(alphaAt(covered, x, y), 255) << x << ", " << y;
}

TEST(ScatteredStrokes, RepeatableAndColouredFromTheSource)
{
    const SxImageAlphaByte mask = noiseMask(40, 30, 11);
    const SxImageRgbaBytes source = noiseImage(20, 15, 12);
    SxImageRgbaBytes a(40, 30), b(40, 30), fixed(40, 30);
    scatterStrokes(a, &source, mask, 2.0f, 6.0f, true, black.toPacked(), 1.5f, 1.0f);
    scatterStrokes(b, &source, mask, 2.0f, 6.0f, true, black.toPacked(), 1.5f, 1.0f);
    EXPECT_TRUE(sameBytes(a, b));
    EXPECT_GT(countDiffering(a, SxImageRgbaBytes(40, 30)), 100);

    scatterStrokes(fixed, &source, mask, 2.0f, 6.0f, false, black.toPacked(), 1.5f, 1.0f);
    for (int i = 0; i < 40 * 30; ++i)
        ASSERT_EQ(fixed.data[i * 4 + 1], 0) << "the given colour when source colours are off";
}

TEST(ScatteredStrokes, TaperedSegmentHasRoundEndsAndAMinimumRadius)
{
    // Along the axis of a segment from (10, 10) to (20, 10) with radius 4.
    SxImageRgbaBytes image(32, 24);
    drawTaperedSegment(image, black, 10, 10, 4, 1, 20, 10, 4, 1, 1);
    const struct
    {
        int x, y;
        uint8_t alpha;
    } cases[] = {
        {6, 10, 0},                   // one radius before the start
        {8, 10, 127},                 // half a radius before it
        {15, 10, 255}, {15, 12, 127}, // half a radius across
        {15, 14, 0},   {22, 10, 127}, // half a radius past the end
        {24, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alphaAt(image, c.x, c.y), c.alpha) << c.x << ", " << c.y;

    // A radius below the minimum is drawn at the minimum with the opacity in proportion.
    SxImageRgbaBytes thin(32, 24);
    drawTaperedSegment(thin, black, 5, 5, 1, 1, 25, 5, 1, 1, 2);
    EXPECT_EQ(alphaAt(thin, 15, 5), 127);
    EXPECT_EQ(alphaAt(thin, 15, 6), 63) << "half the minimum radius across: (1 - 0.5) * 255 * 0.5";

    // Coverage above 255 is held at 255 instead of wrapping to 254.
    SxImageRgbaBytes strong(32, 24);
    drawTaperedSegment(strong, black, 10, 10, 4, 2, 20, 10, 4, 2, 1);
    EXPECT_EQ(alphaAt(strong, 15, 10), 255);

    // Ends that coincide draw a round dot of radius0.
    SxImageRgbaBytes dot(32, 24);
    drawTaperedSegment(dot, black, 10, 10, 4, 1, 10, 10, 8, 1, 1);
    EXPECT_EQ(alphaAt(dot, 10, 10), 255);
    EXPECT_EQ(alphaAt(dot, 12, 10), 127);
    EXPECT_EQ(alphaAt(dot, 10, 14), 0);
    EXPECT_EQ(alphaAt(dot, 15, 10), 0);

    // Far outside, or not a number: nothing, and no write outside the picture.
    SxImageRgbaBytes outside(32, 24);
    drawTaperedSegment(outside, black, -50, -50, 4, 1, -40, -45, 4, 1, 1);
    drawTaperedSegment(outside, black, std::nanf(""), 3, 4, 1, 8, 3, 4, 1, 1);
    EXPECT_TRUE(sameBytes(outside, SxImageRgbaBytes(32, 24)));
}
