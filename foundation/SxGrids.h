#pragma once
// Plain 2-D grids of floats and of 16-bit values: height maps, depth grids and 16-bit diffusion.
#include <cstddef>
#include <cstdint>

class SxImageAlphaByte;

/** width x height floats, row-major; the value at (x, y) is data[y * width + x]. Not
    reference-counted: a plain value that owns its floats when ownsData is set. A negative size,
    2^30 values or more, or a failed allocation gives an empty grid (0 x 0, no data). Grids may
    also wrap a caller's floats (ownsData clear); they are then never freed here. */
class SxFloatGrid
{
public:
    float* data = nullptr;
    int width = 0;
    int height = 0;
    bool ownsData = false;

    /** An empty grid. */
    SxFloatGrid() noexcept = default;

    /** A zero-filled grid that owns its values. */
    SxFloatGrid(int width, int height);

    /** Wraps the caller's width x height floats without owning them. */
    SxFloatGrid(float* values, int width, int height) noexcept;

    /** An owned copy of the other grid's values. */
    SxFloatGrid(const SxFloatGrid& other);

    SxFloatGrid& operator=(const SxFloatGrid&) = delete;

    ~SxFloatGrid();

    size_t valueCount() const noexcept { return size_t(width) * size_t(height); }
    float* getLinePointer(int y) const noexcept { return data + size_t(y) * size_t(width); }

    /** Equal sizes: all values. Otherwise the overlap of the two grids (this grid's values outside
        it are kept). */
    void copyFrom(const SxFloatGrid& source) noexcept;

    /** Copies the source rectangle (inclusive float edges) so that its top-left corner lands at
        (x, y), clipped to both grids: ox = int(x - left), oy = int(y - top), and this grid's
        value (i, j) = source (i - ox, j - oy). A whole same-sized grid at (0, 0) is copyFrom. */
    void blitFrom(const SxFloatGrid& source, float left, float top, float right, float bottom, float x,
                  float y) noexcept;

    /** Values = mask value / 255 over the overlap of the grid and the mask. */
    void setFromAlpha(const SxImageAlphaByte& mask) noexcept;
};

/** The smallest and largest value of the grid, starting from 65535 and -65535 (so an empty grid
    gives 65535 and -65535). */
void getFloatGridRange(const SxFloatGrid& grid, float& minimum, float& maximum) noexcept;

/** width x height unsigned 16-bit values, row-major, always owned. Size limits as SxFloatGrid. */
class SxUShortGrid
{
public:
    uint16_t* data = nullptr;
    int width = 0;
    int height = 0;

    /** An empty grid. */
    SxUShortGrid() noexcept = default;

    /** A zero-filled grid. */
    SxUShortGrid(int width, int height);

    /** A copy of the other grid. */
    SxUShortGrid(const SxUShortGrid& other);

    SxUShortGrid& operator=(const SxUShortGrid&) = delete;

    ~SxUShortGrid();

    size_t valueCount() const noexcept { return size_t(width) * size_t(height); }
    uint16_t* getLinePointer(int y) const noexcept { return data + size_t(y) * size_t(width); }

    /** Equal sizes: all values. Otherwise the overlap (the rest of this grid is kept). */
    void copyFrom(const SxUShortGrid& other) noexcept;

    /** Mask value v becomes v * 256 + 255 (0 gives 255, 255 gives 65535), over the overlap. */
    void setFromMask(const SxImageAlphaByte& mask) noexcept;

    /** The high byte of every value back into the mask, over the overlap. */
    void writeToMask(SxImageAlphaByte& mask) const noexcept;
};
