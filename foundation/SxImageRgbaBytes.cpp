/*
 * Holds a picture as tightly packed rows of four bytes per pixel, in memory order alpha, red,
 * green, blue, with colour not multiplied by alpha. An image either gets a zeroed buffer from
 * allocate or wraps pixels handed to it, and a null data pointer marks an empty image that the
 * editing methods leave alone. Whole-image passes split the buffer into bands that run in
 * parallel, each writing its own pixels. The conversions to RGBA order or premultiplied colour
 * change the bytes in place without recording it, so callers must undo them before using methods
 * that expect the usual layout.
 */
#include "foundation/SxImageRgbaBytes.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxParallel.h"
#include "foundation/SxPixelBuffers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The id counter is shared by every thread that makes images.
std::atomic<int> nextImageId{1};

// allocate refuses this count and above: 32768 x 32768 is exactly 2^30 and fails, 32768 x 32767
// passes. It also keeps width * height of allocated images within an int, which the band splitting
// relies on.
constexpr size_t maxPixelCount = size_t(1) << 30;

// c = min(255, c * 255 / a) for a in 1..254; a table per alpha keeps divisions out of the loop.
struct UnpremultiplyTable
{
    // Indexed as [alpha][premultiplied colour]. For alpha 128 and colour 64 the entry is 64 * 255
    // / 128 = 127, rounded down.
    uint8_t values[256][256];
    UnpremultiplyTable() noexcept
    {
        // Row 0 is filled with zeros to avoid dividing by zero. A colour greater than its alpha
        // cannot come from a correct premultiply and is clamped: 120 at alpha 100 would give 306
        // and becomes 255.
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c)
                values[a][c] = a == 0 ? 0 : uint8_t(std::min(255, c * 255 / a));
    }
};

const UnpremultiplyTable& unpremultiplyTable()
{
    // Built on the first call, 64 KiB in all. C++ makes the initialisation of a local static
    // thread-safe, so images may be converted on several threads at once.
    static const UnpremultiplyTable table;
    return table;
}

// Smallest share worth a band, 262144 pixels, the size of a 512 x 512 image.
constexpr int minPixelsPerBand = 1 << 18;

// Runs fn(pixel pointer, pixel count) over the whole buffer in bands on all cores.
template <typename Fn> void forEachPixelBand(SxImageRgbaBytes& image, Fn fn)
{
    if (image.data == nullptr)
        return;
    uint8_t* base = image.data;
    // Bands are cut by pixel index, not by row, so one may begin in the middle of a row. That
    // suits only functions that treat each pixel on its own.
    sxParallelBands(image.width * image.height, minPixelsPerBand,
                    [base, &fn](int begin, int end) { fn(base + size_t(begin) * 4, size_t(end - begin)); });
}

