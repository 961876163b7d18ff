#include "imaging/SxStrokeRendering.h"

#include "tests/imaging/ImagingTestImages.h"
#include "tests/imaging/TestDabBrush.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace imagingtest;

namespace
{
const SxPixel black{255, 0, 0, 0};

/** A stroke of count points 4 pixels apart along a row (or a column). */
SxStroke straightStroke(int count, float x, float y, bool vertical, SxPixel colour, float opacity)
{
    PointList points;
    for (int i = 0; i < count; ++i)
        points.add(vertical ? SxPoint(x, y + 4.0f * float(i)) : SxPoint(x + 4.0f * float(i), y));
    return SxStroke(points, colour, opacity);
}

/** The alpha a one-pixel dab leaves for the stroke's points: a 1 x 1 dab centred on (x, y) lands
    on (int(x - 0.5), int(y - 0.5)). */
std::vector<int> alphasAlong(const SxImageRgbaBytes& image, const SxStroke& stroke)
{
    std::vector<int> alphas;
    for (const SxPoint& p : stroke.mLine.points)
        alphas.push_back(image.getPixel(int(p.x - 0.5f), int(p.y - 0.5f)).a);
    return alphas;
}
} // namespace

TEST(StrokeRendering, TexturedDabScalesByTheTextureValueTimesGain)
{
    const struct
    {
        uint8_t textureValue;
        int alpha;
    } cases[] = {{255, 255}, {100, 100}, {0, 0}};
    for (const auto& c : cases)
    {
        SxImageRgbaBytes image(8, 8);
        const SxImageAlphaByte texture = filledMask(3, 3, c.textureValue);
        stampTexturedColorDab(image, 4, 4, black, filledMask(3, 3, 255), 1.0f, 0.85f, &texture);
        EXPECT_EQ(image.getPixel(4, 4).a, c.alpha) << int(c.textureValue);
    }
    SxImageRgbaBytes plain(8, 8);
    stampTexturedColorDab(plain, 4, 4, black, filledMask(3, 3, 255), 0.5f, 0.85f, nullptr);
    EXPECT_EQ(plain.getPixel(4, 4).a, 127);
    EXPECT_EQ(plain.getPixel(1, 1).a, 0);
}

TEST(StrokeRendering, RotatedDabComesFromTheTableByAngle)
{
    // An arrow-like dab: only its right half is set, so the table's turned entries differ.
    SxImageAlphaByte tip(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 5; x < 9; ++x)
            tip.getLinePointer(y)[x] = 255;
    TestDabBrush brush(tip);
    const SxRotatedDabs table(brush);
    const float pi = 3.14159265f;
    for (const float angle : {0.0f, -pi / 2, pi})
    {
        SxImageRgbaBytes fromTable(20, 20), direct(20, 20);
        stampRotatedDab(fromTable, 10, 10, black, tip, angle, 1.0f, &table);
        stampRotatedDab(direct, 10, 10, black, table[dabIndexForAngle(angle)], 0.0f, 1.0f, nullptr);
        EXPECT_TRUE(sameBytes(fromTable, direct)) << angle;
    }
    SxImageRgbaBytes right(20, 20), left(20, 20);
    stampRotatedDab(right, 10, 10, black, tip, 0.0f, 1.0f, &table);
    stampRotatedDab(left, 10, 10, black, tip, pi, 1.0f, &table);
    EXPECT_EQ(right.getPixel(13, 10).a, 255);
    EXPECT_EQ(right.getPixel(7, 10).a, 0);
    EXPECT_EQ(left.getPixel(7, 10).a, 255) << "turned half a turn";
    EXPECT_EQ(left.getPixel(13, 10).a, 0);
}

