// Box blurs: window sizes, edge normalisation, the fractional and blended wrappers, and that every
// execution path (in place, separate destination, one thread, many) gives the same bytes.
#include "imaging/SxBoxBlur.h"
#include "ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

using namespace imagingtest;

namespace
{
// Relies on a new mask starting out all zero, so the one byte written here is the whole content.
// The index is built in size_t so that wide images do not overflow an int product.
SxImageAlphaByte singleWhitePixel(int w, int h, int x, int y)
{
    SxImageAlphaByte mask(w, h);
    mask.data[size_t(y) * size_t(w) + size_t(x)] = 255;
    return mask;
}

// Returns int so that a failed expectation prints a number instead of a character. Rows are taken
// as tightly packed (stride equals width) and there is no bounds check.
int at(const SxImageAlphaByte& m, int x, int y)
{
    return m.data[size_t(y) * size_t(m.width) + size_t(x)];
}

// Width of the blurred footprint of one white pixel in the middle of a 21 x 21 mask.
int footprintWidth(float r)
{
    // Counts the non-zero pixels in the row through the white pixel. The mean is truncated, so
    // this works for windows up to 15 wide (255 / 225 gives 1); at 17 wide, 255 / 289 gives 0 and
    // the footprint would vanish. The blur runs in place, with the mask as both source and
    // destination.
    SxImageAlphaByte mask = singleWhitePixel(21, 21, 10, 10);
    boxBlurAlpha(mask, mask, r);
    int width = 0;
    for (int x = 0; x < 21; ++x)
        width += at(mask, x, 10) != 0 ? 1 : 0;
    return width;
}
} // namespace

