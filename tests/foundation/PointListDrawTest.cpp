/*
 * Draws point lists into a mask and an RGBA image and checks the pixels. Both calls leave out the
 * segment between the first two points, so at least three points must remain after thinning before
 * anything shows.
 */
#include "foundation/PointList.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <gtest/gtest.h>

namespace
{
TEST(PointListDrawing, SkipsTheFirstSegment)
{
    PointList list;
    list.points = {{0, 0}, {10, 0}, {10, 10}};
    SxImageAlphaByte mask(12, 12);
    list.drawIntoMask(mask);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(mask.data[y * 12 + x], (x == 10 && y <= 10) ? 255 : 0) << x << ", " << y;

    SxImageRgbaBytes image(12, 12);
    list.drawIntoImage(image);
    // Pixel (10, 5) lies on the second segment, while (5, 0) lies on the skipped first one.
    EXPECT_EQ(image.getPixel(10, 5).toPacked(), 0xffffffffu);
    EXPECT_EQ(image.getPixel(5, 0).toPacked(), 0u);

    // Two points draw nothing; points closer than one pixel are thinned away first.
    PointList two;
    two.points = {{0, 0}, {10, 10}};
    SxImageAlphaByte blank(12, 12);
    two.drawIntoMask(blank);
    PointList crowded;
    // The points at 0.2 and 0.4 are dropped, which leaves two points and so no drawn segment.
    crowded.points = {{0, 0}, {0.2f, 0}, {0.4f, 0}, {5, 5}};
    crowded.drawIntoMask(blank);
    for (int i = 0; i < 144; ++i)
        ASSERT_EQ(blank.data[i], 0) << i;
}
} // namespace
