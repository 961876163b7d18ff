// Resizing against CPU sampling, and the unsharp masks against their formula.
#include "gpu/GfxResizeFilters.h"

#include "GpuTestSupport.h"
#include "gpu/GfxFilterOperations.h"
#include "gpu/GfxImageOperations.h"
#include "gpu/GfxProcessSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// What one piece of GPU sampling gives: destination pixel centres mapped onto the source.
ImagePtr cpuResize(const SxImageRgbaBytes& image, int width, int height, bool nearest)
{
    ImagePtr out(new SxImageRgbaBytes(width, height));
    // Source pixels per destination pixel, from the real whole-number sizes and not from the
    // requested scale. Widths of 31 and 46 give 31/46, not 1/1.5.
    const double sx = double(image.width) / width, sy = double(image.height) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Maps the centre of a destination pixel to source coordinates in which whole numbers
            // are pixel centres. Doubling the width gives sx = 0.5, so x = 0 lands at u = -0.25
            // and x = 1 at 0.25.
            const double u = (x + 0.5) * sx - 0.5, v = (y + 0.5) * sy - 0.5;
            for (int byte = 0; byte < 4; ++byte)
            {
                double value;
                if (nearest)
                {
                    // Rounds to the closest centre: at double width u = -0.25 and 0.25 both give
                    // column 0, and 0.75 gives column 1.
                    const int px = std::clamp(int(std::floor(u + 0.5)), 0, image.width - 1);
                    const int py = std::clamp(int(std::floor(v + 0.5)), 0, image.height - 1);
                    value = image.getLinePointer(py)[px * 4 + byte];
                }
                else
                {
                    // Clamps each sample position to the image, as a texture with clamped edges
                    // does; the left neighbour of column 0 is column 0 again.
                    const auto at = [&](int px, int py)
                    {
                        return double(image.getLinePointer(
                            std::clamp(py, 0, image.height - 1))[std::clamp(px, 0, image.width - 1) * 4 + byte]);
                    };
                    // floor and not a plain cast, because u can be negative at the border. For u =
                    // -0.25 it gives x0 = -1 and fx = 0.75, while a cast would give 0 and a
                    // negative weight.
                    const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
                    const double fx = u - x0, fy = v - y0;
                    value = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                            (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
                }
                out->getLinePointer(y)[x * 4 + byte] = uint8_t(std::lround(value));
            }
        }
    return out;
}
} // namespace

using GfxResizeFilters = GpuTest;

TEST_F(GfxResizeFilters, ResizeSamplesAsTheCpuDoesAtEveryScale)
{
    const ImagePtr image = makeNoiseImage(31, 23, 4);
    struct Case
    {
        float scale;
        int type;
        bool nearest;
    };
    // The last case uses type 2 but is compared with the blending formula. At scale 1 u equals x,
    // both weights are 0 and the two rules pick the same pixel.
    for (const Case c :
         {Case{2.0f, 1, false}, Case{1.5f, 1, false}, Case{0.5f, 1, false}, Case{2.0f, 2, true}, Case{1.0f, 2, false}})
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " type " << c.type);
        ImagePtr resized(image->clone());
        // The cast drops fractions: scale 1.5 turns 31x23 into 46x34 (from 46.5 and 34.5), and 0.5
        // gives 15x11.
        const int width = int(31 * c.scale), height = int(23 * c.scale);
        ASSERT_TRUE(resizeOnGpu(*resized, float(width), float(height), c.type).wasOk());
        ASSERT_EQ(resized->width, width);
        ASSERT_EQ(resized->height, height);
        // Nearest sampling copies bytes and must match exactly; blended values may differ by the
        // precision of the GPU's weights and rounding.
        EXPECT_LE(maxByteDifference(*resized, *cpuResize(*image, width, height, c.nearest)), c.nearest ? 0 : 2);
    }
}

TEST_F(GfxResizeFilters, TiledResizeLinesUpWithOnePieceAndOddSizesFailCleanly)
{
    const ImagePtr image = makeNoiseImage(150, 97, 6);
    for (const float scale : {2.0f, 1.5f, 0.5f, 0.3f})
    {
        SCOPED_TRACE(scale);
        ImagePtr whole(image->clone());
        ASSERT_TRUE(resizeOnGpu(*whole, 150 * scale, 97 * scale, 1).wasOk());
        ImagePtr tiled(image->clone());
        {
            // Neither side of the 150x97 source fits into 64 pixels, so this forces several tiles.
            // The limit holds for this block only, and the first resize ran without it.
            const GfxMaxTextureSizeOverride smallGpu(64);
            ASSERT_TRUE(resizeOnGpu(*tiled, 150 * scale, 97 * scale, 1).wasOk());
        }
        ASSERT_EQ(tiled->width, whole->width);
        // A seam or a shifted tile in noise would give large differences; 1 leaves room for
        // rounding only.
        EXPECT_LE(maxByteDifference(*tiled, *whole), 1);
    }

    ImagePtr tiny = makeNoiseImage(3, 2, 1);
    ASSERT_TRUE(resizeOnGpu(*tiny, 300.0f, 200.0f, 2).wasOk()) << "scale 100";
    // The last destination pixel must come from the last source pixel: u = 299.5 * 3 / 300 - 0.5 =
    // 2.495, which rounds to 2, and v = 1.495 rounds to 1. The same seed yields the same noise
    // again for the comparison.
    EXPECT_EQ(tiny->getPixel(299, 199).toPacked(), makeNoiseImage(3, 2, 1)->getPixel(2, 1).toPacked());

    ImagePtr kept = makeNoiseImage(8, 8, 2);
    const ImagePtr original(kept->clone());
    EXPECT_TRUE(resizeOnGpu(*kept, 0.5f, 10.0f, 1).failed());
    // NaN makes ordinary comparisons false, so a test such as "smaller than 1" would not catch it.
    EXPECT_TRUE(resizeOnGpu(*kept, NAN, 10.0f, 1).failed());
    EXPECT_TRUE(kept->equals(*original));
    SxImageRgbaBytes empty;
    EXPECT_TRUE(resizeOnGpu(empty, 10.0f, 10.0f, 1).failed());
}

