// The generator's noises come hashed per call or from lattices laid out once per tile; both forms
// are used, and the generated files stay the same bytes only while they give the same values.
#include "MediaNoise.h"

#include <gtest/gtest.h>

#include <vector>

using namespace media;

namespace
{
/** Points inside the tile, on its edges, a cell beyond them and far outside it, on both sides. */
std::vector<std::pair<float, float>> samplePoints(int tile)
{
    std::vector<std::pair<float, float>> points;
    const float t = float(tile);
    for (float x : {0.0f, 0.37f, 5.5f, t * 0.5f + 0.25f, t - 0.01f, t, t + 3.7f, -0.5f, -t - 2.25f, 7.0f * t + 1.3f})
        for (float y : {0.0f, 1.9f, t - 0.5f, t + 0.1f, -3.3f, 3.0f * t + 0.75f})
            points.emplace_back(x, y);
    return points;
}
} // namespace

TEST(MediaNoise, LaidOutLatticesGiveTheHashedValuesExactly)
{
    struct Case
    {
        float cell;
        int octaves, tile;
        uint32_t seed;
        float gain;
    } cases[] = {{8.0f, 1, 64, 7U, 0.5f}, {96.0f, 5, 1024, 0x51U, 0.5f}, {6.0f, 3, 90, 12345U, 0.6f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tile);
        const int cells = std::max(1, int(std::lround(float(c.tile) / c.cell)));
        const NoiseLattice lattice(c.seed, cells, cells + 1);
        const TiledFbm tiled(c.cell, c.octaves, c.seed, c.tile, c.tile, c.gain);
        const WorleyCells cellsOnce(c.cell, c.seed, c.tile, c.tile);
        for (const auto& [x, y] : samplePoints(c.tile))
        {
            const float lx = x / c.cell, ly = y / c.cell;
            EXPECT_EQ(lattice(lx, ly), valueNoise(lx, ly, c.seed, cells, cells + 1)) << x << ", " << y;
            EXPECT_EQ(tiled(x, y), fbm(x, y, c.cell, c.octaves, c.seed, c.tile, c.tile, c.gain)) << x << ", " << y;
            float f1 = 0, f2 = 0, g1 = 0, g2 = 0;
            cellsOnce(x, y, f1, f2);
            worley(x, y, c.cell, c.seed, c.tile, c.tile, g1, g2);
            EXPECT_EQ(f1, g1) << x << ", " << y;
            EXPECT_EQ(f2, g2) << x << ", " << y;
        }
    }
}
