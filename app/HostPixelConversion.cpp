/*
 * Converts pictures between the host's grey and colour layouts and four-byte pixels that hold
 * alpha first. convertHostPixels and convertToHostLayout hand bands of rows to sxParallelBands;
 * each row then picks its layout by layoutKey, in convertRow on the way in and in convertRowBack
 * on the way out. A row reads and writes only its own bytes, so the bands need no lock between
 * them. convertHostMask runs without bands: it places the mask block in a cleared image and then
 * inverts the whole image.
 */
#include "app/HostPixelConversion.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
inline uint32_t load16(const uint8_t* p)
{
    // Put together byte by byte, low byte first, so p needs no alignment and the machine's byte
    // order does not matter.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

inline void store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

/** A 16-bit host sample in 8 bits; above the host's white it stays white instead of wrapping. */
inline uint8_t wideTo8(uint32_t v)
{
    // The fraction is cut off: 32768 gives 255 and 16384 gives 127 (from 127.5). 65535 would give
    // 509, which is why the limit is applied before the cast to a byte.
    const int scaled = int(float(v) * (1.0f / 32768.0f) * 255.0f);
    return uint8_t(std::min(scaled, 255));
}

inline uint32_t eightToWide(uint8_t c)
{
    // 255 gives exactly 32768; other values are cut, so 128 gives 16448, and wideTo8 turns that
    // into 127. A trip there and back can therefore lose one step.
    return uint32_t(float(c) / 255.0f * 32768.0f);
}

inline void storePixel(uint8_t* p, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    p[0] = a;
    p[1] = r;
    p[2] = g;
    p[3] = b;
}

inline SxPixel overBlack(const uint8_t* p)
{
    // Starts from opaque black, so that a layout without an alpha plane gets transparency as
    // darkening.
    SxPixel flat{255, 0, 0, 0};
    flat.blendOver(sxLoadPacked(p));
    return flat;
}

inline uint8_t greyOf(int r, int g, int b)
{
    // The int parameters hold the sum, up to 765, without wrapping. The weights are equal, so a
    // pixel with R = G = B keeps its value exactly.
    return uint8_t((r + g + b) / 3);
}

/** The case of a listed host layout, -1 for any other. Listed plane counts stay below 8, so no
    plane count turns one mode's key into another's (mode 10 with 11 planes once read as 48-bit
    colour, three times its bytes). */
int layoutKey(int mode, int planes)
{
    // The check comes before the sum because 10 * 8 + 11 and 11 * 8 + 3 are both 91.
    return hostBytesPerPixelOf(mode, planes) != 0 ? mode * 8 + planes : -1;
}

/** 16-bit grey in 8 bits: the host's white 32768 and anything above give 255. */
inline uint8_t wideGreyTo8(uint32_t v)
{
    // Limited before the cast: 32768 / 128 is 256, which would wrap to 0 and turn white into
    // black.
    return uint8_t(std::min<uint32_t>(v / 128, 255));
}

// Writes four bytes per pixel, while `in` advances by the layout's own pixel size. A layout
// without a case leaves the row as it was.
void convertRow(int mode, int planes, const uint8_t* in, uint8_t* out, int width)
{
    switch (layoutKey(mode, planes))
    {
    case 1 * 8 + 1:
        for (int x = 0; x < width; ++x, out += 4)
            storePixel(out, 255, in[x], in[x], in[x]);
        return;
    case 1 * 8 + 2:
        for (int x = 0; x < width; ++x, in += 2, out += 4)
            storePixel(out, in[1], in[0], in[0], in[0]);
        return;
    case 3 * 8 + 3:
        for (int x = 0; x < width; ++x, in += 3, out += 4)
            storePixel(out, 255, in[0], in[1], in[2]);
        return;
    // The host keeps alpha as the last plane, storePixel takes it first.
    case 3 * 8 + 4:
        for (int x = 0; x < width; ++x, in += 4, out += 4)
            storePixel(out, in[3], in[0], in[1], in[2]);
        return;
    case 11 * 8 + 3:
        for (int x = 0; x < width; ++x, in += 6, out += 4)
            storePixel(out, 255, wideTo8(load16(in)), wideTo8(load16(in + 2)), wideTo8(load16(in + 4)));
        return;
    case 11 * 8 + 4:
        for (int x = 0; x < width; ++x, in += 8, out += 4)
            storePixel(out, wideTo8(load16(in + 6)), wideTo8(load16(in)), wideTo8(load16(in + 2)),
                       wideTo8(load16(in + 4)));
        return;
    // Grey is divided by 128 and not scaled by wideTo8, which makes it the exact reverse of the
    // multiplication in convertRowBack: 200 is stored as 25600 and read as 200.
    case 10 * 8 + 1:
        for (int x = 0; x < width; ++x, in += 2, out += 4)
        {
            const uint8_t grey = wideGreyTo8(load16(in));
            storePixel(out, 255, grey, grey, grey);
        }
        return;
    case 10 * 8 + 2:
        // Grey as without the alpha plane; alpha on the host's scale, so that opaque stays opaque.
        for (int x = 0; x < width; ++x, in += 4, out += 4)
        {
            const uint8_t grey = wideGreyTo8(load16(in));
            storePixel(out, wideTo8(load16(in + 2)), grey, grey, grey);
        }
        return;
    default:
        return;
    }
}

// Layouts without alpha are flattened by overBlack first; those with alpha keep the stored colour
// as it is and carry the alpha beside it, so nothing is blended twice.
void convertRowBack(int mode, int planes, const uint8_t* in, uint8_t* out, int width)
{
    switch (layoutKey(mode, planes))
    {
    case 1 * 8 + 1:
        for (int x = 0; x < width; ++x, in += 4)
        {
            const SxPixel f = overBlack(in);
            out[x] = greyOf(f.r, f.g, f.b);
        }
        return;
    case 1 * 8 + 2:
        for (int x = 0; x < width; ++x, in += 4, out += 2)
        {
            out[0] = greyOf(in[1], in[2], in[3]);
            out[1] = in[0];
        }
        return;
    case 3 * 8 + 3:
        for (int x = 0; x < width; ++x, in += 4, out += 3)
        {
            const SxPixel f = overBlack(in);
            out[0] = f.r;
            out[1] = f.g;
            out[2] = f.b;
        }
        return;
    case 3 * 8 + 4:
        for (int x = 0; x < width; ++x, in += 4, out += 4)
        {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[3];
            out[3] = in[0];
        }
        return;
    case 11 * 8 + 3:
        for (int x = 0; x < width; ++x, in += 4, out += 6)
        {
            const SxPixel f = overBlack(in);
            store16(out, eightToWide(f.r));
            store16(out + 2, eightToWide(f.g));
            store16(out + 4, eightToWide(f.b));
        }
        return;
    case 11 * 8 + 4:
        for (int x = 0; x < width; ++x, in += 4, out += 8)
        {
            store16(out, eightToWide(in[1]));
            store16(out + 2, eightToWide(in[2]));
            store16(out + 4, eightToWide(in[3]));
            store16(out + 6, eightToWide(in[0]));
        }
        return;
    case 10 * 8 + 1:
        for (int x = 0; x < width; ++x, in += 4, out += 2)
        {
            const SxPixel f = overBlack(in);
            // White 255 becomes 32640, not 32768; wideGreyTo8 reads both as 255.
            store16(out, uint32_t(greyOf(f.r, f.g, f.b)) * 128);
        }
        return;
    case 10 * 8 + 2:
        for (int x = 0; x < width; ++x, in += 4, out += 4)
        {
            store16(out, uint32_t(greyOf(in[1], in[2], in[3])) * 128);
            // Alpha uses the other scale than the grey beside it: 255 becomes the full 32768.
            store16(out + 2, eightToWide(in[0]));
        }
        return;
    default:
        return;
    }
}
} // namespace

