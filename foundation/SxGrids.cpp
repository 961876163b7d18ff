/*
 * Allocates, copies and converts two kinds of row-major grid, one of floats and one of 16-bit
 * values. Storage comes zeroed from one shared helper that also clears the size on failure, so a
 * grid is either usable or 0 x 0 with null data. The copying and converting methods test for null
 * data first and then work on the overlap of the two sizes, leaving values outside it as they
 * were. Mask bytes enter the 16-bit grid through setFromMask and return through writeToMask, which
 * restores the same bytes when the values were not changed in between. Only the float grid can
 * borrow storage, so only its destructor has to ask whether to free.
 */
#include "foundation/SxGrids.h"

#include "foundation/SxImageAlphaByte.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// The limit is exclusive: 2^30 values are refused, and 2^30 - 1 floats come to just under 4 GiB.
constexpr size_t maxGridValueCount = size_t(1) << 30;

/** Zeroed storage for width x height values of the given size, or null (with the size cleared)
    when the size is negative, too large or cannot be allocated. */
void* allocateGrid(int& width, int& height, size_t valueSize)
{
    // The signs must be tested before the product, because a negative int converted to size_t
    // becomes a huge number.
    if (width <= 0 || height <= 0 || size_t(width) * size_t(height) >= maxGridValueCount)
    {
        width = height = 0;
        return nullptr;
    }
    void* values = std::calloc(size_t(width) * size_t(height), valueSize);
    if (values == nullptr)
        width = height = 0;
    return values;
}

/** The overlap of two row-major grids copied row by row. */
template <typename T> void copyOverlap(T* dst, int dstWidth, int dstHeight, const T* src, int srcWidth, int srcHeight)
{
    // Null on either side makes the copy a no-op, so callers may pass empty grids. Equal pointers
    // must leave here because memcpy may not be given overlapping ranges.
    if (dst == nullptr || src == nullptr || dst == src)
        return;
    if (dstWidth == srcWidth && dstHeight == srcHeight)
    {
        std::memcpy(dst, src, size_t(dstWidth) * size_t(dstHeight) * sizeof(T));
        return;
    }
    const int w = std::min(dstWidth, srcWidth), h = std::min(dstHeight, srcHeight);
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + size_t(y) * size_t(dstWidth), src + size_t(y) * size_t(srcWidth),
                    size_t(std::max(w, 0)) * sizeof(T));
}

/** int(v) for a float that may lie far outside the int range. */
int truncClamped(float v) noexcept
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
    // instead of reaching the int conversion.
    if (!(v > -2.0e9f))
        return -2000000000;
    if (v > 2.0e9f)
        return 2000000000;
    return int(v);
}
} // namespace

SxFloatGrid::SxFloatGrid(int w, int h) : width(w), height(h)
{
    // The members are passed by reference, so a refused or failed allocation resets width and
    // height along with data.
    data = static_cast<float*>(allocateGrid(width, height, sizeof(float)));
    ownsData = data != nullptr;
}

SxFloatGrid::SxFloatGrid(float* values, int w, int h) noexcept
{
    // Leaving early keeps the member defaults, which are an empty grid. On success ownsData stays
    // false, so the caller must keep the floats alive for as long as the grid uses them.
    if (values == nullptr || w <= 0 || h <= 0 || size_t(w) * size_t(h) >= maxGridValueCount)
        return;
    data = values;
    width = w;
    height = h;
}

SxFloatGrid::SxFloatGrid(const SxFloatGrid& other) : SxFloatGrid(other.width, other.height)
{
    copyFrom(other);
}

SxFloatGrid::~SxFloatGrid()
{
    if (ownsData)
        std::free(data);
}

void SxFloatGrid::copyFrom(const SxFloatGrid& source) noexcept
{
    copyOverlap(data, width, height, source.data, source.width, source.height);
}

