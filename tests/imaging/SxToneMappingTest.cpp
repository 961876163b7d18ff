// Gradient maps, random tone casts, posterisation, soft light, the four-stop blend and bump maps.
#include "imaging/SxToneMapping.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using imagingtest::sameBytes;

namespace
{
// Colours are packed as alpha, red, green, blue. The stops carry unequal alphas (255, 200, 255,
// 255, 100), so comparing whole packed values also checks that alpha is mapped along with the
// colours.
const std::vector<uint32_t> fiveStops{sxPackColour(255, 0, 0, 64), sxPackColour(200, 128, 0, 128),
                                      sxPackColour(255, 255, 0, 0), sxPackColour(255, 255, 200, 0),
                                      sxPackColour(100, 255, 255, 255)};

SxImageRgbaBytes greyImage(int w, int h, uint8_t g, uint8_t alpha = 255)
{
    SxImageRgbaBytes image(w, h);
    image.fill(sxPackColour(alpha, g, g, g));
    return image;
}

// The expected colour between two stops comes from SxPixel's own mixing, so a change to the
// rounding in mixTowards moves the expectation with it.
SxPixel mixed(uint32_t from, uint32_t to, float t)
{
    SxPixel p = SxPixel::fromPacked(from);
    p.mixTowards(to, t);
    return p;
}

// Byte 0 of each pixel is alpha and is skipped, because the soft light test checks alpha
// separately with exact values. The bounds come from a alone, so b must have the same size.
int largestColourChange(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    int largest = 0;
    for (int i = 0; i < a.width * a.height * 4; ++i)
        if (i % 4 != 0)
            largest = std::max(largest, std::abs(a.data[i] - b.data[i]));
    return largest;
}
} // namespace

TEST(SxToneMapping, FiveStopGradientMapRunsFromTheFirstStopToTheLast)
{
    struct Case
    {
        uint8_t grey;
        uint32_t expected;
    };
    // Five stops: 51 steps a segment and the last stop, 205 entries.
    const Case cases[] = {{0, fiveStops[0]}, {128, fiveStops[2]}, {255, fiveStops[4]}};
    for (const Case& c : cases)
    {
        // No stop has alpha 9, so the match below also shows that the source alpha is replaced by
        // that of the map.
        SxImageRgbaBytes image = greyImage(3, 2, c.grey, 9);
        gradientMapFiveStops(fiveStops, image);
        EXPECT_EQ(image.getPixel(2, 1).toPacked(), c.expected) << int(c.grey);
    }
    SxImageRgbaBytes between = greyImage(1, 1, 60); // v = 60 -> entry 48 of the first segment
    gradientMapFiveStops(fiveStops, between);
    EXPECT_EQ(between.getPixel(0, 0).toPacked(), mixed(fiveStops[0], fiveStops[1], 48.0f / 51.0f).toPacked());

    const SxImageRgbaBytes photo = imagingtest::noiseImage(8, 8, 1);
    SxImageRgbaBytes untouched(photo);
    // Four stops are one too few, and both functions must then leave the image alone. They run one
    // after the other on the same copy, so a single comparison covers both; note that their
    // argument orders differ.
    gradientMapFiveStops({fiveStops.begin(), fiveStops.begin() + 4}, untouched);
    gradientMapSharpenedGrey(untouched, {fiveStops.begin(), fiveStops.begin() + 4});
    EXPECT_TRUE(sameBytes(untouched, photo));
}

TEST(SxToneMapping, SharpenedGreyMapOfAFlatImage)
{
    // Five stops: 63 steps a segment, 252 entries; flat grey g takes entry min(trunc(g * 252 / 255), 251).
    struct Case
    {
        uint8_t grey;
        SxPixel expected;
    };
    // Grey 64 gives 64 * 252 / 255 = 63.2, so entry 63, the start of the second segment; 128 gives
    // entry 126 and 192 gives 189 in the same way. Grey 255 would give 252 and is held at 251,
    // step 62 of the last segment, so white stops just short of the last colour.
    const Case cases[] = {{0, SxPixel::fromPacked(fiveStops[0])},
                          {64, SxPixel::fromPacked(fiveStops[1])},
                          {128, SxPixel::fromPacked(fiveStops[2])},
                          {192, SxPixel::fromPacked(fiveStops[3])},
                          {255, mixed(fiveStops[3], fiveStops[4], 62.0f / 63.0f)}};
    for (const Case& c : cases)
    {
        // In a flat image a pixel equals its surroundings, so sharpening has nothing to add and
        // the table index can be worked out from the grey alone.
        SxImageRgbaBytes image = greyImage(20, 10, c.grey);
        gradientMapSharpenedGrey(image, fiveStops);
        EXPECT_EQ(image.getPixel(7, 3).toPacked(), c.expected.toPacked()) << int(c.grey);
    }
}