// Quarter turn of src into dst (dst is src.height wide). Clockwise: (x, y) -> (h - 1 - y, x);
// counter-clockwise: (x, y) -> (y, w - 1 - x). Source columns are split between threads, so each
// thread writes whole destination rows; inside, 4 x 4 pixel tiles are transposed in registers and
// walked in 64 x 64 blocks so reads and writes stay in cache.
void rotateQuarter(const SxImageRgbaBytes& src, SxImageRgbaBytes& dst, bool clockwise)
{
    // Both images must have pixels, and dst must already be h wide and w high, since nothing is
    // checked here. The destination stride therefore comes from the source height.
    const int w = src.width, h = src.height;
    const size_t srcStride = size_t(w) * 4, dstStride = size_t(h) * 4;
    const uint8_t* s = src.data;
    uint8_t* d = dst.data;

    // Maps a source pixel to its destination address. With w = 3 and h = 2, source (0, 0) goes to
    // (1, 0) clockwise and to (0, 2) counter-clockwise.
    const auto dstPixel = [=](int x, int y)
    {
        return clockwise ? d + size_t(x) * dstStride + size_t(h - 1 - y) * 4
                         : d + size_t(w - 1 - x) * dstStride + size_t(y) * 4;
    };

    // The work is divided by source column, so the pixel minimum is converted to columns: for h =
    // 1024 it is 262144 / 1024 = 256 columns.
    sxParallelBands(
        w, std::max(4, minPixelsPerBand / std::max(1, h)),
        [&](int xBegin, int xEnd)
        {
            constexpr int block = 64;
            for (int by = 0; by < h; by += block)
            {
                const int yEnd = std::min(by + block, h);
                for (int bx = xBegin; bx < xEnd; bx += block)
                {
                    const int xBlockEnd = std::min(bx + block, xEnd);
                    // Declared outside the SSE2 section because the plain loop below continues
                    // from wherever the tiles stopped. Without SSE2 that loop handles the whole
                    // block.
                    int y = by;
#if defined(__SSE2__)
                    for (; y + 4 <= yEnd; y += 4)
                    {
                        int x = bx;
                        for (; x + 4 <= xBlockEnd; x += 4)
                        {
                            const uint8_t* p = s + size_t(y) * srcStride + size_t(x) * 4;
                            __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                            __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + srcStride));
                            __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * srcStride));
                            __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * srcStride));
                            // Clockwise, the lowest source row lands leftmost, so the rows are put
                            // in reverse order before the transpose. Counter-clockwise keeps the
                            // order, and the same transpose serves both.
                            if (clockwise)
                            {
                                // Destination columns run from source row y + 3 down to y.
                                std::swap(r0, r3);
                                std::swap(r1, r2);
                            }
                            // Transposes the tile in two steps. Pairing 32-bit pixels of rows 0
                            // and 1 gives a0 b0 a1 b1, and of rows 2 and 3 c0 d0 c1 d1; joining
                            // the low 64-bit halves then gives a0 b0 c0 d0, which is source column
                            // x.
                            const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
                            const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
                            const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
                            const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
                            const __m128i columns[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                                        _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
                            for (int i = 0; i < 4; ++i)
                            {
                                // The tile's leftmost destination pixel: row y + 3 clockwise, row y otherwise.
                                uint8_t* out = dstPixel(x + i, clockwise ? y + 3 : y);
                                // One source column becomes four neighbouring pixels of one
                                // destination row. The store is unaligned because a tile can start
                                // at any pixel.
                                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), columns[i]);
                            }
                        }
                        // Columns left over when the block width is not a multiple of four, for
                        // the same four rows as the tiles.
                        for (; x < xBlockEnd; ++x)
                            for (int k = 0; k < 4; ++k)
                                sxStorePacked(dstPixel(x, y + k),
                                              sxLoadPacked(s + size_t(y + k) * srcStride + size_t(x) * 4));
                    }
#endif
                    // Rows left over when the block height is not a multiple of four, at the
                    // bottom edge of the image.
                    for (; y < yEnd; ++y)
                        for (int x = bx; x < xBlockEnd; ++x)
                            sxStorePacked(dstPixel(x, y), sxLoadPacked(s + size_t(y) * srcStride + size_t(x) * 4));
                }
            }
        },
        4);
}

void unpremultiplyRows(SxImageRgbaBytes& image, bool swapRedBlue) noexcept
{
    const auto& table = unpremultiplyTable();
    forEachPixelBand(image,
                     [&table, swapRedBlue](uint8_t* p, size_t count)
                     {
                         for (size_t i = 0; i < count; ++i, p += 4)
                         {
                             const uint8_t a = p[0];
                             if (a == 0)
                             {
                                 // A fully transparent pixel has no recoverable colour, so all
                                 // four bytes become 0.
                                 sxStorePacked(p, 0);
                                 continue;
                             }
                             const uint8_t* row = table.values[a];
                             // All three colours are read before any is written, because the swap
                             // overwrites p[1] and p[3] in place.
                             const uint8_t c1 = row[p[1]], c2 = row[p[2]], c3 = row[p[3]];
                             p[1] = swapRedBlue ? c3 : c1;
                             p[2] = c2;
                             p[3] = swapRedBlue ? c1 : c3;
                         }
                     });
}
} // namespace

//==================================================================================================

SxImageRgbaBytes::SxImageRgbaBytes() : id(nextImageId.fetch_add(1))
{
}

SxImageRgbaBytes::SxImageRgbaBytes(int w, int h) : id(nextImageId.fetch_add(1))
{
    allocate(w, h);
}

// Uses the given pixels directly, without copying, so they must hold w * h * 4 bytes and outlive
// their use here. ownsData is not set in this constructor; its declared initial value decides
// whether the destructor frees them.
SxImageRgbaBytes::SxImageRgbaBytes(int w, int h, uint8_t* pixels) : id(nextImageId.fetch_add(1))
{
    if (pixels == nullptr || w <= 0 || h <= 0)
        return;
    data = pixels;
    width = w;
    height = h;
}

