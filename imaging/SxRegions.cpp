// Polygon and flood fills, blob labelling and the straight-segment search.
#include "imaging/SxRegions.h"

#include "imaging/SxFilterSupport.h"
#include "imaging/SxMedianFilters.h"
#include "imaging/SxToneMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
/** The scanline fill shared by the flood fills: from the start, runs of pixels for which
    belongs(x, y) holds are marked rightward then leftward, and the first pixel of each run above and
    below that still belongs is pushed. mark must make belongs false, so every pixel is marked at most
    once and at most two points are pushed per marked pixel. */
template <typename Belongs, typename Mark>
void scanlineFill(int width, int height, int startX, int startY, Belongs belongs, Mark mark)
{
    // The belongs and mark callbacks index pixels without checks of their own, so a start outside
    // the image has to stop here.
    if (startX < 0 || startY < 0 || startX >= width || startY >= height)
        return;
    std::vector<std::pair<int, int>> stack{{startX, startY}};
    while (!stack.empty())
    {
        // Plain variables: lambdas cannot capture structured bindings before C++20 (clang refuses).
        const int x = stack.back().first, y = stack.back().second;
        stack.pop_back();
        // Each flag remembers whether the previous pixel examined in that neighbouring row
        // belonged, so a run of ten belonging pixels above pushes one point, not ten.
        bool aboveFlag = false, belowFlag = false;
        auto examine = [&](int c, int row, bool& flag)
        {
            if (belongs(c, row))
            {
                if (!flag)
                    stack.emplace_back(c, row);
                flag = true;
            }
            else
                flag = false;
        };
        // Marks one pixel of the current row and looks above and below it. A false result ends the
        // pass, which also deals with a popped point that another run has filled in the meantime.
        auto visit = [&](int c)
        {
            if (!belongs(c, y))
                return false;
            mark(c, y);
            if (y > 0)
                examine(c, y - 1, aboveFlag);
            if (y + 1 < height)
                examine(c, y + 1, belowFlag);
            return true;
        };
        for (int c = x; c < width && visit(c); ++c)
        {
        }
        // The leftward pass starts next to x, not where the rightward pass ended, so a flag left
        // over from the far right end could hide a separate run above or below on the left.
        // Resetting may push a run a second time, but its pixels are marked by the time that point
        // is popped.
        aboveFlag = belowFlag = false;
        for (int c = x - 1; c >= 0 && visit(c); --c)
        {
        }
    }
}

/** A coordinate truncated to an int, far-off values limited so the edge arithmetic cannot overflow. */
int truncCoordinate(float v) noexcept
{
    // Two limited coordinates differ by at most 2e9, which still fits a 32-bit int;
    // lineClearInMask subtracts them as plain ints and relies on this.
    constexpr float limit = 1.0e9f;
    // The negated comparison also catches NaN, which therefore becomes the lower limit instead of
    // reaching the undefined cast to int.
    if (!(v > -limit))
        return -int(limit);
    return v < limit ? int(v) : int(limit);
}

// A polygon side stored with its upper end first, so y0 < y1 and dy is positive. It covers the
// rows from y0 to y1 - 1, which makes a vertex joining two downward sides count once rather than
// twice.
struct PolygonEdge
{
    int x = 0, y0 = 0, y1 = 0;
    int64_t dx = 0, dy = 0;

    /** The edge's x on row y (y0 <= y < y1): the integer stepping of x by dx / dy per row with an
        error term kept within +-dy, in closed form so rows above the mask are skipped. */
    int64_t xAt(int y) const noexcept
    {
        // The result is the exact crossing rounded to the nearest column, with halves going back
        // towards x. For x = 0, dx = 7, dy = 3 the whole step n is 2 and the remainder r is 1: row
        // 1 gives 2 + 0 = 2 and row 2 gives 4 + 1 = 5, against exact values of 2.33 and 4.67. With
        // limited coordinates 2 * |r| * k stays below 8e18, inside int64_t.
        const int64_t k = int64_t(y) - y0;
        const int64_t n = dx / dy;
        const int64_t r = dx - n * dy;
        const int64_t corrections = (dy + 2 * std::llabs(r) * k - 1) / (2 * dy);
        return int64_t(x) + n * k + (dx > 0 ? corrections : -corrections);
    }
};

// Takes the pixel's own coordinates for right and bottom too, so the bounds are inclusive: a blob
// spanning columns 3 to 5 ends with left 3 and right 5.
void boundsInclude(SxRect& bounds, int x, int y) noexcept
{
    bounds.left = std::min(bounds.left, float(x));
    bounds.right = std::max(bounds.right, float(x));
    bounds.top = std::min(bounds.top, float(y));
    bounds.bottom = std::max(bounds.bottom, float(y));
}
} // namespace