TEST(BoxBlur, RadiusRoundsToTheWindowSize)
{
    // From radius 1 upwards the window is 2 * int(r + 0.5) + 1 wide: 1.4 gives a half width of 1
    // and a window of 3, 1.5 gives 2 and 5, and 2.5 gives 3 and 7. Below 1 there is no blur at
    // all, which is why 0.9 keeps width 1 although it would round up to 1.
    const struct
    {
        float r;
        int width;
    } cases[] = {{0.9f, 1}, {1.0f, 3}, {1.4f, 3}, {1.5f, 5}, {2.49f, 5}, {2.5f, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(footprintWidth(c.r), c.width) << "r = " << c.r;
}

TEST(BoxBlur, RadiiPastAnyImageOrNotANumberAreDefined)
{
    // Found by fuzzing: a blend area of 3e38 reached the window size as infinity.
    SxImageAlphaByte wide(21, 21);
    // With radius 1000 the window covers the whole image at every pixel, so each mean is 255 /
    // 441, which truncates to 0. Larger radii must give these same bytes.
    boxBlurAlpha(singleWhitePixel(21, 21, 10, 10), wide, 1000.0f);
    const float huge[] = {3.0e38f, std::numeric_limits<float>::infinity()};
    for (const float r : huge)
    {
        SxImageAlphaByte out(21, 21);
        boxBlurAlpha(singleWhitePixel(21, 21, 10, 10), out, r);
        EXPECT_EQ(std::memcmp(out.data, wide.data, 21 * 21), 0) << "r = " << r << ": a window past the image";
        // The two wrappers derive further radii and mixing weights from r, so they get the huge
        // values too. Here they just have to return; their output is not compared.
        boxBlurAlphaBlended(singleWhitePixel(21, 21, 10, 10), out, r);
        boxBlurAlphaFractional(singleWhitePixel(21, 21, 10, 10), out, r);
    }
    const SxImageAlphaByte pixel = singleWhitePixel(21, 21, 10, 10);
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    SxImageAlphaByte out(21, 21);
    // The two wrappers share one function type and can sit in a list. boxBlurAlpha has an extra
    // clip parameter, so it is called separately below.
    for (const auto& blur : {boxBlurAlphaBlended, boxBlurAlphaFractional})
    {
        blur(pixel, out, notANumber);
        // An unusable radius must still fill a separate destination with the source bytes;
        // returning early without the copy would leave out at zero.
        EXPECT_EQ(std::memcmp(out.data, pixel.data, 21 * 21), 0) << "no blur for no number";
    }
    boxBlurAlpha(pixel, out, notANumber);
    EXPECT_EQ(std::memcmp(out.data, pixel.data, 21 * 21), 0);
}

TEST(BoxBlur, SinglePixelSpreadsEvenlyAndCornersAreNormalised)
{
    // The 3 x 3 window spreads 255 over nine pixels, and 255 / 9 = 28.3 truncates to 28. Pixel (1,
    // 3) is two columns from the centre, just past the window's reach.
    SxImageAlphaByte centre = singleWhitePixel(7, 7, 3, 3);
    SxImageAlphaByte out(7, 7);
    boxBlurAlpha(centre, out, 1.0f);
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
            EXPECT_EQ(at(out, x, y), 28) << x << "," << y;
    EXPECT_EQ(at(out, 1, 3), 0);

    // Near an edge the divisor is the number of window pixels inside the image, not the full nine.
    // Dividing by nine everywhere would darken the borders.
    SxImageAlphaByte corner = singleWhitePixel(7, 7, 0, 0);
    boxBlurAlpha(corner, out, 1.0f);
    EXPECT_EQ(at(out, 0, 0), 63); // 255 / 4: only four pixels of the window lie inside
    EXPECT_EQ(at(out, 1, 0), 42); // 255 / 6
    EXPECT_EQ(at(out, 0, 1), 42);
    EXPECT_EQ(at(out, 1, 1), 28); // 255 / 9
}

TEST(BoxBlur, ConstantImagesStayConstant)
{
    // The list mixes whole and fractional radii, and at 40 and 500 the window is larger than the
    // 37 x 23 image. A flat image must survive the wrappers' mixing too: the weights add up to
    // 256, so 201 becomes (256 * 201 + 127) >> 8 = 201.
    for (float r : {1.0f, 2.6f, 3.0f, 7.5f, 40.0f, 500.0f})
    {
        SxImageAlphaByte mask(37, 23);
        mask.fill(201);
        SxImageAlphaByte out(37, 23);
        boxBlurAlpha(mask, out, r);
        EXPECT_TRUE(sameBytes(mask, out)) << "boxBlurAlpha r = " << r;
        boxBlurAlphaFractional(mask, out, r);
        EXPECT_TRUE(sameBytes(mask, out)) << "boxBlurAlphaFractional r = " << r;
        boxBlurAlphaBlended(mask, out, r);
        EXPECT_TRUE(sameBytes(mask, out)) << "boxBlurAlphaBlended r = " << r;

        SxImageRgbaBytes image(37, 23);
        // Alpha comes first and is 200, not 255, so the alpha-weighted blur has to divide the
        // weight out again exactly to return the same colour.
        image.fill(sxPackColour(200, 13, 128, 255));
        SxImageRgbaBytes colourOut(37, 23);
        boxBlurRgba(image, colourOut, r);
        EXPECT_TRUE(sameBytes(image, colourOut)) << "boxBlurRgba r = " << r;
        boxBlurRgbaFractional(image, colourOut, r);
        EXPECT_TRUE(sameBytes(image, colourOut)) << "boxBlurRgbaFractional r = " << r;
        boxBlurRgbaBlended(image, colourOut, r);
        EXPECT_TRUE(sameBytes(image, colourOut)) << "boxBlurRgbaBlended r = " << r;
        boxBlurRgbaAlphaWeighted(image, colourOut, r);
        EXPECT_TRUE(sameBytes(image, colourOut)) << "boxBlurRgbaAlphaWeighted r = " << r;
    }
}

TEST(BoxBlur, MatchesAPlainWindowMeanEverywhere)
{
    // The sizes include windows larger than the image (9 x 5 at radius 12, 64 x 64 at radius 40)
    // and an image one column wide, where both window ends are cut off at once.
    const struct
    {
        int w, h;
        float r;
    } cases[] = {{31, 17, 1.0f}, {31, 17, 3.0f}, {16, 40, 5.0f}, {9, 5, 12.0f}, {1, 13, 2.0f}, {64, 64, 40.0f}};
    for (const auto& c : cases)
    {
        // Same rounding as the blur itself. It holds because every radius here is at least 1;
        // below that the blur copies instead.
        const int half = int(c.r + 0.5f);
        SxImageAlphaByte mask = noiseMask(c.w, c.h, 7u);
        SxImageAlphaByte blurred(c.w, c.h);
        boxBlurAlpha(mask, blurred, c.r);
        SxImageRgbaBytes image = noiseImage(c.w, c.h, 9u);
        SxImageRgbaBytes colourBlurred(c.w, c.h);
        boxBlurRgba(image, colourBlurred, c.r);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                // ASSERT stops at the first wrong pixel, so one mistake does not print thousands
                // of messages.
                ASSERT_EQ(at(blurred, x, y), slowBoxMean(mask.data, c.w, c.h, 1, 0, x, y, half))
                    << c.w << "x" << c.h << " r " << c.r << " at " << x << "," << y;
                // All four channels, alpha included, are averaged independently of each other.
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(colourBlurred.data[(size_t(y) * size_t(c.w) + size_t(x)) * 4 + size_t(ch)],
                              slowBoxMean(image.data, c.w, c.h, 4, ch, x, y, half))
                        << c.w << "x" << c.h << " r " << c.r << " at " << x << "," << y << " channel " << ch;
            }
    }
}

TEST(BoxBlur, InPlaceSeparateAndThreadCountsGiveTheSameBytes)
{
    const SxImageRgbaBytes image = noiseImage(300, 257, 3u);
    const SxImageAlphaByte mask = noiseMask(300, 257, 4u);
    using RgbaBlur = void (*)(const SxImageRgbaBytes&, SxImageRgbaBytes&, float);
    using AlphaBlur = void (*)(const SxImageAlphaByte&, SxImageAlphaByte&, float);
    // Every entry must allow source and destination to be the same object, since the in-place path
    // is among those compared.
    const RgbaBlur rgbaBlurs[] = {boxBlurRgba, boxBlurRgbaAlphaWeighted, boxBlurRgbaFractional, boxBlurRgbaBlended};
    // The lambda drops the optional clip argument: a function pointer type cannot carry a default
    // argument, so boxBlurAlpha does not fit AlphaBlur directly.
    const AlphaBlur alphaBlurs[] = {[](const SxImageAlphaByte& s, SxImageAlphaByte& d, float r)
                                    { boxBlurAlpha(s, d, r); },
                                    boxBlurAlphaFractional, boxBlurAlphaBlended};
    // Whole and fractional radii are both needed, because the fractional and blended wrappers take
    // extra mixing steps for some of them.
    for (float r : {1.0f, 2.3f, 5.0f, 17.7f})
    {
        const std::string radius = " r " + ::testing::PrintToString(r);
        for (size_t i = 0; i < std::size(rgbaBlurs); ++i)
            expectEveryPathAgrees(
                image, [&](const SxImageRgbaBytes& s, SxImageRgbaBytes& d) { rgbaBlurs[i](s, d, r); },
                "colour blur " + std::to_string(i) + radius);
        for (size_t i = 0; i < std::size(alphaBlurs); ++i)
            expectEveryPathAgrees(
                mask, [&](const SxImageAlphaByte& s, SxImageAlphaByte& d) { alphaBlurs[i](s, d, r); },
                "mask blur " + std::to_string(i) + radius);
    }
}

TEST(BoxBlur, LargerDestinationChangesOnlyTheCommonPart)
{
    const SxImageAlphaByte mask = noiseMask(10, 8, 5u);
    SxImageAlphaByte out(14, 11);
    // The fill value marks untouched pixels. It also shows that window edges follow the source
    // size: column 9 must be averaged over source columns 7 to 9, with no 77 mixed in.
    out.fill(77);
    boxBlurAlpha(mask, out, 2.0f);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 14; ++x)
            if (x < 10 && y < 8)
                EXPECT_EQ(at(out, x, y), slowBoxMean(mask.data, 10, 8, 1, 0, x, y, 2));
            else
                EXPECT_EQ(at(out, x, y), 77) << x << "," << y;
}

