#pragma once
// Four floats per pixel, for data exchanged with the GPU as floats.
#include "foundation/SxSmartPtr.h"

#include <cstddef>

/** One pixel of an SxImageRgbaFloat: the four floats in the order the caller stored them. */
struct SxFloatPixel
{
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
    float c3 = 0.0f;
};

/** width x height pixels of four floats, rows top to bottom, stride width * 16 bytes.
    Reference-counted through SxSmartPtr; used by one thread at a time. A width * height of 2^28 or
    more, a negative size or a failed allocation leaves the image empty (0 x 0, no data). */
class SxImageRgbaFloat : public SxSmartPtr
{
public:
    float* data = nullptr;
    int width = 0;
    int height = 0;
    bool ownsData = false;

    /** An empty image. */
    SxImageRgbaFloat();

    /** A zero-filled owned buffer. */
    SxImageRgbaFloat(int width, int height);

    /** An owned copy. */
    SxImageRgbaFloat(const SxImageRgbaFloat& source);

    SxImageRgbaFloat& operator=(const SxImageRgbaFloat&) = delete;

    ~SxImageRgbaFloat() override;

    /** A new copy; the caller holds its reference. */
    SxImageRgbaFloat* clone() const;

    /** The pixel at (x, y), or four zeros outside. */
    SxFloatPixel getPixel(int x, int y) const noexcept;

    /** Writes the pixel at (x, y) to out only when inside. */
    void readPixel(SxFloatPixel& out, int x, int y) const noexcept;

    /** Stores four floats at (x, y); no bounds check. */
    void setPixel(float c0, float c1, float c2, float c3, int x, int y) noexcept
    {
        float* p = data + (size_t(y) * size_t(width) + size_t(x)) * 4;
        p[0] = c0;
        p[1] = c1;
        p[2] = c2;
        p[3] = c3;
    }

    /** The first float of row y. */
    float* getLinePointer(int y) const noexcept { return data + size_t(y) * size_t(width) * 4; }

    /** Equal sizes: one block copy; otherwise the overlap. */
    void copyFrom(const SxImageRgbaFloat& source) noexcept;

    /** All floats 0. */
    void clear() noexcept;

    /** Copies the inclusive source rectangle (bounds truncated) to (dstX, dstY) of this image.
        Not clipped: both rectangles lie inside their images. */
    void copyRectFrom(const SxImageRgbaFloat& source, float left, float top, float right, float bottom, int dstX,
                      int dstY) noexcept;
};