void convertHostPixels(const HostImageHeader& record, const uint8_t* pixels, SxImageRgbaBytes& image)
{
    // Only the area that both the record and the image cover is converted.
    const int width = std::min(record.width(), image.width);
    const int height = std::min(record.height(), image.height);
    if (pixels == nullptr || image.data == nullptr || width <= 0 ||
        hostBytesPerPixelOf(record.imageMode, record.planes()) == 0)
        return;
    const int mode = record.imageMode, planes = record.planes();
    // Row offsets are worked out in size_t, since y times the row bytes can pass the range of int
    // in a large picture.
    const size_t stride = size_t(uint32_t(record.inRowBytes));
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                            convertRow(mode, planes, pixels + size_t(y) * stride, image.getLinePointer(y), width);
                    });
}

void convertHostMask(const HostImageHeader& record, const uint8_t* block, int64_t blockLength, SxImageAlphaByte& mask)
{
    if (mask.data == nullptr)
        return;
    // Cleared before anything is placed: what the block does not cover stays 0 here and becomes
    // 255, not selected, in the inversion at the end. The return for a missing mask skips that
    // inversion, so there 0 means that all is selected.
    std::memset(mask.data, 0, size_t(mask.width) * size_t(mask.height));
    if (!record.haveMask || block == nullptr || blockLength <= 0)
        return;
    // Where the block's first column falls in the image: maskLeft 30 with inLeft 10 gives 20. It
    // is negative when the mask starts left of the picture.
    const int offsetX = int(record.maskLeft) - int(record.inLeft);
    const int offsetY = int(record.maskTop) - int(record.inTop);
    const int64_t rowBytes = record.maskRowBytes;
    // Limited to the row's bytes, so a mask wider than its rows does not run on into the next row.
    const int blockWidth = int(std::min<int64_t>(record.maskWidth(), rowBytes));
    // With offsetX -5, blockWidth 20 and a wide image, x0 is 0 and x1 is 15, so bytes 5 to 19 of
    // each block row are copied.
    const int x0 = std::max(0, offsetX), x1 = std::min(mask.width, offsetX + blockWidth);
    for (int y = std::max(0, offsetY); y < mask.height && x1 > x0; ++y)
    {
        const int64_t rowStart = int64_t(y - offsetY) * rowBytes;
        if (y - offsetY >= record.maskHeight() || rowStart >= blockLength)
            break;
        // The block may end inside a row: with 10 bytes a row and 25 in all, the third row starts
        // at 20 and has 5 left. If it ends before column x0, the length below would be negative
        // and is raised to 0.
        const int64_t available = std::min<int64_t>(x1 - offsetX, blockLength - rowStart);
        const int last = offsetX + int(available);
        std::memcpy(mask.data + size_t(y) * size_t(mask.width) + size_t(x0), block + rowStart + (x0 - offsetX),
                    size_t(std::max(0, last - x0)));
    }
    uint8_t* values = mask.data;
    const size_t count = size_t(mask.width) * size_t(mask.height);
    for (size_t i = 0; i < count; ++i)
        values[i] = uint8_t(255 - values[i]);
}

