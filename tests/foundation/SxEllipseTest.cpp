/*
 * Checks an ellipse's geometry first and its rendering second, with normalisedDistance as the
 * link: it grows from the centre outwards and is 1 on the outline. The geometry tests pin it, the
 * unit-circle mapping, the handles and the boxes with hand-computed numbers; the feathered-mask
 * and outline tests then use it to decide what a pixel should hold. Masks are near 0 inside and
 * near 255 outside unless inverted. The erase calls run on the image the matching draw call left
 * behind, so their order matters.
 */
#include "foundation/SxEllipse.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Reads row by row with no padding between rows and no range check, so callers must keep x and y
// inside the mask.
uint8_t at(const SxImageAlphaByte& mask, int x, int y)
{
    return mask.data[size_t(y) * size_t(mask.width) + size_t(x)];
}

TEST(SxEllipse, DistanceAndContainment)
{
    // The arguments are centre, two radii, rotation in radians and feather. The point (50, 52.5)
    // lies 2.5 down a radius of 5, hence 0.5 below.
    const SxEllipse e(50, 50, 10, 5, 0, 0);
    EXPECT_DOUBLE_EQ(e.normalisedDistance({60, 50}), 1.0);
    EXPECT_DOUBLE_EQ(e.normalisedDistance({50, 52.5f}), 0.5);
    EXPECT_TRUE(e.containsPoint(59.9f, 50));
    // The outline itself counts as outside: the distance here is exactly 1.0.
    EXPECT_FALSE(e.containsPoint(60, 50));
    EXPECT_TRUE(e.containsPoint(50, 54.9f));
    EXPECT_FALSE(e.containsPoint(50, 55.1f));

    // A feather does not change where the inside ends.
    const SxEllipse soft(50, 50, 10, 5, 0, 0.8);
    EXPECT_TRUE(soft.containsPoint(59.9f, 50));
    EXPECT_FALSE(soft.containsPoint(60, 50));

    EXPECT_FLOAT_EQ(e.radiusAtAngle(0), 10.0f);
    EXPECT_FLOAT_EQ(e.radiusAtAngle(M_PI / 2), 5.0f);
}

TEST(SxEllipse, RotationTurnsTheAxes)
{
    // Turned a quarter, the first radius runs down the rows.
    SxEllipse e(50, 50, 10, 5, M_PI / 2, 0);
    EXPECT_NEAR(e.normalisedDistance({50, 60}), 1.0, 1e-6);
    EXPECT_NEAR(e.normalisedDistance({55, 50}), 1.0, 1e-6);
    EXPECT_TRUE(e.containsPoint(50, 59));
    EXPECT_FALSE(e.containsPoint(59, 50));

    const SxPoint p = e.pointAtAngle(0);
    EXPECT_NEAR(p.x, 50.0f, 1e-4f);
    EXPECT_NEAR(p.y, 60.0f, 1e-4f);

    // The cached reciprocals hold until refreshed.
    e.radiusX = 20;
    EXPECT_NEAR(e.normalisedDistance({50, 60}), 1.0, 1e-6);
    // Writing a radius directly leaves the distance at 10 / 10; only this call makes it 10 / 20 =
    // 0.5.
    e.updateTrigCache();
    EXPECT_NEAR(e.normalisedDistance({50, 60}), 0.5, 1e-6);

    const SxEllipse turned(20, 30, 7, 3, 0.7, 0);
    for (float angle : {0.0f, 1.0f, 2.5f, 4.0f})
    {
        // The point has length 0.6 on the unit circle, so its normalised distance must stay 0.6
        // for any radii and rotation. Both conversions overwrite their argument, which is why a
        // copy is kept for the round trip.
        SxPoint q(std::cos(angle) * 0.6f, std::sin(angle) * 0.6f);
        const SxPoint unit = q;
        turned.unitToCanvas(q);
        EXPECT_NEAR(turned.normalisedDistance(q), 0.6, 1e-5);
        turned.canvasToUnit(q);
        EXPECT_NEAR(q.x, unit.x, 1e-5f);
        EXPECT_NEAR(q.y, unit.y, 1e-5f);
    }
}

