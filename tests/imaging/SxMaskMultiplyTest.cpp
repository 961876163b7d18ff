// Multiplying by masks and images, weighted greys, gamma, solarisation and the hue shift.
#include "imaging/SxMaskMultiply.h"
#include "ImagingTestImages.h"
#include "imaging/SxGreyGamma.h"
#include "imaging/SxHslPixel.h"

#include <gtest/gtest.h>

using namespace imagingtest;

// Pixels are stored as alpha, red, green, blue, so byte 0 of each group of four is the one that
// the mask leaves alone.
TEST(MultiplyByMask, FullEmptyAndPartialMasks)
{
    const SxImageRgbaBytes image = noiseImage(16, 9, 51u);
    SxImageRgbaBytes out(16, 9);

    multiplyByMask(out, image, filledMask(16, 9, 255), 1.0f);
    EXPECT_TRUE(sameBytes(out, image));

    // A mask of 0 at full amount takes all three colours to 0, while alpha must come through with
    // its source value.
    multiplyByMask(out, image, filledMask(16, 9, 0), 1.0f);
    for (int i = 0; i < 16 * 9; ++i)
        ASSERT_TRUE(out.data[i * 4] == image.data[i * 4] && out.data[i * 4 + 1] == 0 && out.data[i * 4 + 2] == 0 &&
                    out.data[i * 4 + 3] == 0);

    // At amount 0 the mask has no say: even an empty one gives back the source bytes.
    multiplyByMask(out, image, filledMask(16, 9, 0), 0.0f);
    EXPECT_TRUE(sameBytes(out, image));

    // Half the amount with an empty mask is a factor of one half, and odd values lose the
    // fraction: 201 becomes 100.
    multiplyByMask(out, image, filledMask(16, 9, 0), 0.5f);
    for (int i = 0; i < 16 * 9 * 4; ++i)
        ASSERT_EQ(out.data[i], i % 4 == 0 ? image.data[i] : image.data[i] / 2) << i;

    // 128 x 255 / 255 rounds to 128; 200 x 128 / 255 = 100.4 rounds to 100.
    SxImageRgbaBytes one(1, 1);
    one.setPixel(sxPackColour(9, 128, 200, 255), 0, 0);
    // Source and destination are one image here, so the product has to work in place. Red is 128 x
    // 128 / 255 = 64.25, stored as 64, and alpha 9 is not scaled.
    multiplyByMask(one, one, filledMask(1, 1, 128), 1.0f);
    EXPECT_EQ(one.getPixel(0, 0).toPacked(), sxPackColour(9, 64, 100, 128));
}

TEST(MultiplyByMask, LimitedByASecondMask)
{
    const SxImageRgbaBytes image = noiseImage(8, 8, 52u);
    SxImageAlphaByte limit(8, 8);
    // The first 32 pixels are the upper four rows, where the limit forbids any write.
    for (int i = 0; i < 64; ++i)
        limit.data[i] = i < 32 ? 0 : 255;
    SxImageRgbaBytes out(8, 8);
    // A marker colour that the product would not leave behind, so a skipped pixel can be told from
    // a written one.
    out.fill(sxPackColour(1, 2, 3, 4));
    multiplyByMaskLimited(out, image, filledMask(8, 8, 0), &limit, 1.0f);
    for (int i = 0; i < 64; ++i)
    {
        const SxPixel p = out.getPixel(i % 8, i / 8);
        if (i < 32)
            ASSERT_EQ(p.toPacked(), sxPackColour(1, 2, 3, 4)) << i; // untouched where the limit is 0
        else
            ASSERT_EQ(p.toPacked(), sxPackColour(image.data[i * 4], 0, 0, 0)) << i;
    }
    // No limiting mask: the plain product.
    SxImageRgbaBytes plain(8, 8), limited(8, 8);
    // A partial mask value of 90 makes the two calls agree on rounding too, not just on the
    // extremes.
    multiplyByMask(plain, image, filledMask(8, 8, 90), 1.0f);
    multiplyByMaskLimited(limited, image, filledMask(8, 8, 90), nullptr, 1.0f);
    EXPECT_TRUE(sameBytes(plain, limited));
}

TEST(MultiplyByImage, OnlyWhereTheMaskIsSet)
{
    SxImageRgbaBytes target(2, 1);
    target.fill(sxPackColour(200, 200, 100, 50));
    SxImageRgbaBytes factor(2, 1);
    factor.fill(sxPackColour(255, 128, 255, 0));
    SxImageAlphaByte mask(2, 1);
    // Pixel 0 is never written and counts on a new mask starting at 0.
    mask.data[1] = 255;
    multiplyByImageInPlace(target, factor, mask, 1.0f);
    EXPECT_EQ(target.getPixel(0, 0).toPacked(), sxPackColour(200, 200, 100, 50));
    // Red is 200 x 128 / 255 = 100.4, stored as 100; green times 255 stays 100 and blue times 0 is
    // 0.
    EXPECT_EQ(target.getPixel(1, 0).toPacked(), sxPackColour(200, 100, 100, 0));
}

