/*
 * Checks colour conversions first on single colours, then over whole images. The colour spaces sit
 * in one table as pairs of function pointers, and a loop sends a set of RGB colours forward and
 * back through each pair. An error that both directions share would cancel out there, so fixed
 * values, hue wraps and greys are tested separately. The image tests hold the Lab image functions
 * to the single-colour one, then cover byte storage, replacing the lightness channel, and sources
 * and targets of unequal size.
 */
#include "imaging/SxColourSpaces.h"
#include "strokes/SpriteSheet.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace imagingtest;

namespace
{
using Conversion = void (*)(float&, float&, float&, float, float, float);

// Both pointers share one signature: three outputs by reference, then three inputs. What forward
// writes must be in the order back reads.
struct Space
{
    const char* name;
    Conversion forward;
    Conversion back;
};

// Adapter for the table: srgbToXyz takes its inputs first, while Conversion wants the outputs
// first.
void rgbToXyz(float& x, float& y, float& z, float r, float g, float b)
{
    srgbToXyz(r, g, b, x, y, z);
}

const Space spaces[] = {
    {"YUV", rgbToYuv, yuvToRgb},
    {"YCbCr", rgbToYcbcr, ycbcrToRgb},
    {"YCbCr full", rgbToYcbcrFull, ycbcrFullToRgb},
    {"YPbPr", rgbToYpbpr, ypbprToRgb},
    {"YDbDr", rgbToYdbdr, ydbdrToRgb},
    {"YIQ", rgbToYiq, yiqToRgb},
    {"HSV", rgbToHsv, hsvToRgb},
    {"HSL", rgbToHsl, hslToRgb},
    {"HSI", rgbToHsi, hsiToRgb},
    {"XYZ", rgbToXyz, xyzToSrgb},
    {"Lab", rgbToLab, labToRgb},
    {"Luv", rgbToLuv, luvToRgb},
    {"LCh", rgbToLch, lchToRgb},
    {"CAT02", rgbToCat02Lms, cat02LmsToRgb},
};
} // namespace

TEST(ColourSpaces, EverySpaceComesBackToTheSameRgb)
{
    // Six steps per channel give 216 colours, among them black, white, the pure primaries and the
    // greys, where hue has no meaning.
    std::vector<std::array<float, 3>> colours;
    for (int r = 0; r <= 10; r += 2)
        for (int g = 0; g <= 10; g += 2)
            for (int b = 0; b <= 10; b += 2)
                colours.push_back({r / 10.0f, g / 10.0f, b / 10.0f});
    colours.push_back({0.93f, 0.12f, 0.51f});
    // Near black, where the sRGB curve is a straight line instead of a power; the grid steps from
    // 0 to 0.2 and would miss it.
    colours.push_back({0.001f, 0.002f, 0.0005f});
    for (const Space& space : spaces)
        for (const auto& c : colours)
        {
            float a, b, d, r, g, bl;
            space.forward(a, b, d, c[0], c[1], c[2]);
            space.back(r, g, bl, a, b, d);
            // ASSERT ends the test at the first miss, so the message has to name both the space
            // and the colour.
            ASSERT_NEAR(r, c[0], 1e-4) << space.name << " " << c[0] << "," << c[1] << "," << c[2];
            ASSERT_NEAR(g, c[1], 1e-4) << space.name << " " << c[0] << "," << c[1] << "," << c[2];
            ASSERT_NEAR(bl, c[2], 1e-4) << space.name << " " << c[0] << "," << c[1] << "," << c[2];
        }
}

