// The brush dab: sizes, softness, centre values and the scaled copy.
#include "canvas/SxBrush.h"
#include "imaging/SxDab.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Brush, DabSizes)
{
    const struct
    {
        float size;
        int side;
    } cases[] = {{0.3f, 1}, {1.0f, 1}, {10.0f, 10}, {10.2f, 11}, {0.0f, 1}, {-4.0f, 1}, {63.5f, 64}};
    for (const auto& c : cases)
    {
        SxBrush brush(c.size, 0.5f, 1.0f);
        brush.generateDab();
        const SxImageAlphaByte* dab = brush.getScaledDab(1.0f);
        ASSERT_NE(dab, nullptr);
        EXPECT_EQ(dab->width, c.side) << c.size;
        EXPECT_EQ(dab->height, c.side) << c.size;
    }
}

TEST(Brush, HardAndSoftDabs)
{
    // Softness 0: a hard disc of 255 inside the radius, 0 outside (centre at 5, 5, no half-pixel shift).
    SxBrush hard(10.0f, 0.0f, 1.0f);
    const SxImageAlphaByte* h = hard.getScaledDab(1.0f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const float d = std::sqrt(float((x - 5) * (x - 5) + (y - 5) * (y - 5)));
            ASSERT_EQ(h->data[y * 10 + x], d < 5.0f ? 255 : 0) << x << "," << y;
        }

    // Softness 1, opacity 0.5: 127 at the centre, falling smoothly to 0 at the radius.
    SxBrush soft(10.0f, 1.0f, 0.5f);
    const SxImageAlphaByte* s = soft.getScaledDab(1.0f);
    EXPECT_EQ(s->data[5 * 10 + 5], 127);
    EXPECT_EQ(s->data[5 * 10 + 0], 0); // distance 5: the radius
    EXPECT_EQ(s->data[0], 0);
    int previous = 127;
    for (int x = 6; x < 10; ++x) // outwards along the middle row
    {
        const int v = s->data[5 * 10 + x];
        EXPECT_LT(v, previous) << x;
        previous = v;
    }
    // Distance 2 of a 5-pixel radius: t = 0.6, (3 - 1.2) * 0.36 * 0.5 * 255 = 82.6.
    EXPECT_EQ(s->data[5 * 10 + 7], 82);
}

TEST(Brush, ScaledDabIsCachedPerSize)
{
    SxBrush brush(10.0f, 0.5f, 1.0f);
    SxImageAlphaByte* dab = brush.getScaledDab(1.0f);
    EXPECT_EQ(brush.getScaledDab(1.0f), dab);  // the dab itself at scale 1
    EXPECT_EQ(brush.getScaledDab(1.04f), dab); // int(10.4) is still 10

    SxImageAlphaByte* tiny = brush.getScaledDab(0.01f);
    EXPECT_NE(tiny, dab);
    EXPECT_EQ(tiny->width, 1);
    EXPECT_EQ(tiny->height, 1);

    SxImageAlphaByte* doubled = brush.getScaledDab(2.0f);
    EXPECT_EQ(doubled->width, 20);
    EXPECT_EQ(brush.getScaledDab(2.0f), doubled); // kept while the size stays
    // The scaled copy keeps the dab's shape: its centre is full and its corner empty.
    EXPECT_EQ(brush.getScaledDabValue(10.0f, 10.0f), doubled->data[10 * 20 + 10]);
    EXPECT_GT(brush.getScaledDabValue(10.5f, 10.5f), 200);
    EXPECT_EQ(brush.getScaledDabValue(0.0f, 0.0f), 0);
    EXPECT_EQ(brush.getScaledDabValue(25.0f, 3.0f), 0); // outside
    EXPECT_EQ(brush.getScaledDabValue(-1.0f, 3.0f), 0);

    // After asking for the dab itself the value comes from the dab.
    brush.getScaledDab(1.0f);
    EXPECT_EQ(brush.getScaledDabValue(5.0f, 5.0f), dab->data[55]);
}

TEST(Brush, TipTextureShapesTheDab)
{
    auto* tip = new SxImageAlphaByte(10, 5);
    tip->fill(128);
    SxBrush brush(20.0f, 0.0f, 1.0f);
    brush.setTipTexture(tip);
    tip->release(); // the brush holds its own reference
    brush.generateDab();
    const SxImageAlphaByte* dab = brush.getScaledDab(1.0f);
    EXPECT_EQ(dab->width, 20);
    EXPECT_EQ(dab->height, 10);
    EXPECT_EQ(dab->data[5 * 20 + 10], 128);

    // A stamp with the brush's dab puts the dab's values under the brush.
    SxImageAlphaByte mask(40, 40);
    stampDabPaint(mask, nullptr, 20.0f, 20.0f, 255, *dab);
    EXPECT_EQ(mask.data[20 * 40 + 20], 128);
    EXPECT_EQ(mask.data[14 * 40 + 20], 0); // above the 10-pixel-high dab
}