TEST(SxToneMapping, RandomToneCurvesKeepTheEndsAndRepeatPerSeed)
{
    struct Case
    {
        int seed;
        float strength;
    };
    // The set includes a negative seed, a half strength and a zero strength, for which the curves
    // must be the identity.
    const Case cases[] = {{1, 1.0f}, {2, 1.0f}, {77, 0.5f}, {-5, 1.0f}, {3, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.seed) + " " + std::to_string(c.strength));
        std::vector<uint8_t> r, g, b, r2, g2, b2;
        buildRandomToneCurves(c.seed, c.strength, c.strength, c.strength, r, g, b);
        buildRandomToneCurves(c.seed, c.strength, c.strength, c.strength, r2, g2, b2);
        // This must stop the test on failure, since the loops below index the curves up to 255.
        ASSERT_EQ(r.size(), 256u);
        EXPECT_EQ(r, r2);
        EXPECT_EQ(b, b2);
        int largestShift = 0;
        for (const auto* curve : {&r, &g, &b})
        {
            EXPECT_EQ((*curve)[0], 0);
            EXPECT_EQ((*curve)[255], 255);
            for (int i = 0; i < 256; ++i)
                largestShift = std::max(largestShift, std::abs((*curve)[size_t(i)] - i));
        }
        // The bound scales with strength: 0.35 * 128 = 44.8 allows a shift of 45 at full strength
        // and 23 at half. At strength 0 it would still allow 1, so the next check is the one that
        // demands no shift at all.
        EXPECT_LE(largestShift, int(0.35f * 128.0f * c.strength) + 1);
        EXPECT_EQ(largestShift > 0, c.strength != 0.0f);

        // One pixel and whole images go through the same curves; alpha comes from the source.
        const SxImageRgbaBytes photo = imagingtest::noiseImage(9, 6, unsigned(c.seed + 10));
        // The destination starts out separate from the photo, so the alpha compared below must
        // have been copied by randomToneImage itself.
        SxImageRgbaBytes toned(9, 6);
        randomToneImage(toned, photo, c.seed, c.strength, c.strength, c.strength);
        for (int i = 0; i < 54; ++i)
        {
            const SxPixel p = photo.getPixel(i % 9, i / 9);
            SxPixel one = p;
            randomTonePixel(one, c.seed, c.strength, c.strength, c.strength);
            const SxPixel expected{p.a, r[p.r], g[p.g], b[p.b]};
            ASSERT_EQ(one.toPacked(), expected.toPacked());
            ASSERT_EQ(toned.getPixel(i % 9, i / 9).toPacked(), expected.toPacked());
        }
    }
    std::vector<uint8_t> a, b, c, d, e, f;
    buildRandomToneCurves(1, 1.0f, 1.0f, 1.0f, a, b, c);
    buildRandomToneCurves(2, 1.0f, 1.0f, 1.0f, d, e, f);
    // Seeds need to differ in only one channel, as a single curve may coincide by chance.
    EXPECT_TRUE(a != d || b != e || c != f);
}

