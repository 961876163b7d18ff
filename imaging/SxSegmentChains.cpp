#include "imaging/SxSegmentChains.h"

#include "imaging/SxBezierCurve.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxRandom.h"
#include "imaging/SxStrokeGeneratorSupport.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace
{
constexpr float chainReach = 5.0f;         // a follower starts closer than this to the chain's end
constexpr float chainAxisReach = 8.75f;    // and within this along each axis
constexpr float chainTurn = 0.875f;        // and turns by less than this (radians)
constexpr float loneSegmentLength = 10.0f; // an unchained segment must be longer to draw
constexpr int piecesPerChain = 5;

/** Segments by the grid cell of their start, so a chain's end finds its followers without
    walking the whole list. Each cell lists its segments in list order. */
class SegmentStarts
{
public:
    explicit SegmentStarts(const std::vector<SxSegment>& list) : segments(list)
    {
        directions.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            directions.push_back(directionOf(list[i]));
            cells[keyOf(cellOf(list[i].mPt1.x), cellOf(list[i].mPt1.y))].push_back(int(i));
        }
    }

    static float directionOf(const SxSegment& s) noexcept
    {
        return std::atan2(s.mPt2.x - s.mPt1.x, s.mPt2.y - s.mPt1.y);
    }

    float direction(int i) const noexcept { return directions[size_t(i)]; }

    /** The first segment at index from or later that continues a chain ending at end in the
        direction, or -1. */
    int nextFollower(const SxPoint& end, float direction, int from) const
    {
        const long long cx = cellOf(end.x), cy = cellOf(end.y);
        int best = -1;
        for (long long dy = -1; dy <= 1; ++dy)
            for (long long dx = -1; dx <= 1; ++dx)
            {
                const auto found = cells.find(keyOf(cx + dx, cy + dy));
                if (found == cells.end())
                    continue;
                const std::vector<int>& list = found->second;
                for (auto it = std::lower_bound(list.begin(), list.end(), from); it != list.end(); ++it)
                {
                    if (best != -1 && *it >= best)
                        break;
                    if (follows(end, direction, *it))
                    {
                        best = *it;
                        break;
                    }
                }
            }
        return best;
    }

private:
    const std::vector<SxSegment>& segments;
    std::vector<float> directions;
    std::unordered_map<long long, std::vector<int>> cells;

    static long long cellOf(float v) noexcept
    {
        // Cells as wide as the reach: a follower's start lies in the 3 x 3 cells around the end.
        // Far-off or invalid positions share the outermost cells instead of overflowing the key.
        const double cell = std::floor(double(v) / double(chainReach));
        return cell > -1e9 ? (cell < 1e9 ? (long long)cell : 1000000000LL) : -1000000000LL;
    }
    static long long keyOf(long long x, long long y) noexcept { return x * 0x100000000LL + y; }

    bool follows(const SxPoint& end, float direction, int i) const noexcept
    {
        const SxPoint& start = segments[size_t(i)].mPt1;
        return std::fabs(end.x - start.x) < chainAxisReach && std::fabs(end.y - start.y) < chainAxisReach &&
               end.distanceTo(start) < chainReach && std::fabs(direction - directions[size_t(i)]) < chainTurn;
    }
};

/** The anchors of the chain started by segment first: its ends, then the end of every segment that
    continues the chain, found in two passes over the list in order. */
SxPointVector chainFrom(const std::vector<SxSegment>& segments, const SegmentStarts& starts, int first)
{
    SxPointVector anchors{segments[size_t(first)].mPt1, segments[size_t(first)].mPt2};
    float direction = starts.direction(first);
    const int count = int(segments.size());
    for (int pass = 0; pass < 2; ++pass)
        for (int from = 0; from < count;)
        {
            const int next = starts.nextFollower(anchors.back(), direction, from);
            if (next < 0)
                break;
            anchors.push_back(segments[size_t(next)].mPt2);
            direction = starts.direction(next);
            from = next + 1;
        }
    return anchors;
}

} // namespace

int segmentVisitStride(int count, int density)
{
    // No density, or no segments, must not divide by zero: every segment is visited.
    if (density <= 0 || count <= 0)
        return 1;
    const double visits = double(density) * 0.01 * double(count) * 0.1;
    const int a = std::max(int(std::min(double(count) / visits, 1e9)), 1);
    return std::max(int(double(a) / 1.5), 1);
}

namespace
{
std::vector<int> visitedSegments(int count, int density)
{
    const int stride = segmentVisitStride(count, density);
    std::vector<int> visited;
    for (int i = 0; i < count; i = int(float(i) + float(stride)))
        visited.push_back(i);
    return visited;
}
} // namespace

void chainSegmentsIntoStrokes(const SxImageRgbaBytes& picture, const std::vector<SxSegment>& segments, int density,
                              int seed, float diameter, SxStrokeList& strokes)
{
    if (segments.empty())
        return;
    const SegmentStarts starts(segments);
    const std::vector<int> visited = visitedSegments(int(segments.size()), density);

    // The chain searches are independent; the jitter draws below must stay in order.
    std::vector<SxPointVector> chains(visited.size());
    runInBands(int(visited.size()), 64,
               [&](int begin, int end)
               {
                   for (int v = begin; v < end; ++v)
                       chains[size_t(v)] = chainFrom(segments, starts, visited[size_t(v)]);
               });

    const size_t firstNew = strokes.size();
    int k = 0;
    SxBezierCurve curve;
    for (size_t v = 0; v < visited.size(); ++v)
    {
        SxPointVector& anchors = chains[v];
        if (anchors.size() == 2)
        {
            const SxSegment& lone = segments[size_t(visited[v])];
            if (lone.mPt1.distanceTo(lone.mPt2) > loneSegmentLength)
                appendGeneratedStroke(strokes, picture, {lone.mPt1, lone.mPt2}, pixelAtTruncated(picture, lone.mPt2));
            continue;
        }
        curve.points.clear();
        for (SxPoint& anchor : anchors)
        {
            anchor.y += randomAtCoordinate(k, seed) * 5.0f - 2.5f;
            anchor.x += randomAtCoordinate(k + 1, seed) * 5.0f - 2.5f;
            k += 2;
            curve.points.push_back({anchor, {}, {}});
        }
        SxPointVector line;
        curve.flattenThroughAnchors(line, 5.0f);
        const int m = int(line.size());
        const float p = float(m) / float(piecesPerChain);
        for (int piece = 0; piece < piecesPerChain; ++piece)
        {
            SxPointVector points;
            for (int i = int(p * float(piece)); i < m && float(i) <= p * float(piece + 1); ++i)
                points.push_back(line[size_t(i)]);
            if (points.empty())
                continue;
            const SxPixel colour = pixelAtTruncated(picture, middlePointOf(points));
            appendGeneratedStroke(strokes, picture, std::move(points), colour);
        }
    }
    for (size_t i = firstNew; i < strokes.size(); ++i)
        strokes[i].mDiameter = diameter;
}
