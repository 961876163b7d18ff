// Gradient maps and watershed flattening: seeds at single calm pixels flood their own colour, zero
// channels included; no seeds leave black; tiny pictures are safe.
#include "imaging/SxGradientWatershed.h"
#include "ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace imagingtest;

namespace
{
/** Two flat halves split by a white bar, each with one dot of another colour: the dot is the only
    pixel whose gradient is strictly below its neighbours', so it is the only seed of its half, and
    the bar's edges are steeper than the dot's ring, so each half fills from its own dot first. */
SxImageRgbaBytes twoHalvesWithDots()
{
    SxImageRgbaBytes image(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x == 19 || x == 20 ? SxPixel{uint8_t(100 + x), 255, 255, 255}.toPacked()
                           : x < 20           ? SxPixel{uint8_t(100 + x), 120, 0, 0}.toPacked()
                                              : SxPixel{uint8_t(100 + x), 0, 140, 0}.toPacked(),
                           x, y);
    image.setPixel(SxPixel{255, 255, 0, 0}.toPacked(), 8, 12);  // pure red
    image.setPixel(SxPixel{255, 0, 255, 0}.toPacked(), 31, 18); // pure green
    return image;
}
} // namespace

TEST(GradientWatershed, SeedsFloodTheirOwnColour)
{
    const SxImageRgbaBytes before = twoHalvesWithDots();
    SxImageRgbaBytes image(before);
    watershedSegmentRgba(image, 0.5f, 0.0f);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const SxPixel p = image.getPixel(x, y);
            ASSERT_EQ(p.a, before.getPixel(x, y).a) << "alpha changed";
            if (x <= 17)
            {
                ASSERT_EQ(p.toPacked(), (SxPixel{p.a, 255, 0, 0}.toPacked())) << x << ", " << y;
            }
            else if (x >= 22)
            {
                ASSERT_EQ(p.toPacked(), (SxPixel{p.a, 0, 255, 0}.toPacked())) << x << ", " << y;
            }
        }

    // The mask form: a dot of 0 in the right half floods 0, not the left half's 255.
    SxImageAlphaByte mask(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            mask.data[y * 40 + x] = x == 19 || x == 20 ? 255 : (x < 20 ? 100 : 30);
    mask.data[12 * 40 + 8] = 255;
    mask.data[18 * 40 + 31] = 0;
    watershedSegmentAlpha(mask, 128.0f, 0.0f);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (x <= 17 || x >= 22)
            {
                ASSERT_EQ(mask.data[y * 40 + x], x <= 17 ? 255 : 0) << x << ", " << y;
            }
}

TEST(GradientWatershed, WithoutSeedsEverythingEndsBlack)
{
    struct Case
    {
        const char* what;
        bool constant;
        float threshold, sigma;
    };
    const Case cases[] = {{"constant picture", true, 1.0f, 0.0f},
                          {"constant picture, blurred", true, 1.0f, 2.0f},
                          {"threshold 0", false, 0.0f, 0.0f},
                          {"threshold 0, blurred", false, 0.0f, 1.5f}};
    for (const Case& c : cases)
    {
        SxImageRgbaBytes image = c.constant ? SxImageRgbaBytes(25, 19) : twoHalvesWithDots();
        if (c.constant)
            image.fill(SxPixel{77, 90, 160, 220}.toPacked());
        SxImageRgbaBytes result(image);
        watershedSegmentRgba(result, c.threshold, c.sigma);
        for (int i = 0; i < image.width * image.height; ++i)
            ASSERT_EQ(result.getPixel(i % image.width, i / image.width).toPacked(),
                      (SxPixel{image.data[i * 4], 0, 0, 0}.toPacked()))
                << c.what;

        SxImageAlphaByte mask(image);
        watershedSegmentAlpha(mask, c.threshold * 255.0f, c.sigma);
        EXPECT_EQ(*std::max_element(mask.data, mask.data + image.width * image.height), 0) << c.what;
    }
}