// The base is constructed afresh instead of copied and the id is new, so the copy shares neither
// the source's base state nor its swap file name. If allocation fails the copy is empty and
// copyFrom does nothing.
SxImageRgbaBytes::SxImageRgbaBytes(const SxImageRgbaBytes& source) : SxSmartPtr(), id(nextImageId.fetch_add(1))
{
    allocate(source.width, source.height);
    copyFrom(source);
}

SxImageRgbaBytes::SxImageRgbaBytes(const juce::Image& source) : id(nextImageId.fetch_add(1))
{
    if (!source.isValid())
        return;
    allocate(source.getWidth(), source.getHeight());
    if (data == nullptr)
        return;

    // One read-only mapping is opened before the bands start and shared by them; it must stay
    // alive until they have all finished.
    const juce::Image::BitmapData bitmap(source, juce::Image::BitmapData::readOnly);
    const auto format = bitmap.pixelFormat;
    const int pixelStride = bitmap.pixelStride;
    const auto& table = unpremultiplyTable();
    // Every photo opened passes through here: bands of rows on all cores, format chosen per row.
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int firstRow, int endRow)
                    {
                        for (int y = firstRow; y < endRow; ++y)
                        {
                            const uint8_t* in = bitmap.getLinePointer(y);
                            uint8_t* out = getLinePointer(y);
                            if (format == juce::Image::ARGB)
                            {
                                for (int x = 0; x < width; ++x, in += pixelStride, out += 4)
                                {
                                    // Stored premultiplied as B, G, R, A in memory.
                                    const uint8_t a = in[3];
                                    // Skipping is right only because allocate returns zeroed
                                    // memory. The loop header still advances both pointers.
                                    if (a == 0)
                                        continue; // already packed 0
                                    const uint8_t* row = table.values[a];
                                    out[0] = a;
                                    out[1] = row[in[2]];
                                    out[2] = row[in[1]];
                                    out[3] = row[in[0]];
                                }
                            }
                            else if (format == juce::Image::RGB)
                            {
                                // No alpha in this format, so pixels become opaque, and the
                                // colours are reversed from B, G, R in memory.
                                for (int x = 0; x < width; ++x, in += pixelStride, out += 4)
                                {
                                    out[0] = 255;
                                    out[1] = in[2];
                                    out[2] = in[1];
                                    out[3] = in[0];
                                }
                            }
                            else if (format == juce::Image::SingleChannel)
                            {
                                // The single channel is taken as a grey level, not as opacity: a
                                // value of 80 becomes opaque grey 80, 80, 80.
                                for (int x = 0; x < width; ++x, in += pixelStride, out += 4)
                                {
                                    out[0] = 255;
                                    out[1] = out[2] = out[3] = in[0];
                                }
                            }
                        }
                    });
}

SxImageRgbaBytes::~SxImageRgbaBytes()
{
    // An owned buffer is released with std::free, so it must come from a matching allocator and
    // never from new[].
    if (ownsData && data != nullptr)
        std::free(data);
    // The swap file is named after this image's id, so nothing else would remove it once the image
    // is gone.
    if (swappedOut && id.isNotEmpty())
    {
        const auto file = getSwapFile();
        if (file != juce::File() && file.existsAsFile())
            file.deleteFile();
    }
}

// Overwrites data without freeing it, so call it only on an image that holds no buffer, as the
// constructors do. On any failure the image stays empty, with zero size.
void SxImageRgbaBytes::allocate(int w, int h)
{
    data = nullptr;
    width = height = 0;
    ownsData = false;
    if (w <= 0 || h <= 0)
        return;
    // Widened before multiplying: 50000 x 50000 is 2.5 billion, which would overflow an int before
    // the limit could reject it.
    const size_t count = size_t(w) * size_t(h);
    if (count >= maxPixelCount)
        return;
    data = static_cast<uint8_t*>(sxAllocateZeroedPixels(count * 4));
    if (data == nullptr)
        return;
    // The size is set only once the buffer exists, so a failed allocation never leaves dimensions
    // without pixels.
    width = w;
    height = h;
    ownsData = true;
}

juce::File SxImageRgbaBytes::getSwapFile() const
{
    // Gives an empty File when there is no id or no process folder, which callers must test for.
    // Image 7 maps to "7.tmp"; ids are unique only within one run of the process.
    if (id.isEmpty())
        return {};
    const auto folder = getSxProcessFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile(id + ".tmp");
}