TEST(SxToneMapping, PosteriseByCase)
{
    struct Case
    {
        int levels;
        std::vector<uint8_t> in, out;
    };
    // With 4 levels the outputs are 255 / 3 = 85 apart and the input bands change at 64, 128 and
    // 192, so 63 gives 0 and 64 gives 85. With 3 levels the step is 255 / 2 cut to 127, which is
    // why 254 maps to 254 and not to 255. Level counts of 256 and above, and of 1 and below, leave
    // the values as they were.
    const Case cases[] = {
        {4, {0, 63, 64, 127, 128, 191, 192, 255}, {0, 0, 85, 85, 170, 170, 255, 255}},
        {2, {0, 127, 128, 255}, {0, 0, 255, 255}},
        {3, {0, 85, 170, 254, 255}, {0, 127, 254, 254, 255}}, // 3 x 127 would wrap: 255 stays 255
        {256, {0, 1, 77, 254, 255}, {0, 1, 77, 254, 255}},
        {1000, {0, 1, 77, 254, 255}, {0, 1, 77, 254, 255}},
        {1, {0, 1, 77, 254, 255}, {0, 1, 77, 254, 255}},
        {-3, {0, 1, 77, 254, 255}, {0, 1, 77, 254, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levels);
        const int n = int(c.in.size());
        SxImageAlphaByte mask(n, 1);
        SxImageRgbaBytes image(n, 1);
        for (int i = 0; i < n; ++i)
        {
            mask.data[i] = c.in[size_t(i)];
            // Blue takes the samples in reverse order, so a channel that was given another
            // channel's result would show up. Alpha 33 must come through without being posterised.
            image.setPixel(sxPackColour(33, c.in[size_t(i)], c.in[size_t(i)], c.in[size_t(n - 1 - i)]), i, 0);
        }
        posteriseMask(mask, c.levels);
        posteriseRgb(image, c.levels);
        EXPECT_EQ(std::vector<uint8_t>(mask.data, mask.data + n), c.out);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(image.getPixel(i, 0).toPacked(),
                      sxPackColour(33, c.out[size_t(i)], c.out[size_t(i)], c.out[size_t(n - 1 - i)]));
    }
}

TEST(SxToneMapping, SoftLightWithMidGreyKeepsTheBase)
{
    const SxImageRgbaBytes base = imagingtest::noiseImage(16, 16, 4);
    const SxImageRgbaBytes grey = greyImage(16, 16, 128, 200);
    SxImageRgbaBytes lit(16, 16);
    softLightBlend(lit, base, grey);
    // The byte 128 lies slightly above half of 255, so the mid grey is not an exact identity and a
    // difference of 2 is allowed.
    EXPECT_LE(largestColourChange(lit, base), 2);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(lit.data[i * 4], 200);

    // Outside a smaller blend image the blend is transparent black: alpha 0 and darker colours.
    const SxImageRgbaBytes small = greyImage(8, 16, 128, 200);
    SxImageRgbaBytes half(base);
    // Destination and base are the same image here, so this also covers blending in place. Column
    // 7 is the last one inside the 8-pixel-wide blend image, and column 12 lies outside it.
    softLightBlend(half, half, small);
    EXPECT_EQ(half.getPixel(7, 3).a, 200);
    EXPECT_EQ(half.getPixel(12, 3).a, 0);
    EXPECT_LE(half.getPixel(12, 3).r, base.getPixel(12, 3).r);

    // Through a zero mask the colour does nothing; through a full mask white lightens.
    const SxImageAlphaByte none(16, 16);
    SxImageAlphaByte full(16, 16);
    full.fill(255);
    SxImageRgbaBytes unchanged(16, 16), lighter(16, 16);
    softLightColourThroughMask(unchanged, base, none, sxPackColour(255, 255, 0, 0));
    softLightColourThroughMask(lighter, base, full, sxPackColour(255, 255, 255, 255));
    EXPECT_LE(largestColourChange(unchanged, base), 2);
    for (int i = 0; i < 256; ++i)
    {
        // Unlike softLightBlend, the masked form keeps the alpha of the base, whatever the mask
        // holds.
        ASSERT_EQ(unchanged.data[i * 4], base.data[i * 4]);
        ASSERT_EQ(lighter.data[i * 4], base.data[i * 4]);
        for (int c = 1; c < 4; ++c)
            ASSERT_GE(lighter.data[i * 4 + c], base.data[i * 4 + c]);
    }
    // The per-channel check above would also pass if nothing had changed; this one requires a
    // visible lightening.
    EXPECT_GT(largestColourChange(lighter, base), 40);
}

TEST(SxToneMapping, FourStopBlendFollowsTheMask)
{
    const uint32_t colours[4] = {sxPackColour(255, 255, 0, 0), sxPackColour(255, 0, 255, 0),
                                 sxPackColour(255, 0, 0, 255), sxPackColour(255, 255, 255, 255)};
    struct Case
    {
        uint8_t mask;
        int nearest; // index into colours: a, b, c, d
        int tolerance;
    };
    // Along the mask the colours come in the order a, d, c, b, not in argument order: a at 0, d
    // near 64, c near 128 and b at 255. The ends must be exact. Inside, a segment covers about 64
    // mask levels, so one level moves a channel by about 255 / 64 = 4, and the small tolerances
    // allow for a value just beside a stop.
    const Case cases[] = {{0, 0, 0}, {63, 3, 3}, {64, 3, 4}, {127, 2, 3}, {128, 2, 2}, {255, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.mask));
        // The fourth image is larger than the others, so the blend has to cope with inputs of
        // unequal size. The result is written into the first one.
        SxImageRgbaBytes a(2, 2), b(2, 2), cc(2, 2), d(3, 3);
        a.fill(colours[0]);
        b.fill(colours[1]);
        cc.fill(colours[2]);
        d.fill(colours[3]);
        SxImageAlphaByte mask(2, 2);
        mask.fill(c.mask);
        blendFourByMask(a, b, cc, d, mask);
        const SxPixel got = a.getPixel(1, 1), want = SxPixel::fromPacked(colours[c.nearest]);
        EXPECT_LE(std::abs(got.r - want.r), c.tolerance);
        EXPECT_LE(std::abs(got.g - want.g), c.tolerance);
        EXPECT_LE(std::abs(got.b - want.b), c.tolerance);
        EXPECT_EQ(got.a, 255);
    }
}