TEST(ColourSpaces, KnownValuesHuesAndGreys)
{
    float y, cb, cr;
    rgbToYcbcr(y, cb, cr, 1, 1, 1);
    // The byte scale is the narrow video range: white is 235 and black 16, and both have neutral
    // chroma at 128.
    EXPECT_NEAR(y, 235.0f, 1e-3);
    EXPECT_NEAR(cb, 128.0f, 1e-3);
    EXPECT_NEAR(cr, 128.0f, 1e-3);
    rgbToYcbcr(y, cb, cr, 0, 0, 0);
    EXPECT_NEAR(y, 16.0f, 1e-3);
    EXPECT_NEAR(cb, 128.0f, 1e-3);

    // Hues wrap: 360 is 0 and -60 is 300, for each cylindrical space.
    const Conversion fromHue[] = {hsvToRgb, hslToRgb, hsiToRgb};
    for (Conversion back : fromHue)
    {
        float a[3], b[3];
        back(a[0], a[1], a[2], 360.0f, 0.7f, 0.4f);
        back(b[0], b[1], b[2], 0.0f, 0.7f, 0.4f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-5);
        back(a[0], a[1], a[2], -60.0f, 0.7f, 0.4f);
        back(b[0], b[1], b[2], 300.0f, 0.7f, 0.4f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-5);
    }
    float h, s, v;
    rgbToHsv(h, s, v, 0.4f, 0.4f, 0.4f);
    // Exact comparison is intended: equal channels have no spread, so hue and saturation must be
    // set to 0 rather than computed as 0 / 0.
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(v, 0.4f);
    // The third output is lightness here, held in v; for a grey it equals the channel value, just
    // as the HSV value does.
    rgbToHsl(h, s, v, 0.4f, 0.4f, 0.4f);
    EXPECT_EQ(v, 0.4f);
    EXPECT_EQ(s, 0.0f);
    rgbToHsv(h, s, v, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(h, 240.0f, 1e-4);

    // A negative linear channel lifts all three before the curve.
    float r, g, b;
    // Linear red comes out as -1.5372 and green as 1.8758. Adding 1.5372 to each channel brings
    // red to exactly 0 and green to 3.413, which the curve turns into about 1.70, so the result is
    // not clamped at 1.
    xyzToSrgb(r, g, b, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_NEAR(g, 1.055 * std::pow(1.8758 + 1.5372, 1 / 2.4) - 0.055, 1e-5);

    // Black in L*u*v* divides by nothing; L = 0 takes u and v as they are.
    float l, u, w;
    xyzToLuv(l, u, w, 0, 0, 0);
    EXPECT_NEAR(l, 0.0f, 1e-5);
    EXPECT_NEAR(u, 0.0f, 1e-5);
    EXPECT_NEAR(w, 0.0f, 1e-5);
    float x, z;
    luvToXyz(x, y, z, 0.0f, 0.0f, 0.0f);
    // Only finiteness is asked of x and z, since a division by L = 0 would show up as infinity or
    // NaN.
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(z));
    EXPECT_NEAR(y, 0.0f, 1e-6);
}

TEST(ColourSpaces, WholeImagesToAndFromLab)
{
    SxImageRgbaBytes image = noiseImage(23, 11, 3);
    image.setPixel(0x000000ffu, 0, 0); // opaque black
    image.setPixel(0xffffff80u, 1, 0); // white, half alpha
    SxImageRgbaFloat lab(23, 11);
    rgbaImageToLabFloat(image, lab);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 23; ++x)
        {
            const SxPixel p = image.getPixel(x, y);
            float l, a, b;
            rgbToLab(l, a, b, p.r / 255.0f, p.g / 255.0f, p.b / 255.0f);
            const SxFloatPixel q = lab.getPixel(x, y);
            // The float image keeps alpha on the 0 to 255 scale in c0, followed by L, a and b.
            // Equality is exact because the image function must give the same floats as rgbToLab
            // on channels divided by 255.
            ASSERT_EQ(q.c0, float(p.a));
            ASSERT_EQ(q.c1, l);
            ASSERT_EQ(q.c2, a);
            ASSERT_EQ(q.c3, b);
        }
    SxImageRgbaBytes back(23, 11);
    labFloatImageToRgba(back, lab);
    for (int i = 0; i < 23 * 11 * 4; ++i)
        ASSERT_LE(std::abs(int(back.data[i]) - int(image.data[i])), 1) << i;

    // Lab bytes hold whole a and b: colours well inside the gamut come back within a few levels
    // (at its edge the lift of a negative channel may move dark channels further).
    SxImageRgbaBytes inside(image);
    // Starts at byte 8 to leave the black and white pixels alone, and skips each fourth byte,
    // which is alpha. The rest is squeezed into 60 to 200: 128 becomes 60 + 70 = 130.
    for (int i = 8; i < 23 * 11 * 4; ++i)
        if (i % 4 != 0)
            inside.data[i] = uint8_t(60 + inside.data[i] * 140 / 255);
    SxImageRgbaBytes labBytes(23, 11);
    rgbaImageToLabBytes(inside, labBytes);
    // In byte form a and b are offset by 128, so a neutral colour stores 128 in both, while L
    // takes the red slot.
    EXPECT_EQ(labBytes.getPixel(0, 0).toPacked(), SxPixel({255, 0, 128, 128}).toPacked());
    EXPECT_LT(labBytes.getPixel(1, 0).r, 255); // white's Y is 0.99995..., so L stays below 100
    EXPECT_EQ(labBytes.getPixel(1, 0).a, 0x80);
    SxImageRgbaBytes fromBytes(23, 11);
    labBytesImageToRgba(fromBytes, labBytes);
    int worst = 0;
    for (int i = 0; i < 23 * 11 * 4; ++i)
        worst = std::max(worst, std::abs(int(fromBytes.data[i]) - int(inside.data[i])));
    EXPECT_LE(worst, 8); // whole a and b, every step truncated

    SxImageAlphaByte lightness(23, 11);
    labLightnessToAlpha(lab, lightness);
    EXPECT_EQ(lightness.data[0], 0);
    SxImageAlphaByte ramp(23, 11);
    // 23 * 11 is 253 pixels, so the ramp runs from 0 to 252 without wrapping and gives each pixel
    // its own lightness.
    for (int i = 0; i < 23 * 11; ++i)
        ramp.data[i] = uint8_t(i);
    // Works on a copy, so that lab still holds the original a values for the comparison below.
    SxImageRgbaFloat target(lab);
    alphaToLabLightness(target, ramp);
    SxImageAlphaByte again(23, 11);
    labLightnessToAlpha(target, again);
    for (int i = 0; i < 23 * 11; ++i)
    {
        ASSERT_LE(std::abs(int(again.data[i]) - int(ramp.data[i])), 1);
        ASSERT_EQ(target.data[i * 4 + 2], lab.data[i * 4 + 2]); // a kept
    }
}

