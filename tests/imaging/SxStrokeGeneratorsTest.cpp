// The automatic stroke generators: contour strokes, chained segment strokes, pencil placement, and
// shuffling and colouring stroke lists.
#include "imaging/SxBezierCurve.h"
#include "imaging/SxContourStrokes.h"
#include "imaging/SxCurveTracing.h"
#include "imaging/SxPencilStrokes.h"
#include "imaging/SxRandom.h"
#include "imaging/SxSegmentChains.h"
#include "imaging/SxSegmentStrokes.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/RecordingDabBrush.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
using imagingtest::RecordingDabBrush;

// The SxPixel braces run alpha, red, green, blue, as the colour checks further down show: {255,
// 200, 100, 50} is opaque with red 200. Alpha comes first, so swapping the order would turn an
// opaque test picture into a partly transparent one.
SxImageRgbaBytes filledPicture(int w, int h, SxPixel colour)
{
    SxImageRgbaBytes picture(w, h);
    picture.fill(colour.toPacked());
    return picture;
}

// Adds up the gaps between neighbouring points. Starting at 1 keeps points[i - 1] in range and
// gives 0 for an empty list or a single point. The gap from the last point back to the first is
// not counted, so a closed outline needs its first point repeated at the end.
float polylineLength(const SxPointVector& points)
{
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i)
        length += points[i - 1].distanceTo(points[i]);
    return length;
}

// Exact float comparison is intended: the callers ask whether a point was carried over or computed
// identically, not whether two points are close. A tolerance here would hide a small drift between
// two runs with the same seed.
bool samePoint(const SxPoint& a, const SxPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// Compares stroke order, points and colours. Diameter, opacity, softness and the reference size
// are left out, so a test that cares about those has to check them itself.
bool sameStrokes(const SxStrokeList& a, const SxStrokeList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // The point counts are compared before the inner loop runs, which keeps the index p valid
        // for both lines.
        if (a[i].mLine.size() != b[i].mLine.size() || a[i].mColor.toPacked() != b[i].mColor.toPacked())
            return false;
        for (size_t p = 0; p < a[i].mLine.size(); ++p)
            if (!samePoint(a[i].mLine[p], b[i].mLine[p]))
                return false;
    }
    return true;
}

// The point coordinates are measured against refWidth and refHeight, so both must equal the size
// of the picture the strokes were made from. A failing ASSERT returns from this helper only, and
// the calling test carries on.
void expectPictureReference(const SxStrokeList& strokes, const SxImageRgbaBytes& picture)
{
    for (const SxStroke& s : strokes)
    {
        ASSERT_EQ(s.mLine.refWidth, float(picture.width));
        ASSERT_EQ(s.mLine.refHeight, float(picture.height));
    }
}

/** A picture whose red channel is x and green channel y, so a colour tells where it was taken. */
SxImageRgbaBytes positionPicture(int w, int h)
{
    // The coordinates are cut to a byte and wrap at 256. Up to 256 pixels a side, a colour names
    // one position. In the 400 x 300 picture used further down, row 299 stores 43, the same green
    // as row 43.
    SxImageRgbaBytes picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(SxPixel{255, uint8_t(x), uint8_t(y), 9}.toPacked(), x, y);
    return picture;
}

// Because directions are atan2(dx, dy), sine gives the x step and cosine the y step, the reverse
// of the usual layout. From (74, 50) with direction pi / 2 and length 20, the segment ends at (94,
// 50).
SxSegment segmentFrom(const SxPoint& start, float direction, float length)
{
    // Directions are atan2(dx, dy): 0 runs down the rows, pi / 2 along them.
    return {start, {start.x + std::sin(direction) * length, start.y + std::cos(direction) * length}};
}
} // namespace

// Contour strokes -----------------------------------------------------------------------------

TEST(ContourStrokes, MaskContoursAreCutIntoPiecesJustOver20Px)
{
    const SxImageRgbaBytes picture = positionPicture(120, 100);
    SxImageAlphaByte mask(120, 100);
    mask.fillRect(20, 20, 79, 69, 255);   // a 60 x 50 outline, 220 px round
    mask.fillRect(100, 80, 103, 83, 255); // 16 px round: too short for one piece

    SxStrokeList strokes(1); // appended to, never cleared
    generateMaskContourStrokes(picture, mask, strokes, 0.0f, 0.0f, 0.0f);
    // Pieces of 20 to 28 px cut the 220 px outline into roughly 7 to 10 strokes. The placeholder
    // is still counted here, and the bound leaves room for it.
    ASSERT_GT(strokes.size(), 5u);
    // The placeholder has no points, so it must go before the loop reads mLine[0] and the middle
    // point. Had the generator cleared the list, this would throw away a real piece instead.
    strokes.erase(strokes.begin());
    expectPictureReference(strokes, picture);
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        const SxStroke& s = strokes[i];
        const float length = polylineLength(s.mLine.points);
        EXPECT_GT(length, 20.0f);
        EXPECT_LT(length, 20.0f + 8.0f); // at most one sample step more
        for (const SxPoint& p : s.mLine.points)
            EXPECT_LT(p.x, 90.0f); // nothing from the small square
        // Each piece begins exactly where the one before ended. This holds across the whole list
        // because a single contour supplies all the strokes. A second contour long enough to be
        // cut would start somewhere else and break the comparison.
        if (i > 0)
        {
            EXPECT_TRUE(samePoint(strokes[i - 1].mLine.points.back(), s.mLine[0]));
        }
        // The colour is taken at the point with index size / 2, with its coordinates truncated to
        // whole pixels. For five points that is index 2, and for four points it is also index 2.
        // positionPicture turns the sampled place into red and green, so both can be read back.
        const SxPoint& middle = s.mLine[s.mLine.size() / 2];
        EXPECT_EQ(s.mColor.r, uint8_t(int(middle.x)));
        EXPECT_EQ(s.mColor.g, uint8_t(int(middle.y)));
        EXPECT_EQ(s.mOpacity, 1.0f);
        EXPECT_EQ(s.mDiameter, 10.0f);
    }
}

