// Blend tables and luminance ramps: the identities the table-driven tints rely on.
#include "imaging/SxBlendTables.h"

#include <gtest/gtest.h>

TEST(BlendTables, MixIdentitiesAndRampEnds)
{
    buildLuminanceRamps();
    const SxBlendTables& t = blendTables();
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(t.take[i + 256 * 255] + t.keep[i + 256 * 255], i) << i;
        for (int v = 0; v < 256; ++v)
        {
            EXPECT_EQ(t.take[i + 256 * 0] + t.keep[v + 256 * 0], v);
            // Any mix stays within a byte.
            EXPECT_LE(t.take[i + 256 * v] + t.keep[255 + 256 * v], 255);
        }
    }
    // A worked entry: int(200 * (100 / 255)) and int((1 - 100 / 255) * 200).
    EXPECT_EQ(t.take[200 + 256 * 100], 78);
    EXPECT_EQ(t.keep[200 + 256 * 100], 121);

    EXPECT_FLOAT_EQ(t.rampLow[0], 0.0f);
    EXPECT_FLOAT_EQ(t.rampLow[765], 510.0f);
    EXPECT_FLOAT_EQ(t.rampHigh[0], 510.0f);
    EXPECT_FLOAT_EQ(t.rampHigh[765], 0.0f);
}

TEST(BlendTables, PixelBlendsByTheSourceAlpha)
{
    const SxPixel destination{77, 10, 20, 30};
    const struct
    {
        SxPixel source;
        int amount; // -1: blendPixelOver
        SxPixel expected;
    } cases[] = {
        {{255, 200, 100, 50}, -1, {77, 200, 100, 50}},  // opaque source replaces the colour
        {{0, 200, 100, 50}, -1, {77, 10, 20, 30}},      // transparent source leaves it
        {{128, 250, 0, 130}, -1, {77, 129, 9, 79}},     // take + keep at level 128
        {{255, 250, 0, 130}, 128, {77, 129, 10, 79}},   // level (255 * 128) >> 8 = 127
        {{255, 200, 100, 50}, 0, {77, 10, 20, 30}},     // level 0
        {{255, 200, 100, 50}, 256, {77, 200, 100, 50}}, // (255 * 256) >> 8 = 255
    };
    for (const auto& c : cases)
    {
        SxPixel p = destination;
        if (c.amount < 0)
            blendPixelOver(p, c.source);
        else
            blendPixelOverScaled(p, c.source, c.amount);
        const SxBlendTables& t = blendTables();
        const int level = c.amount < 0 ? c.source.a : (c.source.a * c.amount) >> 8;
        // Cross-check every case against the tables themselves.
        EXPECT_EQ(p.r, t.take[c.source.r + 256 * level] + t.keep[destination.r + 256 * level]);
        EXPECT_EQ(p.a, destination.a);
        EXPECT_EQ(p.r, c.expected.r);
        EXPECT_EQ(p.g, c.expected.g);
        EXPECT_EQ(p.b, c.expected.b);
    }

    SxPixel p{9, 0, 255, 100};
    mixPixelTowardsByLevel(p, sxPackColour(0, 255, 0, 100), 255);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 100);
    EXPECT_EQ(p.a, 9);
}