TEST(GradientWatershed, TinyPicturesAreSafe)
{
    // Under 3 x 3 the seed test's clamped positions stay inside the picture (the sanitizers watch).
    for (int w = 1; w <= 4; ++w)
        for (int h = 1; h <= 4; ++h)
        {
            const SxImageRgbaBytes noise = noiseImage(w, h, unsigned(w * 5 + h));
            SxImageRgbaBytes image(noise);
            watershedSegmentRgba(image, 1.0f, 0.0f);
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(image.data[i * 4], noise.data[i * 4]);
            SxImageAlphaByte mask = noiseMask(w, h, unsigned(w + h));
            watershedSegmentAlpha(mask, 255.0f, 1.0f);
            gradientMagnitudeAlpha(mask, 0.0f, 1.0f, true);
            gradientMagnitudeRgba(image, 1.0f, 0.5f, true);
        }
}

TEST(GradientWatershed, GradientMagnitudes)
{
    // A ramp rising 0.01 per pixel along x: the raw magnitude is 0.01 inside, its square with
    // gamma 2, and 1 inside once normalised.
    struct Case
    {
        float gamma;
        bool normalize;
        float expected;
    };
    const Case cases[] = {{1.0f, false, 0.01f}, {2.0f, false, 0.0001f}, {0.5f, false, 0.1f}, {1.0f, true, 1.0f}};
    for (const Case& c : cases)
    {
        SxCImgFloat ramp(30, 20, 1, 2);
        cimg_forXYC(ramp, x, y, ch) ramp(x, y, 0, ch) = 0.01f * float(x) * float(ch + 1) * (ch == 0 ? 1.0f : 0.5f);
        gradientMagnitude(ramp, 0.0f, c.gamma, c.normalize);
        for (int ch = 0; ch < 2; ++ch)
            for (int x = 2; x < 28; ++x)
                ASSERT_NEAR(ramp(x, 10, 0, ch), c.expected, c.expected * 1e-3f) << "gamma " << c.gamma << " x " << x;
    }

    // Colour: grey = int((m_r + m_g + m_b) * 85), alpha kept. Red rising 7 levels a pixel gives
    // int(7 / 255 * 85) = 2; a step in all three channels gives 3 * 85 once normalised.
    SxImageRgbaBytes colour(30, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            colour.setPixel(SxPixel{uint8_t(y * 9), uint8_t(7 * x), 50, 50}.toPacked(), x, y);
    SxImageRgbaBytes stepped(colour);
    gradientMagnitudeRgba(colour, 0.0f, 1.0f, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 1; x < 29; ++x)
        {
            const SxPixel p = colour.getPixel(x, y);
            ASSERT_EQ(p.a, uint8_t(y * 9));
            ASSERT_EQ(p.r, 2) << x << ", " << y;
            ASSERT_EQ(p.g, 2);
            ASSERT_EQ(p.b, 2);
        }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            stepped.setPixel(x < 15 ? 0x000000ffu : 0xffffffffu, x, y);
    gradientMagnitudeRgba(stepped, 0.0f, 1.0f, true);
    EXPECT_EQ(stepped.getPixel(14, 10).r, 255); // 3 channels at 1 after normalising: 3 * 85
    EXPECT_EQ(stepped.getPixel(5, 10).r, 0);

    // Mask with Sobel kernels: a hard step is far above 1 and clamps to 255 instead of wrapping.
    SxImageAlphaByte mask(30, 20);
    mask.fillRect(15, 0, 29, 19, 255);
    gradientMagnitudeAlpha(mask, 0.0f, 1.0f, false);
    for (int y = 0; y < 20; ++y)
    {
        EXPECT_EQ(mask.data[y * 30 + 14], 255) << y;
        EXPECT_EQ(mask.data[y * 30 + 15], 255) << y;
        EXPECT_EQ(mask.data[y * 30 + 5], 0) << y;
    }
}