TEST(SxEllipse, HandlesCornersAndBoundingBox)
{
    const SxEllipse e(50, 50, 10, 5, 0, 0);
    // Handles run top, right, bottom, left; index 4 is out of range and gives the origin.
    const float handles[5][2] = {{50, 45}, {60, 50}, {50, 55}, {40, 50}, {0, 0}};
    for (int i = 0; i < 5; ++i)
    {
        const SxPoint h = e.getHandlePosition(i);
        EXPECT_FLOAT_EQ(h.x, handles[i][0]) << i;
        EXPECT_FLOAT_EQ(h.y, handles[i][1]) << i;
    }
    const SxPoint c1 = e.getCorner(1);
    EXPECT_FLOAT_EQ(c1.x, 60.0f);
    EXPECT_FLOAT_EQ(c1.y, 45.0f);
    // Right and bottom are inclusive: columns 40 to 59 are the 20 pixels of the width, rows 45 to
    // 54 the 10 of the height.
    EXPECT_EQ(e.getBoundingBox(), SxRect(40, 45, 59, 54));

    // Turned by 45 degrees the box of the turned corners grows.
    const SxEllipse turned(50, 50, 10, 10, M_PI / 4, 0);
    // The corners lie 10 * sqrt(2) = 14.14 from the centre, so the box spans 35.86 to 64.14, cut
    // to 35 and, being inclusive, to 64 - 1 = 63.
    EXPECT_EQ(turned.getBoundingBox(), SxRect(35, 35, 63, 63));
}

TEST(SxEllipse, FeatheredMaskWithDither)
{
    SxEllipse e(32, 32, 20, 10, 0.3, 0.5);
    SxImageAlphaByte mask(64, 64);
    SxImageAlphaByte inverse(64, 64);
    e.renderMask(mask, false, false);
    e.renderMask(inverse, true, false);

    int checkedInside = 0, checkedOutside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const double d = e.normalisedDistance({float(x), float(y)});
            const int v = at(mask, x, y), w = at(inverse, x, y);
            // With feather 0.5 the ramp starts at 1 - 0.5 and ends at the outline. The flat parts
            // allow a small margin because dither reaches them too.
            if (d <= 0.5)
            {
                EXPECT_LE(v, 1);
                EXPECT_GE(w, 253);
                ++checkedInside;
            }
            else if (d >= 1.0)
            {
                EXPECT_GE(v, 253);
                EXPECT_LE(w, 1);
                ++checkedOutside;
            }
            else
            {
                // The ramp is a smoothstep: at d = 0.75, t and s are both 0.5 and the mask is
                // about 127.
                const double t = (d - 0.5) / 0.5;
                const double s = t * t * (3 - 2 * t);
                // +-1.5 of dither, then truncation.
                EXPECT_NEAR(v, 255 * s - 0.5, 2.01) << x << ", " << y;
                EXPECT_NEAR(w, 255 * (1 - s) - 0.5, 2.01) << x << ", " << y;
            }
        }
    // Guards against a vacuous pass in which hardly any pixel reaches the two flat branches.
    EXPECT_GT(checkedInside, 50);
    EXPECT_GT(checkedOutside, 1000);
}

TEST(SxEllipse, BoxOnlyWritesTheClippedBoundingBox)
{
    SxEllipse e(10, 10, 6, 4, 0, 0);
    SxImageAlphaByte mask(30, 30);
    // 77 marks untouched pixels. It works because a zero feather leaves no ramp that could produce
    // it inside the box.
    mask.fill(77);
    e.renderMask(mask, false, true);
    const SxRect box = e.getBoundingBox(); // (4, 6, 15, 13)
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const bool inBox = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
            if (!inBox)
                EXPECT_EQ(at(mask, x, y), 77) << x << ", " << y;
            else
                EXPECT_NE(at(mask, x, y), 77) << x << ", " << y;
        }

    // Hanging over the mask's corner the box is clipped, not wrapped.
    SxEllipse corner(0, 0, 6, 6, 0, 0);
    SxImageAlphaByte small(10, 10);
    small.fill(77);
    // The box reaches from -6 to 5, so (9, 9) keeps its fill. Inverted, the centre is the full end
    // of the mask.
    corner.renderMask(small, true, true);
    EXPECT_GE(at(small, 0, 0), 253);
    EXPECT_EQ(at(small, 9, 9), 77);
}

