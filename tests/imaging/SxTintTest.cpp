// Tints, band thresholds and hue shifts: worked values, a plain reference for the luminance tint,
// and the rectangle, wrap and size edges.
#include "imaging/SxTint.h"
#include "ImagingTestImages.h"
#include "imaging/SxBlendTables.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxHslPixel.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace imagingtest;

namespace
{
SxPixel& pixelAt(SxImageRgbaBytes& image, int x, int y)
{
    return reinterpret_cast<SxPixel*>(image.getLinePointer(y))[x];
}

bool samePixel(const SxPixel& a, const SxPixel& b)
{
    return a.toPacked() == b.toPacked();
}

/** The luminance tint written out from its description, mixing with the foundation's pixel mix. */
SxPixel referenceTint(SxPixel p, uint32_t tint, float amount)
{
    const float v = float(p.r + p.g + p.b) / 765.0f;
    SxPixel base;
    float t;
    if (v <= 0.5f)
    {
        base = {255, 0, 0, 0};
        t = 2.0f * v;
    }
    else
    {
        base = {255, 255, 255, 255};
        t = float(1.0 - 2.0 * (double(v) - 0.5));
    }
    base.mixTowards(tint, t);
    base.a = p.a;
    const uint8_t alpha = p.a;
    p.mixTowards(base.toPacked(), amount);
    p.a = alpha;
    return p;
}

int hueOf(SxPixel p)
{
    rgbToHslInt(p);
    return p.r;
}
} // namespace

TEST(Tint, LuminanceTintMatchesTheReferenceOnEveryPathAndKeepsAlpha)
{
    const uint32_t tint = sxPackColour(180, 200, 50, 100);
    const SxImageRgbaBytes original = noiseImage(700, 500, 11);

    SxImageRgbaBytes serial(original);
    {
        ThreadLimit one(1);
        tintByLuminance(serial, tint, 0.7f);
    }
    SxImageRgbaBytes parallel(original);
    tintByLuminance(parallel, tint, 0.7f);
    EXPECT_TRUE(sameBytes(serial, parallel));

    for (int y = 0; y < original.height; y += 7)
        for (int x = 0; x < original.width; x += 5)
        {
            const SxPixel in = original.getPixel(x, y);
            const SxPixel expected = referenceTint(in, tint, 0.7f);
            ASSERT_TRUE(samePixel(parallel.getPixel(x, y), expected)) << x << "," << y;
            ASSERT_EQ(parallel.getPixel(x, y).a, in.a);
            SxPixel single = in;
            tintPixelByLuminance(single, tint, 0.7f);
            ASSERT_TRUE(samePixel(single, expected));
        }
}

TEST(Tint, LuminanceTintWorkedPixels)
{
    const uint32_t tint = sxPackColour(255, 200, 50, 100);
    const struct
    {
        SxPixel in;
        SxPixel out;
    } cases[] = {
        {{90, 127, 127, 128}, {90, 199, 49, 99}},     // R + G + B = 382: almost the tint itself
        {{255, 255, 255, 255}, {255, 255, 255, 255}}, // white stays white
        {{10, 0, 0, 0}, {10, 0, 0, 0}},               // black stays black, alpha kept
        {{255, 64, 64, 64}, {255, 100, 25, 50}},      // a quarter: half way from black to the tint
    };
    for (const auto& c : cases)
    {
        SxImageRgbaBytes image(1, 1);
        pixelAt(image, 0, 0) = c.in;
        tintByLuminance(image, tint, 1.0f);
        const SxPixel got = image.getPixel(0, 0);
        EXPECT_TRUE(samePixel(got, c.out)) << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
    }

    SxImageRgbaBytes unchanged = noiseImage(9, 9, 3);
    const SxImageRgbaBytes before(unchanged);
    tintByLuminance(unchanged, tint, 0.0f);
    EXPECT_TRUE(sameBytes(unchanged, before));
}

TEST(Tint, LuminanceTintRectangles)
{
    const uint32_t tint = sxPackColour(255, 255, 0, 0);
    const SxImageRgbaBytes original = noiseImage(20, 10, 5);
    const struct
    {
        SxRect rect;
        int left, top, right, bottom; // pixels expected to change (inclusive); right < left: none
    } cases[] = {
        {SxRect(2.7f, 3.2f, 5.9f, 6.0f), 2, 3, 5, 6},
        {SxRect(-5, -5, 3, 2), 0, 0, 3, 2},      // clipped at the top-left
        {SxRect(15, 8, 400, 400), 15, 8, 19, 9}, // clipped at the bottom-right
        {SxRect(25, 0, 40, 9), 0, 0, -1, -1},    // wholly outside: nothing
        {SxRect(), 0, 0, 19, 9},                 // unset: the whole image
        {SxRect(0, 0, 0, 0), 0, 0, 19, 9},       // all zeros: the whole image
    };
    for (const auto& c : cases)
    {
        SxImageRgbaBytes image(original);
        tintByLuminance(image, tint, 1.0f, &c.rect);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
            {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                const SxPixel expected =
                    inside ? referenceTint(original.getPixel(x, y), tint, 1.0f) : original.getPixel(x, y);
                ASSERT_TRUE(samePixel(image.getPixel(x, y), expected))
                    << "rect " << c.rect.left << "," << c.rect.top << " pixel " << x << "," << y;
            }
    }
}