void SxFloatGrid::blitFrom(const SxFloatGrid& source, float left, float top, float right, float bottom, float x,
                           float y) noexcept
{
    if (data == nullptr || source.data == nullptr)
        return;
    // The offset turns source columns into columns here: with left = 2 and x = 5, ox is 3, so
    // column 5 here reads source column 2.
    const int ox = truncClamped(x - left), oy = truncClamped(y - top);
    // Whole-grid shortcut: it needs equal sizes, no offset and edges that cover everything, so
    // that the result equals the clipped copy below.
    if (source.width == width && source.height == height && ox == 0 && oy == 0 && truncClamped(x) <= 0 &&
        truncClamped(y) <= 0 && truncClamped(right) >= width - 1 && truncClamped(bottom) >= height - 1)
    {
        copyFrom(source);
        return;
    }
    // Work in 64 bits so offsets near the int limits cannot overflow.
    const long long x0 = std::max({(long long)truncClamped(x), 0LL, (long long)ox});
    // The last column is the nearest of three limits. With ox = 3, right = 6, width 10 and a
    // source 8 wide, they are 9, 9 and 10, so x1 is 9.
    const long long x1 =
        std::min({(long long)ox + truncClamped(right), (long long)width - 1, (long long)source.width - 1 + ox});
    const long long y0 = std::max({(long long)truncClamped(y), 0LL, (long long)oy});
    const long long y1 =
        std::min({(long long)oy + truncClamped(bottom), (long long)height - 1, (long long)source.height - 1 + oy});
    // An empty overlap must stop here, since a negative x1 - x0 + 1 would turn into an enormous
    // byte count.
    if (x1 < x0 || y1 < y0)
        return;
    for (long long j = y0; j <= y1; ++j)
        std::memcpy(data + size_t(j) * size_t(width) + size_t(x0),
                    source.data + size_t(j - oy) * size_t(source.width) + size_t(x0 - ox),
                    size_t(x1 - x0 + 1) * sizeof(float));
}

void SxFloatGrid::setFromAlpha(const SxImageAlphaByte& mask) noexcept
{
    if (data == nullptr || mask.data == nullptr)
        return;
    const int w = std::min(width, mask.width), h = std::min(height, mask.height);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* in = mask.getLinePointer(y);
        float* out = getLinePointer(y);
        for (int x = 0; x < w; ++x)
            out[x] = float(in[x]) / 255.0f;
    }
}

void getFloatGridRange(const SxFloatGrid& grid, float& minimum, float& maximum) noexcept
{
    // NaN values fail both comparisons and leave the range alone. The starting values take part in
    // the result: a grid filled with 70000 reports 65535 to 70000.
    float lo = 65535.0f, hi = -65535.0f;
    const size_t n = grid.data != nullptr ? grid.valueCount() : 0;
    for (size_t i = 0; i < n; ++i)
    {
        lo = std::min(lo, grid.data[i]);
        hi = std::max(hi, grid.data[i]);
    }
    minimum = lo;
    maximum = hi;
}

SxUShortGrid::SxUShortGrid(int w, int h) : width(w), height(h)
{
    data = static_cast<uint16_t*>(allocateGrid(width, height, sizeof(uint16_t)));
}

SxUShortGrid::SxUShortGrid(const SxUShortGrid& other) : SxUShortGrid(other.width, other.height)
{
    copyFrom(other);
}

SxUShortGrid::~SxUShortGrid()
{
    // No ownership flag is needed, as data is either null, which free accepts, or came from
    // calloc.
    std::free(data);
}

void SxUShortGrid::copyFrom(const SxUShortGrid& other) noexcept
{
    copyOverlap(data, width, height, other.data, other.width, other.height);
}

void SxUShortGrid::setFromMask(const SxImageAlphaByte& mask) noexcept
{
    if (data == nullptr || mask.data == nullptr)
        return;
    const int w = std::min(width, mask.width), h = std::min(height, mask.height);
    for (int y = 0; y < h; ++y)
    {
        // The added 255 fills the low byte, so 128 becomes 33023 and shifting right by 8 gives 128
        // again.
        const uint8_t* in = mask.getLinePointer(y);
        uint16_t* out = getLinePointer(y);
        for (int x = 0; x < w; ++x)
            out[x] = uint16_t(in[x] * 256 + 255);
    }
}

void SxUShortGrid::writeToMask(SxImageAlphaByte& mask) const noexcept
{
    if (data == nullptr || mask.data == nullptr)
        return;
    const int w = std::min(width, mask.width), h = std::min(height, mask.height);
    for (int y = 0; y < h; ++y)
    {
        const uint16_t* in = getLinePointer(y);
        uint8_t* out = mask.getLinePointer(y);
        for (int x = 0; x < w; ++x)
            out[x] = uint8_t(in[x] >> 8);
    }
}
