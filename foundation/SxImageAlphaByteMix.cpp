#include "foundation/SxImageAlphaByte.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"

#include <algorithm>

namespace
{
/** Calls combine(value, otherValue) for every value of the mask's overlap with another plane of
    otherWidth x otherHeight whose values lie stride bytes apart in rows of otherWidth * stride
    bytes; rows on all cores. */
template <typename Combine>
void combineOverlap(SxImageAlphaByte& mask, const uint8_t* otherData, int otherWidth, int otherHeight, int stride,
                    Combine combine) noexcept
{
    const int w = std::min(mask.width, otherWidth);
    const int h = std::min(mask.height, otherHeight);
    if (w <= 0 || h <= 0 || mask.data == nullptr || otherData == nullptr)
        return;
    sxParallelBands(h, sxMinRowsPerBand(w),
                    [&](int y0, int y1)
                    {
                        for (int y = y0; y < y1; ++y)
                        {
                            uint8_t* v = mask.getLinePointer(y);
                            const uint8_t* o = otherData + size_t(y) * size_t(otherWidth) * size_t(stride);
                            for (int x = 0; x < w; ++x)
                                v[x] = combine(v[x], o[size_t(x) * size_t(stride)]);
                        }
                    });
}

template <typename Combine>
void combineOverlap(SxImageAlphaByte& mask, const SxImageAlphaByte& other, Combine combine) noexcept
{
    combineOverlap(mask, other.data, other.width, other.height, 1, combine);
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

void SxImageAlphaByte::multiplyByAlphaOf(const SxImageRgbaBytes& image) noexcept
{
    // Alpha is the first byte of each four-byte pixel.
    combineOverlap(*this, image.data, image.width, image.height, 4,
                   [](uint8_t v, uint8_t a) { return static_cast<uint8_t>(float(a) / 255.0f * float(v)); });
}
