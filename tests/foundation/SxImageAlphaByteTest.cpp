// The 8-bit mask image: construction, the mask operations, rotations and line drawing.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Values are taken row by row from the top left. Giving fewer than w * h leaves the rest at the
// zero the constructor wrote, so {} makes an all-zero mask. Giving more would write past the end
// of data, because the loop has no bound of its own.
SxImageAlphaByte maskOf(int w, int h, std::initializer_list<uint8_t> values)
{
    SxImageAlphaByte mask(w, h);
    int i = 0;
    for (uint8_t v : values)
        mask.data[i++] = v;
    return mask;
}

// Copies the pixels out row after row, relying on rows stored without padding, so that width *
// height bytes cover the mask. The casts keep the product out of int. A mask with null data and
// zero size gives an empty vector.
std::vector<uint8_t> valuesOf(const SxImageAlphaByte& mask)
{
    return {mask.data, mask.data + size_t(mask.width) * size_t(mask.height)};
}

using PixelSet = std::set<std::pair<int, int>>;

// Gives the positions of the non-zero pixels as (x, y) pairs, so the line tests can compare shapes
// whatever value was drawn. A pixel drawn with value 0 would not show up.
PixelSet setPixels(const SxImageAlphaByte& mask)
{
    PixelSet result;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.data[y * mask.width + x] != 0)
                result.insert({x, y});
    return result;
}
} // namespace

TEST(SxImageAlphaByte, ConstructionAndCopies)
{
    SxImageAlphaByte empty;
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.width, 0);

    SxImageAlphaByte zeros(3, 2);
    EXPECT_EQ(valuesOf(zeros), std::vector<uint8_t>(6, 0));

    const SxImageAlphaByte source = maskOf(3, 2, {1, 2, 3, 4, 5, 6});
    // The copy has its own pixels and starts with one reference, which belongs to the caller;
    // hence the release() at the end of this block.
    SxImageAlphaByte* copy = source.createCopy();
    EXPECT_EQ(valuesOf(*copy), valuesOf(source));
    EXPECT_NE(copy->data, source.data);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    copy->release();

    // A negative side, a zero side, and a product of 65536 * 32768 = 2147483648, one more than a
    // 32-bit int holds. Each must leave an empty mask, and fill() on it must return without
    // touching the null data.
    for (auto [w, h] : {std::pair{-3, 3}, {3, 0}, {1 << 16, 1 << 15}})
    {
        SxImageAlphaByte bad(w, h);
        EXPECT_EQ(bad.data, nullptr);
        EXPECT_EQ(bad.width, 0);
        bad.fill(7);
    }
}

TEST(SxImageAlphaByte, GreyValueOfColourPixelsIgnoresAlpha)
{
    SxImageRgbaBytes colour(2, 1);
    // Alpha comes first in the packed colour. The expected bytes are the mean of the three
    // colours, rounded down: (10 + 20 + 31) / 3 = 20.33 gives 20, and (255 + 255 + 254) / 3 =
    // 254.67 gives 254. The first pixel has alpha 0 and still counts.
    colour.setPixel(sxPackColour(0, 10, 20, 31), 0, 0);
    colour.setPixel(sxPackColour(255, 255, 255, 254), 1, 0);
    const SxImageAlphaByte grey(colour);
    EXPECT_EQ(valuesOf(grey), (std::vector<uint8_t>{20, 254}));

    // An existing mask takes on the size of the colour image instead of keeping its own 5 x 5.
    SxImageAlphaByte replaced(5, 5);
    replaced.setFromRgbaGrey(colour);
    EXPECT_EQ(replaced.width, 2);
    EXPECT_EQ(replaced.height, 1);
    EXPECT_EQ(valuesOf(replaced), valuesOf(grey));
}