TEST(ContourStrokes, CleanUpActsOnlyWhenAsked)
{
    const SxImageRgbaBytes picture = positionPicture(100, 100);
    SxImageAlphaByte mask(100, 100);
    mask.fillRect(10, 10, 69, 59, 255);
    mask.fillRect(80, 80, 89, 89, 255); // a 10 px square: its anchors span 40 px

    // With no clean-up the strokes are the traced curves' pieces as they are.
    SxBezierCurveList curves;
    // Repeats by hand what the generator does when its last three arguments are 0: trace the mask,
    // then flatten the curves into pieces. The numbers here and in the flattening call have to
    // match those inside the generator, or the piece counts and end points drift apart.
    traceMaskToCurves(curves, mask, 20, 5, -1, -1);
    PointListVector pieces;
    for (const auto& c : curves)
        c->flattenIntoPieces(pieces, 20.0f, 5.0f);
    SxStrokeList plain;
    generateMaskContourStrokes(picture, mask, plain, 0.0f, 0.0f, 0.0f);
    // This has to be an ASSERT, since the loop below uses one index for both lists.
    ASSERT_EQ(plain.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        EXPECT_TRUE(samePoint(plain[i].mLine.points.back(), pieces[i].points.back()));

    // Counts strokes by the x of their first point. The limit of 75 used below lies between the
    // large shape, which ends at x = 70, and the small square, which starts at x = 80, so a count
    // above 0 means the square was drawn.
    const auto strokesNear = [](const SxStrokeList& strokes, float from) {
        return std::count_if(strokes.begin(), strokes.end(),
                             [from](const SxStroke& s) { return s.mLine[0].x >= from; });
    };
    EXPECT_GT(strokesNear(plain, 75.0f), 0);
    SxStrokeList longOnly;
    // The minimum of 50 lies between the square's 40 px and the large outline's 220 px, so one
    // curve goes and the other stays. The second check keeps an empty result from passing as a
    // successful clean-up.
    generateMaskContourStrokes(picture, mask, longOnly, 0.0f, 0.0f, 50.0f);
    EXPECT_EQ(strokesNear(longOnly, 75.0f), 0);
    EXPECT_GT(longOnly.size(), 0u);

    SxStrokeList smoothed;
    generateMaskContourStrokes(picture, mask, smoothed, 0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(sameStrokes(plain, smoothed));
}

TEST(ContourStrokes, BandContoursTraceTheValuesInTheBand)
{
    const SxImageRgbaBytes picture = positionPicture(100, 80);
    SxImageAlphaByte mask(100, 80);
    mask.fillRect(10, 10, 40, 60, 120);
    mask.fillRect(60, 10, 90, 60, 230);

    // Reduces the contours of one band to their horizontal extent. The starting values 1e9 and
    // -1e9 survive when no stroke is made, and they are so far from the expected edges that an
    // empty result fails the checks.
    const auto leftmostAndRightmost = [&](int low, int high)
    {
        SxStrokeList strokes;
        generateBandContourStrokes(picture, mask, low, high, strokes);
        float left = 1e9f, right = -1e9f;
        for (const SxStroke& s : strokes)
            for (const SxPoint& p : s.mLine.points)
            {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
            }
        return std::pair{left, right};
    };
    // The band 100 to 200 takes in 120 but neither 230 nor the background. The rectangle's last
    // column is 40, and its outline runs along the far side of that pixel, hence 41.
    const auto middle = leftmostAndRightmost(100, 200);
    EXPECT_NEAR(middle.first, 10.0f, 1.0f);
    EXPECT_NEAR(middle.second, 41.0f, 1.0f);
    // 0..255 takes the whole mask, background included: the outline is the picture's border.
    const auto all = leftmostAndRightmost(0, 255);
    EXPECT_NEAR(all.first, 0.0f, 1.0f);
    EXPECT_NEAR(all.second, 100.0f, 1.0f);
}

TEST(ContourStrokes, JitteredCopiesFollowEachPieceAndRepeat)
{
    const ImageRef photo(synthetic::makePhoto(240, 180));
    SxStrokeList first, second;
    generateJitteredContourStrokes(*photo, first, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f);
    generateJitteredContourStrokes(*photo, second, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f);
    ASSERT_GT(first.size(), 10u);
    EXPECT_TRUE(sameStrokes(first, second));
    expectPictureReference(first, *photo);

    // The first piece is followed by int(1 + draw * 10) copies of its shape, moved by at most 2.5 px.
    const int copies = int(1.0f + coordinateRandom(0, 0) * 10.0f);
    ASSERT_GE(copies, 1);
    // The cap also protects the loop below: more than ten strokes were asserted above, so
    // first[10] exists even with the largest number of copies. As an example of the count, a draw
    // of 0.37 gives int(1 + 3.7), which is 4 copies.
    ASSERT_LE(copies, 10);
    const SxStroke& original = first[0];
    for (int c = 1; c <= copies; ++c)
    {
        ASSERT_EQ(first[size_t(c)].mLine.size(), original.mLine.size()) << c;
        EXPECT_LE(std::fabs(first[size_t(c)].mLine[0].x - original.mLine[0].x), 2.5f);
        EXPECT_LE(std::fabs(first[size_t(c)].mLine[0].y - original.mLine[0].y), 2.5f);
        EXPECT_FALSE(samePoint(first[size_t(c)].mLine[0], original.mLine[0]));
    }
    // Pieces are flattened with 20 samples per segment.
    EXPECT_EQ((original.mLine.size()) % 21, 0u);
}

TEST(ContourStrokes, JitterCopiesEachCurveOneToTenTimes)
{
    SxBezierCurveList curves;
    for (int i = 0; i < 40; ++i)
    {
        auto curve = std::make_unique<SxBezierCurve>();
        // Neighbouring curves lie 10 px apart in y while a copy moves by at most 2.5 px, so a
        // height tells which curve a result belongs to. The closed flag alternates, so both kinds
        // are copied.
        const float y = float(i) * 10.0f;
        curve->points = {{{0, y}, {1, y}, {2, y}}, {{40, y}, {41, y}, {42, y}}, {{45, y}, {46, y}, {47, y}}};
        curve->closed = i % 2 == 1;
        curves.push_back(std::move(curve));
    }
    auto lone = std::make_unique<SxBezierCurve>();
    lone->points = {{{7, 500}, {7, 500}, {7, 500}}};
    curves.push_back(std::move(lone));
    // Clones the curves themselves, not just the pointers, before the call. The expected values
    // then do not depend on what the call does with its input list.
    const SxBezierCurveList originals = [&]
    {
        SxBezierCurveList copy;
        for (const auto& c : curves)
            copy.push_back(std::make_unique<SxBezierCurve>(*c));
        return copy;
    }();

    const SxBezierCurveList result = withJitteredCopies(curves);
    // k is the running key of the random draws and must advance just as the generator's does: one
    // draw for a curve's number of copies, then two for each anchor of each copy. If the first
    // curve gets 4 copies of 3 anchors, key 0 is the count, keys 1 to 24 are the moves, and the
    // next curve's count uses key 25.
    int k = 0;
    size_t at = 0;
    // These flags show that the 41 curves reach both ends of the range. Without them the test
    // could pass with neither one copy nor ten ever having been tried.
    bool sawOne = false, sawTen = false;
    for (const auto& original : originals)
    {
        ASSERT_LT(at, result.size());
        EXPECT_EQ(result[at]->points[0].mAnchor.y, original->points[0].mAnchor.y); // the curve itself first
        ++at;
        const int copies = int(1.0f + coordinateRandom(k, 0) * 10.0f);
        ++k;
        sawOne = sawOne || copies == 1;
        sawTen = sawTen || copies == 10;
        for (int c = 0; c < copies; ++c, ++at)
        {
            ASSERT_LT(at, result.size());
            const SxBezierCurve& copy = *result[at];
            ASSERT_EQ(copy.points.size(), original->points.size());
            EXPECT_EQ(copy.closed, original->closed);
            // Scales: the first anchor measures to the second (40 px: 1), the others to the one
            // before (40 px: 1, 5 px: 1 / 6), a lone anchor measures 0 (1 / 8).
            const float scales[] = {original->points.size() == 1 ? 0.125f : 1.0f, 1.0f, 5.0f / 30.0f};
            for (size_t m = 0; m < copy.points.size(); ++m)
            {
                const SxBezierPoint &moved = copy.points[m], &before = original->points[m];
                // x uses key k and y uses k + 1. A draw of 0.9 means 0.9 * 5 - 2.5, or 2 px. At
                // scale 1 the anchor moves the full 2 px, at 1 / 6 about 0.33 px, and the lone
                // anchor at 1 / 8 moves 0.25 px.
                EXPECT_NEAR(moved.mAnchor.x - before.mAnchor.x, (coordinateRandom(k, 0) * 5.0f - 2.5f) * scales[m],
                            1e-4f);
                EXPECT_NEAR(moved.mAnchor.y - before.mAnchor.y, (coordinateRandom(k + 1, 0) * 5.0f - 2.5f) * scales[m],
                            1e-4f);
                // The handles stay where they were while the anchor moves. One coordinate of each
                // handle is compared.
                EXPECT_EQ(moved.mHandle1.x, before.mHandle1.x);
                EXPECT_EQ(moved.mHandle2.y, before.mHandle2.y);
                k += 2;
            }
        }
    }
    // Catches surplus curves at the end of the result, which the loop over the originals would not
    // reach.
    EXPECT_EQ(at, result.size());
    EXPECT_TRUE(sawOne);
    EXPECT_TRUE(sawTen);
}

TEST(ContourStrokes, EmptyPicturesAndMasksGiveNoStrokes)
{
    const SxImageRgbaBytes none;
    const SxImageAlphaByte blank(60, 40), noMask;
    const SxImageRgbaBytes picture = filledPicture(60, 40, {255, 200, 100, 50});
    // The two placeholders show that an empty input neither adds strokes nor clears what the list
    // already holds.
    SxStrokeList strokes(2);
    generateJitteredContourStrokes(none, strokes, 0, 0, 0, 0, 1.0f, 0.5f, 10.0f);
    generateDualContourStrokes(none, strokes, 10.0f, 0, 0.0f, 0.0f, 0.0f);
    generateMaskContourStrokes(none, blank, strokes, 0.0f, 0.0f, 0.0f);
    generateMaskContourStrokes(picture, blank, strokes, 0.0f, 0.0f, 0.0f);
    generateMaskContourStrokes(picture, noMask, strokes, 0.0f, 0.0f, 0.0f);
    // A band of 0 to 255 covers the whole mask, so it is the empty picture that must stop this
    // call, not a lack of matching values.
    generateBandContourStrokes(none, blank, 0, 255, strokes);
    generateDualContourStrokes(picture, strokes, 10.0f, 0, 0.0f, 0.0f, 0.0f); // flat: no contours
    EXPECT_EQ(strokes.size(), 2u);
}

TEST(ContourStrokes, DualContoursFollowThePhoto)
{
    const ImageRef photo(synthetic::makePhoto(240, 180));
    SxStrokeList strokes, again;
    generateDualContourStrokes(*photo, strokes, 10.0f, 0, 0.0f, 0.0f, 0.0f);
    generateDualContourStrokes(*photo, again, 10.0f, 0, 0.0f, 0.0f, 0.0f);
    ASSERT_GT(strokes.size(), 10u);
    EXPECT_TRUE(sameStrokes(strokes, again));
    expectPictureReference(strokes, *photo);
    for (const SxStroke& s : strokes)
    {
        const SxPoint& middle = s.mLine[s.mLine.size() / 2];
        EXPECT_EQ(s.mColor.toPacked(), photo->getPixel(int(middle.x), int(middle.y)).toPacked());
    }
    SxStrokeList spaced;
    generateDualContourStrokes(*photo, spaced, 10.0f, 0, 0.0f, 0.0f, 40.0f);
    EXPECT_LT(spaced.size(), strokes.size());
}

// Chained segment strokes ---------------------------------------------------------------------

TEST(SegmentStrokes, DensitySetsTheVisitingStride)
{
    struct Case
    {
        int count, density, stride;
    };
    // The results fit count / (1.5 * density), cut to a whole number and never below 1. 1000 / 150
    // gives 6, 1000 / 75 gives 13 and 1000 / 1.5 gives 666. Densities of 0 and below also give 1,
    // which avoids a division by zero and a loop that does not advance.
    const Case cases[] = {{1000, 100, 6}, {1000, 50, 13}, {1000, 0, 1},  {1000, -20, 1},
                          {0, 100, 1},    {3, 1000, 1},   {1000, 1, 666}};
    for (const Case& c : cases)
        EXPECT_EQ(segmentVisitStride(c.count, c.density), c.stride) << c.count << " at " << c.density;
}

TEST(SegmentStrokes, ChainsJoinSegmentsThatContinueEachOther)
{
    const SxImageRgbaBytes picture = positionPicture(200, 200);
    const float along = float(M_PI / 2.0);
    const SxSegment first({50, 50}, {70, 50});
    struct Case
    {
        const char* what;
        SxPoint followerStart;
        float turn;
        bool chained;
    };
    // The first segment ends at (70, 50), and the gaps are measured from there. The cases place
    // the joining limits between 4 and 6 px and between 0.5 and 1 radian without fixing them
    // closer. With a turn of 0.5 the follower runs from (74, 50) to about (91.5, 59.6).
    const Case cases[] = {
        {"4 px on, half a radian off", {74, 50}, 0.5f, true},
        {"4 px on, straight", {70, 54}, 0.0f, true},
        {"6 px on", {76, 50}, 0.0f, false},
        {"a radian off", {74, 50}, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        // Density 100 over two segments visits only the first.
        const std::vector<SxSegment> segments{first, segmentFrom(c.followerStart, along - c.turn, 20.0f)};
        SxStrokeList strokes;
        chainSegmentsIntoStrokes(picture, segments, 100, 3, 7.0f, strokes);
        // An unchained segment is drawn with its own unjittered ends. Its two points make 2 / 2 =
        // 1 the middle index, so the colour is read at the second end, where x is 70.
        if (!c.chained)
        {
            ASSERT_EQ(strokes.size(), 1u) << c.what;
            ASSERT_EQ(strokes[0].mLine.size(), 2u);
            EXPECT_TRUE(samePoint(strokes[0].mLine[1], first.mPt2));
            EXPECT_EQ(strokes[0].mColor.r, 70);
            EXPECT_EQ(strokes[0].mDiameter, 7.0f);
            continue;
        }
        // Three anchors, two spans of 6 points: five strokes sharing their boundary points.
        ASSERT_EQ(strokes.size(), 5u) << c.what;
        // Cutting 12 points into five strokes makes four boundaries, and a boundary point is
        // stored in both of its strokes. That is why the sum is 12 + 4 = 16.
        size_t total = 0;
        for (size_t i = 0; i < strokes.size(); ++i)
        {
            total += strokes[i].mLine.size();
            if (i > 0)
            {
                EXPECT_TRUE(samePoint(strokes[i - 1].mLine.points.back(), strokes[i].mLine[0])) << c.what;
            }
            EXPECT_EQ(strokes[i].mDiameter, 7.0f);
            EXPECT_EQ(strokes[i].mLine.refWidth, 200.0f);
        }
        EXPECT_EQ(total, 12u + 4u);
        // The jittered ends stay within 2.5 px of the segments' ends.
        EXPECT_NEAR(strokes[0].mLine[0].x, 50.0f, 2.5f);
        EXPECT_NEAR(strokes[4].mLine.points.back().x, segments[1].mPt2.x, 2.5f);
    }
}

TEST(SegmentStrokes, LoneSegmentsDrawOnlyWhenLongerThan10Px)
{
    const SxImageRgbaBytes picture = positionPicture(100, 100);
    for (const auto& [length, strokesExpected] : {std::pair{8.0f, 0u}, {12.0f, 1u}})
    {
        SxStrokeList strokes;
        chainSegmentsIntoStrokes(picture, {SxSegment({20, 30}, {20 + length, 30})}, 100, 0, 5.0f, strokes);
        ASSERT_EQ(strokes.size(), strokesExpected) << length;
        if (strokesExpected == 1)
        {
            EXPECT_EQ(strokes[0].mColor.r, 32); // coloured at the second end
            EXPECT_EQ(strokes[0].mColor.g, 30);
        }
    }
    SxStrokeList none;
    chainSegmentsIntoStrokes(picture, {}, 100, 0, 5.0f, none);
    EXPECT_TRUE(none.empty());

    // Segments far off the picture are still drawn, in transparent black.
    SxStrokeList far;
    // Values such as 1e30 do not fit an int, and converting them directly is undefined in C++, so
    // the lookup has to deal with the range before it reads a pixel. With two segments at density
    // 100 just the first is visited, which gives one stroke.
    chainSegmentsIntoStrokes(picture, {SxSegment({1e30f, -1e30f}, {1e30f, 1e30f}), SxSegment({-1e12f, 5}, {0, 5})}, 100,
                             0, 5.0f, far);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].mColor.toPacked(), 0u);
}

TEST(SegmentStrokes, GeneratorsRepeatForOneSeedAndFollowThePhoto)
{
    const ImageRef photo(synthetic::makePhoto(240, 180));
    RecordingDabBrush brush;
    // The brush size of 4 differs from the 10 passed as an argument, so the diameter check on the
    // edge strokes shows which of the two they take. The generators read the brush without
    // building a dab.
    brush.size = 4.0f;
    SxStrokeList chained, again, otherSeed, edges;
    generateChainedSegmentStrokes(*photo, chained, 100, 5, 10.0f, brush, 5.0f, 50.0f);
    generateChainedSegmentStrokes(*photo, again, 100, 5, 10.0f, brush, 5.0f, 50.0f);
    generateChainedSegmentStrokes(*photo, otherSeed, 100, 6, 10.0f, brush, 5.0f, 50.0f);
    generateEdgeSegmentStrokes(*photo, edges, 100, 5, 10.0f, brush, 5.0f, 25.0f, 0.5f);
    ASSERT_GT(chained.size(), 20u);
    ASSERT_GT(edges.size(), 20u);
    EXPECT_TRUE(sameStrokes(chained, again));
    EXPECT_FALSE(sameStrokes(chained, otherSeed));
    expectPictureReference(chained, *photo);
    expectPictureReference(edges, *photo);
    for (const SxStroke& s : edges)
        EXPECT_EQ(s.mDiameter, 4.0f);
    EXPECT_EQ(brush.dabsBuilt, 0);

    SxStrokeList sparse;
    generateChainedSegmentStrokes(*photo, sparse, 20, 5, 10.0f, brush, 5.0f, 50.0f);
    EXPECT_LT(sparse.size(), chained.size());

    // One list serves all three calls, so a stroke from any of them fails the final check. Density
    // 0 in the last call means a stride of 1, so the flat picture gives nothing because it has no
    // segments, not because they were skipped.
    SxStrokeList none;
    generateChainedSegmentStrokes(SxImageRgbaBytes(), none, 100, 5, 10.0f, brush, 5.0f, 50.0f);
    generateEdgeSegmentStrokes(SxImageRgbaBytes(), none, 100, 5, 10.0f, brush, 5.0f, 25.0f, 0.5f);
    generateChainedSegmentStrokes(filledPicture(80, 60, {255, 128, 128, 128}), none, 0, 5, 10.0f, brush, 5, 50);
    EXPECT_TRUE(none.empty());
}

TEST(SegmentStrokes, ShuffleRepeatsForOneSeedAndKeepsTheLastStroke)
{
    // The number goes into both the diameter and the point, which lets order() notice a shuffle
    // that swaps one field without the other.
    const auto numbered = [](int n)
    {
        SxStrokeList strokes{size_t(n)};
        for (int i = 0; i < n; ++i)
        {
            strokes[size_t(i)].mDiameter = float(i);
            strokes[size_t(i)].mLine.add({float(i), 0.0f});
        }
        return strokes;
    };
    const auto order = [](const SxStrokeList& strokes)
    {
        std::vector<int> values;
        for (const SxStroke& s : strokes)
        {
            values.push_back(int(s.mDiameter));
            EXPECT_EQ(s.mLine[0].x, s.mDiameter); // strokes move whole
        }
        return values;
    };
    SxStrokeList a = numbered(40), b = numbered(40), c = numbered(40);
    shuffleStrokes(a, 11);
    shuffleStrokes(b, 11);
    shuffleStrokes(c, 12);
    EXPECT_EQ(order(a), order(b));
    EXPECT_NE(order(a), order(c));
    EXPECT_NE(order(a), order(numbered(40)));
    EXPECT_EQ(order(a).back(), 39);
    // Sorting the shuffled numbers must give back 0 to 39, which shows that no stroke was lost or
    // doubled.
    std::vector<int> sorted = order(a);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, order(numbered(40)));

    // Lists of one and of none are the edge cases for a shuffle that leaves the last stroke alone:
    // for an empty list an unsigned size() - 1 wraps to a huge number.
    SxStrokeList one = numbered(1), none;
    shuffleStrokes(one, 11);
    shuffleStrokes(none, 11);
    EXPECT_EQ(order(one), std::vector<int>{0});
}

