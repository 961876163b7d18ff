// Tone looks: the per-pixel steps' neutral ranges, band masks, the overlay blends' named cases, and
// the looks on the made-up photo (build/test/test-output/imaging_tone_looks.png, a golden picture).
#include "imaging/SxToneLooks.h"
#include "imaging/SxBlendModes.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxHslPixel.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <functional>

using imagingtest::noiseImage;
using imagingtest::noiseMask;
using imagingtest::sameBytes;

// The steps take their grey, blurred grey or mask value as plain arguments, so the test can pair
// any pixel with any tonal value without running a blur. A neutral result is compared as a packed
// value, which covers alpha too.
TEST(SxToneLooks, StepsLeavePixelsOutsideTheirTonalRange)
{
    // 16 * 16 gives one noise pixel for each i of the loop, read row by row.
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
        // These two constants have to equal the ones the smooth-mask step reaches at strength 1,
        // because the comparison below is exact.
        brightnessContrastPixel(contrast, -0.05f, 0.55f);
        // Even i gives mask 0 and odd i gives 255, so both ends of the mask are covered.
        contrastBySmoothMaskPixel(out, p, (i % 2) * 255, 1.0f);
        ASSERT_EQ(out.toPacked(), contrast.toPacked()) << i;
        // Mask 0 has the full effect at strength 1, so an unchanged pixel here is due to the
        // strength alone.
        contrastBySmoothMaskPixel(out, p, 0, 0.0f);
        ASSERT_EQ(out.toPacked(), p.toPacked()) << i;
    }

    // Inside their ranges the steps act: a light grey lifted toward white, a dark one deepened.
    SxPixel lifted, deepened, contrasted, overlaid;
    const SxPixel light{255, 190, 180, 170}, dark{255, 60, 50, 40};
    // The grey argument need not be the pixel's own: 60 is passed for a pixel whose mean is 180.
    lightnessOverlayHighlightPixel(lifted, light, 60, 255, 1.0f, 1.0f);
    EXPECT_GT(lifted.r + lifted.g + lifted.b, light.r + light.g + light.b);
    lightnessOverlayShadowPixel(deepened, dark, 40, 40, 1.0f, 1.0f);
    EXPECT_LT(deepened.r + deepened.g + deepened.b, dark.r + dark.g + dark.b);
    overlayShadowPixel(overlaid, dark, 40, 40, 1.0f);
    EXPECT_LT(overlaid.r + overlaid.g + overlaid.b, dark.r + dark.g + dark.b);
    contrastBySmoothMaskPixel(contrasted, dark, 0, 1.0f);
    // Guards the loop above, which would also pass if the contrast changed nothing at all.
    EXPECT_NE(contrasted.toPacked(), dark.toPacked());
    // Near the middle of the mask the contrast fades out, in contrast to its full effect at 0 and
    // 255; one step of rounding is allowed.
    contrastBySmoothMaskPixel(contrasted, dark, 128, 1.0f);
    EXPECT_NEAR(contrasted.r, dark.r, 1);
    // Strength 0 keeps the pixel.
    lightnessOverlayShadowPixel(deepened, dark, 40, 40, 0.0f, 1.0f);
    EXPECT_EQ(deepened.toPacked(), dark.toPacked());
}

TEST(SxToneLooks, BandMasksSelectTheirTonalBand)
{
    // Column v holds grey v, so in the one-row masks below data[v] is the answer for that grey.
    SxImageRgbaBytes ramp(256, 1);
    for (int v = 0; v < 256; ++v)
        ramp.setPixel(sxPackColour(255, uint8_t(v), uint8_t(v), uint8_t(v)), v, 0);
    struct Case
    {
        bool upper;
        int lo, hi, soft;
        int v, expected;
    };
    // Both band ends are inclusive. Outside them the mask falls over soft steps and truncates:
    // grey 90 with lo 100 and soft 20 gives (90 - 80) / 20 * 255 = 127. In the upper form, the 21
    // at grey 95 fits a ramp counted from hi, (95 - (150 - 60)) / 60 * 255 = 21.25, though greys
    // from lo to hi are already full.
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
        // The cast makes a failure print numbers instead of characters.
        EXPECT_EQ(int(mask.data[c.v]), c.expected)
            << (c.upper ? "upper " : "band ") << c.lo << ".." << c.hi << " soft " << c.soft << " at " << c.v;
    }
}