//==================================================================================================

SxPixel SxImageRgbaBytes::getPixel(int x, int y) const noexcept
{
    // For a position outside the image readPixel writes nothing, so the result is whatever
    // SxPixel's default constructor leaves.
    SxPixel p;
    readPixel(p, x, y);
    return p;
}

// Leaves out untouched when the position is outside the image or there are no pixels, so a caller
// can preset a fallback value.
void SxImageRgbaBytes::readPixel(SxPixel& out, int x, int y) const noexcept
{
    if (x < 0 || x >= width || y < 0 || y >= height || data == nullptr)
        return;
    std::memcpy(&out, data + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
}

float SxImageRgbaBytes::getDirectionAt(float x, float y) const noexcept
{
    // Here the four channels encode a vector, not a colour: red minus blue is x and green minus
    // alpha is y. With r 200, b 100, g 150 and a 50 both are 100, giving pi / 4 radians.
    // Coordinates are truncated, with no interpolation.
    const SxPixel p = getPixel(int(x), int(y));
    const float dx = float(p.r) - float(p.b);
    const float dy = float(p.g) - float(p.a);
    const float s = 1.0f / std::sqrt(dx * dx + dy * dy);
    return float(std::atan2(double(dy * s), double(dx * s)));
}

SxImageRgbaBytes* SxImageRgbaBytes::clone() const
{
    return new SxImageRgbaBytes(*this);
}

// Compares raw bytes, so two fully transparent pixels with different hidden colours count as
// different.
bool SxImageRgbaBytes::equals(const SxImageRgbaBytes& other) const noexcept
{
    if (width != other.width || height != other.height)
        return false;
    if (data == nullptr || other.data == nullptr)
        return data == other.data || width == 0 || height == 0;
    return std::memcmp(data, other.data, size_t(width) * size_t(height) * 4) == 0;
}

//==================================================================================================

void SxImageRgbaBytes::copyFrom(const SxImageRgbaBytes& source) noexcept
{
    // The test for a shared buffer also avoids memcpy on overlapping memory, which is undefined.
    if (data == nullptr || source.data == nullptr || data == source.data)
        return;
    if (width == source.width && height == source.height)
    {
        std::memcpy(data, source.data, size_t(width) * size_t(height) * 4);
        return;
    }
    // With different sizes only the common top-left area is copied, and the rest of this image
    // keeps its pixels.
    const int w = std::min(width, source.width);
    const int h = std::min(height, source.height);
    for (int y = 0; y < h; ++y)
        std::memcpy(getLinePointer(y), source.getLinePointer(y), size_t(w) * 4);
}

void SxImageRgbaBytes::setGreyFromAlpha(const SxImageAlphaByte& mask) noexcept
{
    if (data == nullptr || mask.data == nullptr)
        return;
    // Each mask value v is spread over red, green and blue by the multiplication while 0xFF fills
    // the alpha byte: v = 0x40 gives 0x404040FF. Pixels beyond the mask are unchanged.
    const int w = std::min(width, mask.width);
    const int h = std::min(height, mask.height);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* in = mask.getLinePointer(y);
        uint8_t* out = getLinePointer(y);
        for (int x = 0; x < w; ++x)
            sxStorePacked(out + size_t(x) * 4, 0xFFu | uint32_t(in[x]) * 0x01010100u);
    }
}

void SxImageRgbaBytes::copyChannelTo(SxImageAlphaByte& mask, int channel) const noexcept
{
    if (data == nullptr || mask.data == nullptr || mask.width != width || mask.height != height)
        return;
    // Channels are byte positions: 0 alpha, 1 red, 2 green, and any other value, negative
    // included, means blue. Unlike copyFrom, a size mismatch copies nothing.
    const int offset = channel >= 0 && channel <= 2 ? channel : 3;
    const size_t count = size_t(width) * size_t(height);
    const uint8_t* in = data + offset;
    for (size_t i = 0; i < count; ++i)
        mask.data[i] = in[i * 4];
}

void SxImageRgbaBytes::copyChannelFrom(const SxImageAlphaByte& mask, int channel) noexcept
{
    if (data == nullptr || mask.data == nullptr || mask.width != width || mask.height != height)
        return;
    // Same channel numbering as copyChannelTo; the other three bytes of each pixel are kept.
    const int offset = channel >= 0 && channel <= 2 ? channel : 3;
    const size_t count = size_t(width) * size_t(height);
    uint8_t* out = data + offset;
    for (size_t i = 0; i < count; ++i)
        out[i * 4] = mask.data[i];
}