TEST(SegmentStrokes, ColoursComeFromTheClampedMiddlePoint)
{
    const SxImageRgbaBytes picture = positionPicture(400, 300);
    SxStrokeList strokes(3);
    // The middle of three points is index 1, (-3, 500), which is clamped to (0, 299) in a 400 x
    // 300 picture. For two points it is again index 1, and (12.9, 7.9) is truncated to (12, 7),
    // not rounded to (13, 8).
    strokes[0].mLine.points = {{10, 10}, {-3, 500}, {20, 20}};
    strokes[1].mLine.points = {{-1, -1}, {12.9f, 7.9f}};
    // strokes[2] has no points and keeps its colour.
    colorStrokesFromImage(picture, strokes);
    EXPECT_EQ(strokes[0].mColor.toPacked(), picture.getPixel(0, 299).toPacked());
    EXPECT_EQ(strokes[1].mColor.toPacked(), picture.getPixel(12, 7).toPacked());
    EXPECT_EQ(strokes[2].mColor.toPacked(), SxPixel({255, 255, 255, 255}).toPacked());

    SxStrokeList untouched(1);
    untouched[0].mLine.points = {{1, 1}};
    colorStrokesFromImage(SxImageRgbaBytes(), untouched);
    EXPECT_EQ(untouched[0].mColor.toPacked(), SxPixel({255, 255, 255, 255}).toPacked());
}