TEST(StrokeRendering, StrokesStampEveryMovedPointAndFadeOverTheirSecondHalf)
{
    TestDabBrush brush(filledMask(1, 1, 255));
    // Rows and columns: with both coordinates required to change these drew nothing at all.
    const SxStrokeList strokes = {straightStroke(10, 5, 5, false, black, 1.0f),
                                  straightStroke(10, 5, 20, true, black, 1.0f)};
    const std::vector<int> expected = {0, 255, 255, 255, 255, 255, 163, 91, 40, 10};

    SxImageRgbaBytes textured(60, 70);
    renderStrokesTextured(textured, strokes, brush, 0.5f, nullptr, 1.0f, false);
    for (const SxStroke& stroke : strokes)
        EXPECT_EQ(alphasAlong(textured, stroke), expected);

    // The dab renderer applies the stroke's opacity with the same fade.
    SxImageRgbaBytes dabs(60, 70);
    const SxStrokeList halfStrokes = {straightStroke(10, 5, 5, false, black, 0.5f)};
    renderStrokesWithDabs(dabs, halfStrokes, brush, false);
    EXPECT_EQ(alphasAlong(dabs, halfStrokes[0]), (std::vector<int>{0, 127, 127, 127, 127, 127, 81, 45, 20, 5}));

    // One point: one dab at the stroke's opacity. The caller's list is left as it was.
    SxStrokeList single = {straightStroke(1, 30, 30, false, black, 0.5f)};
    const SxStrokeList before = single;
    SxImageRgbaBytes dot(60, 70);
    renderStrokesTextured(dot, single, brush, 0.5f, nullptr, 1.0f, true);
    EXPECT_EQ(dot.getPixel(29, 29).a, 127);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].mLine.points.size(), before[0].mLine.points.size());
}

TEST(StrokeRendering, TheTexturePassBreaksUpOnlyTheStrokes)
{
    TestDabBrush brush(filledMask(3, 3, 255));
    const SxStrokeList strokes = {straightStroke(8, 5, 5, false, black, 1.0f)};
    SxImageRgbaBytes white(40, 12);
    white.fill(sxPackColour(255, 255, 255, 255));
    SxImageRgbaBytes target(40, 12);
    target.copyFrom(white);

    // Texture values of 0 are below every threshold: the strokes vanish, the picture below stays.
    const SxImageAlphaByte bare = filledMask(4, 4, 0);
    renderStrokesTextured(target, strokes, brush, 1.0f, &bare, 1.0f, false);
    EXPECT_TRUE(sameBytes(target, white));

    const SxImageAlphaByte full = filledMask(4, 4, 255);
    renderStrokesTextured(target, strokes, brush, 1.0f, &full, 1.0f, false);
    EXPECT_EQ(target.getPixel(9, 5).r, 0);
}

TEST(StrokeRendering, PaintStrokesNeedSixPointsAndCarryPickedUpColour)
{
    TestDabBrush brush(filledMask(5, 5, 255));
    const SxPixel blue{255, 0, 0, 255};
    auto redLeftHalf = []
    {
        SxImageRgbaBytes image(60, 20);
        image.fill(sxPackColour(255, 255, 255, 255));
        image.fillRect(SxRect(0, 0, 29, 19), sxPackColour(255, 255, 0, 0));
        return image;
    };

    SxImageRgbaBytes shortStrokes = redLeftHalf();
    const SxImageRgbaBytes original = redLeftHalf();
    renderPaintStrokes(shortStrokes,
                       {straightStroke(5, 10, 10, false, blue, 1.0f), straightStroke(1, 40, 10, false, blue, 1.0f)},
                       brush, 1.0f, 3, false, 1.0f);
    EXPECT_TRUE(sameBytes(shortStrokes, original)) << "five points or fewer paint nothing";

    // A blue stroke from the red half into the white one. Without pickup it lays its blue; with a
    // full pickup the load takes on whatever it passes over and lays that back.
    const SxStrokeList across = {straightStroke(12, 8, 10, false, blue, 1.0f)};
    SxImageRgbaBytes picked = redLeftHalf(), clean = redLeftHalf();
    renderPaintStrokes(picked, across, brush, 1.0f, 3, false, 1.0f);
    renderPaintStrokes(clean, across, brush, 1.0f, 3, false, 0.0f);
    EXPECT_GT(clean.getPixel(44, 10).b, 250);
    EXPECT_LT(clean.getPixel(44, 10).r, 150);
    EXPECT_GT(clean.getPixel(12, 10).b, 130);
    EXPECT_GT(picked.getPixel(12, 10).r, 230);
    EXPECT_LT(picked.getPixel(12, 10).b, 25);
    EXPECT_GT(picked.getPixel(44, 10).g, 230);

    SxImageRgbaBytes again = redLeftHalf();
    renderPaintStrokes(again, across, brush, 1.0f, 3, false, 1.0f);
    EXPECT_TRUE(sameBytes(again, picked)) << "list order and a seed: the same picture";
}