TEST_F(GfxResizeFilters, ResizeTilesFollowTheScale)
{
    // Fixes the limit, so the expected tile sizes do not depend on the GPU that runs the test.
    const GfxMaxTextureSizeOverride gpu(16384);
    struct Case
    {
        float scale;
        int sourceTile, destinationTile;
    };
    // The destination tile is the source tile times the scale, 980 * 2 = 1960 and 2000 * 0.5 =
    // 1000, so tiles meet on whole pixels on both sides.
    for (const Case c : {Case{2.0f, 980, 1960}, Case{0.5f, 2000, 1000}, Case{1.0f, 2000, 2000}})
    {
        int source = 0, destination = 0;
        getResizeTileSizes(c.scale, source, destination);
        EXPECT_EQ(source, c.sourceTile) << c.scale;
        EXPECT_EQ(destination, c.destinationTile) << c.scale;
    }
    int source = 0, destination = 0;
    getResizeTileSizes(150.0f, source, destination);
    EXPECT_GE(source, 1) << "a scale of 100 or more still has tiles";
    EXPECT_GE(destination, 100);
}

TEST_F(GfxResizeFilters, UnsharpMasksAddBackTheDifferenceFromTheBlur)
{
    const ImagePtr image = makeNoiseImage(40, 30, 12);
    ImagePtr blurred(image->clone());
    // The same radius as the masks use below, so this image can stand for their inner blur.
    ASSERT_TRUE(gaussianBlurOnGpu(*blurred, 2.0f, 0).wasOk());

    struct Case
    {
        float red, green, blue;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1.5f, 1.5f, 1.5f}, Case{1, 0, 0}, Case{40, 40, 40}})
    {
        SCOPED_TRACE(testing::Message() << c.red << "," << c.green << "," << c.blue);
        GfxUnsharpMaskChannelFilter filter;
        ASSERT_TRUE(filter.configure(2.0f, c.red, c.green, c.blue));
        const ImagePtr result = renderWhole(*image, &filter, &filter);
        filter.releaseResources();
        const float amounts[3] = {c.red, c.green, c.blue};
        int worst = 0;
        for (size_t i = 0; i < size_t(40 * 30); ++i)
        {
            // Alpha is the first byte of a pixel here; red, green and blue follow at offsets 1 to
            // 3, hence the 1 + k below.
            EXPECT_EQ(result->data[i * 4], image->data[i * 4]) << "alpha is kept";
            for (int k = 0; k < 3; ++k)
            {
                const double sharp = image->data[i * 4 + 1 + k], soft = blurred->data[i * 4 + 1 + k];
                const int got = result->data[i * 4 + 1 + k];
                if (amounts[k] > 10.0f)
                {
                    // A large intensity saturates wherever the difference is not tiny.
                    if (std::abs(sharp - soft) >= 7.0)
                    {
                        EXPECT_TRUE(got == 0 || got == 255) << got;
                    }
                    // The formula is not applied to these: half a level of rounding in the blur
                    // would become 20 levels in the result.
                    continue;
                }
                // For example 200 over a blur of 180 with intensity 1.5 gives 230, while 240 over
                // 200 gives 300 and is clamped to 255.
                const double expected = std::clamp(sharp + (sharp - soft) * amounts[k], 0.0, 255.0);
                worst = std::max(worst, int(std::abs(got - expected) + 0.5));
            }
        }
        EXPECT_LE(worst, 2);
    }

    // The plain mask with intensity 0 is the identity, and a second configure rebuilds the group.
    GfxUnsharpMaskFilter plain;
    ASSERT_TRUE(plain.configure(3.0f, 0.5f));
    ASSERT_TRUE(plain.configure(2.0f, 0.0f));
    // Two members after two calls: the second configure replaced the first set and did not add to
    // it.
    EXPECT_EQ(plain.getNumMembers(), 2);
    EXPECT_TRUE(renderWhole(*image, &plain, &plain)->equals(*image));
    plain.releaseResources();
}