TEST(GreyscaleMix, WeightsAmountAndRectangle)
{
    SxImageRgbaBytes image(4, 3);
    image.fill(sxPackColour(50, 100, 200, 40));
    SxImageRgbaBytes out(image);
    const SxRect rect(1.0f, 1.0f, 2.0f, 9.0f); // reaches below the image: clipped
    // The weighted grey is 0.5 x 100 + 0.25 x 200 + 0.25 x 40 = 110, written to all three colours.
    greyscaleMix(out, image, 0.5f, 0.25f, 0.25f, 1.0f, &rect);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool inside = x >= 1 && x <= 2 && y >= 1;
            EXPECT_EQ(out.getPixel(x, y).toPacked(),
                      inside ? sxPackColour(50, 110, 110, 110) : sxPackColour(50, 100, 200, 40));
        }
    // Without a rectangle the whole image is mixed, halfway to the grey of 110: (100 + 110) / 2 =
    // 105, then 155 and 75.
    greyscaleMix(out, image, 0.5f, 0.25f, 0.25f, 0.5f);
    EXPECT_EQ(out.getPixel(0, 0).toPacked(), sxPackColour(50, 105, 155, 75));

    SxImageAlphaByte grey(4, 3);
    greyscaleToAlpha(grey, image, 0.3f, 0.6f, 0.1f);
    EXPECT_EQ(grey.data[11], 154); // 30 + 120 + 4
    greyscaleToAlpha(grey, image, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(grey.data[0], 255); // clamped
}

TEST(PixelCurves, GammaSolariseAndHueShift)
{
    const SxImageRgbaBytes image = noiseImage(10, 10, 53u);
    SxImageRgbaBytes same(image);
    gammaRgba(same, 1.0f);
    EXPECT_TRUE(sameBytes(same, image));
    SxImageRgbaBytes squared(image);
    // The value is squared as a fraction of 255 and then truncated: 128 gives 64.25 and so 64.
    // Alpha keeps its byte.
    gammaRgba(squared, 2.0f);
    EXPECT_EQ(squared.data[0], image.data[0]);
    EXPECT_EQ(squared.data[1], int(float(image.data[1]) / 255.0f * (float(image.data[1]) / 255.0f) * 255.0f));

    SxImageAlphaByte mask(3, 1);
    mask.data[0] = 0, mask.data[1] = 128, mask.data[2] = 255;
    // An exponent below 1 lifts the middle and leaves both ends fixed; the result is cut to 180,
    // not rounded to 181.
    gammaAlpha(mask, 0.5f);
    EXPECT_EQ(mask.data[0], 0);
    EXPECT_EQ(mask.data[1], 180); // sqrt(128 / 255) * 255 = 180.7
    EXPECT_EQ(mask.data[2], 255);

    SxImageRgbaBytes pair(2, 1);
    pair.setPixel(sxPackColour(3, 127, 128, 255), 0, 0);
    pair.setPixel(sxPackColour(200, 0, 200, 129), 1, 0);
    // Colours up to 127 stay and higher ones become 255 minus the value, so 128 gives 127 and 200
    // gives 55. An alpha of 200 is not flipped.
    solarizeRgba(pair, pair);
    EXPECT_EQ(pair.getPixel(0, 0).toPacked(), sxPackColour(3, 127, 127, 0));
    EXPECT_EQ(pair.getPixel(1, 0).toPacked(), sxPackColour(200, 0, 55, 126));

    // Hue 170 (blue) plus 100 is 270, which wraps in the byte to 14, an orange red.
    SxImageRgbaBytes blue(1, 1);
    blue.setPixel(sxPackColour(255, 0, 0, 255), 0, 0);
    shiftHueImage(blue, 1.0f);
    SxPixel expected = SxPixel{255, 0, 0, 255};
    rgbToHslInt(expected);
    // After the conversion the red field holds the hue, so this replaces the hue and keeps the
    // saturation and lightness of blue.
    expected.r = 14;
    hslToRgbInt(expected);
    EXPECT_EQ(blue.getPixel(0, 0).toPacked(), expected.toPacked());
    // Does not lean on the conversion helpers, which the expected value above shares with the
    // tested code.
    EXPECT_GT(blue.getPixel(0, 0).r, blue.getPixel(0, 0).b);
}
