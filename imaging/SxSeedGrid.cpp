/*
 * Walks a grid of spacing-sized cells and shifts each grid point by two draws from the shared
 * generator, which is reseeded only once the sizes are accepted.
 */
#include "imaging/SxSeedGrid.h"

#include "imaging/SxRandom.h"

std::vector<SxPoint> jitteredGridPoints(int width, int height, int spacing, int seed)
{
    std::vector<SxPoint> points;
    if (spacing <= 0)
        return points;
    const float step = static_cast<float>(spacing);
    const float columnCount = static_cast<float>(width) / step + 2.0f;
    const float rowCount = static_cast<float>(height) / step + 2.0f;
    constexpr float kMaxPoints = static_cast<float>(1 << 26);
    // Checked in float before the casts to int, so an oversized grid cannot overflow them or the
    // reserve.
    if (!(columnCount >= 1.0f && rowCount >= 1.0f && columnCount * rowCount <= kMaxPoints))
        return points;
    const int columns = static_cast<int>(columnCount);
    const int rows = static_cast<int>(rowCount);
    seedSharedRandom(seed);
    points.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    const float half = step * 0.5f;
    for (int r = 0; r < rows; ++r)
    {
        const float y0 = static_cast<float>(static_cast<long long>(r) * spacing);
        for (int k = 0; k < columns; ++k)
        {
            const float x0 = static_cast<float>(static_cast<long long>(k) * spacing);
            // Spacing 10, column 3 and a draw of 0.2 give 2 - 5 + 30 = 27; the cast cuts towards
            // zero.
            const float x = static_cast<float>(static_cast<int>(sharedRandomFloat() * step - half + x0));
            const float y = static_cast<float>(static_cast<int>(sharedRandomFloat() * step - half + y0));
            points.emplace_back(x, y);
        }
    }
    return points;
}