TEST(SxToneLooks, OverlayBlendsNamedCases)
{
    // Different seeds keep source and old apart, so a blend that read one in place of the other
    // would show.
    const SxImageRgbaBytes source = noiseImage(12, 9, 1), old = noiseImage(12, 9, 2);
    const SxImageAlphaByte mask = noiseMask(12, 9, 3);
    // Left as constructed; the test relies on a new image being fully transparent.
    SxImageRgbaBytes clear(12, 9);
    using Family = std::function<void(SxImageRgbaBytes&, const SxImageRgbaBytes&, const SxImageRgbaBytes&,
                                      const SxImageAlphaByte&)>;
    // greyDodgeBurnBlend has an extra amount, so a lambda fits it to the common signature; 1.0
    // leaves the alpha unscaled.
    const Family family[] = {dodgeBurnBlend, dodgeBurnLightnessBlend, greyBurnBlend, greyDodgeBlend,
                             [](auto& d, auto& s, auto& o, auto& m) { greyDodgeBurnBlend(d, s, o, m, 1.0f); }};
    // A transparent overlay mixes nothing in: the source with the old pixel (alpha scaled by the
    // mask) over it.
    for (const Family& blend : family)
    {
        // The destination is an input as well: the blend lays its old content over the source, so
        // each blend needs a fresh copy.
        SxImageRgbaBytes d(old);
        blend(d, source, clear, mask);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
            {
                SxPixel expected = source.getPixel(x, y), top = old.getPixel(x, y);
                // Truncated, not rounded: mask 128 and alpha 200 give 100.39, so 100. Rounding
                // here would break the exact comparison.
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
    // The weight is 65025 / 65535, about 0.992 and not 1, so a trace of the old pixel remains even
    // at full mask and opacity.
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
    // 128 is the neutral value, not 127: 128 / 255 lies just above 0.5, where the lift is under
    // one step and truncates away. 127 would take the darkening branch and lose a step in nearly
    // every channel value.
    mid.fill(sxPackColour(255, 128, 128, 128));
    softLightWithDarkBoost(soft, source, mid, 1.0f);
    EXPECT_EQ(soft.getPixel(3, 3).r, source.getPixel(3, 3).r);
    // The result takes its alpha from the overlay, which is opaque here, whatever the source's
    // alpha is.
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
    // Order matters: tiles[1] and tiles[5] are compared by index below, and the golden sheet is
    // built from this sequence. Add new looks at the end.
    std::vector<SxImageRgbaBytes> tiles;
    tiles.emplace_back(*photo);
    auto add = [&](const std::function<void(SxImageRgbaBytes&)>& look)
    {
        // Growing the vector may move the earlier tiles, so the looks read from *photo and get
        // their destination only after it has been added.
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
    // Full from 80 to 160, falling to nothing at 40 and 200.
    SxImageAlphaByte band(w, h);
    luminanceBandMask(*photo, band, 80, 160, 40);
    tiles.push_back(imagingtest::greyTile(band));

    // In place equals into a separate destination, and one thread equals all cores.
    SxImageRgbaBytes inPlace(*photo);
    // Source and destination are one object, so a look must not read source pixels it has already
    // overwritten. The amounts must stay those used for tiles[1].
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

namespace
{
// p is a copy, so callers keep their own pixel unchanged.
SxPixel mixRef(SxPixel p, SxPixel q, float t)
{
    p.mixTowards(q.toPacked(), t);
    return p;
}
// Truncates toward zero within the range: 99.9 becomes 99. The exact comparisons depend on this.
int clampRef(float v)
{
    return v <= 0 ? 0 : (v >= 255 ? 255 : int(v));
}
// Grey 128 is neutral in both halves: v = 200 gives 255 - 55 * 127 / 128 = 200.4, so 200. With g =
// 0 the same v drops to 145, and v = 100 with g = 255 rises to 199.
int overlayGreyRef(int v, int g)
{
    return v < 128 ? int(v * g / 128.0f) : int(255.0f - (255 - v) * (255 - g) / 128.0f);
}
/** The dodge-and-burn family's shared rule with r from the dodge D and burn B of (s, o). */
SxPixel familyRef(SxPixel s, SxPixel o, SxPixel d, int m, float amount,
                  const std::function<SxPixel(SxPixel o, SxPixel dodge, SxPixel burn)>& pick)
{
    SxPixel dodge{s.a, 0, 0, 0}, burn{s.a, 0, 0, 0};
    const uint8_t sc[3] = {s.r, s.g, s.b}, oc[3] = {o.r, o.g, o.b};
    uint8_t dc[3], bc[3];
    for (int c = 0; c < 3; ++c)
    {
        // The divisor is at least 1 because oc stops at 255. Example: 100 under 128 gives 25600 /
        // 128 = 200, and under 192 it gives 400, capped at 255.
        dc[c] = uint8_t(std::min(255, sc[c] * 256 / (256 - oc[c])));
        // An overlay of 255 changes nothing and darker ones subtract more: 200 under 128 gives 200
        // - 27.4, so 172; 50 under 0 goes negative and clamps to 0.
        bc[c] = uint8_t(clampRef(sc[c] - (1.0f - oc[c] / 255.0f) * ((1.0f - sc[c] / 255.0f) * 255.0f)));
    }
    // The overlay's alpha counts twice: here it scales dodge and burn up from an empty pixel, and
    // below it weighs r against the old pixel.
    dodge = mixRef({}, {s.a, dc[0], dc[1], dc[2]}, o.a / 255.0f);
    burn = mixRef({}, {s.a, bc[0], bc[1], bc[2]}, o.a / 255.0f);
    SxPixel r = pick(o, dodge, burn);
    r.a = s.a;
    // Saved before the mix replaces d; the final opacity is built from the old alpha. Mask 128,
    // alpha 200 and amount 0.6 give 60.
    const uint8_t alpha = d.a;
    d = mixRef(d, r, o.a / 255.0f);
    d.a = uint8_t(int(m / 255.0f * alpha * amount));
    // The source is the bottom layer, so a mask of 0 returns it unchanged.
    SxPixel out = s;
    out.blendOver(d.toPacked());
    return out;
}
// The overlay channel is the weight: black gives pure burn, white pure dodge. At 128, burn 100 and
// dodge 200 mix to 150. The alpha of 0 is a filler that familyRef overwrites.
SxPixel mixOfDodgeAndBurn(SxPixel o, SxPixel dodge, SxPixel burn)
{
    auto f = [](int ov, int dv, int bv) { return uint8_t(clampRef((1.0f - ov / 255.0f) * bv + dv * ov / 255.0f)); };
    return {0, f(o.r, dodge.r, burn.r), f(o.g, dodge.g, burn.g), f(o.b, dodge.b, burn.b)};
}
// Keeps the alpha because familyRef uses it as the overlay's weight. The mean is an integer
// division: 10, 20, 31 gives 20.
SxPixel grey(SxPixel o)
{
    const uint8_t g = uint8_t((o.r + o.g + o.b) / 3);
    return {o.a, g, g, g};
}
} // namespace

TEST(SxToneLooks, EveryBlendMatchesItsPerPixelFormula)
{
    // Four separate seeds make swapped inputs visible, and 29 is odd, so a row never divides
    // evenly into pairs or larger even groups.
    const SxImageRgbaBytes source = noiseImage(29, 13, 31), overlay = noiseImage(29, 13, 32),
                           old = noiseImage(29, 13, 33);
    const SxImageAlphaByte mask = noiseMask(29, 13, 34);
    using Blend = std::function<void(SxImageRgbaBytes&)>;
    using Reference = std::function<SxPixel(SxPixel s, SxPixel o, SxPixel d, int m)>;
    struct Case
    {
        const char* name;
        Blend blend;
        // Works on copies of one pixel from each input, so a reference may freely modify d.
        Reference reference;
    };
    const Case cases[] = {
        {"dodgeBurn", [&](auto& d) { dodgeBurnBlend(d, source, overlay, mask); },
         [](SxPixel s, SxPixel o, SxPixel d, int m) { return familyRef(s, o, d, m, 1.0f, mixOfDodgeAndBurn); }},
        {"greyDodgeBurn", [&](auto& d) { greyDodgeBurnBlend(d, source, overlay, mask, 0.6f); },
         [](SxPixel s, SxPixel o, SxPixel d, int m) { return familyRef(s, grey(o), d, m, 0.6f, mixOfDodgeAndBurn); }},
        {"greyBurn", [&](auto& d) { greyBurnBlend(d, source, overlay, mask); },
         [](SxPixel s, SxPixel o, SxPixel d, int m)
         { return familyRef(s, grey(o), d, m, 1.0f, [](SxPixel, SxPixel, SxPixel b) { return b; }); }},
        {"greyDodge", [&](auto& d) { greyDodgeBlend(d, source, overlay, mask); },
         [](SxPixel s, SxPixel o, SxPixel d, int m)
         { return familyRef(s, grey(o), d, m, 1.0f, [](SxPixel, SxPixel dg, SxPixel) { return dg; }); }},
        {"dodgeBurnLightness", [&](auto& d) { dodgeBurnLightnessBlend(d, source, overlay, mask); },
         [](SxPixel s, SxPixel o, SxPixel d, int m)
         {
             return familyRef(s, grey(o), d, m, 1.0f,
                              [](SxPixel go, SxPixel dg, SxPixel b)
                              {
                                  // go is already grey, so all three channels share one
                                  // dodge-to-burn weight.
                                  const SxPixel mix = mixOfDodgeAndBurn(go, dg, b);
                                  SxPixel hsl = mix;
                                  rgbToHslInt(hsl);
                                  hsl.g = mix.g;
                                  hslToRgbInt(hsl);
                                  return hsl;
                              });
         }},
        {"overlayGrey", [&](auto& d) { overlayGreyBlend(d, source, overlay, mask); },
         [](SxPixel s, SxPixel o, SxPixel d, int m)
         {
             // A weighted grey, unlike the plain mean in grey(): 100, 200, 50 gives 162 here and
             // 116 there.
             const int g = int(0.15f * o.r + 0.7f * o.g + 0.15f * o.b);
             const SxPixel c{uint8_t(o.a * s.a / 255), uint8_t(std::clamp(overlayGreyRef(s.r, g), 0, 255)),
                             uint8_t(std::clamp(overlayGreyRef(s.g, g), 0, 255)),
                             uint8_t(std::clamp(overlayGreyRef(s.b, g), 0, 255))};
             d.blendOver(c.toPacked());
             // The mask fades back to the source, not to the old destination: 0 gives s, 255 the
             // blended pixel.
             return mixRef(d, s, 1.0f - m / 255.0f);
         }},
        {"multiply", [&](auto& d) { multiplyBlend(d, source, overlay, mask, 0.8f); },
         [](SxPixel s, SxPixel o, SxPixel d, int m)
         {
             // Dividing by 256 makes even white times white 254. The weight peaks at 255 * 204 /
             // 65535, about 0.79, for the amount of 0.8.
             return mixRef(d, {s.a, uint8_t(s.r * o.r / 256), uint8_t(s.g * o.g / 256), uint8_t(s.b * o.b / 256)},
                           m * (o.a * 0.8f) / 65535.0f);
         }},
        {"multiplySquared", [&](auto& d) { multiplySquaredBlend(d, source, overlay, mask, 1.0f); },
         [](SxPixel s, SxPixel o, SxPixel d, int m)
         {
             auto sq = [](int a, int b)
             {
                 // Truncates after each product: 200 and 200 give 156, then 95. Squaring in one
                 // step could differ.
                 const int q = a * b / 256;
                 return uint8_t(q * q / 256);
             };
             return mixRef(d, {s.a, sq(s.r, o.r), sq(s.g, o.g), sq(s.b, o.b)}, m * float(o.a) / 65535.0f);
         }},
        {"softLightWithDarkBoost", [&](auto& d) { softLightWithDarkBoost(d, source, overlay, 0.4f); },
         [](SxPixel s, SxPixel o, SxPixel, int)
         {
             // The pixel's darkness, 0 for white and 1 for black; it strengthens the lift only
             // where the overlay is above the middle.
             const float k = 1.0f - (s.r + s.g + s.b) / 765.0f;
             uint8_t c1[3], c2[3];
             const uint8_t sc[3] = {s.r, s.g, s.b}, oc[3] = {o.r, o.g, o.b};
             for (int c = 0; c < 3; ++c)
             {
                 const float f = oc[c] / 255.0f, v = sc[c];
                 const float lift = (f - 0.5f) * 1.75f;
                 // Under a white overlay, a grey of 100 has k = 0.608 and gains 0.766 * 1.608 *
                 // 100, giving 223.
                 c1[c] = uint8_t(f > 0.5f ? clampRef(lift * lift * (k + 1) * v + v)
                                          : clampRef(v - (1 - 2 * f) * (255 - v)));
                 // The second pass starts from the truncated first result, so 223 under white goes
                 // to 334 and clamps to 255.
                 const float w = c1[c];
                 c2[c] =
                     uint8_t(f > 0.5f ? clampRef((f - 0.5f) * w + w) : clampRef(w - (1 - w / 255) * 255 * (1 - 2 * f)));
             }
             // 0.6 is one minus the 0.4 passed to the blend above; change both together. An amount
             // of 1 would leave the second pass alone.
             return mixRef({o.a, c2[0], c2[1], c2[2]}, {o.a, c1[0], c1[1], c1[2]}, 0.6f);
         }},
    };
    for (const Case& c : cases)
    {
        SxImageRgbaBytes d(old);
        c.blend(d);
        // Stops a case after three wrong pixels to keep the log short; the remaining cases still
        // run.
        int wrong = 0;
        for (int y = 0; y < 13 && wrong < 3; ++y)
            for (int x = 0; x < 29 && wrong < 3; ++x)
            {
                // Reads old because d has already been overwritten by the blend.
                const SxPixel expected = c.reference(source.getPixel(x, y), overlay.getPixel(x, y), old.getPixel(x, y),
                                                     mask.getLinePointer(y)[x]);
                // Exact equality, so a reference must truncate at the same points as its blend.
                if (d.getPixel(x, y).toPacked() != expected.toPacked())
                {
                    ++wrong;
                    ADD_FAILURE() << c.name << " at " << x << "," << y;
                }
            }
    }

    // In place (destination = source) equals a separate destination that started as the source.
    SxImageRgbaBytes inPlace(source), separate(source);
    dodgeBurnBlend(inPlace, inPlace, overlay, mask);
    dodgeBurnBlend(separate, source, overlay, mask);
    EXPECT_TRUE(sameBytes(inPlace, separate));
}
