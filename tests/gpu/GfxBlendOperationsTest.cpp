/*
 * Draws image blends on the GPU and compares the resulting pixels with the same formulas worked
 * out in doubles on the CPU. The formulas take colours scaled to 0..1, and their results become
 * bytes again just before the comparison. The GPU operations write into their first image, so a
 * test clones it beforehand when it needs the original for the formula. Further tests stretch
 * small overlays, cross a tile boundary, pass empty images and run the overlay from several
 * threads at once.
 */
#include "gpu/GfxBlendOperations.h"

#include "GpuTestSupport.h"
#include "foundation/SxImageAlphaByte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using Rgba = std::array<double, 4>; // true red, green, blue, alpha in 0..1

Rgba colourOf(const SxImageRgbaBytes& image, int x, int y)
{
    const SxPixel p = image.getPixel(x, y);
    return {p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0};
}

Rgba mixed(const Rgba& a, const Rgba& b, double t)
{
    Rgba r;
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] * (1.0 - t) + b[i] * t;
    return r;
}

// The base channel picks the branch, and both branches give o at b = 0.5, so there is no jump
// between them. With b = 100/255 and o = 1 the first branch gives 200/255.
double overlayChannel(double b, double o)
{
    return b < 0.5 ? 2.0 * b * o : 1.0 - 2.0 * (1.0 - o) * (1.0 - b);
}

// The overlay's alpha plays no part: v takes the base alpha, so mixing leaves alpha as it was at
// any strength.
Rgba overlayBlend(const Rgba& base, const Rgba& over, double s)
{
    const Rgba v{overlayChannel(base[0], over[0]), overlayChannel(base[1], over[1]), overlayChannel(base[2], over[2]),
                 base[3]};
    return mixed(base, v, s);
}

// Base and overlay values that visit both overlay branches, the extremes and partial alpha.
const uint8_t baseValues[] = {0, 40, 127, 128, 200, 255};
const uint8_t overlayValues[] = {0, 64, 128, 255};
const uint8_t overlayAlphas[] = {255, 0, 128, 64};
const uint8_t maskValues[] = {0, 100, 255};

// Fills 24 x 3 pixels so that red pairs each of the six base values with each of the four overlay
// values, while green and blue use rotated picks. The two images are allocated here, but the mask
// is only written to, so the caller must size it.
void makeTable(ImagePtr& base, ImagePtr& overlay, SxImageAlphaByte& mask)
{
    const int w = 6 * 4;
    base.reset(new SxImageRgbaBytes(w, 3));
    overlay.reset(new SxImageRgbaBytes(w, 3));
    for (int y = 0; y < 3; ++y)
        for (int bi = 0; bi < 6; ++bi)
            for (int oi = 0; oi < 4; ++oi)
            {
                const int x = bi * 4 + oi;
                base->setPixel(
                    sxPackColour(200, baseValues[bi], baseValues[(bi + 1 + y) % 6], baseValues[(bi + 3) % 6]), x, y);
                overlay->setPixel(sxPackColour(overlayAlphas[(oi + y) % 4], overlayValues[oi],
                                               overlayValues[(oi + 1) % 4], overlayValues[(oi + 2 + y) % 4]),
                                  x, y);
                // The three rows of a column take the three mask values in turn, so each red pair
                // meets 0, 100 and 255.
                mask.getLinePointer(y)[x] = maskValues[(x + y) % 3];
            }
}
} // namespace

using GfxBlendOperations = GpuTest;