TEST(ColourSpaces, OutOfGamutAndDifferentSizes)
{
    SxImageRgbaFloat wild(2, 1);
    // The first value is alpha: 300 must clamp to 255, and -5 in the next pixel to 0.
    wild.setPixel(300.0f, 50.0f, 120.0f, -120.0f, 0, 0);
    wild.setPixel(-5.0f, 150.0f, -300.0f, 300.0f, 1, 0);
    SxImageRgbaBytes out(3, 2);
    // A recognisable fill: the source covers only 2 x 1 of these 3 x 2 pixels, and the others must
    // keep this value.
    out.fill(0x01020304u);
    labFloatImageToRgba(out, wild); // clamped bytes, no overflow
    EXPECT_EQ(out.getPixel(0, 0).a, 255);
    EXPECT_EQ(out.getPixel(1, 0).a, 0);
    EXPECT_EQ(out.getPixel(2, 0).toPacked(), 0x01020304u); // outside the overlap
    EXPECT_EQ(out.getPixel(0, 1).toPacked(), 0x01020304u);

    SxImageRgbaFloat small(2, 2);
    // A source larger than its target: there is no value to compare, the call just has to stay
    // within the 2 x 2 target.
    rgbaImageToLabFloat(noiseImage(5, 5, 1), small);
    SxImageRgbaBytes bigger(6, 1);
    rgbaImageToLabBytes(noiseImage(4, 3, 2), bigger);
    // Column 5 lies past the 4-pixel-wide source, so the pixel is still zero.
    EXPECT_EQ(bigger.getPixel(5, 0).toPacked(), 0u);
}
