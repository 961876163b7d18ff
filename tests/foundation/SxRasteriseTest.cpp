/*
 * Checks filling polygons and drawing lines in an 8-bit mask, pixel by pixel. Most cases draw into
 * a new mask, turn it into rows of text and compare these with a small picture, which also sets
 * the mask's size. The fill leaves out the pixels where edges cross and the last row, whereas a
 * line includes both of its ends. Coordinates are cut to whole pixels, and shapes may reach
 * outside the mask.
 */
#include "foundation/SxRasterise.h"
#include "foundation/PointList.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One text row per mask row: '#' for the value, '.' for 0.
std::vector<std::string> rowsOf(const SxImageAlphaByte& mask)
{
    // Any value other than 0 and 255 becomes '?', which no expected picture contains, so a wrong
    // value fails as surely as a wrong position.
    std::vector<std::string> rows;
    for (int y = 0; y < mask.height; ++y)
    {
        std::string row;
        for (int x = 0; x < mask.width; ++x)
        {
            const uint8_t v = mask.data[size_t(y) * size_t(mask.width) + size_t(x)];
            row += v == 0 ? '.' : (v == 255 ? '#' : '?');
        }
        rows.push_back(row);
    }
    return rows;
}

struct FillCase
{
    const char* name;
    std::vector<SxPoint> polygon;
    // Gives the mask's size as well: the length of the first row is the width and the number of
    // rows the height, so it must not be empty.
    std::vector<std::string> expected;
};

// Only pixels strictly between a pair of crossings are filled. In the steep case the right edge is
// at x = 4 - y / 2: row 1 crosses at 3.5 and fills columns 1 to 3, row 2 crosses at 3 and fills 1
// and 2.
TEST(FillPolygonIntoMask, SmallShapesPixelByPixel)
{
    const FillCase cases[] = {
        {"square: crossing columns and the last row stay",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
         {".###..", ".###..", ".###..", ".###..", "......", "......"}},
        {"right triangle",
         {{0, 0}, {8, 0}, {0, 8}},
         {".#######.", ".######..", ".#####...", ".####....", ".###.....", ".##......", ".#.......", ".........",
          "........."}},
        {"steep edge steps once every two rows",
         {{0, 0}, {4, 0}, {0, 8}},
         {".###.", ".###.", ".##..", ".##..", ".#...", ".#...", ".....", ".....", "....."}},
        {"U shape: pairs of crossings",
         {{0, 0}, {9, 0}, {9, 6}, {6, 6}, {6, 3}, {3, 3}, {3, 6}, {0, 6}},
         {".########.", ".########.", ".########.", ".##....##.", ".##....##.", ".##....##.", "..........",
          ".........."}},
        {"fractions truncate",
         {{0.9f, 0.2f}, {4.7f, 0.9f}, {4.2f, 3.99f}, {0.1f, 3.5f}},
         {".###..", ".###..", ".###..", "......", "......"}},
        {"partly outside the mask is clipped", {{-3, -2}, {3, -2}, {3, 2}, {-3, 2}}, {"###...", "###...", "......"}},
        {"wholly outside draws nothing", {{10, 10}, {20, 10}, {20, 20}}, {"....", "...."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxImageAlphaByte mask(int(c.expected[0].size()), int(c.expected.size()));
        // The fill may append a closing point to the list it is given, so it gets a copy and the
        // table stays constant.
        SxPointVector polygon = c.polygon;
        fillPolygonIntoMask(polygon, mask, 255);
        EXPECT_EQ(rowsOf(mask), c.expected);
    }
}

TEST(FillPolygonIntoMask, ClosesTheCallersListAndLeavesOtherPixels)
{
    SxImageAlphaByte mask(6, 6);
    mask.fill(7);
    PointList square;
    square.points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    fillPolygonIntoMask(square, mask, 200);
    // Fatal on failure, because the next lines read the fifth point.
    ASSERT_EQ(square.size(), 5u);
    EXPECT_EQ(square[4].x, 0.0f);
    EXPECT_EQ(square[4].y, 0.0f);
    EXPECT_EQ(mask.data[1 * 6 + 2], 200);
    EXPECT_EQ(mask.data[0], 7);         // a crossing pixel keeps its value
    EXPECT_EQ(mask.data[4 * 6 + 2], 7); // the last row is not filled

    // An already closed list is not extended; an empty one draws nothing.
    fillPolygonIntoMask(square, mask, 200);
    EXPECT_EQ(square.size(), 5u);
    SxPointVector none;
    // The value 0 would erase pixels if anything were drawn, so the 200 checked next shows that
    // nothing was.
    fillPolygonIntoMask(none, mask, 0);
    EXPECT_EQ(mask.data[1 * 6 + 2], 200);
}

TEST(FillPolygonIntoMask, FarOffVerticesStayDefined)
{
    // An edge from far above the mask: near the mask it runs at x = 8 - 8e-12 per row, so the
    // rows inside fill as a rectangle; the far vertex must not overflow the walk.
    SxImageAlphaByte mask(9, 8);
    // -1e12 is far outside the range of a 32-bit int, so the start of this edge cannot simply be
    // converted to a row number.
    SxPointVector polygon = {{0, -1e12f}, {8, 8}, {0, 8}};
    fillPolygonIntoMask(polygon, mask, 255);
    EXPECT_EQ(rowsOf(mask), std::vector<std::string>(8, ".#######."));
}

TEST(SxImageAlphaByteDrawLine, OnePixelLines)
{
    struct Case
    {
        const char* name;
        // In the shallow case x advances by one and y by a half, cut to whole rows: x = 1 is still
        // on row 0, x = 2 and 3 are on row 1, and x = 4 is on row 2. The steep case is the same
        // with the axes exchanged.
        float x0, y0, x1, y1;
        std::vector<std::string> expected;
    } cases[] = {
        {"both ends on one pixel", 0.9f, 0.9f, 0.2f, 0.5f, {"#.....", "......", "......"}},
        {"shallow", 0, 0, 4, 2, {"##....", "..##..", "....#."}},
        {"steep", 0, 0, 2, 4, {"#..", "#..", ".#.", ".#.", "..#"}},
        {"clipped on the left", -5, 1, 3, 1, {"......", "####..", "......"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mask is not cleared here, so the '.' pixels rely on a new mask starting at 0.
        SxImageAlphaByte mask(int(c.expected[0].size()), int(c.expected.size()));
        mask.drawLine(c.x0, c.y0, c.x1, c.y1, 255);
        EXPECT_EQ(rowsOf(mask), c.expected);
    }
}

} // namespace