TEST_F(GfxBlendOperations, BlendsMatchTheirFormulasOnTheCpu)
{
    // Lower bound for the divisors in the burn and dodge formulas, since the table holds overlay
    // values of 0 and 255 that would otherwise divide by zero.
    const double tiny = 0.00001;
    struct Case
    {
        const char* name;
        std::function<void(SxImageRgbaBytes&, const SxImageRgbaBytes&, const SxImageAlphaByte&, float)> run;
        std::function<Rgba(const Rgba&, const Rgba&, double, double)> expected; // base, overlay, s, mask
        int tolerance;
    };
    const Case cases[] = {
        {"overlay", [](auto& b, auto& o, auto&, float s) { overlayImageOnGpu(b, o, s); },
         [](const Rgba& b, const Rgba& o, double s, double) { return overlayBlend(b, o, s); }, 1},
        {"overlay multiply", [](auto& b, auto& o, auto&, float s) { overlayMultiplyOnGpu(b, o, s); },
         [](const Rgba& b, const Rgba& o, double s, double)
         {
             Rgba m = overlayBlend(b, o, s);
             // Alpha is multiplied as well: 200 under an overlay alpha of 128 becomes 100 at
             // strength 1.
             for (int i = 0; i < 4; ++i)
                 m[i] *= o[i];
             return mixed(b, m, s);
         },
         1},
        {"lighten", [](auto& b, auto& o, auto&, float s) { lightenOnGpu(b, o, s); },
         [](const Rgba& b, const Rgba& o, double s, double)
         {
             // Strength dims the overlay before the maximum is taken, and the overlay's own alpha
             // then decides how much of that maximum replaces the overlay colour. The resulting
             // alpha is the overlay's.
             const Rgba t{std::max(b[0], o[0] * s), std::max(b[1], o[1] * s), std::max(b[2], o[2] * s), o[3]};
             return mixed(o, t, o[3]);
         },
         1},
        {"vivid light and colour burn", [](auto& b, auto& o, auto&, float s) { vividLightColorBurnOnGpu(b, o, s); },
         [tiny](const Rgba& b, const Rgba& o, double s, double)
         {
             Rgba v{0, 0, 0, b[3]};
             // Overlay values below one half burn, the rest dodge: with b = 0.5, o = 0.25 gives 0
             // and o = 0.75 gives 1.
             for (int i = 0; i < 3; ++i)
                 v[i] = o[i] < 0.5 ? 1.0 - (1.0 - b[i]) / std::max(2.0 * o[i], tiny)
                                   : b[i] / std::max(1.0 - 2.0 * (o[i] - 0.5), tiny);
             Rgba m = mixed(b, v, s);
             // The second burn works on the unclamped mix and includes alpha: 200 under an overlay
             // alpha of 128 gives 1 - 55/128, which is byte 145 at strength 1.
             for (int i = 0; i < 4; ++i)
                 m[i] = 1.0 - (1.0 - m[i]) / std::max(o[i], tiny);
             return mixed(b, m, s);
         },
         2},
        {"mask blend", [](auto& b, auto& o, auto& m, float s) { maskBlendOnGpu(b, o, m, s); },
         [](const Rgba& b, const Rgba& o, double s, double m) { return mixed(b, o, 1.0 - m * s); }, 1},
    };

    ImagePtr base, overlay;
    SxImageAlphaByte mask(6 * 4, 3);
    makeTable(base, overlay, mask);
    for (const Case& c : cases)
        for (float s : {0.0f, 0.4f, 1.0f})
        {
            SCOPED_TRACE(juce::String(c.name) + " at strength " + juce::String(s));
            ImagePtr result(base->clone());
            c.run(*result, *overlay, mask, s);
            int worst = 0;
            for (int y = 0; y < base->height; ++y)
                for (int x = 0; x < base->width; ++x)
                {
                    const Rgba e = c.expected(colourOf(*base, x, y), colourOf(*overlay, x, y), s,
                                              mask.getLinePointer(y)[x] / 255.0);
                    const SxPixel p = result->getPixel(x, y);
                    const int got[4] = {p.r, p.g, p.b, p.a};
                    // The burn formulas can leave 0..1 by a wide margin, so the expectation is
                    // clamped before it is rounded to a byte.
                    for (int i = 0; i < 4; ++i)
                        worst =
                            std::max(worst, std::abs(got[i] - int(std::lround(std::clamp(e[i], 0.0, 1.0) * 255.0))));
                }
            EXPECT_LE(worst, c.tolerance);
        }
}

TEST_F(GfxBlendOperations, SmallOverlayIsStretchedOverTheBase)
{
    ImagePtr base(new SxImageRgbaBytes(64, 16));
    base->fill(sxPackColour(255, 100, 100, 100));
    ImagePtr overlay(new SxImageRgbaBytes(2, 1));
    overlay->setPixel(sxPackColour(255, 0, 0, 0), 0, 0);
    overlay->setPixel(sxPackColour(255, 255, 255, 255), 1, 0);
    overlayImageOnGpu(*base, *overlay, 1.0f);

    // 2 * 100 * o: 0 under the black half, 200 under the white half, rising in between.
    EXPECT_EQ(base->getPixel(0, 8).r, 0);
    EXPECT_EQ(base->getPixel(63, 8).r, 200);
    for (int x = 1; x < 64; ++x)
        ASSERT_GE(base->getPixel(x, 8).r, base->getPixel(x - 1, 8).r) << x;
    // Column 32 has its centre just right of the middle: linear interpolation between the two
    // texel centres gives o = 0.516 there and so about 103.
    EXPECT_NEAR(base->getPixel(32, 8).r, 100, 4);
}

