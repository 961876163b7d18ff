// Dab stamping: update rules, placement and clipping against a plain reference, limiters, the
// colour and image stamps, stroke replay and tiled textures.
#include "imaging/SxDab.h"
#include "ImagingTestImages.h"
#include "imaging/SxBrightnessContrast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace imagingtest;

namespace
{
struct Release
{
    void operator()(SxImageAlphaByte* i) const { i->release(); }
};
using Dab = std::unique_ptr<SxImageAlphaByte, Release>;

Dab roundDab(float size, float softness = 0.0f, float opacity = 1.0f)
{
    return Dab(createRoundDab(size, softness, opacity, nullptr));
}

/** A dab of one value everywhere. */
Dab flatDab(int w, int h, uint8_t v)
{
    Dab dab(new SxImageAlphaByte(w, h));
    dab->fill(v);
    return dab;
}

/** A dab whose every value differs (1..255), so a misplaced pixel shows. */
Dab numberedDab(int w, int h)
{
    Dab dab(new SxImageAlphaByte(w, h));
    for (int i = 0; i < w * h; ++i)
        dab->data[i] = uint8_t(1 + i % 255);
    return dab;
}

/** What a paint stamp at full opacity into a zero mask gives, pixel by pixel: the dab value under
    the pixel (top-left at the truncated origin), 0 where the dab does not reach. */
SxImageAlphaByte referencePaint(int w, int h, const SxImageAlphaByte& dab, float x, float y)
{
    SxImageAlphaByte out(w, h);
    const int left = int(x - float(dab.width) * 0.5f);
    const int top = int(y - float(dab.height) * 0.5f);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
        {
            const int j = px - left, i = py - top;
            if (j < 0 || i < 0 || j >= dab.width || i >= dab.height)
                continue;
            const int c = dab.data[i * dab.width + j];
            out.data[py * w + px] = uint8_t(int(float(c) / 255.0f * 255.0f));
        }
    return out;
}
} // namespace

TEST(DabStamps, PaintRule)
{
    const Dab full = flatDab(1, 1, 255);
    const struct
    {
        int start, dab, opacity, times, expected;
    } cases[] = {
        {0, 255, 255, 1, 255},
        {77, 255, 255, 1, 255},
        {200, 255, 0, 1, 200},
        {0, 255, 128, 1, 128},
        {0, 255, 128, 2, 191}, // accumulates: 128 + 128 * 127 / 255
        {100, 0, 255, 1, 100}, // dab value 0 never changes the mask
        {10, 128, 255, 1, 10 + 128 * 245 / 255},
    };
    for (const auto& c : cases)
    {
        SxImageAlphaByte mask(1, 1);
        mask.data[0] = uint8_t(c.start);
        const Dab dab = flatDab(1, 1, uint8_t(c.dab));
        for (int n = 0; n < c.times; ++n)
            stampDabPaint(mask, nullptr, 0.5f, 0.5f, uint8_t(c.opacity), *dab);
        EXPECT_EQ(mask.data[0], c.expected) << c.start << " " << c.dab << " " << c.opacity;
    }

    // Over every start value, dab value and opacity: never lower, never past 255.
    for (int q = 0; q < 256; q += 3)
        for (int d = 0; d < 256; d += 5)
            for (int o = 0; o < 256; o += 17)
            {
                SxImageAlphaByte mask(1, 1);
                mask.data[0] = uint8_t(q);
                const Dab dab = flatDab(1, 1, uint8_t(d));
                stampDabPaint(mask, nullptr, 0.5f, 0.5f, uint8_t(o), *dab);
                ASSERT_GE(mask.data[0], q);
                ASSERT_LE(mask.data[0], 255);
            }
}