void SxImageRgbaBytes::clear() noexcept
{
    fill(0);
}

void SxImageRgbaBytes::clearRect(float left, float top, float right, float bottom) noexcept
{
    if (data == nullptr)
        return;
    // Both edges are inclusive after truncation, so left 2 and right 5 clear four columns. The
    // edges are not clipped and must already lie inside the image.
    const int x0 = int(left), y0 = int(top);
    const int x1 = int(right), y1 = int(bottom);
    // A negative width would turn into a huge size_t in the memset. Reversed rows need no test, as
    // the loop then does not run.
    if (x1 < x0)
        return;
    for (int y = y0; y <= y1; ++y)
        std::memset(getLinePointer(y) + size_t(x0) * 4, 0, size_t(x1 - x0 + 1) * 4);
}

void SxImageRgbaBytes::fill(uint32_t packedColour) noexcept
{
    if (data == nullptr)
        return;
    // One thread already fills at memory speed: the first row, then block copies of it.
    if (packedColour == 0)
    {
        std::memset(data, 0, size_t(width) * size_t(height) * 4);
        return;
    }
    uint8_t* first = data;
    for (int x = 0; x < width; ++x)
        sxStorePacked(first + size_t(x) * 4, packedColour);
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 1; y < height; ++y)
        std::memcpy(first + size_t(y) * rowBytes, first, rowBytes);
}

void SxImageRgbaBytes::fillRect(SxRect rect, uint32_t packedColour) noexcept
{
    if (data == nullptr)
        return;
    // The limits are the last column and row, not the width and height, because both edges of the
    // rectangle are filled.
    rect.clipTo(0.0f, 0.0f, float(width - 1), float(height - 1));
    const int x0 = int(rect.left), y0 = int(rect.top);
    const int x1 = int(rect.right), y1 = int(rect.bottom);
    if (x1 < x0 || y1 < y0)
        return;
    // Only the first row is written pixel by pixel; the rows below copy its span.
    uint8_t* firstRow = getLinePointer(y0) + size_t(x0) * 4;
    for (int x = 0; x <= x1 - x0; ++x)
        sxStorePacked(firstRow + size_t(x) * 4, packedColour);
    const size_t spanBytes = size_t(x1 - x0 + 1) * 4;
    for (int y = y0 + 1; y <= y1; ++y)
        std::memcpy(getLinePointer(y) + size_t(x0) * 4, firstRow, spanBytes);
}

void SxImageRgbaBytes::invertColours() noexcept
{
    forEachPixelBand(*this,
                     [](uint8_t* p, size_t count)
                     {
                         // Flipping all bits of a byte gives 255 - c. The mask leaves the low
                         // byte, alpha, alone, and a second call restores the image.
                         for (size_t i = 0; i < count; ++i)
                             sxStorePacked(p + i * 4, sxLoadPacked(p + i * 4) ^ 0xFFFFFF00u);
                     });
}

void SxImageRgbaBytes::convertToRgbaOrder() noexcept
{
    forEachPixelBand(*this,
                     [](uint8_t* p, size_t count)
                     {
                         for (size_t i = 0; i < count; ++i)
                         {
                             // Rotating the packed value by one byte turns A, R, G, B in memory
                             // into R, G, B, A. Until convertFromRgbaOrder reverses it, methods
                             // that look for alpha in the first byte read red instead.
                             const uint32_t v = sxLoadPacked(p + i * 4);
                             sxStorePacked(p + i * 4, (v >> 8) | (v << 24));
                         }
                     });
}

void SxImageRgbaBytes::convertFromRgbaOrder() noexcept
{
    forEachPixelBand(*this,
                     [](uint8_t* p, size_t count)
                     {
                         for (size_t i = 0; i < count; ++i)
                         {
                             const uint32_t v = sxLoadPacked(p + i * 4);
                             sxStorePacked(p + i * 4, (v << 8) | (v >> 24));
                         }
                     });
}