// Pencil placement ----------------------------------------------------------------------------

namespace
{
// Holds a full set of arguments for generatePencilStrokes, so a test names just the ones it
// changes. The mask is borrowed and must outlive the call, and null means no mask. The list is
// handed over with three strokes in it: unlike the contour generators, this one replaces them, and
// the exact counts below rely on that.
struct PencilCall
{
    int style = 0;
    int count = 50;
    int seed = 0;
    float length = 20.0f;
    float randomness = 0.0f;
    float width = 5.0f;
    float angleOffset = 0.0f;
    float angleRange = 360.0f;
    uint8_t opacityFromMask = 0;
    uint8_t colourFromPicture = 1;
    SxPixel fixedColour{255, 255, 255, 255};
    const SxImageAlphaByte* mask = nullptr;

    SxStrokeList run(const SxImageRgbaBytes& picture, RecordingDabBrush& brush) const
    {
        SxStrokeList strokes(3); // emptied first
        generatePencilStrokes(picture, mask, style, count, seed, length, randomness, width, angleOffset, brush, strokes,
                              angleRange, opacityFromMask, colourFromPicture, fixedColour);
        return strokes;
    }
    SxStrokeList run(const SxImageRgbaBytes& picture) const
    {
        RecordingDabBrush brush;
        return run(picture, brush);
    }
};
} // namespace