TEST(DabStamps, EraseRuleClamps)
{
    const struct
    {
        int start, dab;
        float strength;
        int expected;
    } cases[] = {
        {255, 255, 1.0f, 0},      {200, 255, 0.5f, 72}, // int(200 - 127.5)
        {10, 255, 3.0f, 0},                             // clamped at 0
        {100, 255, -1.0f, 255},                         // a negative strength raises, up to 255
        {100, 50, -1.0f, 150},    {90, 0, 1.0f, 90},    // dab 0 leaves it
        {90, 255, -1.0e30f, 255}, {90, 255, NAN, 0},
    };
    for (const auto& c : cases)
    {
        SxImageAlphaByte mask(1, 1);
        mask.data[0] = uint8_t(c.start);
        const Dab dab = flatDab(1, 1, uint8_t(c.dab));
        stampDabErase(mask, nullptr, 0.5f, 0.5f, *dab, c.strength);
        EXPECT_EQ(mask.data[0], c.expected) << c.start << " " << c.dab << " " << c.strength;
    }
}

TEST(DabStamps, LimiterCapsTheCoverage)
{
    const Dab full = flatDab(3, 3, 255);
    SxImageAlphaByte limiter(3, 3);
    limiter.fill(128);
    limiter.data[4] = 0;
    SxImageAlphaByte mask(3, 3);
    stampDabPaint(mask, &limiter, 1.5f, 1.5f, 255, *full);
    EXPECT_EQ(mask.data[0], 128); // coverage 255 * 128 / 255
    EXPECT_EQ(mask.data[4], 0);   // limiter 0 leaves the pixel

    // Coverage is d * l / 255 rounded: 100 * 200 / 255 = 78.4.
    const Dab hundred = flatDab(1, 1, 100);
    SxImageAlphaByte one(1, 1), lim(1, 1);
    lim.data[0] = 200;
    stampDabPaint(one, &lim, 0.5f, 0.5f, 255, *hundred);
    EXPECT_EQ(one.data[0], 78);

    // A limiter smaller than the mask holds back the pixels it does not cover.
    SxImageAlphaByte wide(6, 3), small(3, 3);
    small.fill(255);
    stampDabPaint(wide, &small, 3.0f, 1.5f, 255, *flatDab(6, 3, 255));
    EXPECT_EQ(wide.data[2], 255);
    EXPECT_EQ(wide.data[3], 0);
}

TEST(DabStamps, PlacementAndClippingMatchTheReference)
{
    // Every part of the dab that lands on the target is stamped, at the truncated origin, and
    // nothing outside the target is touched (the sanitizers watch the writes). Narrow targets and
    // positions off every edge included.
    const Dab dab = numberedDab(20, 14);
    const int sizes[][2] = {{10, 10}, {1, 30}, {30, 1}, {7, 40}, {64, 48}, {3, 3}};
    const float positions[] = {-12.0f, -9.7f, -3.5f, -0.2f, 0.0f, 0.4f, 2.5f, 5.0f, 9.9f, 31.3f, 40.0f, 70.0f};
    for (const auto& s : sizes)
        for (float x : positions)
            for (float y : positions)
            {
                SxImageAlphaByte mask(s[0], s[1]);
                stampDabPaint(mask, nullptr, x, y, 255, *dab);
                const SxImageAlphaByte expected = referencePaint(s[0], s[1], *dab, x, y);
                ASSERT_TRUE(sameBytes(mask, expected)) << s[0] << "x" << s[1] << " at " << x << "," << y;
            }

    // The worked narrow case: a 10-pixel mask under a 20-pixel dab centred at x = 5 gets dab
    // columns 5 to 14 in its columns 0 to 9.
    SxImageAlphaByte narrow(10, 1);
    const Dab ramp = numberedDab(20, 1);
    stampDabPaint(narrow, nullptr, 5.0f, 0.5f, 255, *ramp);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(narrow.data[x], ramp->data[x + 5]) << x;

    // A dab centred on (0, 0) stamps only its lower-right part; far away, nothing.
    SxImageAlphaByte corner(8, 8);
    stampDabPaint(corner, nullptr, 0.0f, 0.0f, 255, *flatDab(4, 4, 255));
    EXPECT_EQ(corner.findBoundsAbove(0), SxRect(0, 0, 1, 1));
    SxImageAlphaByte far(8, 8);
    for (float p : {-1.0e9f, 1.0e9f, INFINITY, -INFINITY, NAN})
    {
        stampDabPaint(far, nullptr, p, 4.0f, 255, *dab);
        stampDabErase(far, nullptr, 4.0f, p, *dab, -1.0f);
    }
    EXPECT_EQ(far.findBoundsAbove(0).left, 8.0f); // none
}