TEST(Tint, ThresholdBandTable)
{
    SxImageAlphaByte mask(256, 1);
    for (int v = 0; v < 256; ++v)
        mask.data[v] = uint8_t(v);
    SxImageAlphaByte inverse(mask);
    thresholdBand(mask, 100, 155, 255);
    thresholdBand(inverse, 100, 155, 0);
    const struct
    {
        int in, out;
    } cases[] = {{0, 0}, {99, 0}, {100, 255}, {154, 255}, {155, 0}, {255, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(mask.data[c.in], c.out) << c.in;
        EXPECT_EQ(inverse.data[c.in], 255 - c.out) << c.in;
    }
    // Bounds outside the byte range compare as ints: everything lies inside.
    SxImageAlphaByte all(4, 4);
    all.fill(200);
    thresholdBand(all, -10, 1000, 7);
    EXPECT_EQ(all.data[5], 7);
}

TEST(Tint, HueShiftWrapsBothWays)
{
    const SxPixel colour{200, 200, 60, 30};
    SxPixel unshifted = colour;
    shiftHue(unshifted, 0.0f); // the integer HSL round trip on its own

    SxPixel turned = colour;
    shiftHue(turned, 2.56f); // 256 steps: a whole turn
    EXPECT_TRUE(samePixel(turned, unshifted));

    SxPixel forward = colour;
    shiftHue(forward, 0.5f);
    EXPECT_EQ(hueOf(forward), (hueOf(colour) + 50) % 256);

    SxPixel backward = colour;
    shiftHue(backward, -0.5f); // below 0 wraps to the top of the circle
    const int expected = (hueOf(colour) - 50 + 256) % 256;
    EXPECT_LE(std::abs(hueOf(backward) - expected), 1) << hueOf(colour);
    EXPECT_EQ(backward.a, 200);

    // The image form leaves its source alone and matches the pixel form.
    const SxImageRgbaBytes source = noiseImage(64, 40, 8);
    const SxImageRgbaBytes before(source);
    SxImageRgbaBytes destination(64, 40);
    shiftHueImage(source, destination, 0.37f);
    EXPECT_TRUE(sameBytes(source, before));
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 64; x += 3)
        {
            SxPixel p = source.getPixel(x, y);
            shiftHue(p, 0.37f);
            ASSERT_TRUE(samePixel(destination.getPixel(x, y), p));
        }
}

TEST(Tint, FadeMaskOfAnySize)
{
    // Wider than a 16-bit counter reaches.
    SxImageAlphaByte mask(40000, 2);
    mask.fill(200);
    fadeMask(mask, 0.25f);
    EXPECT_EQ(mask.data[0], 150);
    EXPECT_EQ(mask.data[39999], 150);
    EXPECT_EQ(mask.data[40000 + 39999], 150);
    fadeMask(mask, 0.0f);
    EXPECT_EQ(mask.data[12345], 150);
    fadeMask(mask, 1.0f);
    EXPECT_EQ(mask.findBoundsAbove(0).right, 0.0f); // nothing left above 0
    EXPECT_EQ(mask.data[79999], 0);
}