TEST_F(GfxBlendOperations, OverlayWiderThanOneTileShowsNoSeam)
{
    // Same size: every pixel, the tile boundary at column 2000 included, follows the formula.
    ImagePtr base = makeNoiseImage(2100, 20, 5);
    ImagePtr overlay = makeNoiseImage(2100, 20, 6);
    ImagePtr result(base->clone());
    overlayImageOnGpu(*result, *overlay, 0.75f);
    int worst = 0;
    for (int y = 0; y < base->height; ++y)
        for (int x = 0; x < base->width; ++x)
        {
            const Rgba e = overlayBlend(colourOf(*base, x, y), colourOf(*overlay, x, y), 0.75);
            const SxPixel p = result->getPixel(x, y);
            worst = std::max({worst, std::abs(p.r - int(std::lround(e[0] * 255.0))),
                              std::abs(p.g - int(std::lround(e[1] * 255.0))),
                              std::abs(p.a - int(std::lround(e[3] * 255.0)))});
        }
    EXPECT_LE(worst, 1);

    // Half size and smooth: each tile stretches its part of the overlay, and the two parts meet.
    ImagePtr grey(new SxImageRgbaBytes(2100, 8));
    grey->fill(sxPackColour(255, 100, 100, 100));
    ImagePtr ramp(new SxImageRgbaBytes(1050, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 1050; ++x)
        {
            const uint8_t v = uint8_t(x * 255 / 1049);
            ramp->setPixel(sxPackColour(255, v, v, v), x, y);
        }
    overlayImageOnGpu(*grey, *ramp, 1.0f);
    int worstStep = 0;
    for (int x = 1; x < 2100; ++x)
    {
        // About 200 levels spread over 2100 columns leave steps of 0 or 1, so a misplaced tile
        // part would show as a fall or a larger step.
        const int step = grey->getPixel(x, 4).r - grey->getPixel(x - 1, 4).r;
        ASSERT_GE(step, 0) << x;
        worstStep = std::max(worstStep, step);
    }
    EXPECT_LE(worstStep, 1);
    EXPECT_NEAR(grey->getPixel(2000, 4).r, 2.0 * 100.0 * (2000.0 / 2100.0), 2.0);
}

TEST_F(GfxBlendOperations, EmptyPicturesAreLeftAlone)
{
    ImagePtr base = makeNoiseImage(8, 8, 1);
    ImagePtr before(base->clone());
    // A default-constructed image has no pixels; it serves first as the overlay and then as the
    // base.
    SxImageRgbaBytes empty;
    overlayImageOnGpu(*base, empty, 1.0f);
    lightenOnGpu(*base, empty, 1.0f);
    EXPECT_TRUE(base->equals(*before));
    overlayImageOnGpu(empty, *base, 1.0f);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(GfxOperationsOnThreads, OperationsOutsideABatchShareTheContext)
{
    // Threads that call the operations without a batch of their own: each operation takes the
    // render lock and leaves the context free for the next thread.
    ImagePtr overlay = makeNoiseImage(48, 32, 8);
    std::vector<ImagePtr> images;
    for (uint32_t i = 0; i < 4; ++i)
        images.push_back(makeNoiseImage(48, 32, 20 + i));
    std::vector<ImagePtr> originals;
    for (auto& image : images)
        originals.emplace_back(image->clone());

    std::vector<std::thread> threads;
    // Each thread works on one image through a reference into the vector, so the vector must not
    // grow until the threads are joined. The overlay is shared and only read.
    for (auto& image : images)
        threads.emplace_back(
            [&image, &overlay]
            {
                for (int k = 0; k < 3; ++k)
                    overlayImageOnGpu(*image, *overlay, 0.3f);
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 0);

    for (size_t i = 0; i < images.size(); ++i)
    {
        // Each round blends into bytes that the round before has already rounded, so the reference
        // repeats the same three rounds instead of one stronger one.
        ImagePtr expected(originals[i]->clone());
        for (int k = 0; k < 3; ++k)
            overlayImageOnGpu(*expected, *overlay, 0.3f);
        EXPECT_TRUE(images[i]->equals(*expected)) << i;
        // Without this check an operation that did nothing would pass, as result and reference
        // would both equal the original.
        EXPECT_FALSE(images[i]->equals(*originals[i])) << i;
    }
}