TEST(DabStamps, FloatColourAndImageStamps)
{
    const Dab full = flatDab(2, 2, 255);
    const Dab half = flatDab(2, 2, 128);

    std::vector<float> plane(16, 0.5f);
    SxFloatGrid grid(plane.data(), 4, 4);
    stampDabFloat(grid, nullptr, 1.0f, 1.0f, 1.0f, *full);
    EXPECT_FLOAT_EQ(plane[0], 1.0f);
    EXPECT_FLOAT_EQ(plane[5], 1.0f);
    EXPECT_FLOAT_EQ(plane[2], 0.5f);
    stampDabFloat(grid, nullptr, 3.0f, 3.0f, 0.5f, *half);
    EXPECT_NEAR(plane[15], 0.5f + 128.0f / 255.0f * 0.5f * 0.5f, 1e-6f);

    // Colour over transparent at full coverage is the colour; at half coverage half its alpha.
    SxImageRgbaBytes image(4, 4);
    const SxPixel red{200, 255, 0, 0};
    stampColorDab(image, nullptr, 1.0f, 1.0f, red, *full);
    EXPECT_EQ(image.getPixel(0, 0).toPacked(), red.toPacked());
    EXPECT_EQ(image.getPixel(2, 2).toPacked(), 0u);
    SxPixel expectHalf{};
    expectHalf.blendPixelOver(red, 128);
    stampColorDab(image, nullptr, 3.0f, 3.0f, red, *half);
    EXPECT_EQ(image.getPixel(3, 3).toPacked(), expectHalf.toPacked());

    // A limiter of half the resolution is sampled at half the position.
    SxImageRgbaBytes limited(4, 4);
    SxImageAlphaByte small(2, 2);
    small.data[0] = 255; // only the top-left quarter of the target
    stampColorDab(limited, &small, 2.0f, 2.0f, SxPixel{255, 0, 0, 255}, *flatDab(4, 4, 255));
    EXPECT_EQ(limited.getPixel(0, 0).a, 255);
    EXPECT_EQ(limited.getPixel(3, 3).a, 0);

    // Erasing colour lowers alpha only.
    SxImageRgbaBytes opaque(4, 4);
    opaque.fill(sxPackColour(255, 1, 2, 3));
    eraseColorDab(opaque, nullptr, 1.0f, 1.0f, *half);
    EXPECT_EQ(opaque.getPixel(0, 0).toPacked(), sxPackColour(127, 1, 2, 3));
    EXPECT_EQ(opaque.getPixel(3, 3).toPacked(), sxPackColour(255, 1, 2, 3));

    // The image stamp copies the source at full coverage, only inside its clip rectangle.
    const SxImageRgbaBytes source = noiseImage(6, 6, 4);
    const struct
    {
        bool clipped;
        SxRect rect;
        int expectedLeft, expectedRight;
    } clips[] = {
        {false, {}, 1, 4},
        {true, SxRect(), 1, 4}, // unset: the whole image
        {true, SxRect(3.5f, 0, 10, 10), 3, 4},
        {true, SxRect(20, 20, 30, 30), 1, 0}, // outside: nothing
    };
    for (const auto& c : clips)
    {
        SxImageRgbaBytes destination(6, 6);
        stampImageDab(destination, source, nullptr, 3.0f, 3.0f, *flatDab(4, 4, 255), c.clipped ? &c.rect : nullptr);
        for (int x = 0; x < 6; ++x)
        {
            const bool in = x >= c.expectedLeft && x <= c.expectedRight;
            const uint32_t want = in ? source.getPixel(x, 2).toPacked() : 0u;
            EXPECT_EQ(destination.getPixel(x, 2).toPacked(), want) << x;
        }
    }
}