TEST(PencilStrokes, GridCellsStartHalfAStrokeEarly)
{
    const SxImageRgbaBytes picture = filledPicture(200, 100, {255, 0, 0, 0});
    PencilCall call; // count 50: 14 columns of 14.29 px and 3 rows of 33.33 px, from -10
    RecordingDabBrush brush;
    const SxStrokeList strokes = call.run(picture, brush);
    // Columns from -10 while below 200: 15; rows from -10 while below 100: 4. The first column and
    // row start off the picture, see transparent black and are left out: 14 x 3 strokes remain.
    ASSERT_EQ(strokes.size(), 42u);
    // The list runs down the columns: i / 3 is the column and i % 3 the row, both plus 1 for the
    // ones left out. Stroke 0 starts near (4.3, 23.3), and stroke 41, in column 14 and row 3, near
    // (190, 90). The divisions must stay in whole numbers until the conversion to float.
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        const float gx = -10.0f + float(1 + i / 3) * (200.0f / 14.0f);
        const float gy = -10.0f + float(1 + i % 3) * (100.0f / 3.0f);
        const SxPoint& start = strokes[i].mLine[0];
        // Randomness 0: the jitter spans 0.2 of the width and the lengths run from 0.8 to 1 of L.
        EXPECT_GE(start.x, gx - 1e-3f);
        // A fifth of the 5 px width allows 1 px of jitter, and 0.8 of the 20 px length sets the 16
        // px minimum below. The 1e-3 margins absorb float rounding.
        EXPECT_LT(start.x, gx + 1.0f);
        EXPECT_GE(start.y, gy - 1e-3f);
        EXPECT_LT(start.y, gy + 1.0f);
        const float length = strokes[i].mLine[0].distanceTo(strokes[i].mLine[1]);
        EXPECT_GE(length, 16.0f - 1e-3f);
        EXPECT_LE(length, 20.0f + 1e-3f);
        EXPECT_EQ(strokes[i].mDiameter, 5.0f);
        EXPECT_EQ(strokes[i].mSoftness, 1.0f);
        EXPECT_EQ(strokes[i].mLine.refWidth, 200.0f);
    }
    // The call writes the stroke width and full softness and opacity into the caller's brush, then
    // builds one dab for the whole drawing and not one for each stroke.
    EXPECT_EQ(brush.size, 5.0f);
    EXPECT_EQ(brush.softness, 1.0f);
    EXPECT_EQ(brush.opacity, 1.0f);
    EXPECT_EQ(brush.dabsBuilt, 1);
}