// Collects the sloping sides once, then for each row sorts the columns where sides cross it and
// fills between the first and second, third and fourth, and so on. Self-overlapping polygons
// therefore follow the even-odd rule, and an area covered twice stays unfilled.
void fillPolygonMask(SxImageAlphaByte& mask, const std::vector<SxPoint>& polygon, float value)
{
    if (polygon.empty() || mask.data == nullptr)
        return;
    // A value up to 1 is read as a fraction and a larger one as a byte, so 1.0f fills with 255 but
    // 2.0f fills with 2.
    const uint8_t fill = value <= 1.0f ? sxTruncToByte(value * 255.0f) : sxTruncToByte(value);

    std::vector<PolygonEdge> edges;
    const size_t n = polygon.size();
    // Because ymax starts at 0, a polygon entirely above the mask still visits row 0, where no
    // side satisfies the row test and nothing is filled.
    int ymin = truncCoordinate(polygon[0].y), ymax = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const SxPoint& p = polygon[i];
        const SxPoint& q = polygon[(i + 1) % n];
        ymin = std::min(ymin, truncCoordinate(p.y));
        ymax = std::max(ymax, truncCoordinate(p.y));
        int ya = truncCoordinate(p.y), yb = truncCoordinate(q.y);
        int xa = truncCoordinate(p.x), xb = truncCoordinate(q.x);
        // A horizontal side has no single crossing and would make xAt divide by zero; the sides
        // next to it already bound its row.
        if (ya == yb)
            continue;
        if (ya > yb)
        {
            std::swap(ya, yb);
            std::swap(xa, xb);
        }
        edges.push_back({xa, ya, yb, int64_t(xb) - xa, int64_t(yb) - ya});
    }

    // Only the mask's rows are visited; edges that start above them are stepped there in one go.
    const int firstRow = std::max(ymin, 0), lastRow = std::min(ymax, mask.height - 1);
    // The pointers refer into edges, which must not grow once this loop has begun.
    std::vector<std::pair<int64_t, const PolygonEdge*>> crossings;
    for (int y = firstRow; y <= lastRow; ++y)
    {
        crossings.clear();
        for (const PolygonEdge& e : edges)
            if (e.y0 <= y && y < e.y1)
                crossings.emplace_back(e.xAt(y), &e);
        // Equal crossings keep the edge of smaller slope first.
        std::sort(crossings.begin(), crossings.end(),
                  [](const auto& a, const auto& b)
                  {
                      if (a.first != b.first)
                          return a.first < b.first;
                      // Compares dx / dy by cross-multiplying, which avoids division. The
                      // direction of the inequality holds because both dy are positive, and the
                      // products stay within 4e18.
                      return a.second->dx * b.second->dy < b.second->dx * a.second->dy;
                  });
        uint8_t* row = mask.getLinePointer(y);
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        {
            // The crossing columns themselves stay unfilled: crossings at 2 and 6 fill 3 to 5, and
            // crossings at 4 and 5 fill nothing. Limiting to the mask's columns here lets the
            // inner loop write unchecked.
            const int64_t from = std::max<int64_t>(crossings[i].first + 1, 0);
            const int64_t to = std::min<int64_t>(crossings[i + 1].first - 1, mask.width - 1);
            for (int64_t x = from; x <= to; ++x)
                row[x] = fill;
        }
    }
}