HostPixelBlock convertToHostLayout(const HostImageHeader& record, const SxImageRgbaBytes& result)
{
    HostPixelBlock block;
    const int rows = record.height();
    const int64_t length = record.pixelBlockLength();
    if (rows <= 0 || length <= 0)
        return block;
    // The bytes are left uninitialised, so the loop below has to write every one of them. A failed
    // allocation gives an empty block, not an exception.
    block.bytes.reset(new (std::nothrow) uint8_t[size_t(length)]);
    if (block.bytes == nullptr)
        return block;
    block.size = size_t(length);

    // Rows narrower than their pixels would overlap: such a layout gets zeros only.
    const int64_t perPixel = hostBytesPerPixelOf(record.imageMode, record.planes());
    const bool listed = perPixel != 0 && result.data != nullptr && record.inRowBytes >= perPixel * record.width();
    const int width = listed ? std::max(0, std::min(record.width(), result.width)) : 0;
    const int height = listed ? std::min(rows, result.height) : 0;
    // 0 for an unlisted layout, because width is 0 there.
    const size_t written = size_t(width) * size_t(perPixel);
    const int mode = record.imageMode, planes = record.planes();
    const size_t stride = size_t(uint32_t(record.inRowBytes));
    uint8_t* out = block.bytes.get();
    // Goes over all of the record's rows, not just those the result has, because the rest must be
    // zeroed too.
    sxParallelBands(rows, sxMinRowsPerBand(std::max(1, record.width())),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            uint8_t* row = out + size_t(y) * stride;
                            const size_t done = y < height ? written : 0;
                            if (done > 0)
                                convertRowBack(mode, planes, result.getLinePointer(y), row, width);
                            // Clears what the conversion did not fill: 100 pixels of 3 bytes in a
                            // row of 304 leave 4. The difference cannot go below 0, as `listed`
                            // requires rows at least as long as their pixels.
                            std::memset(row + done, 0, stride - done);
                        }
                    });
    return block;
}