TEST(PencilStrokes, BrightnessTurnsTheStrokes)
{
    struct Case
    {
        uint8_t grey;
        float angle;
    };
    // The angle is grey / 255 * pi: 127 / 255 * 3.1416 gives 1.5646. Black strokes run to the
    // right and white ones to the left.
    for (const Case& c : {Case{0, 0.0f}, Case{255, float(M_PI)}, Case{127, 1.5646f}})
    {
        const SxImageRgbaBytes picture = filledPicture(100, 100, {255, c.grey, c.grey, c.grey});
        PencilCall call;
        call.count = 9;
        for (const SxStroke& s : call.run(picture))
        {
            // Strokes starting off the picture see transparent black and are left out.
            ASSERT_EQ(s.mColor.r, c.grey);
            // A stroke pointing left can come out as pi or -pi, depending on the sign of a tiny y
            // difference, so the absolute value is compared.
            const float angle = std::atan2(s.mLine[1].y - s.mLine[0].y, s.mLine[1].x - s.mLine[0].x);
            EXPECT_NEAR(std::fabs(angle), c.angle, 2e-3f) << int(c.grey);
        }
    }
}

TEST(PencilStrokes, RandomStrokesPlaceExactlyCount)
{
    const SxImageRgbaBytes opaque = filledPicture(120, 80, {255, 10, 20, 30});
    PencilCall call;
    call.style = 1;
    call.count = 37;
    const SxStrokeList strokes = call.run(opaque);
    ASSERT_EQ(strokes.size(), 37u);
    for (const SxStroke& s : strokes)
    {
        EXPECT_EQ(s.mLine[0].x, std::floor(s.mLine[0].x));
        EXPECT_EQ(s.mLine[0].y, std::floor(s.mLine[0].y));
        EXPECT_GE(s.mLine[1].y, s.mLine[0].y); // angles of 0 .. pi point down the rows
    }
    // An alpha of 10 is too faint to draw, so no stroke is left even though 37 were asked for. The
    // exact count holds for pictures that are opaque throughout.
    EXPECT_TRUE(call.run(filledPicture(120, 80, {10, 10, 20, 30})).empty());
    call.count = 0;
    EXPECT_TRUE(call.run(opaque).empty());
    call.count = -5;
    EXPECT_TRUE(call.run(opaque).empty());
}

