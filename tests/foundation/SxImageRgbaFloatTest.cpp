// The four-float image.
#include "foundation/SxImageRgbaFloat.h"

#include <gtest/gtest.h>

namespace
{
// Exact comparison is right here: the values are stored and copied without arithmetic, so no
// rounding can creep in.
void expectPixel(const SxFloatPixel& p, float c0, float c1, float c2, float c3)
{
    EXPECT_EQ(p.c0, c0);
    EXPECT_EQ(p.c1, c1);
    EXPECT_EQ(p.c2, c2);
    EXPECT_EQ(p.c3, c3);
}
} // namespace

TEST(SxImageRgbaFloat, ConstructionAndPixelAccess)
{
    SxImageRgbaFloat empty;
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_FALSE(empty.ownsData);

    SxImageRgbaFloat image(3, 2);
    ASSERT_NE(image.data, nullptr);
    EXPECT_TRUE(image.ownsData);
    expectPixel(image.getPixel(2, 1), 0, 0, 0, 0);

    image.setPixel(0.25f, -1.0f, 3.5f, 1e9f, 2, 1);
    expectPixel(image.getPixel(2, 1), 0.25f, -1.0f, 3.5f, 1e9f);
    // A pixel takes four floats, so the one at x = 2 starts at index 8 of its row.
    EXPECT_EQ(image.getLinePointer(1)[8], 0.25f);

    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}})
    {
        expectPixel(image.getPixel(x, y), 0, 0, 0, 0);
        // Sevens differ from the zeros getPixel returns, so they show that readPixel left its
        // output alone.
        SxFloatPixel out{7, 7, 7, 7};
        image.readPixel(out, x, y);
        expectPixel(out, 7, 7, 7, 7);
    }

    // At 16 bytes a pixel this would need 2^32 bytes, so the result is an empty image.
    SxImageRgbaFloat tooLarge(1 << 14, 1 << 14);
    EXPECT_EQ(tooLarge.data, nullptr);
    EXPECT_EQ(tooLarge.width, 0);
}

TEST(SxImageRgbaFloat, CopiesCloneAndClear)
{
    SxImageRgbaFloat source(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            source.setPixel(float(x), float(y), float(x + y), 1.0f, x, y);

    SxImageRgbaFloat* copy = source.clone();
    expectPixel(copy->getPixel(1, 1), 1, 1, 2, 1);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    // The clone starts with one reference that belongs to the caller, and this gives it up.
    copy->release();

    SxImageRgbaFloat larger(3, 3);
    // Lies outside the 2 x 2 source, so the copy must leave it as it is.
    larger.setPixel(5, 5, 5, 5, 2, 2);
    larger.copyFrom(source);
    expectPixel(larger.getPixel(1, 0), 1, 0, 1, 1);
    expectPixel(larger.getPixel(2, 2), 5, 5, 5, 5);

    larger.clear();
    expectPixel(larger.getPixel(1, 0), 0, 0, 0, 0);

    // The inclusive rectangle (1, 0)-(1, 1) of the source goes to (2, 1) and (2, 2).
    larger.copyRectFrom(source, 1.0f, 0.0f, 1.9f, 1.0f, 2, 1);
    // The right bound 1.9 truncates to column 1, making the copied part one column wide and two
    // rows high.
    expectPixel(larger.getPixel(2, 1), 1, 0, 1, 1);
    expectPixel(larger.getPixel(2, 2), 1, 1, 2, 1);
    expectPixel(larger.getPixel(1, 1), 0, 0, 0, 0);
}
