#include "foundation/SxImageAlphaByte.h"

#include "foundation/SxParallel.h"

#include <algorithm>

namespace
{
/** Calls combine(value, otherValue) for every value of the two masks' overlap, rows on all cores. */
template <typename Combine>
void combineOverlap(SxImageAlphaByte& mask, const SxImageAlphaByte& other, Combine combine) noexcept
{
    const int w = std::min(mask.width, other.width);
    const int h = std::min(mask.height, other.height);
    if (w <= 0 || h <= 0)
        return;
    sxParallelBands(h, sxMinRowsPerBand(w),
                    [&](int y0, int y1)
                    {
                        for (int y = y0; y < y1; ++y)
                        {
                            uint8_t* v = mask.getLinePointer(y);
                            const uint8_t* o = other.getLinePointer(y);
                            for (int x = 0; x < w; ++x)
                                v[x] = combine(v[x], o[x]);
                        }
                    });
}
} // namespace

void SxImageAlphaByte::mixWith(const SxImageAlphaByte& other, float f) noexcept
{
    const int e = static_cast<int>(f * 256.0f);
    const int keep = 256 - e;
    combineOverlap(*this, other,
                   [=](uint8_t v, uint8_t o) { return static_cast<uint8_t>((keep * v + e * o + 127) >> 8); });
}

void SxImageAlphaByte::subtract(const SxImageAlphaByte& other) noexcept
{
    combineOverlap(*this, other, [](uint8_t v, uint8_t o) { return static_cast<uint8_t>(v > o ? v - o : 0); });
}