TEST(SxImageAlphaByte, CopyFromOverlapAndFills)
{
    SxImageAlphaByte target = maskOf(3, 2, {9, 9, 9, 9, 9, 9});
    // The two masks share columns 0..1 and rows 0..1. Column 2 of the target keeps its 9s and the
    // source's third row, 5 and 6, is dropped; the target is not resized.
    target.copyFrom(maskOf(2, 3, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(valuesOf(target), (std::vector<uint8_t>{1, 2, 9, 3, 4, 9}));

    target.fill(200);
    EXPECT_EQ(valuesOf(target), std::vector<uint8_t>(6, 200));
    target.clearToZero();
    EXPECT_EQ(valuesOf(target), std::vector<uint8_t>(6, 0));
    // The four numbers are two corners, not a corner and a size: they truncate to 1, 0, 2 and 1,
    // and both corners are included.
    target.fillRect(1.9f, 0.5f, 2.2f, 1.0f, 5); // columns 1..2, rows 0..1
    EXPECT_EQ(valuesOf(target), (std::vector<uint8_t>{0, 5, 5, 0, 5, 5}));
}

TEST(SxImageAlphaByte, ValueOperationsByCase)
{
    struct Case
    {
        const char* name;
        uint8_t in;
        // A lambda without captures converts to this plain function pointer, so a row of the table
        // can carry its own operation.
        void (*apply)(SxImageAlphaByte&);
        uint8_t expected;
    };
    // Results are truncated, not rounded: 255 * 0.5 = 127.5 gives 127 and 100 * 0.333 = 33.3 gives
    // 33. The product has to be clamped while it is still a float, because converting 1e30 or -100
    // straight to a byte is undefined in C++.
    const Case cases[] = {
        {"fade half of 255", 255, [](SxImageAlphaByte& m) { m.fade(0.5f); }, 127},
        {"fade half of 1", 1, [](SxImageAlphaByte& m) { m.fade(0.5f); }, 0},
        {"invert", 55, [](SxImageAlphaByte& m) { m.invert(); }, 200},
        {"scale 200 by 2 clamps", 200, [](SxImageAlphaByte& m) { m.scaleValues(2.0f); }, 255},
        {"scale 100 by 2", 100, [](SxImageAlphaByte& m) { m.scaleValues(2.0f); }, 200},
        {"scale keeps 0", 0, [](SxImageAlphaByte& m) { m.scaleValues(2.0f); }, 0},
        {"scale 100 by 0.333", 100, [](SxImageAlphaByte& m) { m.scaleValues(0.333f); }, 33},
        {"scale by a negative factor", 100, [](SxImageAlphaByte& m) { m.scaleValues(-1.0f); }, 0},
        {"scale by a huge factor", 1, [](SxImageAlphaByte& m) { m.scaleValues(1e30f); }, 255},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxImageAlphaByte mask = maskOf(1, 1, {c.in});
        c.apply(mask);
        EXPECT_EQ(int(mask.data[0]), int(c.expected));
    }
}

TEST(SxImageAlphaByte, ScreenAndMultiplyWithAnotherMask)
{
    struct Case
    {
        uint8_t v, s, screened, multiplied;
    };
    // Screening gives v + s - v * s / 255, so 100 with 128 is 228 - 50.2 = 177.8, truncated to
    // 177. Multiplying gives v * s / 255, here 50.2, truncated to 50. For both, 255 and 0 are the
    // limits where a value is kept or replaced outright.
    const Case cases[] = {{100, 255, 255, 100}, {100, 0, 100, 0}, {100, 128, 177, 50}, {0, 77, 77, 0}};
    for (const auto& c : cases)
    {
        // Packs the pair into one number for the failure message: 100 with 128 shows as 100128.
        SCOPED_TRACE(int(c.v) * 1000 + c.s);
        const SxImageAlphaByte other = maskOf(1, 1, {c.s});
        SxImageAlphaByte screened = maskOf(1, 1, {c.v});
        screened.screenWith(other);
        EXPECT_EQ(int(screened.data[0]), int(c.screened));
        SxImageAlphaByte multiplied = maskOf(1, 1, {c.v});
        multiplied.multiplyBy(other);
        EXPECT_EQ(int(multiplied.data[0]), int(c.multiplied));
    }
}

TEST(SxImageAlphaByte, SubtractClampsAtZeroOverTheOverlap)
{
    SxImageAlphaByte self = maskOf(3, 1, {0, 90, 255});
    // Both operands share the same pixels here, so a value has to be read from both sides before
    // it is overwritten.
    self.subtract(self);
    EXPECT_EQ(valuesOf(self), (std::vector<uint8_t>{0, 0, 0}));

    SxImageAlphaByte mask = maskOf(3, 2, {200, 10, 255, 50, 60, 70});
    mask.subtract(maskOf(2, 1, {20, 11})); // 10 - 11 clamps; the rest lies outside the other mask
    EXPECT_EQ(valuesOf(mask), (std::vector<uint8_t>{180, 0, 255, 50, 60, 70}));
}

TEST(SxImageAlphaByte, MultiplyByAlphaOfAColourImageOverTheOverlap)
{
    // The colour image's alpha scales each value; its colours play no part; values beyond a
    // smaller image stay as they are.
    SxImageRgbaBytes image(2, 1);
    // Alpha 128 gives 200 * 128 / 255 = 100.4, so 100. The neighbour with alpha 255 must keep 77
    // exactly; a division by 256 would turn it into 76.
    image.setPixel(sxPackColour(128, 0, 0, 0), 0, 0);
    image.setPixel(sxPackColour(255, 9, 9, 9), 1, 0);
    SxImageAlphaByte mask = maskOf(3, 2, {200, 77, 255, 50, 60, 70});
    mask.multiplyByAlphaOf(image);
    EXPECT_EQ(valuesOf(mask), (std::vector<uint8_t>{100, 77, 255, 50, 60, 70}));
}

TEST(SxImageAlphaByte, RectanglesLimitTheOperations)
{
    const SxImageAlphaByte full = maskOf(4, 3, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255});

    // An all-zero rectangle means the whole mask for the clipped operations.
    const SxRect zero(0, 0, 0, 0);
    // The copy must have separate pixels: full is copied again further down and has to hold 255
    // still.
    SxImageAlphaByte faded(full);
    faded.fade(0.5f, &zero);
    EXPECT_EQ(valuesOf(faded), std::vector<uint8_t>(12, 127));

    // A rectangle reaching outside is clipped: columns 2..3, rows 1..2.
    const SxRect outside(2.5f, 1.0f, 40.0f, 40.0f);
    SxImageAlphaByte inverted(full);
    inverted.invert(&outside);
    EXPECT_EQ(valuesOf(inverted), (std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0}));

    // screenWith and multiplyBy use their rectangle as given.
    const SxRect inner(1, 0, 2, 1);
    const SxImageAlphaByte half = maskOf(4, 3, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128});
    SxImageAlphaByte multiplied(full);
    multiplied.multiplyBy(half, &inner);
    EXPECT_EQ(valuesOf(multiplied), (std::vector<uint8_t>{255, 128, 128, 255, 255, 128, 128, 255, 255, 255, 255, 255}));
    SxImageAlphaByte screened = maskOf(4, 3, {});
    screened.screenWith(half, &inner);
    EXPECT_EQ(valuesOf(screened), (std::vector<uint8_t>{0, 128, 128, 0, 0, 128, 128, 0, 0, 0, 0, 0}));
}

