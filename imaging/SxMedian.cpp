/*
 * Takes a per-channel median by counting the window's values in 256-level histograms and reading
 * off the middle one. Each band of rows owns its histograms and row pointers and writes only its
 * own output rows. Within a row the window is counted in full once, then slid by one leaving and
 * one entering column, and histogramLevelAt turns the counts into a level.
 */
#include "imaging/SxMedian.h"

#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

int histogramLevelAt(const int histogram[256], int count)
{
    int sum = 0;
    for (int level = 0; level < 256; ++level)
    {
        sum += histogram[level];
        if (sum >= count)
            return level;
    }
    return 0;
}

void medianFilterRgbaSliding(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius)
{
    if (radius == 0.0f || 3.0f * radius > static_cast<float>(destination.width) ||
        3.0f * radius > static_cast<float>(destination.height))
    {
        if (&source != &destination)
            destination.copyFrom(source);
        return;
    }
    std::unique_ptr<SxImageRgbaBytes> copy;
    // In place, later windows would otherwise read pixels that are already filtered.
    if (&source == &destination)
        copy = std::make_unique<SxImageRgbaBytes>(source);
    const SxImageRgbaBytes& s = copy ? *copy : source;

    const int r = std::max(0, static_cast<int>(std::round(radius)));
    const int side = 2 * r + 1;
    // The side is odd, so rounding half the window up gives its exact middle: radius 1 has 9
    // values, and 4.5 becomes the fifth smallest.
    const int threshold = static_cast<int>(std::ceil(static_cast<double>(side) * side * 0.5));
    const int W = std::min(s.width, destination.width);
    const int H = std::min(s.height, destination.height);
    if (W <= 0 || H <= 0)
        return;

    runInBands(
        H, 16,
        [&](int y0, int y1)
        {
            std::vector<int> histograms(3 * 256);
            std::vector<const uint8_t*> windowRows(static_cast<size_t>(side));
            for (int y = y0; y < y1; ++y)
            {
                for (int k = 0; k < side; ++k)
                    windowRows[static_cast<size_t>(k)] = s.getLinePointer(std::clamp(y - r + k, 0, s.height - 1));
                std::fill(histograms.begin(), histograms.end(), 0);
                auto addColumn = [&](int column, int delta)
                {
                    // Clamping repeats the edge column both when it enters and when it leaves, so
                    // a count taken away is one that was added.
                    const size_t offset = static_cast<size_t>(std::clamp(column, 0, s.width - 1)) * 4;
                    for (const uint8_t* row : windowRows)
                        for (int c = 0; c < 3; ++c)
                            histograms[static_cast<size_t>(c * 256 + row[offset + 1 + static_cast<size_t>(c)])] +=
                                delta;
                };
                for (int column = -r; column <= r; ++column)
                    addColumn(column, 1);
                uint8_t* out = destination.getLinePointer(y);
                for (int x = 0; x < W; ++x)
                {
                    if (x > 0)
                    {
                        addColumn(x - r - 1, -1);
                        addColumn(x + r, 1);
                    }
                    // Byte 0 of a pixel is skipped here and in the counting, which leaves the
                    // destination's alpha alone.
                    for (int c = 0; c < 3; ++c)
                        out[static_cast<size_t>(x) * 4 + 1 + static_cast<size_t>(c)] =
                            static_cast<uint8_t>(histogramLevelAt(histograms.data() + c * 256, threshold));
                }
            }
        });
}