// The result doubles as the record of visited pixels. A pixel belongs while its stored value is
// below its similarity, and marking stores that similarity, so it stops belonging. Values already
// at or above the similarity act as walls, which means earlier fills in the same result shape
// later ones.
void softFloodFill(const SxImageRgbaBytes& image, SxImageAlphaByte& result, float startX, float startY,
                   int toleranceRed, int toleranceGreen, int toleranceBlue, int toleranceAlpha)
{
    if (image.data == nullptr || result.width != image.width || result.height != image.height)
        return;
    // Written as a negated test so that a NaN start is rejected as well, before the casts below.
    if (!(startX >= 0.0f && startY >= 0.0f && startX < float(image.width) && startY < float(image.height)))
        return;
    const int sx = int(startX), sy = int(startY);
    const SxPixel start = image.getPixel(sx, sy);

    // Squared, scaled differences for each possible byte, indexed by channel in the order alpha,
    // red, green, blue. That order matches the bytes of a pixel, so similarity needs four lookups
    // and no division.
    float tables[4][256];
    const int tolerances[4] = {toleranceAlpha, toleranceRed, toleranceGreen, toleranceBlue};
    const int origins[4] = {start.a, start.r, start.g, start.b};
    for (int c = 0; c < 4; ++c)
    {
        // With a tolerance of 0 a difference of one level already gives a hugely negative
        // similarity, so only exact matches pass. Even four channels off by 255 give about -1.3e9,
        // which still fits an int.
        const float t = tolerances[c] == 0 ? 0.0001f : float(tolerances[c]);
        for (int i = 0; i < 256; ++i)
        {
            const float d = float(i - origins[c]) / t;
            tables[c][i] = d * d;
        }
    }
    auto similarity = [&](int x, int y)
    {
        const uint8_t* p = image.getLinePointer(y) + size_t(x) * 4;
        const float sum = tables[2][p[2]] + tables[1][p[1]] + tables[3][p[3]] + tables[0][p[0]];
        // With a red tolerance of 40 and only red differing by 10, the sum is 0.0625, its root
        // 0.25 and the similarity trunc(191.25) = 191. A difference of 40 gives 0, which can never
        // exceed a stored value and ends the region.
        return int(255.0f - std::sqrt(sum) * 255.0f);
    };
    scanlineFill(
        image.width, image.height, sx, sy,
        [&](int x, int y) { return int(result.getLinePointer(y)[x]) < similarity(x, y); },
        [&](int x, int y) { result.getLinePointer(y)[x] = uint8_t(std::min(similarity(x, y), 255)); });
}

void floodLabelComponent(const SxImageAlphaByte& mask, LabelGrid& grid, uint8_t threshold, SxRect& bounds, int x, int y,
                         uint16_t label)
{
    // Label 0 would leave the pixels looking unlabelled, so belongs would never turn false and the
    // fill would not end.
    if (grid.width != mask.width || grid.height != mask.height || label == 0)
        return;
    scanlineFill(
        mask.width, mask.height, x, y,
        [&](int c, int r) { return mask.getLinePointer(r)[c] >= threshold && grid.at(c, r) == 0; },
        [&](int c, int r)
        {
            grid.at(c, r) = label;
            boundsInclude(bounds, c, r);
        });
}

void floodGradeComponent(const SxImageAlphaByte& mask, SxImageAlphaByte& result, uint8_t threshold, SxRect& bounds,
                         int x, int y)
{
    if (result.width != mask.width || result.height != mask.height)
        return;
    // A threshold of 255 leaves only 255 to grade: the top of the scale rather than 0 / 0.
    const float scale = threshold == 255 ? 0.0f : 255.0f / float(255 - threshold);
    scanlineFill(
        mask.width, mask.height, x, y,
        [&](int c, int r) { return mask.getLinePointer(r)[c] >= threshold && result.getLinePointer(r)[c] == 0; },
        [&](int c, int r)
        {
            const int m = mask.getLinePointer(r)[c];
            // For a threshold of 204 the scale is 5: a mask value of 204 gives g = 0 and stores 1,
            // and 214 gives 50 and stores 51. The added 1 matters beyond the output, since a
            // stored 0 would make the pixel belong again and the fill would never finish.
            const int g = threshold == 255 ? 255 : int(float(m - threshold) * scale);
            result.getLinePointer(r)[c] = uint8_t(g >= 255 ? 255 : g + 1);
            boundsInclude(bounds, c, r);
        });
}