TEST(SxImageAlphaByte, BoundsAboveThreshold)
{
    SxImageAlphaByte mask(10, 8);
    // With no pixel above the threshold the result is inside out: left and top are the mask's
    // size, right and bottom are 0. A caller can tell this from a real result because left is
    // greater than right.
    EXPECT_EQ(mask.findBoundsAbove(0), SxRect(10, 8, 0, 0));
    mask.data[2 * 10 + 6] = 9;
    mask.data[5 * 10 + 3] = 200;
    EXPECT_EQ(mask.findBoundsAbove(0), SxRect(3, 2, 6, 5));
    // The comparison is strict, so the pixel of value 9 no longer counts. One pixel remains, and
    // as both corners are included its box has equal corners.
    EXPECT_EQ(mask.findBoundsAbove(9), SxRect(3, 5, 3, 5));
}

TEST(SxImageAlphaByte, FloatPlaneOfEqualAndDifferentSize)
{
    SxImageAlphaByte mask(3, 1);
    const float plane[] = {-0.5f, 0.5f, 2.0f};
    // Values are scaled by 255, truncated and clamped: 0.5 gives 127.5 and so 127, while 2.0 gives
    // 510 and so 255.
    mask.setFromFloatPlane(plane, 3, 1);
    EXPECT_EQ(valuesOf(mask), (std::vector<uint8_t>{0, 127, 255}));

    // Different sizes, overlap only: values at most 1 after the first scaling are scaled again.
    SxImageAlphaByte wide(4, 1);
    wide.fill(9);
    const float plane2x2[] = {0.002f, 0.5f, 3.0f, 3.0f};
    // 0.002 * 255 = 0.51 is at most 1, so it is scaled once more to 130.05 and stored as 130; 0.5
    // gives 127.5 and is left at that. The plane's second row has no place in a mask one row high,
    // and columns 2..3 keep their 9s.
    wide.setFromFloatPlane(plane2x2, 2, 2);
    EXPECT_EQ(valuesOf(wide), (std::vector<uint8_t>{130, 127, 9, 9}));
}

