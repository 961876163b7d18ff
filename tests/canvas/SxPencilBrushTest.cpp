#include "canvas/SxPencilBrush.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxSmartPtr.h"

#include <gtest/gtest.h>

namespace
{
uint8_t at(const SxImageAlphaByte& dab, int x, int y)
{
    return dab.getLinePointer(y)[x];
}
} // namespace

TEST(PencilBrush, DabHasAFullCoreAndAThinFourthPowerRim)
{
    SxPencilBrush pencil(10.0f, 1.0f, 1.0f);
    const SxImageAlphaByte& dab = *pencil.getScaledDab(1.0f);
    ASSERT_EQ(dab.width, 10);
    ASSERT_EQ(dab.height, 10);
    EXPECT_EQ(at(dab, 5, 5), 255);
    EXPECT_EQ(at(dab, 5, 2), 6) << "distance 3 of radius 5: int(255 * 0.4^4)";
    for (const auto& corner : {std::pair<int, int>{0, 0}, {9, 0}, {0, 9}, {9, 9}})
        EXPECT_EQ(at(dab, corner.first, corner.second), 0);
    // The round brush's smoothstep rim is fuller at the same place.
    SxBrush round(10.0f, 1.0f, 1.0f);
    EXPECT_GT(at(*round.getScaledDab(1.0f), 5, 2), 60);
    // An even width is not symmetric about its middle: the centre is pixel 5, so pixels 2 and 8
    // match (both 3 away) while pixels 1 and 8 do not.
    EXPECT_EQ(at(dab, 2, 5), at(dab, 8, 5));
    EXPECT_NE(at(dab, 1, 5), at(dab, 8, 5));
}

TEST(PencilBrush, SoftnessZeroIsAHardDiscAndSizeZeroOnePixel)
{
    SxPencilBrush hard(9.0f, 0.0f, 0.8f);
    const SxImageAlphaByte& dab = *hard.getScaledDab(1.0f);
    ASSERT_EQ(dab.width, 9);
    for (int y = 0; y < dab.height; ++y)
        for (int x = 0; x < dab.width; ++x)
        {
            const float dx = float(x) - 4.5f, dy = float(y) - 4.5f;
            const bool inside = dx * dx + dy * dy < 4.5f * 4.5f;
            ASSERT_EQ(at(dab, x, y), inside ? 204 : 0) << x << ", " << y;
        }

    SxPencilBrush none(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(none.getScaledDab(1.0f)->width, 1);
    EXPECT_EQ(none.getScaledDab(1.0f)->height, 1);
}

TEST(PencilBrush, RotatedDabTurnsTheDabAboutItsCentre)
{
    // A tip texture lit only on its right half makes a dab that shows which way it points.
    SxImageAlphaByte* tip = new SxImageAlphaByte(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            tip->getLinePointer(y)[x] = 255;
    SxPencilBrush brush(16.0f, 0.0f, 1.0f);
    brush.setTipTexture(tip);
    tip->release();
    brush.generateDab();
    const SxImageAlphaByte& dab = *brush.getScaledDab(1.0f);

    const SxOwned<SxImageAlphaByte> same(brush.getRotatedDab(0.0f));
    ASSERT_EQ(same->width, 16);
    ASSERT_EQ(same->height, 16);
    for (int i = 0; i < 16 * 16; ++i)
        ASSERT_EQ(same->data[i], dab.data[i]) << "angle 0 keeps the dab";

    const SxOwned<SxImageAlphaByte> quarter(brush.getRotatedDab(3.14159265f / 2));
    EXPECT_GT(at(*quarter, 8, 12), 200) << "the lit right half now points down";
    EXPECT_EQ(at(*quarter, 8, 3), 0);
    const SxOwned<SxImageAlphaByte> half(brush.getRotatedDab(3.14159265f));
    EXPECT_GT(at(*half, 3, 8), 200) << "and after half a turn to the left";
    EXPECT_EQ(at(*half, 12, 8), 0);

    // The caller's own new dab each time, ceil(size) square.
    SxPencilBrush odd(10.5f, 0.5f, 1.0f);
    const SxOwned<SxImageAlphaByte> a(odd.getRotatedDab(1.0f)), b(odd.getRotatedDab(1.0f));
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->width, 11);
    EXPECT_EQ(a->height, 11);
}