// In separate mode the scan floods from the first unlabelled pixel it meets, and the labels stop
// later pixels of that blob from starting another. The area limits only where seeds are sought; a
// flood follows its blob beyond it, and so may the rectangle. Rectangles and seeds are appended
// without clearing the vectors, and the other mode adds no seeds.
void labelBlobs(const SxImageAlphaByte& mask, LabelGrid* grid, std::vector<SxRect>& rectangles,
                std::vector<SxPoint>& seeds, uint8_t threshold, bool separate, const SxRect* area)
{
    if (grid != nullptr)
        grid->clear();
    int left = 0, top = 0, right = mask.width - 1, bottom = mask.height - 1;
    if (area != nullptr)
    {
        left = std::max(left, truncCoordinate(area->left));
        top = std::max(top, truncCoordinate(area->top));
        right = std::min(right, truncCoordinate(area->right));
        bottom = std::min(bottom, truncCoordinate(area->bottom));
    }
    if (separate)
    {
        // Separate mode cannot work without labels, so a grid of the wrong size or none is
        // replaced by a private one. It is declared outside the if because grid points at it
        // throughout the scan.
        LabelGrid own(0, 0);
        if (grid == nullptr || grid->width != mask.width || grid->height != mask.height)
        {
            own = LabelGrid(mask.width, mask.height);
            grid = &own;
        }
        size_t found = 0;
        int label = 1;
        // Both loops test the count, so the scan stops in the middle of a row once the limit is
        // reached; labels thus stay far below the 16-bit maximum.
        for (int y = top; y <= bottom && found < maxLabelledBlobs; ++y)
        {
            const uint8_t* row = mask.getLinePointer(y);
            for (int x = left; x <= right && found < maxLabelledBlobs; ++x)
                if (row[x] >= threshold && grid->at(x, y) == 0)
                {
                    SxRect bounds;
                    floodLabelComponent(mask, *grid, threshold, bounds, x, y, uint16_t(label));
                    rectangles.push_back(bounds);
                    seeds.emplace_back(float(x), float(y));
                    ++label;
                    ++found;
                }
        }
        return;
    }
    // Here the grid is optional output, because no flood depends on it; one of another size is
    // merely left cleared.
    const bool labelGrid = grid != nullptr && grid->width == mask.width && grid->height == mask.height;
    SxRect bounds;
    bool any = false;
    for (int y = top; y <= bottom; ++y)
    {
        const uint8_t* row = mask.getLinePointer(y);
        for (int x = left; x <= right; ++x)
            if (row[x] >= threshold)
            {
                any = true;
                boundsInclude(bounds, x, y);
                if (labelGrid)
                    grid->at(x, y) = 1;
            }
    }
    if (any)
        rectangles.push_back(bounds);
}

bool keepMaskIfFewBlobs(SxImageAlphaByte& mask, unsigned most)
{
    if (mask.data == nullptr)
        return false;
    // The work happens on a copy, so the caller's mask keeps its contents whenever the result is
    // false.
    SxImageAlphaByte twoLevel(mask);
    posteriseMask(twoLevel, 2);
    const SxRect white = twoLevel.findBoundsAbove(200);
    // Only the bounding rectangle is compared, so white that touches all four borders is inverted
    // even if it has holes.
    if (white == SxRect(0.0f, 0.0f, float(mask.width - 1), float(mask.height - 1)))
        twoLevel.invert();

    LabelGrid grid(mask.width, mask.height);
    std::vector<SxRect> rectangles;
    std::vector<SxPoint> seeds;
    labelBlobs(twoLevel, &grid, rectangles, seeds, 200, true);
    if (rectangles.size() > most)
    {
        // The integer division comes first, so the radius moves in steps of 5: a longer side of
        // 1500 gives 5, 2048 gives 10 and anything below 1024 gives 0.
        medianFilterAlpha(twoLevel, twoLevel, std::max(mask.width, mask.height) / 1024 * 5);
        // labelBlobs appends, so without clearing, the first attempt's rectangles would count
        // again; the grid it clears itself.
        rectangles.clear();
        seeds.clear();
        labelBlobs(twoLevel, &grid, rectangles, seeds, 200, true);
    }
    if (rectangles.empty() || rectangles.size() > most)
        return false;
    mask.copyFrom(twoLevel);
    return true;
}

// Walks one pixel at a time along the longer axis and moves sideways when the error term drops
// below zero, giving up at the first pixel under the threshold.
bool lineClearInMask(float x0, float y0, float x1, float y1, int threshold, const SxImageAlphaByte& mask)
{
    int x = truncCoordinate(x0), y = truncCoordinate(y0);
    const int xEnd = truncCoordinate(x1), yEnd = truncCoordinate(y1);
    auto clear = [&](int px, int py)
    {
        const int v = (px >= 0 && py >= 0 && px < mask.width && py < mask.height) ? mask.getLinePointer(py)[px] : 0;
        return v >= threshold;
    };
    const int dx = std::abs(xEnd - x), dy = std::abs(yEnd - y);
    const int stepX = xEnd >= x ? 1 : -1, stepY = yEnd >= y ? 1 : -1;
    if (dx < dy)
    {
        int error = dy / 2;
        for (; y != yEnd; y += stepY)
        {
            if (!clear(x, y))
                return false;
            error -= dx;
            if (error < 0)
            {
                x += stepX;
                error += dy;
            }
        }
    }
    else
    {
        // From (0, 0) to (4, 2) the error starts at 2 and the pixels tested are (0, 0), (1, 0),
        // (2, 1), (3, 1) and finally (4, 2).
        int error = dx / 2;
        for (; x != xEnd; x += stepX)
        {
            if (!clear(x, y))
                return false;
            error -= dy;
            if (error < 0)
            {
                y += stepY;
                error += dx;
            }
        }
    }
    // Both loops stop before the end point, so it is tested here; this is also the sole test when
    // the two ends truncate to the same pixel.
    return clear(xEnd, yEnd);
}