TEST(BoxBlur, ClipRectangleLimitsWritesButNotReads)
{
    const SxImageAlphaByte mask = noiseMask(20, 16, 6u);
    const SxRect clip(5.0f, 4.0f, 12.0f, 9.0f);
    // Starting from a copy of the mask lets pixels outside the clip be checked against their
    // source values.
    SxImageAlphaByte out(mask);
    boxBlurAlpha(mask, out, 3.0f, &clip);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
        {
            // The clip is inclusive on all four sides, so columns 5 to 12 are eight columns. Pixel
            // (5, 4) still averages from (2, 1), outside the clip.
            const bool inside = x >= 5 && x <= 12 && y >= 4 && y <= 9;
            const int expected = inside ? slowBoxMean(mask.data, 20, 16, 1, 0, x, y, 3) : at(mask, x, y);
            EXPECT_EQ(at(out, x, y), expected) << x << "," << y;
        }
}

TEST(BoxBlur, ClipRectangleReachingOutsideIsClippedToTheImage)
{
    const SxImageAlphaByte mask = noiseMask(12, 9, 8u);
    // The first clip leaves columns 0 to 4 over the full height, the second columns 8 to 11 from
    // row 2 down. The third misses the image entirely, so nothing may be written.
    const SxRect clips[] = {
        {-30.0f, -5.0f, 4.0f, 100.0f}, {8.0f, 2.0f, 5000.0f, 5000.0f}, {40.0f, 40.0f, 60.0f, 60.0f}};
    for (const SxRect& clip : clips)
    {
        SxImageAlphaByte out(mask);
        boxBlurAlpha(mask, out, 2.0f, &clip);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                EXPECT_EQ(at(out, x, y), inside ? slowBoxMean(mask.data, 12, 9, 1, 0, x, y, 2) : at(mask, x, y));
            }
    }
}

