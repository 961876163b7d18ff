#pragma once
// How closely a drawing's strokes follow the structure of the photo they were drawn from.
#include "foundation/SxImageRgbaBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

/** The mean angle, in degrees, between the strongest edges (the top 2 %) of the blurred photo and
    the stroke nearest to each (within 40 pixels), for strokes that should lie along the photo's
    contours. Stroke has x, y (its centre) and orientation. */
template <typename Stroke>
double meanEdgeAngleDifference(const SxImageRgbaBytes& blurredPhoto, const std::vector<Stroke>& strokes)
{
    const int w = blurredPhoto.width, h = blurredPhoto.height;
    std::vector<float> lum(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const SxPixel p = blurredPhoto.getPixel(x, y);
            lum[size_t(y) * size_t(w) + size_t(x)] = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
        }
    std::vector<std::pair<float, int>> edges;
    for (int y = 2; y < h - 2; y += 2)
        for (int x = 2; x < w - 2; x += 2)
        {
            const float gx = lum[size_t(y) * w + x + 1] - lum[size_t(y) * w + x - 1];
            const float gy = lum[size_t(y + 1) * w + x] - lum[size_t(y - 1) * w + x];
            edges.push_back({gx * gx + gy * gy, y * w + x});
        }
    std::sort(edges.begin(), edges.end(), std::greater<>());
    edges.resize(edges.size() / 50);
    // The strokes of a coarse grid of cells, so each edge point finds its neighbours quickly.
    const float cell = 40.0f;
    const int cols = int(w / cell) + 1, rows = int(h / cell) + 1;
    std::vector<std::vector<int>> grid(size_t(cols * rows));
    for (int i = 0; i < int(strokes.size()); ++i)
    {
        const auto& s = strokes[size_t(i)];
        const int cx = int(s.x / cell), cy = int(s.y / cell);
        if (cx >= 0 && cy >= 0 && cx < cols && cy < rows)
            grid[size_t(cy * cols + cx)].push_back(i);
    }
    double totalDifference = 0;
    int measured = 0;
    for (const auto& edge : edges)
    {
        const int x = edge.second % w, y = edge.second / w;
        const float gx = lum[size_t(y) * w + x + 1] - lum[size_t(y) * w + x - 1];
        const float gy = lum[size_t(y + 1) * w + x] - lum[size_t(y - 1) * w + x];
        const double along = std::atan2(gy, gx) + M_PI / 2.0;
        int nearest = -1;
        float best = cell * cell;
        const int cx = int(x / cell), cy = int(y / cell);
        for (int j = std::max(0, cy - 1); j <= std::min(rows - 1, cy + 1); ++j)
            for (int i = std::max(0, cx - 1); i <= std::min(cols - 1, cx + 1); ++i)
                for (int index : grid[size_t(j * cols + i)])
                {
                    const auto& s = strokes[size_t(index)];
                    const float d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
                    if (d < best)
                        best = d, nearest = index;
                }
        if (nearest < 0)
            continue;
        double difference = std::fmod(std::fabs(double(strokes[size_t(nearest)].orientation) - along), M_PI);
        difference = std::min(difference, M_PI - difference);
        totalDifference += difference;
        ++measured;
    }
    EXPECT_GT(measured, 100);
    return totalDifference / std::max(1, measured) * 180.0 / M_PI;
}