TEST(PencilStrokes, MaskSetsOpacityAndLeavesFaintStrokesOut)
{
    const SxImageRgbaBytes picture = filledPicture(100, 100, {255, 50, 50, 50});
    SxImageAlphaByte mask(100, 100);
    // 204 / 255 is the opacity of 0.8 expected below. The faint rectangle must be written after
    // the fill, which would otherwise overwrite it.
    mask.fill(204);
    mask.fillRect(0, 0, 99, 49, 5); // the top half is too faint to draw
    for (int style : {0, 1})
    {
        PencilCall call;
        call.style = style;
        call.count = 60;
        call.mask = &mask;
        call.opacityFromMask = 1;
        const SxStrokeList strokes = call.run(picture);
        ASSERT_FALSE(strokes.empty());
        for (const SxStroke& s : strokes)
        {
            EXPECT_FLOAT_EQ(s.mOpacity, 0.8f);
            // Read at the middle point, clamped into the mask.
            const SxPoint middle = s.mLine[0].midpointWith(s.mLine[1]);
            EXPECT_GE(std::max(middle.y, 0.0f), 50.0f - 1e-3f) << style;
        }
        // Without the opacity flag the mask still leaves faint places out, at full opacity.
        call.opacityFromMask = 0;
        for (const SxStroke& s : call.run(picture))
            EXPECT_EQ(s.mOpacity, 1.0f);
    }
}

