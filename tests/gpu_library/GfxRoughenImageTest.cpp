// Roughening masks: the noise's octaves, one field whichever thread fills which rows, counters
// wide enough for long masks, lattice steps under a pixel, and the settings that do nothing.
#include "gpu/library/GfxRoughenImage.h"

#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxValueNoise.h"
#include "tests/gpu/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
MaskPtr filled(int width, int height, uint8_t value)
{
    MaskPtr mask(new SxImageAlphaByte(width, height));
    mask->fill(value);
    return mask;
}

// The whole mask filled on the calling thread alone.
MaskPtr oneThread(int width, int height, float size, float scale, int seed)
{
    MaskPtr mask = filled(width, height, 0);
    generateRoughenRows(*mask, size, scale, seed, 0.0f, 0.0f);
    return mask;
}

bool sameBytes(const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, size_t(a.width) * size_t(a.height)) == 0;
}

// The value range of a mask: noise has to vary.
int spread(const SxImageAlphaByte& mask)
{
    const auto [lo, hi] = std::minmax_element(mask.data, mask.data + size_t(mask.width) * size_t(mask.height));
    return int(*hi) - int(*lo);
}

// The field from its stated tables, pixel by pixel: four octaves of lattice periods 4, 7, 13, 25
// (frequencies period / 20) weighted 1, 0.75, 0.5625, 0.421875 over 2.734375, smooth-stepped
// between hashed 16-bit corners, summed in integers and divided by 257.
int roughenReference(int x, int y, float size, float scale, int seed)
{
    const float frequencies[4] = {0.2f, 0.35f, 0.65f, 1.25f};
    const float weights[4] = {1.0f, 0.75f, 0.5625f, 0.421875f};
    const double cell = double(size / 15.0f * scale);
    auto smooth = [](double t) { return float(t * t * (3.0 - 2.0 * t)); };
    int sum = 0;
    for (int k = 0; k < 4; ++k)
    {
        const double gy = double(y) * double(frequencies[k]) / cell;
        const double gx = double(x) * (double(frequencies[k]) / cell);
        const int iy = int(gy), ix = int(gx);
        const unsigned r0 = unsigned(int(float(noiseHash16(unsigned(iy), unsigned(seed))) + float(seed)));
        const unsigned r1 = unsigned(int(float(noiseHash16(unsigned(iy + 1), unsigned(seed))) + float(seed)));
        const float sx = smooth(gx - ix), sy = smooth(gy - iy);
        const int l0 = noiseHash16(unsigned(ix), r0), l1 = noiseHash16(unsigned(ix), r1);
        const int top = int(float(l0) + float(noiseHash16(unsigned(ix + 1), r0) - l0) * sx);
        const int bottom = int(float(l1) + float(noiseHash16(unsigned(ix + 1), r1) - l1) * sx);
        sum = int((float(top) + float(bottom - top) * sy) * (weights[k] / 2.734375f) + float(sum));
    }
    return std::clamp(int(double(sum) / 257.0), 0, 255);
}
} // namespace

TEST(GfxRoughenImage, FourOctavesOfPeriods4To25)
{
    // Lattice steps of two pixels (size 30) and of a tenth of a pixel (size 1.75, scale 0.85).
    struct Case
    {
        float size, scale;
        int seed;
    };
    for (const Case c : {Case{30.0f, 1.0f, 0}, Case{30.0f, 0.6f, 5}, Case{1.75f, 0.85f, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.size << ", " << c.scale << ", seed " << c.seed);
        const MaskPtr mask = oneThread(90, 40, c.size, c.scale, c.seed);
        int largest = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 90; ++x)
                largest = std::max(largest, std::abs(int(mask->getLinePointer(y)[x]) -
                                                     roughenReference(x, y, c.size, c.scale, c.seed)));
        EXPECT_LE(largest, 1) << "a rounding step at most";
    }
}

TEST(GfxRoughenImage, TwoThreadsFillTheSameFieldAsOne)
{
    struct Case
    {
        int width, height;
        float size, scale;
        int seed;
    };
    for (const Case c : {Case{97, 64, 30.0f, 1.0f, 0}, Case{120, 77, 30.0f, 0.6f, 5}, Case{64, 1, 30.0f, 1.0f, 0},
                         Case{80, 33, 1.75f, 1.0f, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " size " << c.size);
        MaskPtr mask = filled(c.width, c.height, 0);
        generateRoughenImage(*mask, c.size, c.scale, c.seed);
        EXPECT_TRUE(sameBytes(*mask, *oneThread(c.width, c.height, c.size, c.scale, c.seed)));
        EXPECT_GT(spread(*mask), 40) << "noise, not a flat mask";
    }
    // The seed moves the lattice.
    EXPECT_FALSE(sameBytes(*oneThread(64, 64, 30.0f, 1.0f, 0), *oneThread(64, 64, 30.0f, 1.0f, 5)));
}

// A view at an offset reads the same field as the whole mask there: beyond 32767 rows or columns
// (counters are wide), and with lattice steps under a pixel (every pixel reads its own cell's
// corners, wherever the walk started).
TEST(GfxRoughenImage, ViewsAtAnOffsetReadTheWholeMasksField)
{
    struct Case
    {
        int width, height;
        float size, scale;
        int x, y; // where the view lies in the whole mask
    };
    for (const Case c : {Case{40000, 2, 30.0f, 1.0f, 39900, 0}, Case{2, 40000, 30.0f, 1.0f, 0, 39900},
                         Case{300, 40, 1.75f, 0.05f, 137, 9}, Case{300, 40, 1.75f, 1.0f, 201, 20}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " scale " << c.scale);
        MaskPtr whole = filled(c.width, c.height, 0);
        generateRoughenImage(*whole, c.size, c.scale, 0);
        const int viewWidth = c.width - c.x, viewHeight = c.height - c.y;
        MaskPtr view = filled(viewWidth, viewHeight, 0);
        generateRoughenRows(*view, c.size, c.scale, 0, float(c.x), float(c.y));
        int differing = 0;
        for (int y = 0; y < viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x)
                differing += view->getLinePointer(y)[x] != whole->getLinePointer(y + c.y)[x + c.x] ? 1 : 0;
        EXPECT_EQ(differing, 0);
        EXPECT_GT(spread(*view), 20);
    }
}

TEST(GfxRoughenImage, SettingsWithoutACellLeaveTheMask)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float size, scale;
    };
    for (const Case c : {Case{0.0f, 1.0f}, Case{-30.0f, 1.0f}, Case{30.0f, 0.0f}, Case{30.0f, -2.0f}, Case{nan, 1.0f},
                         Case{30.0f, std::numeric_limits<float>::infinity()}})
    {
        SCOPED_TRACE(testing::Message() << c.size << ", " << c.scale);
        MaskPtr mask = filled(20, 10, 77);
        generateRoughenImage(*mask, c.size, c.scale, 0);
        generateRoughenRows(*mask, c.size, c.scale, 0, 0.0f, 0.0f);
        EXPECT_TRUE(sameBytes(*mask, *filled(20, 10, 77)));
    }
    SxImageAlphaByte empty;
    generateRoughenImage(empty, 30.0f, 1.0f, 0); // nothing to fill, nothing touched
    EXPECT_EQ(empty.data, nullptr);
}
