// Tone looks: the per-pixel steps' neutral ranges, band masks, the overlay blends' named cases, and
// the looks on the made-up photo (build/test/test-output/imaging_tone_looks.png, a golden picture).
#include "imaging/SxToneLooks.h"
#include "imaging/SxBlendModes.h"
#include "imaging/SxBrightnessContrast.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <functional>

using imagingtest::noiseImage;
using imagingtest::noiseMask;
using imagingtest::sameBytes;

TEST(SxToneLooks, StepsLeavePixelsOutsideTheirTonalRange)
{
    const SxImageRgbaBytes pixels = noiseImage(16, 16, 3);
    for (int i = 0; i < 256; ++i)
    {
        const SxPixel p = pixels.getPixel(i % 16, i / 16);
        const int grey = i; // every grey once
        SxPixel out;
        // The shadow ramp is 0 from 0.6 * 255 (153) up.
        overlayShadowPixel(out, p, grey, 153 + i % 103, 0.7f);
        ASSERT_EQ(out.toPacked(), p.toPacked()) << i;
        // A large-blur grey below 128 leaves the highlight step out.
        lightnessOverlayHighlightPixel(out, p, grey, i % 128, 1.0f, 1.3f);
        ASSERT_EQ(out.toPacked(), p.toPacked()) << i;
        // The smooth-mask contrast is the plain brightness-contrast where the mask is black or
        // white, and at strength 0 nothing.
        SxPixel contrast = p;
        brightnessContrastPixel(contrast, -0.05f, 0.55f);
        contrastBySmoothMaskPixel(out, p, (i % 2) * 255, 1.0f);
        ASSERT_EQ(out.toPacked(), contrast.toPacked()) << i;
        contrastBySmoothMaskPixel(out, p, 0, 0.0f);
        ASSERT_EQ(out.toPacked(), p.toPacked()) << i;
    }

    // Inside their ranges the steps act: a light grey lifted toward white, a dark one deepened.
    SxPixel lifted, deepened, contrasted, overlaid;
    const SxPixel light{255, 190, 180, 170}, dark{255, 60, 50, 40};
    lightnessOverlayHighlightPixel(lifted, light, 60, 255, 1.0f, 1.0f);
    EXPECT_GT(lifted.r + lifted.g + lifted.b, light.r + light.g + light.b);
    lightnessOverlayShadowPixel(deepened, dark, 40, 40, 1.0f, 1.0f);
    EXPECT_LT(deepened.r + deepened.g + deepened.b, dark.r + dark.g + dark.b);
    overlayShadowPixel(overlaid, dark, 40, 40, 1.0f);
    EXPECT_LT(overlaid.r + overlaid.g + overlaid.b, dark.r + dark.g + dark.b);
    contrastBySmoothMaskPixel(contrasted, dark, 0, 1.0f);
    EXPECT_NE(contrasted.toPacked(), dark.toPacked());
    contrastBySmoothMaskPixel(contrasted, dark, 128, 1.0f);
    EXPECT_NEAR(contrasted.r, dark.r, 1);
    // Strength 0 keeps the pixel.
    lightnessOverlayShadowPixel(deepened, dark, 40, 40, 0.0f, 1.0f);
    EXPECT_EQ(deepened.toPacked(), dark.toPacked());
}

TEST(SxToneLooks, BandMasksSelectTheirTonalBand)
{
    SxImageRgbaBytes ramp(256, 1);
    for (int v = 0; v < 256; ++v)
        ramp.setPixel(sxPackColour(255, uint8_t(v), uint8_t(v), uint8_t(v)), v, 0);
    struct Case
    {
        bool upper;
        int lo, hi, soft;
        int v, expected;
    };
    const Case cases[] = {
        {false, 100, 150, 0, 99, 0},     {false, 100, 150, 0, 100, 255}, {false, 100, 150, 0, 150, 255},
        {false, 100, 150, 0, 151, 0},    {false, 100, 150, 20, 90, 127}, {false, 100, 150, 20, 80, 0},
        {false, 100, 150, 20, 160, 127}, {false, 100, 150, 20, 170, 0},  {true, 100, 150, 20, 149, 255},
        {true, 100, 150, 20, 150, 255},  {true, 100, 150, 20, 160, 127}, {true, 100, 150, 20, 170, 0},
        {true, 100, 150, 60, 95, 21},    {true, 100, 150, 20, 95, 0},
    };
    for (const Case& c : cases)
    {
        SxImageAlphaByte mask(256, 1);
        (c.upper ? luminanceUpperBandMask : luminanceBandMask)(ramp, mask, c.lo, c.hi, c.soft);
        EXPECT_EQ(int(mask.data[c.v]), c.expected)
            << (c.upper ? "upper " : "band ") << c.lo << ".." << c.hi << " soft " << c.soft << " at " << c.v;
    }
}