TEST(BoxBlur, FractionalRadiusRules)
{
    const SxImageAlphaByte mask = noiseMask(40, 30, 11u);

    SxImageAlphaByte whole(40, 30), plain(40, 30);
    // A whole radius of 2 needs no mixing and must equal the plain blur byte for byte.
    boxBlurAlphaFractional(mask, whole, 2.0f);
    boxBlurAlpha(mask, plain, 2.0f);
    EXPECT_TRUE(sameBytes(whole, plain));

    // r = 0.25: three quarters source, one quarter radius-1 blur, mixed with e = 64.
    SxImageAlphaByte quarter(40, 30), radiusOne(40, 30);
    boxBlurAlphaFractional(mask, quarter, 0.25f);
    boxBlurAlpha(mask, radiusOne, 1.0f);
    // Adding 127 before the shift rounds to the nearest level, with exact halves going down. A
    // source of 10 and a blur of 21 give (1920 + 1344 + 127) >> 8 = 13 for an exact 12.75.
    for (size_t i = 0; i < 40 * 30; ++i)
        ASSERT_EQ(quarter.data[i], (192 * mask.data[i] + 64 * radiusOne.data[i] + 127) >> 8) << i;

    // r = 6: two radius-3 passes.
    SxImageAlphaByte six(40, 30), twice(40, 30), once(40, 30);
    boxBlurAlphaFractional(mask, six, 6.0f);
    boxBlurAlpha(mask, once, 3.0f);
    // The second pass reads the truncated bytes of the first, so the order and the byte storage
    // between passes are part of the result.
    boxBlurAlpha(once, twice, 3.0f);
    EXPECT_TRUE(sameBytes(six, twice));

    // Blended at 4.5: the fractional blurs at 4 and 5 mixed half and half.
    SxImageAlphaByte blended(40, 30), four(40, 30), five(40, 30);
    boxBlurAlphaBlended(mask, blended, 4.5f);
    // The references have to come from the fractional blur: it may split a whole radius into
    // passes, as with 6 above, and then differs from boxBlurAlpha.
    boxBlurAlphaFractional(mask, four, 4.0f);
    boxBlurAlphaFractional(mask, five, 5.0f);
    for (size_t i = 0; i < 40 * 30; ++i)
        ASSERT_EQ(blended.data[i], (128 * four.data[i] + 128 * five.data[i] + 127) >> 8) << i;
}