TEST(DabStamps, RoundDabWithTipTexture)
{
    SxImageAlphaByte tip(4, 2);
    tip.fill(255);
    tip.data[0] = 100;
    const Dab dab(createRoundDab(8.0f, 0.0f, 1.0f, &tip));
    EXPECT_EQ(dab->width, 8);
    EXPECT_EQ(dab->height, 4);            // 8 * 2 / 4
    EXPECT_EQ(dab->data[0], 0);           // outside the radius
    EXPECT_EQ(dab->data[2 * 8 + 4], 255); // the centre
    const Dab plain = roundDab(8.0f);
    EXPECT_EQ(plain->height, 8);

    // Impossible sizes give an empty or a one-pixel dab, never a crash.
    for (float size : {NAN, -5.0f, 0.0f, 1.0e12f, INFINITY})
    {
        const Dab odd(createRoundDab(size, 0.5f, 1.0f, nullptr));
        EXPECT_TRUE(odd->width <= 1 || odd->data == nullptr) << size;
        SxImageAlphaByte mask(4, 4);
        stampDabPaint(mask, nullptr, 2.0f, 2.0f, 255, *odd);
    }
}

TEST(DabStamps, StrokeReplay)
{
    auto strokeAt = [](std::initializer_list<SxPoint> points, float diameter, float opacity, int style)
    {
        PointList line;
        for (const auto& p : points)
            line.add(p);
        SxStroke s(line, SxPixel{255, 1, 2, 3}, opacity);
        s.setDiameter(diameter);
        s.strokeStyle = style;
        return s;
    };

    // Paint strokes stamp a dab of the whole-pixel diameter, softness 0.5, at every point.
    SxImageAlphaByte replayed(60, 40), manual(60, 40);
    const SxStrokeList strokes = {strokeAt({{10, 10}, {30, 20}}, 12.0f, 1.0f, 0), strokeAt({{45, 25}}, 12.5f, 0.5f, 0),
                                  strokeAt({{46, 26}}, 12.5f, 0.5f, 0)};
    replayStrokesIntoMask(replayed, strokes);
    const Dab twelve(createRoundDab(12.0f, 0.5f, 1.0f, nullptr));
    stampDabPaint(manual, nullptr, 10, 10, 255, *twelve);
    stampDabPaint(manual, nullptr, 30, 20, 255, *twelve);
    stampDabPaint(manual, nullptr, 45, 25, 127, *twelve); // 0.5 * 255 truncated
    stampDabPaint(manual, nullptr, 46, 26, 127, *twelve);
    EXPECT_TRUE(sameBytes(replayed, manual));

    // An opacity above 1 is already a byte; an erase stroke at full opacity clears.
    SxImageAlphaByte mask(30, 30);
    replayStrokesIntoMask(mask, {strokeAt({{15, 15}}, 8.0f, 200.0f, 0)});
    EXPECT_EQ(mask.data[15 * 30 + 15], 200);
    replayStrokesIntoMask(mask, {strokeAt({{15, 15}}, 8.0f, 1.0f, 1)});
    EXPECT_EQ(mask.data[15 * 30 + 15], 0);
    EXPECT_EQ(mask.findBoundsAbove(0).left, 30.0f);
}

