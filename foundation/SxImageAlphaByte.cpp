/*
 * Holds and edits an 8-bit mask: filling, tone changes, combining with another mask, turning by
 * right angles and drawing lines. The mask owns one buffer, and methods that replace it build the
 * new one first and hand it to adopt, which frees the old one and sets data and size together.
 * Rectangle operations turn their bounds into an inclusive integer span and run a small per-value
 * function over it through mapSpan or combineSpan. The clipped span suits any rectangle, while the
 * given span relies on the caller to stay inside both masks. Larger conversions and the blend
 * toward white are split into bands that write separate parts of the buffer.
 */
#include "foundation/SxImageAlphaByte.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"
#include "foundation/SxPixelBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// As the limit is exclusive, an accepted width * height is at most 2^31 - 1 and still fits an int,
// which setFromPixels depends on.
constexpr size_t maxAlphaByteCount = size_t(1) << 31;

uint8_t* allocateZeroed(int w, int h)
{
    // Signs come first, since a negative int would wrap when converted to size_t.
    if (w <= 0 || h <= 0 || size_t(w) * size_t(h) >= maxAlphaByteCount)
        return nullptr;
    return static_cast<uint8_t*>(sxAllocateZeroedPixels(size_t(w) * size_t(h)));
}

// Integer bounds of an optional rectangle: clipped to the image, or used as given.
struct Span
{
    // Both ends are inclusive, so x1 < x0 or y1 < y0 is an empty span and the loops over it do
    // nothing.
    int x0, y0, x1, y1;
};

Span clippedSpan(const SxRect* rect, int width, int height) noexcept
{
    // A null rectangle becomes an unset one, and clipTo is relied on to widen that to the whole
    // image.
    SxRect r = rect != nullptr ? *rect : SxRect();
    r.clipTo(0.0f, 0.0f, float(width - 1), float(height - 1));
    return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

// Nothing is clipped here: a rectangle reaching outside a mask would make combineSpan index beyond
// its rows.
Span givenSpan(const SxRect* rect, int width, int height) noexcept
{
    if (rect == nullptr)
        return {0, 0, width - 1, height - 1};
    return {int(rect->left), int(rect->top), int(rect->right), int(rect->bottom)};
}

inline uint8_t greyOf(const uint8_t* pixel) noexcept
{
    // Byte 0 is alpha and is skipped. The sum is taken in int because three bytes can reach 765;
    // 10, 20 and 31 give 61 / 3 = 20.
    return uint8_t((int(pixel[1]) + int(pixel[2]) + int(pixel[3])) / 3);
}

// v = op(v) over the span.
template <typename Op> void mapSpan(SxImageAlphaByte& mask, const Span& s, Op op) noexcept
{
    for (int y = s.y0; y <= s.y1; ++y)
    {
        uint8_t* row = mask.getLinePointer(y);
        for (int x = s.x0; x <= s.x1; ++x)
            row[x] = op(row[x]);
    }
}

// v = op(v, o) over the span, o the other mask's value at the same place.
template <typename Op>
void combineSpan(SxImageAlphaByte& mask, const SxImageAlphaByte& other, const Span& s, Op op) noexcept
{
    for (int y = s.y0; y <= s.y1; ++y)
    {
        uint8_t* row = mask.getLinePointer(y);
        const uint8_t* o = other.getLinePointer(y);
        for (int x = s.x0; x <= s.x1; ++x)
            row[x] = op(row[x], o[x]);
    }
}

// A new height x width buffer holding the mask's value (x, y) at index indexOf(x, y); null when it
// cannot be allocated.
template <typename IndexOf> uint8_t* quarterTurned(const SxImageAlphaByte& mask, IndexOf indexOf)
{
    // Width and height are swapped for the new buffer. indexOf must give each (x, y) its own index
    // below width * height, or values would be lost or written outside. The caller owns the
    // result.
    uint8_t* out = allocateZeroed(mask.height, mask.width);
    if (out == nullptr)
        return nullptr;
    for (int y = 0; y < mask.height; ++y)
    {
        const uint8_t* row = mask.getLinePointer(y);
        for (int x = 0; x < mask.width; ++x)
            out[indexOf(x, y)] = row[x];
    }
    return out;
}
} // namespace

