#include "foundation/SxRasterise.h"

#include "foundation/SxImageAlphaByte.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Far beyond any canvas, and small enough that the edge arithmetic never overflows.
constexpr float coordinateLimit = 1048576.0f;

int truncClamped(float v) noexcept
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, -coordinateLimit, coordinateLimit));
}

struct Edge
{
    int x;      // at the current row
    int yLower; // the edge is active up to but excluding this row
    int dx;
    int dy; // > 0
    int error;
    int yUpper;
};

// Steps an edge's x to the next row: an integer walk of dx / dy per row.
void stepEdge(Edge& e) noexcept
{
    const int n = e.dx / e.dy;
    int err = 2 * e.dx + e.error - 2 * e.dy * n;
    e.x += n;
    if (err > e.dy || err < -e.dy)
    {
        if (e.dx <= 0)
        {
            e.x -= 1;
            err += 2 * e.dy;
        }
        else
        {
            e.x += 1;
            err -= 2 * e.dy;
        }
    }
    e.error = err;
}
} // namespace

void fillPolygonIntoMask(SxPointVector& polygon, SxImageAlphaByte& mask, uint8_t value)
{
    if (polygon.empty())
        return;
    const SxPoint first = polygon.front();
    const SxPoint last = polygon.back();
    if (first.x != last.x || first.y != last.y)
        polygon.push_back(first);

    const size_t n = polygon.size();
    std::vector<int> xs(n), ys(n);
    int minY = 5000000, maxY = 0;
    for (size_t i = 0; i < n; ++i)
    {
        xs[i] = truncClamped(polygon[i].x);
        ys[i] = truncClamped(polygon[i].y);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }

    // Edges by their upper row; within a row the later edge comes first.
    std::vector<Edge> edges;
    edges.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        const size_t j = (i + 1) % n;
        if (ys[i] == ys[j])
            continue; // horizontal edges cross no row
        const bool down = ys[i] < ys[j];
        const int xUpper = down ? xs[i] : xs[j], yUpper = down ? ys[i] : ys[j];
        const int xLower = down ? xs[j] : xs[i], yLower = down ? ys[j] : ys[i];
        edges.push_back({xUpper, yLower, xLower - xUpper, yLower - yUpper, 0, yUpper});
    }
    std::reverse(edges.begin(), edges.end());
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.yUpper < b.yUpper; });

    // Rows below the mask change nothing, so the walk stops at its last row.
    const int lastRow = std::min(maxY, mask.height - 1);
    std::vector<Edge> active;
    size_t nextEdge = 0;
    for (int y = minY; y <= lastRow; ++y)
    {
        size_t kept = 0;
        for (size_t k = 0; k < active.size(); ++k)
        {
            Edge e = active[k];
            if (e.yLower == y)
                continue;
            if (e.dx != 0)
                stepEdge(e);
            active[kept++] = e;
        }
        active.resize(kept);

        for (; nextEdge < edges.size() && edges[nextEdge].yUpper == y; ++nextEdge)
        {
            const Edge& e = edges[nextEdge];
            // Before the first edge further right, or at the same x with a steeper-left slope.
            auto at = std::find_if(active.begin(), active.end(),
                                   [&](const Edge& old) {
                                       return old.x > e.x ||
                                              (old.x == e.x && (long long)e.dy * old.dx >= (long long)e.dx * old.dy);
                                   });
            active.insert(at, e);
        }

        if (y < 0)
            continue;
        uint8_t* row = mask.data + size_t(y) * size_t(mask.width);
        for (size_t k = 0; k + 1 < active.size(); k += 2)
        {
            const int from = std::max(active[k].x + 1, 0);
            const int to = std::min(active[k + 1].x - 1, mask.width - 1);
            if (from <= to)
                std::fill(row + from, row + to + 1, value);
        }
    }
}

void fillPolygonIntoMask(PointList& polygon, SxImageAlphaByte& mask, uint8_t value)
{
    fillPolygonIntoMask(polygon.points, mask, value);
}
