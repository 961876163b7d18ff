/*
 * Holds pixels as one unpadded block of floats, so whole images and row spans move as plain memory
 * copies. The sized constructor publishes the buffer, size and ownership together once allocation
 * succeeds, and the copy constructor and clone build on it. Later calls test the data pointer to
 * recognise an empty image.
 */
#include "foundation/SxImageRgbaFloat.h"

#include "foundation/SxPixelBuffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr size_t maxFloatPixelCount = size_t(1) << 28;
constexpr size_t bytesPerPixel = 4 * sizeof(float);
} // namespace

SxImageRgbaFloat::SxImageRgbaFloat() = default;

SxImageRgbaFloat::SxImageRgbaFloat(int w, int h)
{
    // Signs are tested before the casts, because a negative int would become a huge size_t. The
    // limit itself is refused: 16384 x 16384 is exactly 2^28 pixels.
    if (w <= 0 || h <= 0 || size_t(w) * size_t(h) >= maxFloatPixelCount)
        return;
    data = static_cast<float*>(sxAllocateZeroedPixels(size_t(w) * size_t(h) * bytesPerPixel));
    if (data == nullptr)
        return;
    width = w;
    height = h;
    ownsData = true;
}

SxImageRgbaFloat::SxImageRgbaFloat(const SxImageRgbaFloat& source) : SxImageRgbaFloat(source.width, source.height)
{
    copyFrom(source);
}

SxImageRgbaFloat::~SxImageRgbaFloat()
{
    if (ownsData)
        std::free(data);
}

SxImageRgbaFloat* SxImageRgbaFloat::clone() const
{
    return new SxImageRgbaFloat(*this);
}

SxFloatPixel SxImageRgbaFloat::getPixel(int x, int y) const noexcept
{
    // Starts as zeros, which remain when readPixel rejects the position.
    SxFloatPixel p;
    readPixel(p, x, y);
    return p;
}

void SxImageRgbaFloat::readPixel(SxFloatPixel& out, int x, int y) const noexcept
{
    if (x < 0 || x >= width || y < 0 || y >= height || data == nullptr)
        return;
    const float* p = data + (size_t(y) * size_t(width) + size_t(x)) * 4;
    out = {p[0], p[1], p[2], p[3]};
}

void SxImageRgbaFloat::copyFrom(const SxImageRgbaFloat& source) noexcept
{
    if (data == nullptr || source.data == nullptr || data == source.data)
        return;
    if (width == source.width && height == source.height)
    {
        std::memcpy(data, source.data, size_t(width) * size_t(height) * bytesPerPixel);
        return;
    }
    // Differing widths mean differing strides, so rows are copied singly: 4 x 4 into 6 x 3 moves 4
    // pixels in each of 3 rows.
    const int w = std::min(width, source.width);
    const int h = std::min(height, source.height);
    for (int y = 0; y < h; ++y)
        std::memcpy(getLinePointer(y), source.getLinePointer(y), size_t(w) * bytesPerPixel);
}

void SxImageRgbaFloat::clear() noexcept
{
    if (data != nullptr)
        std::memset(data, 0, size_t(width) * size_t(height) * bytesPerPixel);
}

void SxImageRgbaFloat::copyRectFrom(const SxImageRgbaFloat& source, float left, float top, float right, float bottom,
                                    int dstX, int dstY) noexcept
{
    if (data == nullptr || source.data == nullptr)
        return;
    const int x0 = int(left), y0 = int(top), x1 = int(right), y1 = int(bottom);
    // A reversed width could wrap spanBytes to a huge count; a reversed height just skips the
    // loop.
    if (x1 < x0)
        return;
    // Both ends count: left 1.5 and right 3.9 give columns 1 to 3, 48 bytes.
    const size_t spanBytes = size_t(x1 - x0 + 1) * bytesPerPixel;
    for (int y = y0; y <= y1; ++y)
        std::memmove(getLinePointer(dstY + (y - y0)) + size_t(dstX) * 4, source.getLinePointer(y) + size_t(x0) * 4,
                     spanBytes);
}