//==================================================================================================

SxImageAlphaByte::SxImageAlphaByte() = default;

SxImageAlphaByte::SxImageAlphaByte(int w, int h)
{
    allocate(w, h);
}

// The base is default-constructed rather than copied, so the copy starts its own reference count.
// If the allocation fails, copyFrom sees null data and does nothing.
SxImageAlphaByte::SxImageAlphaByte(const SxImageAlphaByte& source) : SxSmartPtr()
{
    allocate(source.width, source.height);
    copyFrom(source);
}

SxImageAlphaByte::SxImageAlphaByte(const SxImageRgbaBytes& colour)
{
    setFromRgbaGrey(colour);
}

SxImageAlphaByte::~SxImageAlphaByte()
{
    std::free(data);
}

void SxImageAlphaByte::allocate(int w, int h)
{
    adopt(allocateZeroed(w, h), w, h);
}

void SxImageAlphaByte::adopt(uint8_t* buffer, int w, int h) noexcept
{
    // The old buffer goes first, so the new one must not be the current data. It must also be
    // releasable with std::free, as this class frees it later. A null buffer leaves the mask 0 x 0
    // whatever size was passed.
    std::free(data);
    data = buffer;
    width = buffer != nullptr ? w : 0;
    height = buffer != nullptr ? h : 0;
}

SxImageAlphaByte* SxImageAlphaByte::createCopy() const
{
    return new SxImageAlphaByte(*this);
}

void SxImageAlphaByte::setFromRgbaGrey(const SxImageRgbaBytes& colour)
{
    setFromPixels(colour, [](const uint8_t* pixel) { return greyOf(pixel); });
}

void SxImageAlphaByte::setFromAlpha(const SxImageRgbaBytes& colour)
{
    setFromPixels(colour, [](const uint8_t* pixel) { return pixel[0]; });
}

template <typename ValueOf> void SxImageAlphaByte::setFromPixels(const SxImageRgbaBytes& colour, ValueOf valueOf)
{
    // The old contents are gone from here on, even when the new allocation fails or the colour
    // image has no data.
    allocate(colour.width, colour.height);
    if (data == nullptr || colour.data == nullptr)
        return;
    const uint8_t* in = colour.data;
    uint8_t* out = data;
    // Bands are ranges of pixel indices, end exclusive. Each output byte depends only on its own
    // four input bytes, so bands need no locking.
    sxParallelBands(width * height, 1 << 18,
                    [in, out, valueOf](int begin, int end)
                    {
                        for (int i = begin; i < end; ++i)
                            out[i] = valueOf(in + size_t(i) * 4);
                    });
}

void SxImageAlphaByte::copyFrom(const SxImageAlphaByte& source) noexcept
{
    // The shared-data test keeps a mask copied onto itself away from memcpy, which does not allow
    // overlap.
    if (data == nullptr || source.data == nullptr || data == source.data)
        return;
    if (width == source.width && height == source.height)
    {
        std::memcpy(data, source.data, size_t(width) * size_t(height));
        return;
    }
    const int w = std::min(width, source.width);
    const int h = std::min(height, source.height);
    for (int y = 0; y < h; ++y)
        std::memcpy(getLinePointer(y), source.getLinePointer(y), size_t(w));
}

void SxImageAlphaByte::clearToZero() noexcept
{
    fill(0);
}

void SxImageAlphaByte::fill(uint8_t v) noexcept
{
    if (data != nullptr)
        std::memset(data, v, size_t(width) * size_t(height));
}

void SxImageAlphaByte::fillRect(float left, float top, float right, float bottom, uint8_t v) noexcept
{
    if (data == nullptr)
        return;
    const int x0 = int(left), y0 = int(top), x1 = int(right), y1 = int(bottom);
    // A reversed row range must leave here, as its negative length would become a huge size_t. A
    // reversed column range needs no test because the loop simply does not run.
    if (x1 < x0)
        return;
    for (int y = y0; y <= y1; ++y)
        std::memset(getLinePointer(y) + x0, v, size_t(x1 - x0 + 1));
}