TEST(SxImageAlphaByte, InPlaceRotationsMatchTheColourRotations)
{
    SxImageAlphaByte mask = maskOf(3, 2, {1, 2, 3, 4, 5, 6});
    SxImageRgbaBytes colour(3, 2);
    // Grey pixels have three equal channels, so turning them back into a mask returns the exact
    // values and the two rotations can be compared byte for byte.
    colour.setGreyFromAlpha(mask);

    struct Case
    {
        void (SxImageAlphaByte::*rotateMask)();
        SxImageRgbaBytes* (SxImageRgbaBytes::*rotateColour)() const;
    };
    const Case cases[] = {{&SxImageAlphaByte::rotateClockwise, &SxImageRgbaBytes::rotatedClockwise},
                          {&SxImageAlphaByte::rotateCounterClockwise, &SxImageRgbaBytes::rotatedCounterClockwise},
                          {&SxImageAlphaByte::rotate180, &SxImageRgbaBytes::rotated180}};
    for (const auto& c : cases)
    {
        // The mask rotates in place, so each case needs a fresh copy; the colour rotation returns
        // a new image that this loop must release.
        SxImageAlphaByte rotated(mask);
        (rotated.*c.rotateMask)();
        SxImageRgbaBytes* expected = (colour.*c.rotateColour)();
        const SxImageAlphaByte expectedGrey(*expected);
        EXPECT_EQ(rotated.width, expected->width);
        EXPECT_EQ(rotated.height, expected->height);
        EXPECT_EQ(valuesOf(rotated), valuesOf(expectedGrey));
        expected->release();
    }
    // Fixed numbers back up the comparison, which could not tell if both classes turned the wrong
    // way. The rows 1 2 3 and 4 5 6 become 4 1, 5 2 and 6 3.
    mask.rotateClockwise();
    EXPECT_EQ(valuesOf(mask), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
}

TEST(SxImageAlphaByte, SetValueInsideChecksPositionAndCoverage)
{
    SxImageAlphaByte mask(2, 2);
    mask.setValueInside(7, 1, 1, 0);
    mask.setValueInside(8, 0, 0, 255); // full coverage term: not written
    // Without a check on x, column 2 of row 0 would land on index 2, the first pixel of row 1, and
    // column -1 would fall before the buffer.
    mask.setValueInside(9, 2, 0, 0);
    mask.setValueInside(9, -1, 0, 0);
    EXPECT_EQ(valuesOf(mask), (std::vector<uint8_t>{0, 0, 0, 7}));
}

TEST(SxImageAlphaByte, OnePixelLines)
{
    struct Case
    {
        const char* name;
        // Both ends belong to the line. Fractions are cut off, but -0.5 and -0.2 must count as
        // outside: plain truncation would bring them to column 0 and draw a pixel there.
        float x0, y0, x1, y1;
        PixelSet expected;
    };
    const Case cases[] = {
        {"end points truncated to one pixel", 0.9f, 0.9f, 0.2f, 0.5f, {{0, 0}}},
        {"clipped on the left", -5, 5, 5, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        // x is stepped from the start point with truncating division, so it stays 1 until the end.
        {"steep, drawn backwards", 1, 4, 0, 0, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"a single pixel outside", -0.5f, 3, -0.2f, 3, {}},
        {"far outside", -100000, 2, -50000, 2, {}},
        // Points loaded from damaged data: beyond int's range or not numbers at all.
        {"ends past int's range",
         -1e30f,
         5,
         1e30f,
         5,
         {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        {"steep past int's range",
         3,
         1e38f,
         3,
         -1e38f,
         {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}},
        {"not numbers", std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxImageAlphaByte mask(8, 8);
        mask.drawLine(c.x0, c.y0, c.x1, c.y1, 200);
        EXPECT_EQ(setPixels(mask), c.expected);
    }
}

TEST(SxImageAlphaByte, ThickLinesCoverABandAroundTheLine)
{
    // Width 1 is the one-pixel line.
    SxImageAlphaByte thin(20, 20), widthOne(20, 20);
    thin.drawLine(2, 3, 17, 11, 255);
    widthOne.drawThickLine(2, 3, 17, 11, 255, 1.0f);
    EXPECT_EQ(setPixels(widthOne), setPixels(thin));

    // Horizontal, vertical, shallow, and a steep one running from right to left.
    const struct
    {
        int x0, y0, x1, y1;
    } lines[] = {{2, 10, 17, 10}, {10, 2, 10, 17}, {2, 3, 17, 11}, {17, 2, 3, 16}};
    for (const auto& l : lines)
    {
        SCOPED_TRACE(::testing::Message() << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1);
        SxImageAlphaByte narrow(20, 20), wide(20, 20);
        narrow.drawThickLine(l.x0, l.y0, l.x1, l.y1, 255, 3.0f);
        wide.drawThickLine(l.x0, l.y0, l.x1, l.y1, 255, 7.0f);
        const PixelSet narrowSet = setPixels(narrow), wideSet = setPixels(wide);

        // Both end points are drawn, the wider line covers more, and nothing lies further from
        // the line than half its width plus one pixel.
        EXPECT_TRUE(wideSet.count({l.x0, l.y0}) && wideSet.count({l.x1, l.y1}));
        EXPECT_TRUE(narrowSet.count({l.x0, l.y0}) && narrowSet.count({l.x1, l.y1}));
        EXPECT_GT(wideSet.size(), narrowSet.size());
        // across is the distance from the endless line and along the position on it, 0 at the
        // start and len at the end. For the line from (2, 10) to (17, 10), pixel (5, 13) has dx 15
        // and dy 0, so across is |3 * 0 - 3 * 15| / 15 = 3 and along is 3 * 15 / 15 = 3.
        const float dx = float(l.x1 - l.x0), dy = float(l.y1 - l.y0);
        const float len = std::max(1e-6f, std::sqrt(dx * dx + dy * dy));
        for (auto [x, y] : wideSet)
        {
            const float across = std::fabs((x - l.x0) * dy - (y - l.y0) * dx) / len;
            const float along = ((x - l.x0) * dx + (y - l.y0) * dy) / len;
            EXPECT_LE(across, 4.0f + 1.0f) << x << "," << y;
            EXPECT_GE(along, -5.0f);
            EXPECT_LE(along, len + 5.0f);
        }
    }

    // A line without length is its one pixel, whatever the width.
    SxImageAlphaByte point(20, 20);
    point.drawThickLine(9, 9, 9, 9, 255, 7.0f);
    EXPECT_EQ(setPixels(point), (PixelSet{{9, 9}}));

    // Parts outside the mask are skipped.
    SxImageAlphaByte clipped(10, 10);
    clipped.drawThickLine(-20, 5, 30, 5, 77, 5.0f);
    const PixelSet row = setPixels(clipped);
    EXPECT_TRUE(row.count({0, 5}) && row.count({9, 5}));
}

TEST(SxImageAlphaByte, BlendTowardWhiteByCase)
{
    // A value moves toward 255 by the given share of the distance, truncated: 17 at 0.5 is 17 +
    // 119 = 136, and 128 is 128 + 63.5, stored as 191. Amounts below 0 act as 0 and those above 1
    // as 1. Not-a-number leaves the pixels alone; it compares false with everything, so a simple
    // range clamp may let it through.
    struct Case
    {
        float amount;
        uint8_t in[4];
        uint8_t out[4];
    } cases[] = {
        {0.0f, {0, 17, 128, 255}, {0, 17, 128, 255}},
        {1.0f, {0, 17, 128, 255}, {255, 255, 255, 255}},
        {0.5f, {0, 17, 128, 255}, {127, 136, 191, 255}},
        {0.95f, {0, 100, 200, 255}, {242, 247, 252, 255}},
        {-0.5f, {0, 100, 200, 255}, {0, 100, 200, 255}},
        {2.0f, {0, 100, 200, 255}, {255, 255, 255, 255}},
        {std::nanf(""), {0, 100, 200, 255}, {0, 100, 200, 255}},
    };
    for (const Case& c : cases)
    {
        SxImageAlphaByte mask = maskOf(2, 2, {c.in[0], c.in[1], c.in[2], c.in[3]});
        mask.blendTowardWhite(c.amount);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(mask.data[i], c.out[i]) << "amount " << c.amount << " value " << int(c.in[i]);
    }
    SxImageAlphaByte empty;
    empty.blendTowardWhite(0.5f); // nothing to do, nothing to crash
}