void findStraightSegments(const SxImageAlphaByte& mask, std::vector<SxSegment>& segments, float shortest, float longest,
                          float gridStep, float neighbourStep)
{
    const int width = mask.width, height = mask.height;
    if (mask.data == nullptr || width <= 0 || height <= 0)
        return;
    // visited belongs to a single walk and is wiped between seeds, whereas used collects the
    // segments found so far and lasts for the whole search.
    std::vector<uint8_t> visited(size_t(width) * size_t(height), 0);
    SxImageAlphaByte used(width, height);
    // These limit the offset along an axis, not the length: 100 and 200 ask for more than 70 on at
    // least one axis and less than 140 on both.
    const float lo = shortest * 0.7f, hi = longest * 0.7f;
    const float step = std::max(gridStep, 1.0f);
    const float d = neighbourStep;
    auto inMask = [&](int x, int y) { return mask.getLinePointer(y)[x] > 100; };

    std::vector<SxPoint> queue; // grows as the walk needs it
    // The box encloses the pixels the last walk visited, so only that part of visited needs
    // wiping. It starts with bottom above top, which makes the first wipe do nothing.
    int boxLeft = 0, boxTop = 0, boxRight = -1, boxBottom = -1;
    for (float x = 0.0f; x < float(width); x += step)
        for (float y = 0.0f; y < float(height); y += step)
        {
            const int ix = int(x), iy = int(y);
            if (!inMask(ix, iy) || used.getLinePointer(iy)[ix] != 0)
                continue;
            for (int r = boxTop; r <= boxBottom; ++r)
                std::fill(visited.begin() + (size_t(r) * size_t(width) + size_t(boxLeft)),
                          visited.begin() + (size_t(r) * size_t(width) + size_t(boxRight) + 1), uint8_t(0));
            boxLeft = boxRight = ix;
            boxTop = boxBottom = iy;
            visited[size_t(iy) * size_t(width) + size_t(ix)] = 1;
            queue.clear();
            queue.emplace_back(x, y);
            int best = 0;
            bool haveCandidate = false;
            SxPoint candidate;
            for (size_t head = 0; head < queue.size(); ++head)
            {
                // A copy rather than a reference, because the push_back below may reallocate the
                // queue.
                const SxPoint p = queue[head];
                const int j = int(std::fabs(p.x - x)), k = int(std::fabs(p.y - y));
                // Ends the whole walk, not just this point, as soon as the head of the queue is
                // too far along either axis.
                if (float(j) > hi || float(k) > hi)
                    break;
                // The line test is the costly one and runs last, only for points that would beat
                // the best so far. Among equal distances the first one reached stays.
                if ((float(j) > lo || float(k) > lo) && float(j) < hi && float(k) < hi && j + k > best &&
                    lineClearInMask(x, y, p.x, p.y, 100, mask))
                {
                    candidate = p;
                    haveCandidate = true;
                    best = j + k;
                }
                const SxPoint neighbours[4] = {{p.x - d, p.y}, {p.x, p.y - d}, {p.x + d, p.y}, {p.x, p.y + d}};
                for (const SxPoint& q : neighbours)
                {
                    // Tested before truncation, because -0.5 would otherwise become column 0 and
                    // pass as inside.
                    if (!(q.x >= 0.0f && q.y >= 0.0f && q.x < float(width) && q.y < float(height)))
                        continue;
                    const int qx = int(q.x), qy = int(q.y);
                    uint8_t& seen = visited[size_t(qy) * size_t(width) + size_t(qx)];
                    if (seen != 0 || !inMask(qx, qy))
                        continue;
                    // Marking on entry to the queue rather than on removal lets each pixel enter
                    // once per walk, which bounds the queue by the pixel count.
                    seen = 1;
                    queue.push_back(q);
                    boxLeft = std::min(boxLeft, qx);
                    boxRight = std::max(boxRight, qx);
                    boxTop = std::min(boxTop, qy);
                    boxBottom = std::max(boxBottom, qy);
                }
            }
            if (haveCandidate)
            {
                segments.emplace_back(x, y, candidate.x, candidate.y);
                // Drawn so that later seeds lying on this segment are skipped; walks from other
                // seeds may still cross it.
                used.drawLine(x, y, candidate.x, candidate.y, 255);
            }
        }
}