void SxImageAlphaByte::fade(float amount, const SxRect* rect) noexcept
{
    if (data == nullptr)
        return;
    // With amount 0.25 a value of 200 becomes 150. The amount should lie in 0..1 so that the
    // product stays within a byte.
    const float keep = 1.0f - amount;
    mapSpan(*this, clippedSpan(rect, width, height), [keep](uint8_t v) { return uint8_t(float(v) * keep); });
}

void SxImageAlphaByte::invert(const SxRect* rect) noexcept
{
    if (data == nullptr)
        return;
    mapSpan(*this, clippedSpan(rect, width, height), [](uint8_t v) { return uint8_t(255 - v); });
}

void SxImageAlphaByte::screenWith(const SxImageAlphaByte& other, const SxRect* rect) noexcept
{
    if (data == nullptr || other.data == nullptr)
        return;
    // The added part is at most 255 - v, so the sum cannot pass 255. For v = 100 and o = 128 it is
    // 155 * 128 / 255 = 77, giving 177.
    combineSpan(*this, other, givenSpan(rect, width, height),
                [](uint8_t v, uint8_t o) { return uint8_t(v + (255 - v) * o / 255); });
}

void SxImageAlphaByte::multiplyBy(const SxImageAlphaByte& other, const SxRect* rect) noexcept
{
    if (data == nullptr || other.data == nullptr)
        return;
    // A value of 255 in the other mask leaves v unchanged and 0 clears it; v = 200 with o = 128
    // gives 100.
    combineSpan(*this, other, givenSpan(rect, width, height),
                [](uint8_t v, uint8_t o) { return uint8_t(float(o) / 255.0f * float(v)); });
}

void SxImageAlphaByte::blendTowardWhite(float amount) noexcept
{
    if (data == nullptr)
        return;
    // NaN is handled separately because clamp would let it through to the int conversion below.
    const float t = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
    uint8_t table[256];
    // The result depends only on the old value, so 256 entries replace the float work per pixel.
    // With t = 0.5, 100 becomes 100 + 77 = 177.
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(v + int(float(255 - v) * t));
    // The bands read the table by reference from this stack frame, so sxParallelBands must not
    // return before they have all finished. Each band writes only its own rows.
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [this, &table](int y0, int y1)
                    {
                        for (int y = y0; y < y1; ++y)
                        {
                            uint8_t* row = getLinePointer(y);
                            for (int x = 0; x < width; ++x)
                                row[x] = table[row[x]];
                        }
                    });
}

void SxImageAlphaByte::scaleValues(float factor) noexcept
{
    if (data == nullptr)
        return;
    uint8_t table[256];
    // Zero maps to zero for every factor, even an infinite one or NaN.
    table[0] = 0;
    for (int v = 1; v < 256; ++v)
    {
        // With factor 1.5, 100 becomes 150 and 200 reaches 300, which is stored as 255. A negative
        // factor gives 0.
        const float scaled = float(v) * factor;
        // Compare before converting: out-of-range floats must not reach the int conversion.
        table[v] = scaled >= 255.0f ? 255 : scaled <= 0.0f || std::isnan(scaled) ? 0 : uint8_t(int(scaled));
    }
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
        data[i] = table[data[i]];
}