TEST(SxEllipse, PaintOverFollowsTheRamp)
{
    SxEllipse e(16, 16, 10, 10, 0, 0);
    // Packed pixels carry alpha in the lowest byte and red in the next one.
    const uint32_t red = 0x0000ffffu; // A 255, R 255
    const uint32_t black = 0x000000ffu;

    SxImageRgbaBytes outside(32, 32);
    outside.fill(black);
    e.paintOver(outside, red, false);
    EXPECT_EQ(outside.getPixel(16, 16).toPacked(), black); // ramp 0 at the centre
    EXPECT_EQ(outside.getPixel(1, 1).toPacked(), red);     // full beyond the outline

    SxImageRgbaBytes inside(32, 32);
    inside.fill(black);
    // The last flag swaps the ends of the ramp, so the colour now lands inside.
    e.paintOver(inside, red, true);
    EXPECT_EQ(inside.getPixel(16, 16).toPacked(), red);
    EXPECT_EQ(inside.getPixel(1, 1).toPacked(), black);
}

TEST(SxEllipse, OutlinesFollowTheCurve)
{
    struct Case
    {
        float rx, ry;
        double rotation;
    } cases[] = {{10, 10, 0}, {300, 400, 0.2}, {25, 8, 1.1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rx);
        SxEllipse e(450, 450, c.rx, c.ry, c.rotation, 0);
        SxImageAlphaByte mask(900, 900);
        e.drawOutlineMask(mask, false);
        SxImageRgbaBytes image(900, 900);
        e.drawOutline(image, false);

        int maskPixels = 0, imagePixels = 0;
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 900; ++x)
            {
                const bool inMask = at(mask, x, y) == 255;
                const bool inImage = image.getPixel(x, y).toPacked() == 0xffffffffu;
                if (!inMask && !inImage)
                    continue;
                // Chords lie inside the curve by less than their sagitta plus a pixel.
                const double d = e.normalisedDistance({float(x), float(y)});
                // Two pixels expressed as normalised distance along the shorter radius, where one
                // pixel weighs most: for radii 25 and 8 this is 0.25.
                const double slack = 2.0 / std::min(c.rx, c.ry);
                EXPECT_GT(d, 0.96 - slack) << x << ", " << y;
                EXPECT_LT(d, 1.0 + slack) << x << ", " << y;
                maskPixels += inMask;
                imagePixels += inImage;
            }
        // Every column the curve spans is hit: the chords join up.
        const double perimeterLowerBound = 4 * std::max(c.rx, c.ry);
        EXPECT_GT(maskPixels, perimeterLowerBound * 0.5);
        EXPECT_GT(imagePixels, perimeterLowerBound * 0.5);

        // Erasing must retrace the drawn pixels exactly, so a single leftover fails the count
        // below.
        e.drawOutlineMask(mask, true);
        int left = 0;
        for (int i = 0; i < 900 * 900; ++i)
            left += mask.data[i] != 0;
        EXPECT_EQ(left, 0);
    }
}

TEST(SxEllipse, HandlesAndCentreMarks)
{
    SxEllipse e(40, 40, 20, 10, 0, 0);
    SxImageRgbaBytes image(80, 80);
    // Handle size 3 and cross size 6: two pixels off a handle's centre is still white, while five
    // across and five down is untouched.
    e.drawHandles(image, false, 3, 6, true);
    const uint32_t white = 0xffffffffu, black = 0x000000ffu;
    for (int i = 0; i < 4; ++i)
    {
        const SxPoint h = e.getHandlePosition(i);
        EXPECT_EQ(image.getPixel(int(h.x), int(h.y)).toPacked(), white) << i;
        EXPECT_EQ(image.getPixel(int(h.x) + 2, int(h.y)).toPacked(), white) << i;
        EXPECT_EQ(image.getPixel(int(h.x) + 5, int(h.y) + 5).toPacked(), 0u) << i;
    }
    EXPECT_EQ(image.getPixel(40, 40).toPacked(), white);
    EXPECT_EQ(image.getPixel(44, 40).toPacked(), black); // the ring of radius + 1 around the centre disc
    EXPECT_EQ(image.getPixel(40, 46).toPacked(), white); // the cross reaches crossSize from the centre

    // Erasing brings back packed 0, which is fully transparent, and not the opaque black used for
    // the ring.
    e.drawHandles(image, true, 3, 6, true);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(image.getPixel(x, y).toPacked(), 0u) << x << ", " << y;
}
} // namespace