TEST(SxToneMapping, BumpMapSetupByCase)
{
    struct Case
    {
        float azimuth, elevation, depth;
        int lx, ly, lz, nz;
    };
    // The light vector is scaled to 255 and truncated: at azimuth 45 and elevation 30, lx = cos 45
    // * cos 30 * 255 = 156.2 gives 156 and lz = sin 30 * 255 = 127.5 gives 127. The expected nz is
    // 1530 / depth, so depth 10 gives 153, while depths 0.5 and -4 are treated as 1.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 255, 0, 0, 1530},
        {90.0f, 90.0f, 0.5f, 0, 0, 255, 1530},
        {45.0f, 30.0f, 10.0f, 156, 156, 127, 153},
        {180.0f, 0.0f, -4.0f, -255, 0, 0, 1530},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.azimuth);
        SxBumpMapParameters p;
        bumpMapSetup(p, c.azimuth, c.elevation, c.depth);
        EXPECT_EQ(p.lx, c.lx);
        EXPECT_EQ(p.ly, c.ly);
        EXPECT_EQ(p.lz, c.lz);
        EXPECT_EQ(p.nz2, c.nz * c.nz);
        EXPECT_EQ(p.nzlz, c.nz * c.lz);
        EXPECT_NEAR(p.compensation, std::sin(c.elevation * 3.14159265358979 / 180.0), 1e-9);
        EXPECT_EQ(p.lookup[0], 0);
        EXPECT_EQ(p.lookup[200], 200);
    }
}

TEST(SxToneMapping, BumpRowsByPixelLayout)
{
    uint8_t inverse[256];
    for (int i = 0; i < 256; ++i)
        inverse[i] = uint8_t(255 - i);
    struct Case
    {
        const char* name;
        int bytesPerPixel;
        bool hasAlpha;
        std::vector<uint8_t> row, heights;
    };
    // In these rows alpha is the last byte of a pixel, unlike in the packed images. Height is
    // luminance scaled by alpha and then looked up: grey 200 at alpha 128 gives 200 * 128 / 255 =
    // 100, and the inverse table turns that into 155. Red, green and blue at 255 give 54, 182 and
    // 18, hence 201, 73 and 237. A fully transparent pixel has height 0 and so becomes 255.
    const Case cases[] = {
        {"grey", 1, false, {10, 200}, {245, 55}},
        {"grey and alpha", 2, true, {200, 128, 255, 255}, {155, 0}},
        {"colour", 3, false, {255, 0, 0, 0, 0, 255}, {201, 237}},
        {"colour and alpha", 4, true, {0, 255, 0, 255, 0, 255, 0, 0}, {73, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int width = int(c.heights.size());
        std::vector<uint8_t> out(static_cast<size_t>(width));
        bumpRowToHeights(c.row.data(), out.data(), width, c.bytesPerPixel, c.hasAlpha, inverse);
        EXPECT_EQ(out, c.heights);
        std::vector<uint8_t> inPlace = c.row;
        // Output is one byte a pixel and never wider than the input, so a row can be converted
        // over itself from left to right. Only the first width bytes hold heights afterwards.
        bumpRowToHeights(inPlace.data(), inPlace.data(), width, c.bytesPerPixel, c.hasAlpha, inverse);
        EXPECT_EQ(std::vector<uint8_t>(inPlace.begin(), inPlace.begin() + width), c.heights);
    }
}