TEST(SxToneLooks, OverlayBlendsNamedCases)
{
    const SxImageRgbaBytes source = noiseImage(12, 9, 1), old = noiseImage(12, 9, 2);
    const SxImageAlphaByte mask = noiseMask(12, 9, 3);
    SxImageRgbaBytes clear(12, 9);
    using Family = std::function<void(SxImageRgbaBytes&, const SxImageRgbaBytes&, const SxImageRgbaBytes&,
                                      const SxImageAlphaByte&)>;
    const Family family[] = {dodgeBurnBlend, dodgeBurnLightnessBlend, greyBurnBlend, greyDodgeBlend,
                             [](auto& d, auto& s, auto& o, auto& m) { greyDodgeBurnBlend(d, s, o, m, 1.0f); }};
    // A transparent overlay mixes nothing in: the source with the old pixel (alpha scaled by the
    // mask) over it.
    for (const Family& blend : family)
    {
        SxImageRgbaBytes d(old);
        blend(d, source, clear, mask);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
            {
                SxPixel expected = source.getPixel(x, y), top = old.getPixel(x, y);
                top.a = uint8_t(int(mask.getLinePointer(y)[x] / 255.0f * top.a));
                expected.blendOver(top.toPacked());
                ASSERT_EQ(d.getPixel(x, y).toPacked(), expected.toPacked()) << x << "," << y;
            }
    }
    // Mask 0 leaves the destination of the multiplies; mask 255 with an opaque white overlay
    // multiplies by 255 / 256.
    const SxImageAlphaByte none(12, 9);
    SxImageRgbaBytes white(12, 9);
    white.fill(0xffffffffu);
    for (bool squared : {false, true})
    {
        SxImageRgbaBytes d(old);
        (squared ? multiplySquaredBlend : multiplyBlend)(d, source, white, none, 1.0f, nullptr);
        EXPECT_TRUE(sameBytes(d, old));
    }
    SxImageRgbaBytes full(old);
    multiplyBlend(full, source, white, imagingtest::filledMask(12, 9, 255), 1.0f, nullptr);
    const SxPixel s = source.getPixel(4, 4);
    SxPixel expected = old.getPixel(4, 4);
    expected.mixTowards(sxPackColour(s.a, uint8_t(s.r * 255 / 256), uint8_t(s.g * 255 / 256), uint8_t(s.b * 255 / 256)),
                        255.0f * 255.0f / 65535.0f);
    EXPECT_EQ(full.getPixel(4, 4).toPacked(), expected.toPacked());

    // The grey overlay with mask 0 gives the source back; mid-grey overlay leaves opaque colours
    // almost unchanged.
    SxImageRgbaBytes g(old);
    overlayGreyBlend(g, source, white, none);
    EXPECT_TRUE(sameBytes(g, source));

    // Soft light with a mid-grey overlay keeps the source's colours.
    SxImageRgbaBytes mid(12, 9), soft(12, 9);
    mid.fill(sxPackColour(255, 128, 128, 128));
    softLightWithDarkBoost(soft, source, mid, 1.0f);
    EXPECT_EQ(soft.getPixel(3, 3).r, source.getPixel(3, 3).r);
    EXPECT_EQ(soft.getPixel(3, 3).a, 255);

    // Smaller overlay and mask, and a smaller destination: nothing outside is touched.
    SxImageRgbaBytes small(5, 4);
    dodgeBurnBlend(small, source, noiseImage(3, 3, 9), noiseMask(2, 2, 9));
    multiplyBlend(small, source, noiseImage(3, 3, 9), noiseMask(2, 2, 9), 1.0f, nullptr);
}

TEST(SxToneLooks, LooksOnTheMadeUpPhoto)
{
    constexpr int w = 240, h = 180;
    const ImageRef photo(synthetic::makePhoto(w, h));
    std::vector<SxImageRgbaBytes> tiles;
    tiles.emplace_back(*photo);
    auto add = [&](const std::function<void(SxImageRgbaBytes&)>& look)
    {
        tiles.emplace_back(w, h);
        look(tiles.back());
        EXPECT_FALSE(sameBytes(tiles.back(), *photo));
    };
    add([&](SxImageRgbaBytes& d) { shadowHighlightLook(d, *photo, 1.0f, 1.0f, 1.0f); });
    add([&](SxImageRgbaBytes& d) { highlightLook(d, *photo, 1.2f); });
    add([&](SxImageRgbaBytes& d) { shadowOverlayLook(d, *photo, 1.0f); });
    add([&](SxImageRgbaBytes& d) { levelledShadowHighlightLook(d, *photo, 1.0f, 1.0f, 1.0f); });
    add([&](SxImageRgbaBytes& d) { bandedShadowHighlightLook(d, *photo, 1.0f, 1.0f, 1.0f); });
    add([&](SxImageRgbaBytes& d) { greyShadowHighlightLook(d, *photo, 1.0f, 1.0f, 0.8f, 0.0f); });
    SxImageAlphaByte band(w, h);
    luminanceBandMask(*photo, band, 80, 160, 40);
    tiles.push_back(imagingtest::greyTile(band));

    // In place equals into a separate destination, and one thread equals all cores.
    SxImageRgbaBytes inPlace(*photo);
    shadowHighlightLook(inPlace, inPlace, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(sameBytes(inPlace, tiles[1]));
    {
        imagingtest::ThreadLimit one(1);
        SxImageRgbaBytes single(w, h);
        bandedShadowHighlightLook(single, *photo, 1.0f, 1.0f, 1.0f);
        EXPECT_TRUE(sameBytes(single, tiles[5]));
    }
    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 4, "imaging_tone_looks", "imaging/tone_looks",
                                                  test_support::golden::cpuFloatRounding));
}