void SxImageRgbaBytes::premultiplyInPlace() noexcept
{
    forEachPixelBand(*this,
                     [](uint8_t* p, size_t count)
                     {
                         for (size_t i = 0; i < count; ++i, p += 4)
                         {
                             // Results are truncated, so a round trip can lose a level: 200 at
                             // alpha 128 becomes 100, and unpremultiplying gives 100 * 255 / 128 =
                             // 199. At alpha 0 the colour is lost entirely.
                             const float f = float(p[0]) / 255.0f;
                             p[1] = uint8_t(float(p[1]) * f);
                             p[2] = uint8_t(float(p[2]) * f);
                             p[3] = uint8_t(float(p[3]) * f);
                         }
                     });
}

void SxImageRgbaBytes::unpremultiplyInPlace() noexcept
{
    unpremultiplyRows(*this, false);
}

// Does both conversions in one pass, exchanging the first and third colour bytes while alpha and
// green stay in place.
void SxImageRgbaBytes::unpremultiplySwappingRedBlue() noexcept
{
    unpremultiplyRows(*this, true);
}

SxRect SxImageRgbaBytes::findAlphaBoundsAbove(uint8_t threshold) const noexcept
{
    // Starts from reversed bounds, so when no pixel exceeds the threshold a non-empty image
    // returns left = width and right = 0, which callers can detect as left > right. Otherwise all
    // four edges are inclusive.
    int minX = width, minY = height, maxX = 0, maxY = 0;
    for (int y = 0; y < height && data != nullptr; ++y)
    {
        const uint8_t* row = getLinePointer(y);
        for (int x = 0; x < width; ++x)
        {
            if (row[size_t(x) * 4] > threshold)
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

SxImageRgbaBytes* SxImageRgbaBytes::rotatedClockwise() const
{
    // Width and height change places. The result is a new object even when allocation fails, in
    // which case it is empty, so callers check its data and not the pointer.
    auto* result = new SxImageRgbaBytes(height, width);
    if (result->data == nullptr || data == nullptr)
        return result;
    rotateQuarter(*this, *result, true);
    return result;
}

SxImageRgbaBytes* SxImageRgbaBytes::rotatedCounterClockwise() const
{
    auto* result = new SxImageRgbaBytes(height, width);
    if (result->data == nullptr || data == nullptr)
        return result;
    rotateQuarter(*this, *result, false);
    return result;
}

SxImageRgbaBytes* SxImageRgbaBytes::rotated180() const
{
    auto* result = new SxImageRgbaBytes(width, height);
    if (result->data == nullptr || data == nullptr)
        return result;
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [this, result](int yBegin, int yEnd)
                    {
                        for (int y = yBegin; y < yEnd; ++y)
                        {
                            const uint8_t* in = getLinePointer(y);
                            // Starts at the last pixel of the mirrored row and walks backwards: in
                            // a 4 x 3 image, (0, 0) goes to (3, 2). Each source row fills a
                            // different destination row, so bands never collide.
                            uint8_t* out = result->getLinePointer(height - 1 - y) + size_t(width - 1) * 4;
                            for (int x = 0; x < width; ++x)
                                sxStorePacked(out - size_t(x) * 4, sxLoadPacked(in + size_t(x) * 4));
                        }
                    });
    return result;
}

void SxImageRgbaBytes::flip(bool horizontal) noexcept
{
    if (data == nullptr)
        return;
    if (horizontal)
    {
        sxParallelBands(height, sxMinRowsPerBand(width),
                        [this](int yBegin, int yEnd)
                        {
                            for (int y = yBegin; y < yEnd; ++y)
                            {
                                uint8_t* row = getLinePointer(y);
                                // Swaps pixels from both ends towards the middle: in a row of 5, 0
                                // with 4 and 1 with 3, while the centre pixel stays.
                                for (int l = 0, r = width - 1; l < r; ++l, --r)
                                {
                                    const uint32_t a = sxLoadPacked(row + size_t(l) * 4);
                                    sxStorePacked(row + size_t(l) * 4, sxLoadPacked(row + size_t(r) * 4));
                                    sxStorePacked(row + size_t(r) * 4, a);
                                }
                            }
                        });
        return;
    }
    const size_t rowBytes = size_t(width) * 4;
    // The vertical flip exchanges whole rows through one spare row, on the calling thread. With an
    // odd height the middle row is not touched.
    juce::HeapBlock<uint8_t> temp(rowBytes);
    for (int t = 0, b = height - 1; t < b; ++t, --b)
    {
        std::memcpy(temp.get(), getLinePointer(t), rowBytes);
        std::memcpy(getLinePointer(t), getLinePointer(b), rowBytes);
        std::memcpy(getLinePointer(b), temp.get(), rowBytes);
    }
}