TEST(PencilStrokes, FixedColourReplacesThePictures)
{
    const SxImageRgbaBytes picture = filledPicture(60, 60, {255, 50, 60, 70});
    PencilCall call;
    call.colourFromPicture = 0;
    call.fixedColour = {200, 1, 2, 3};
    const SxStrokeList strokes = call.run(picture);
    ASSERT_FALSE(strokes.empty());
    for (const SxStroke& s : strokes)
        EXPECT_EQ(s.mColor.toPacked(), call.fixedColour.toPacked());
    // The picture stays opaque here, so the empty result shows that the cut-off looks at the alpha
    // of the fixed colour when that colour is in use.
    call.fixedColour = {10, 1, 2, 3};
    EXPECT_TRUE(call.run(picture).empty());
}

TEST(PencilStrokes, TemplatesAreTurnedAndScaledCopies)
{
    const SxImageRgbaBytes picture = filledPicture(200, 150, {255, 90, 90, 90});
    struct Case
    {
        int style;
        size_t points;
    };
    for (const Case& c : {Case{7, 42}, Case{9, 21}})
    {
        PencilCall call;
        call.style = c.style;
        call.count = 12;
        call.length = 70.0f;
        const SxStrokeList strokes = call.run(picture);
        ASSERT_FALSE(strokes.empty());
        for (const SxStroke& s : strokes)
        {
            ASSERT_EQ(s.mLine.size(), c.points) << c.style;
            EXPECT_EQ(s.mOpacity, 1.0f);
            EXPECT_EQ(s.mDiameter, 5.0f);
        }
        // Longer strokes scale the templates up.
        call.length = 140.0f;
        // Only the length changed, from 70 to 140. The bound of 1.5 instead of 2 leaves room for
        // variation in the length of a single stroke.
        const SxStrokeList longer = call.run(picture);
        EXPECT_GT(polylineLength(longer[0].mLine.points), 1.5f * polylineLength(strokes[0].mLine.points));
    }
}

TEST(PencilStrokes, OneSeedOneDrawingAndUnknownStylesDrawNothing)
{
    const ImageRef photo(synthetic::makePhoto(160, 120));
    for (int style : {0, 1, 7, 9})
    {
        PencilCall call;
        call.style = style;
        call.randomness = 0.7f;
        const SxStrokeList first = call.run(*photo);
        ASSERT_FALSE(first.empty()) << style;
        // Each run gets a fresh brush and list, so equal results depend on the arguments alone and
        // not on anything kept from the run before.
        EXPECT_TRUE(sameStrokes(first, call.run(*photo))) << style;
        call.seed = 4;
        EXPECT_FALSE(sameStrokes(first, call.run(*photo))) << style;
    }
    for (int style : {2, -1, 8})
    {
        PencilCall call;
        call.style = style;
        RecordingDabBrush brush;
        EXPECT_TRUE(call.run(*photo, brush).empty());
        // An unknown style returns before the brush is prepared, whereas a drawing in the grid
        // style builds one dab.
        EXPECT_EQ(brush.dabsBuilt, 0);
    }
    EXPECT_TRUE(PencilCall().run(SxImageRgbaBytes()).empty());
}