SxRect SxImageAlphaByte::findBoundsAbove(uint8_t threshold) const noexcept
{
    // The bounds start inside out so that the first hit sets all four. With no hit they are
    // returned as they stand, which is how callers recognise an empty result. The comparison is
    // strict, so a threshold of 255 finds nothing.
    int minX = width, minY = height, maxX = 0, maxY = 0;
    for (int y = 0; y < height && data != nullptr; ++y)
    {
        const uint8_t* row = getLinePointer(y);
        for (int x = 0; x < width; ++x)
        {
            if (row[x] > threshold)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    return {float(minX), float(minY), float(maxX), float(maxY)};
}

void SxImageAlphaByte::setFromFloatPlane(const float* plane, int planeWidth, int planeHeight) noexcept
{
    if (data == nullptr || plane == nullptr || planeWidth <= 0 || planeHeight <= 0)
        return;
    if (planeWidth == width && planeHeight == height)
    {
        const size_t count = size_t(width) * size_t(height);
        for (size_t i = 0; i < count; ++i)
        {
            // Both limits are tested before the conversion, so only values that fit a byte are
            // converted. NaN fails both tests and becomes 0.
            const float c = plane[i] * 255.0f;
            data[i] = c >= 255.0f ? 255 : c > 0.0f ? uint8_t(c) : 0;
        }
        return;
    }
    const int w = std::min(width, planeWidth);
    const int h = std::min(height, planeHeight);
    for (int y = 0; y < h; ++y)
    {
        // The plane's rows are stepped by its own width, not the mask's, since the two differ
        // here.
        const float* in = plane + size_t(y) * size_t(planeWidth);
        uint8_t* out = getLinePointer(y);
        for (int x = 0; x < w; ++x)
        {
            const float c = in[x] * 255.0f;
            if (c > 255.0f)
            {
                out[x] = 255;
                continue;
            }
            float d = c > 0.0f ? c : 0.0f;
            if (d <= 1.0f)
                d *= 255.0f;
            out[x] = uint8_t(d);
        }
    }
}

void SxImageAlphaByte::rotateClockwise()
{
    if (data == nullptr)
        return;
    // (x, y) goes to (height - 1 - y, x) of a height-wide mask.
    const size_t h = size_t(height);
    // In a mask 3 wide and 2 high, (0, 0) goes to column 1 of row 0, index 1. When the new buffer
    // cannot be allocated the mask stays as it was.
    if (uint8_t* out = quarterTurned(*this, [h](int x, int y) { return size_t(x) * h + (h - 1 - size_t(y)); }))
        adopt(out, height, width);
}

void SxImageAlphaByte::rotateCounterClockwise()
{
    if (data == nullptr)
        return;
    // (x, y) goes to (y, width - 1 - x) of a height-wide mask.
    const int w = width;
    const size_t h = size_t(height);
    // In the same 3 by 2 mask, (0, 0) goes to column 0 of row 2, index 2 * 2 + 0 = 4.
    if (uint8_t* out = quarterTurned(*this, [w, h](int x, int y) { return size_t(w - 1 - x) * h + size_t(y); }))
        adopt(out, height, width);
}

void SxImageAlphaByte::rotate180()
{
    if (data == nullptr)
        return;
    uint8_t* out = allocateZeroed(width, height);
    if (out == nullptr)
        return;
    const size_t count = size_t(width) * size_t(height);
    // Reversing the linear index flips rows and columns at once: of 6 values, index 0 goes to 5
    // and index 4 to 1.
    for (size_t i = 0; i < count; ++i)
        out[count - 1 - i] = data[i];
    adopt(out, width, height);
}

void SxImageAlphaByte::setValueInside(uint8_t v, int x, int y, uint8_t coverage) noexcept
{
    // An empty mask has width 0 and fails the bounds test, so no separate null test is needed.
    if (x >= 0 && x < width && y >= 0 && y < height && coverage != 255)
        data[size_t(y) * size_t(width) + size_t(x)] = v;
}

void SxImageAlphaByte::drawLine(float x0, float y0, float x1, float y1, uint8_t v) noexcept
{
    if (data == nullptr)
        return;
    const int ix0 = truncToInt(x0), iy0 = truncToInt(y0), ix1 = truncToInt(x1), iy1 = truncToInt(y1);
    if (ix0 == ix1 && iy0 == iy1)
    {
        // The test uses the floats, not the truncated values: -0.5 truncates to 0 but lies outside
        // and must not be drawn. It also settles the case where dx and dy are both 0, which would
        // divide by zero below.
        if (x0 >= 0.0f && x0 < float(width) && y0 >= 0.0f && y0 < float(height))
            data[size_t(iy0) * size_t(width) + size_t(ix0)] = v;
        return;
    }
    // 64-bit products: far-away end points must not overflow.
    const long long dx = (long long)ix1 - ix0, dy = (long long)iy1 - iy0;
    const int minX = std::min(ix0, ix1), maxX = std::max(ix0, ix1);
    const int minY = std::min(iy0, iy1), maxY = std::max(iy0, iy1);
    // The walk follows the longer axis so that the line has no gaps. This also keeps the divisor
    // nonzero: dy here, and dx in the other branch because the end points differ.
    if (std::llabs(dx) < std::llabs(dy))
    {
        // Only rows inside the image can set anything.
        const int yFrom = std::max(minY, 0), yTo = std::min(maxY, height - 1);
        for (int j = yFrom; j <= yTo; ++j)
        {
            // Each column is worked out from the start point instead of being accumulated, so
            // skipping rows outside the image does not shift the line. From (0, 0) to (2, 4), row
            // 3 gives 3 * 2 / 4 = 1.
            const long long x = ix0 + ((j - (long long)iy0) * dx) / dy;
            if (x >= minX && x <= maxX && x >= 0 && x < width)
                data[size_t(j) * size_t(width) + size_t(x)] = v;
        }
    }
    else
    {
        // Same scheme with the axes exchanged: from (0, 0) to (5, 2), column 3 gives row 3 * 2 / 5
        // = 1.
        const int xFrom = std::max(minX, 0), xTo = std::min(maxX, width - 1);
        for (int i = xFrom; i <= xTo; ++i)
        {
            const long long y = iy0 + ((i - (long long)ix0) * dy) / dx;
            if (y >= minY && y <= maxY && y >= 0 && y < height)
                data[size_t(y) * size_t(width) + size_t(i)] = v;
        }
    }
}

void SxImageAlphaByte::drawThickLine(int x0, int y0, int x1, int y1, uint8_t v, float lineWidth) noexcept
{
    if (data == nullptr)
        return;
    if (lineWidth == 1.0f)
    {
        drawLine(float(x0), float(y0), float(x1), float(y1), v);
        return;
    }

    // Bresenham's walk widened across the line (Zingl): at each step the pixels across the line are
    // visited out to an error of ed * half; a pixel is set unless its coverage term is 255.
    const auto plot = [this, v](long long x, long long y, double coverage)
    {
        // The walk below is not clipped, so this test is what keeps every write inside the buffer.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        const int c = int(std::max(0.0, coverage));
        if (c != 255)
            data[size_t(y) * size_t(width) + size_t(x)] = v;
    };

    long long xa = x0, ya = y0;
    const long long xb = x1, yb = y1;
    const long long dx = std::llabs(xb - xa), dy = std::llabs(yb - ya);
    const int sx = xa < xb ? 1 : -1, sy = ya < yb ? 1 : -1;
    long long err = dx - dy;
    // The line's length, used to turn error terms into pixel distances. It is 1 for a single point
    // to avoid dividing by zero, and the squares are taken in double so long lines cannot
    // overflow.
    const double ed = dx + dy == 0 ? 1.0 : std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    const double half = (double(lineWidth) + 1.0) / 2.0;
    // The term is 0 at a distance of half - 1 and 255 at half. For dx = 4, dy = 3 and width 3, ed
    // is 5 and half is 2, so an error of 5 gives 0 and one of 10 gives 255.
    const auto coverageOf = [ed, half](long long e) { return (double(std::llabs(e)) / ed - half + 1.0) * 255.0; };

    // Each pass advances x, y or both by one pixel. The end tests come before the step, so the
    // walk stops exactly on the end point's coordinate.
    for (;;)
    {
        // At the start err is dx - dy, so the argument is 0: the first pixel lies on the line
        // itself.
        plot(xa, ya, coverageOf(err - dx + dy));
        // The walks across the line change e2 and x2, never err or xa, so the main walk is not
        // disturbed.
        long long e2 = err;
        long long x2 = xa;
        if (2 * e2 >= -dx)
        {
            // Pixels across the line, stepping in y.
            long long y2 = ya;
            for (e2 += dy; double(e2) < ed * half && (yb != y2 || dx > dy); e2 += dx)
            {
                y2 += sy;
                plot(xa, y2, coverageOf(e2));
            }
            if (xa == xb)
                break;
            // Taken before err is changed, so the test for the y step sees the error this pass
            // began with. Swapping these lines would alter which diagonal steps are made.
            e2 = err;
            err -= dy;
            xa += sx;
        }
        if (2 * e2 <= dy)
        {
            // Pixels across the line, stepping in x.
            for (e2 = dx - e2; double(e2) < ed * half && (xb != x2 || dx < dy); e2 += dy)
            {
                x2 += sx;
                plot(x2, ya, coverageOf(e2));
            }
            if (ya == yb)
                break;
            err += dx;
            ya += sy;
        }
    }
}
