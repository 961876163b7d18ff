/*
 * Splits filter rows over the worker pool, clips working rectangles and mixes images. Two ways of
 * splitting exist: runInBands leaves the cut to the pool and obeys the process-wide thread limit,
 * while runInCoreBands makes a fixed cut from the core count and does not consult that limit. Both
 * return only when the work is done, so callers may pass lambdas that capture locals by reference.
 */
#include "imaging/SxFilterSupport.h"

#include "foundation/SxParallel.h"
#include "foundation/SxUtilities.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
std::atomic<int> threadLimit{0};
} // namespace

int imagingThreadLimit()
{
    const int cores = std::max(1, getCachedNumCpus());
    const int limit = threadLimit.load();
    // Only 1 is told apart: a limit of 4 on 8 cores still gives 8.
    return limit == 1 ? 1 : cores;
}

void setImagingThreadLimit(int n)
{
    threadLimit = n > 0 ? n : 0;
}

void runInBands(int count, int minPerBand, const std::function<void(int, int)>& work)
{
    if (count <= 0)
        return;
    if (imagingThreadLimit() == 1)
    {
        work(0, count);
        return;
    }
    sxParallelBands(count, std::max(1, minPerBand), work);
}

void runInCoreBands(int height, int maxBands, const std::function<void(int, int)>& work)
{
    if (height <= 0)
        return;
    const int cores = getCachedNumCpus();
    std::vector<std::pair<int, int>> bands;
    if (cores >= 3 && maxBands >= 4)
    {
        // The last quarter takes the remainder: height 10 gives q = 2 and rows 0-1, 2-3, 4-5 and
        // 6-9. At height 3, q is 0 and the first three bands are empty, hence the removal below.
        const int q = height / 4;
        bands = {{0, q - 1}, {q, 2 * q - 1}, {2 * q, 3 * q - 1}, {3 * q, height - 1}};
    }
    else if (cores >= 2 && maxBands >= 2)
    {
        bands = {{0, height / 2 - 1}, {height / 2, height - 1}};
    }
    else
    {
        bands = {{0, height - 1}};
    }
    bands.erase(std::remove_if(bands.begin(), bands.end(), [](const auto& b) { return b.second < b.first; }),
                bands.end());
    sxParallelBands(int(bands.size()), 1,
                    [&](int begin, int end)
                    {
                        for (int i = begin; i < end; ++i)
                            work(bands[size_t(i)].first, bands[size_t(i)].second);
                    });
}

SxPixelSpan intersectWithImage(const SxRect* rect, int width, int height) noexcept
{
    SxPixelSpan span;
    if (width <= 0 || height <= 0)
        return span;
    span.right = width - 1;
    span.bottom = height - 1;
    if (rect == nullptr)
        return span;
    // Compare in float before truncating so huge values cannot overflow the int conversion.
    auto clampToInt = [](float v, int lo, int hi)
    {
        if (!(v >= static_cast<float>(lo)))
            return lo;
        if (v >= static_cast<float>(hi))
            return hi;
        return static_cast<int>(v);
    };
    // The clamp range reaches one pixel past each side so that outside rectangles stay outside:
    // right = -5 becomes -1, left of 0, and left = 500 on width 100 becomes 100, right of 99.
    // Clamping straight to the image would leave a one-pixel strip.
    span.left = std::max(0, clampToInt(rect->left, -1, width));
    span.top = std::max(0, clampToInt(rect->top, -1, height));
    span.right = std::min(width - 1, clampToInt(rect->right, -1, width));
    span.bottom = std::min(height - 1, clampToInt(rect->bottom, -1, height));
    return span;
}

void mixRgbaTowards(SxImageRgbaBytes& image, const SxImageRgbaBytes& other, float f)
{
    const int w = std::min(image.width, other.width);
    const int h = std::min(image.height, other.height);
    runInBands(h, 64,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* d = image.getLinePointer(y);
                       const uint8_t* o = other.getLinePointer(y);
                       for (int i = 0; i < w * 4; ++i)
                       {
                           // Truncation can stall small steps: 10 moved toward 11 by 0.5 gives
                           // 10.5 and stays 10. The clamp matters when f lies outside 0..1 and the
                           // value overshoots.
                           const float v = static_cast<float>(d[i]) + static_cast<float>(o[i] - d[i]) * f;
                           d[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
                       }
                   }
               });
}