TEST(BoxBlur, MaskMixingRoundsInFixedPoint)
{
    // The factor becomes a weight out of 256. Moving 10 toward 20 by 0.25 gives (192 * 10 + 64 *
    // 20 + 127) >> 8 = 3327 >> 8 = 12, so the exact 12.5 goes down. Factors 0 and 1 return their
    // input unchanged.
    const struct
    {
        uint8_t v, o;
        float f;
        int expected;
    } cases[] = {
        {0, 255, 0.5f, 127}, {255, 0, 0.5f, 127}, {90, 200, 0.0f, 90}, {90, 200, 1.0f, 200}, {10, 20, 0.25f, 12}};
    for (const auto& c : cases)
    {
        SxImageAlphaByte a(3, 2), b(3, 2);
        a.fill(c.v);
        b.fill(c.o);
        a.mixWith(b, c.f);
        EXPECT_EQ(a.data[5], c.expected) << int(c.v) << " toward " << int(c.o) << " by " << c.f;
    }
}

TEST(BoxBlur, AlphaWeightedColourIgnoresTransparentPixels)
{
    SxImageRgbaBytes image(20, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(sxPackColour(255, 255, 0, 0), x, y); // opaque red; the right half stays 0
    SxImageRgbaBytes out(20, 6);
    // Weighting by alpha keeps the empty half from darkening the red. At x = 12 the window spans
    // columns 9 to 15 and still holds red column 9; at x = 13 it starts at column 10, the alpha
    // sum is 0, and the result must be all zero instead of a division by it.
    boxBlurRgbaAlphaWeighted(image, out, 3.0f);
    for (int x = 0; x < 20; ++x)
    {
        const SxPixel p = out.getPixel(x, 2);
        // Alpha itself is a plain mean: at x = 12 one column in seven is opaque, giving 255 / 7 =
        // 36.
        EXPECT_EQ(p.a, slowBoxMean(image.data, 20, 6, 4, 0, x, 2, 3)) << x;
        if (x <= 12)
            EXPECT_TRUE(p.r == 255 && p.g == 0 && p.b == 0) << x; // pure red up to the border
        else
            EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0) << x; // no alpha in the window
    }
}

TEST(BoxBlur, ImagesWiderThanSignedShortCoordinates)
{
    const int w = 40000;
    const SxImageAlphaByte mask = noiseMask(w, 3, 12u);
    SxImageAlphaByte out(w, 3);
    boxBlurAlpha(mask, out, 5.0f);
    // Samples both sides of 32767, where a 16-bit signed coordinate would wrap, as well as the two
    // image ends.
    for (int x : {0, 32767, 32768, 39000, w - 1})
        EXPECT_EQ(at(out, x, 1), slowBoxMean(mask.data, w, 3, 1, 0, x, 1, 5)) << x;

    // The same check along the other axis: 3 wide and 40000 high, so the row index passes the
    // limit.
    const SxImageRgbaBytes image = noiseImage(3, w, 13u);
    SxImageRgbaBytes colourOut(3, w);
    boxBlurRgba(image, colourOut, 5.0f);
    for (int y : {0, 32767, 32768, w - 1})
        EXPECT_EQ(colourOut.data[(size_t(y) * 3 + 1) * 4 + 2], slowBoxMean(image.data, 3, w, 4, 2, 1, y, 5)) << y;
}