TEST(TiledTexture, AlphaThresholdsAndTiling)
{
    SxImageAlphaByte texture(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            texture.data[y * 64 + x] = uint8_t((x * 4 + y) & 255);
    SxImageRgbaBytes source(100, 70);
    source.fill(sxPackColour(200, 10, 20, 30));

    // Threshold 1: alpha = int(v / 255 * alpha), the texture repeating every 32 pixels at scale 0.5.
    SxImageRgbaBytes destination(120, 80);
    applyTiledTextureToAlpha(source, destination, texture, 0.5f, 1.0f);
    SxImageAlphaByte small(texture);
    small.resize(32, 32, SxInterpolationMethod::bilinear);
    for (int y = 0; y < 70; y += 3)
        for (int x = 0; x < 100; x += 7)
        {
            const SxPixel p = destination.getPixel(x, y);
            const int v = small.data[(y % 32) * 32 + x % 32];
            ASSERT_EQ(p.a, int(float(v) / 255.0f * 200.0f)) << x << "," << y;
            ASSERT_EQ(p.r, 10);
            if (x + 32 < 100)
            {
                ASSERT_EQ(destination.getPixel(x + 32, y).a, p.a);
            }
        }
    EXPECT_EQ(destination.getPixel(110, 10).toPacked(), 0u); // beyond the source: transparent black
    EXPECT_EQ(destination.getPixel(10, 75).toPacked(), 0u);

    // Threshold 0 clears every alpha; a full texture at threshold 1 keeps it; in place works.
    SxImageAlphaByte white(8, 8);
    white.fill(255);
    SxImageRgbaBytes image(source);
    applyTiledTextureToAlpha(image, image, white, 1.0f, 1.0f);
    EXPECT_TRUE(sameBytes(image, source));
    applyTiledTextureToAlpha(image, image, white, 1.0f, 0.0f);
    EXPECT_EQ(image.getPixel(50, 50).toPacked(), sxPackColour(0, 10, 20, 30));

    // Half way: values below 128 cut, the rest ramp up to the source alpha.
    SxImageAlphaByte steps(4, 1);
    steps.data[0] = 0;
    steps.data[1] = 127;
    steps.data[2] = 191;
    steps.data[3] = 255;
    SxImageRgbaBytes row(4, 1);
    row.fill(sxPackColour(255, 0, 0, 0));
    applyTiledTextureToAlpha(row, row, steps, 1.0f, 0.5f);
    EXPECT_EQ(row.getPixel(0, 0).a, 0);
    EXPECT_EQ(row.getPixel(1, 0).a, 0);
    EXPECT_NEAR(row.getPixel(2, 0).a, 127, 1); // t = 127: (191 - 127) / 128 of the way
    EXPECT_EQ(row.getPixel(3, 0).a, 255);
}

TEST(TiledTexture, MaskModes)
{
    SxImageAlphaByte texture(2, 1);
    texture.data[0] = 0;
    texture.data[1] = 200;
    SxImageAlphaByte mask(4, 2);
    mask.fill(100);

    SxImageAlphaByte set(mask);
    applyTiledTextureToMask(set, texture, 1.0f, 0.75f, true, 1.0f); // g = v
    EXPECT_EQ(set.data[0], 0);
    EXPECT_EQ(set.data[1], int(200.0f / 255.0f * 100.0f));
    EXPECT_EQ(set.data[2], 0);

    SxImageAlphaByte none(mask);
    applyTiledTextureToMask(none, texture, 1.0f, 0.75f, true, 0.0f); // amount 0 leaves it
    EXPECT_TRUE(sameBytes(none, mask));

    SxImageAlphaByte cleared(mask);
    applyTiledTextureToMask(cleared, texture, 1.0f, 0.0f, false, 1.0f);
    const float b = brightnessContrastValue(brightnessContrastValue(200.0f / 255.0f, -0.15f, 0.0f), 0.0f, 0.45f);
    EXPECT_EQ(cleared.data[1], int(float(int(b * 255.0f)) / 255.0f * 100.0f));
}