TEST(Tint, LuminanceWeights)
{
    const uint32_t mid = sxPackColour(255, 127, 128, 127); // integer luminance 127 / 255
    const float l = pixelLuminance(mid);
    EXPECT_FLOAT_EQ(l, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(luminanceBandWeight(mid, l - 0.2f, l + 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(luminanceBandWeight(mid, l, l + 0.2f), 0.0f);
    EXPECT_FLOAT_EQ(luminanceBandWeight(mid, l - 0.2f, l), 0.0f);
    EXPECT_NEAR(luminanceBandWeight(mid, l - 0.1f, l + 0.3f), 0.5f, 1e-5f); // half way up the first half
    EXPECT_FLOAT_EQ(luminanceHighWeight(mid, l, 0.1f), 1.0f);
    EXPECT_FLOAT_EQ(luminanceHighWeight(mid, l + 0.1f, 0.1f), 0.0f);
    EXPECT_NEAR(luminanceHighWeight(mid, l + 0.05f, 0.1f), 0.5f, 1e-5f);
}

TEST(Tint, TableDrivenTints)
{
    buildLuminanceRamps();
    const uint32_t tint = sxPackColour(255, 0, 200, 255);
    // A mid grey goes almost all the way to the tint and ends opaque.
    SxPixel grey{40, 127, 127, 128};
    tintPixelByLuminanceFast(grey, tint);
    EXPECT_EQ(grey.a, 255);
    EXPECT_NEAR(grey.r, 0, 1);
    EXPECT_NEAR(grey.g, 200, 2);
    EXPECT_NEAR(grey.b, 255, 2);

    // A tint without alpha changes no colour.
    SxPixel kept{40, 10, 90, 210};
    tintPixelByLuminanceFast(kept, sxPackColour(0, 0, 200, 255));
    EXPECT_EQ(kept.r, 10);
    EXPECT_EQ(kept.g, 90);
    EXPECT_EQ(kept.b, 210);
    EXPECT_EQ(kept.a, 255);

    // With an amount the alpha stays and half the tint alpha moves the colour about half as far.
    SxPixel half{40, 127, 127, 128};
    tintPixelByLuminanceFastWithAmount(half, tint, 0.5f);
    EXPECT_EQ(half.a, 40);
    EXPECT_NEAR(half.g, 127 + (200 - 127) / 2, 3);

    // Duotone: black to the dark colour, white to the light one.
    SxImageRgbaBytes image(2, 1);
    pixelAt(image, 0, 0) = {9, 0, 0, 0};
    pixelAt(image, 1, 0) = {8, 255, 255, 255};
    duotoneByLuminance(image, sxPackColour(255, 10, 20, 30), sxPackColour(255, 240, 230, 220));
    EXPECT_TRUE(samePixel(image.getPixel(0, 0), SxPixel{9, 10, 20, 30}));
    EXPECT_TRUE(samePixel(image.getPixel(1, 0), SxPixel{8, 240, 230, 220}));

    // Darkness: white is left, black goes to the tint by the amount.
    pixelAt(image, 0, 0) = {9, 0, 0, 0};
    pixelAt(image, 1, 0) = {8, 255, 255, 255};
    tintByDarkness(image, sxPackColour(255, 100, 0, 50), 1.0f);
    EXPECT_TRUE(samePixel(image.getPixel(0, 0), SxPixel{9, 100, 0, 50}));
    EXPECT_TRUE(samePixel(image.getPixel(1, 0), SxPixel{8, 255, 255, 255}));
}

TEST(Tint, MixesOfEqualValuesKeepThem)
{
    // Mixing took s * t + d * (1 - t), which lands just below d when both are d for some t
    // (float(1 / 3) among them): an opaque picture tinted, or two equal pictures mixed, lost a
    // step of opacity and colour.
    for (const float t : {1.0f / 3.0f, 0.292516798f, 0.18753311f, 0.1254749f})
    {
        SxImageRgbaBytes image(3, 2);
        image.fill(sxPackColour(255, 255, 255, 255));
        tintByDarkness(image, sxPackColour(255, 255, 255, 255), t);
        EXPECT_TRUE(samePixel(image.getPixel(2, 1), SxPixel{255, 255, 255, 255})) << t;

        const uint32_t paper = sxPackColour(255, 240, 226, 200);
        SxImageRgbaBytes mixed(3, 2), other(3, 2);
        mixed.fill(paper);
        other.fill(paper);
        mixRgbaTowards(mixed, other, t);
        EXPECT_EQ(mixed.getPixel(2, 1).toPacked(), paper) << t;
        EXPECT_EQ(mixPixelTowards(SxPixel::fromPacked(paper), SxPixel::fromPacked(paper), t).toPacked(), paper) << t;
    }
}

TEST(Tint, ColourAdjustments)
{
    const SxImageRgbaBytes source = noiseImage(50, 30, 21);

    // Nothing to do copies the source (a tint whose alpha * amount is below 1 counts as none).
    SxImageRgbaBytes copy(50, 30);
    adjustColours(copy, source, 0.0f, 0.0f, sxPackColour(255, 10, 10, 10), 0.003f, 0.0f);
    EXPECT_TRUE(sameBytes(copy, source));

    // Contrast 1 behaves as 0.99; adjustColours' contrast agrees with brightnessContrastImage.
    SxImageRgbaBytes one(source), limited(source), adjusted(50, 30);
    brightnessContrastImage(one, 0.2f, 1.0f);
    brightnessContrastImage(limited, 0.2f, 0.99f);
    EXPECT_TRUE(sameBytes(one, limited));
    adjustColours(adjusted, source, 0.2f, 0.99f, 0, 0.0f, 0.0f);
    int differing = 0;
    for (int i = 0; i < 50 * 30 * 4; ++i)
        differing += std::abs(int(adjusted.data[i]) - int(limited.data[i])) > 1;
    EXPECT_EQ(differing, 0);
    for (int i = 0; i < 50 * 30; ++i)
        ASSERT_EQ(limited.data[i * 4], source.data[i * 4]); // alpha unchanged

    // Brightness -1 blackens, +1 whitens.
    SxImageRgbaBytes dark(source), light(source);
    brightnessContrastImage(dark, -1.0f, 0.0f);
    brightnessContrastImage(light, 1.0f, 0.0f);
    EXPECT_TRUE(samePixel(dark.getPixel(3, 3), SxPixel{source.getPixel(3, 3).a, 0, 0, 0}));
    EXPECT_TRUE(samePixel(light.getPixel(3, 3), SxPixel{source.getPixel(3, 3).a, 255, 255, 255}));

    // A tint through a mask: 0 leaves the pixel, 255 with an opaque colour multiplies it in.
    SxImageRgbaBytes image(2, 1);
    pixelAt(image, 0, 0) = {255, 200, 100, 50};
    pixelAt(image, 1, 0) = {255, 200, 100, 50};
    SxImageAlphaByte mask(2, 1);
    mask.data[0] = 0;
    mask.data[1] = 255;
    tintByMask(image, mask, sxPackColour(255, 128, 255, 0));
    EXPECT_TRUE(samePixel(image.getPixel(0, 0), SxPixel{255, 200, 100, 50}));
    const SxPixel multiplied = image.getPixel(1, 0);
    EXPECT_NEAR(multiplied.r, 100, 1);
    EXPECT_NEAR(multiplied.g, 99, 1);
    EXPECT_NEAR(multiplied.b, 0, 1);
}

TEST(Tint, GlowAndSoftLightStayWhereTheyBelong)
{
    // A dark picture gets no highlight glow; a white square gets it around itself too.
    SxImageRgbaBytes dark(40, 40);
    dark.fill(sxPackColour(255, 20, 20, 20));
    const SxImageRgbaBytes darkBefore(dark);
    highlightGlow(dark, sxPackColour(255, 255, 0, 0), 0.3f, 4.0f, 1.0f);
    EXPECT_TRUE(sameBytes(dark, darkBefore));

    SxImageRgbaBytes square(dark);
    square.fillRect(SxRect(15, 15, 24, 24), sxPackColour(255, 255, 255, 255));
    highlightGlow(square, sxPackColour(255, 255, 0, 0), 0.3f, 4.0f, 1.0f);
    EXPECT_GT(square.getPixel(13, 20).r, 20); // glow spills past the edge
    EXPECT_LT(square.getPixel(13, 20).g, square.getPixel(13, 20).r);
    EXPECT_TRUE(samePixel(square.getPixel(0, 0), darkBefore.getPixel(0, 0)));

    // The soft-light tint with no blend, strength and tint keeps a flat picture flat.
    SxImageRgbaBytes flat(30, 20);
    flat.fill(sxPackColour(255, 120, 90, 60));
    blurredSoftLightTint(flat, sxPackColour(255, 0, 0, 0), 0.0f, 3.0f, 0.0f, 0.0f);
    EXPECT_TRUE(samePixel(flat.getPixel(0, 0), SxPixel{255, 120, 90, 60}));
    EXPECT_TRUE(samePixel(flat.getPixel(29, 19), SxPixel{255, 120, 90, 60}));
}

TEST(Tint, RandomEaseStaysNearTheCurve)
{
    SxImageAlphaByte mask(256, 4);
    for (int i = 0; i < 256 * 4; ++i)
        mask.data[i] = uint8_t(i & 255);
    randomEaseMask(mask, 0, 200);
    for (int v = 0; v < 256; ++v)
    {
        const float x = std::min(std::max(1.0f - float(v) / 200.0f, 0.0f), 1.0f);
        const float eased = (1.0f - (1.0f - x) * (1.0f - x)) * 255.0f;
        for (int row = 0; row < 4; ++row)
            ASSERT_NEAR(float(mask.data[row * 256 + v]), eased, 2.5f) << v; // noise of +-1.5, then truncated
    }
    SxImageAlphaByte same(8, 1);
    randomEaseMask(same, 5, 5); // an empty range divides nothing
    EXPECT_GE(same.data[0], 253);
}
