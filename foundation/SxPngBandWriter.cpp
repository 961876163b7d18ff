#include "foundation/SxPngBandWriter.h"

#include "foundation/SxParallel.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The level the single-threaded writer used: zlib's default spends about four times as long on a
// many-megapixel drawing for a file only some five percent smaller.
constexpr int pngCompressionLevel = 3;
constexpr size_t maxIdatChunk = size_t(1) << 20;

bool isOpaque(const SxPngPicture& picture)
{
    std::atomic<bool> opaque{true};
    sxParallelBands(picture.height, sxMinRowsPerBand(picture.width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end && opaque.load(std::memory_order_relaxed); ++y)
                        {
                            const uint8_t* row = picture.pixels + size_t(y) * picture.stride;
                            uint8_t all = 255;
                            for (int x = 0; x < picture.width; ++x)
                                all &= row[4 * x + 3];
                            if (all != 255)
                                opaque = false;
                        }
                    });
    return opaque;
}

/** One row in file order (R, G, B(, A)), unpremultiplied. */
void fileRow(const SxPngPicture& picture, int channels, int y, uint8_t* out)
{
    const uint8_t* src = picture.pixels + size_t(y) * picture.stride;
    if (!picture.hasAlpha)
    {
        for (int x = 0; x < picture.width; ++x, src += 3, out += 3)
            out[0] = src[2], out[1] = src[1], out[2] = src[0];
        return;
    }
    uint8_t bgr[3];
    for (int x = 0; x < picture.width; ++x, src += 4, out += channels)
    {
        sxUnpremultiplyFrameworkBgr(src, bgr);
        out[0] = bgr[2], out[1] = bgr[1], out[2] = bgr[0];
        if (channels == 4)
            out[3] = src[3];
    }
}

inline uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

/** Writes `row` through filter `type` into f (after its type byte) and returns the sum of the
    filtered bytes read as signed, in absolute value. `above` is the previous row, zeros for the
    first. Each filter has its own loop, the first pixel (nothing to its left) apart. */
uint64_t applyFilter(int type, const uint8_t* row, const uint8_t* above, size_t length, size_t bpp, uint8_t* f)
{
    f[0] = uint8_t(type);
    ++f;
    const size_t head = std::min(bpp, length);
    switch (type)
    {
    case 0:
        std::memcpy(f, row, length);
        break;
    case 1:
        std::memcpy(f, row, head);
        for (size_t i = head; i < length; ++i)
            f[i] = uint8_t(row[i] - row[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < length; ++i)
            f[i] = uint8_t(row[i] - above[i]);
        break;
    case 3:
        for (size_t i = 0; i < head; ++i)
            f[i] = uint8_t(row[i] - (above[i] >> 1));
        for (size_t i = head; i < length; ++i)
            f[i] = uint8_t(row[i] - ((row[i - bpp] + above[i]) >> 1));
        break;
    default:
        for (size_t i = 0; i < head; ++i)
            f[i] = uint8_t(row[i] - above[i]); // Paeth with nothing to the left predicts from above
        for (size_t i = head; i < length; ++i)
            f[i] = uint8_t(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
        break;
    }
    uint64_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += uint64_t(std::abs(int(int8_t(f[i]))));
    return sum;
}

/** The row with the filter whose bytes sum smallest (the usual choice of PNG writers), its type
    byte first: one of the candidates' buffers. */
const std::vector<uint8_t>& filterRow(const uint8_t* row, const uint8_t* above, size_t length, int bpp,
                                      std::array<std::vector<uint8_t>, 5>& candidates)
{
    uint64_t bestSum = UINT64_MAX;
    size_t best = 0;
    for (size_t type = 0; type < candidates.size(); ++type)
    {
        const uint64_t sum = applyFilter(int(type), row, above, length, size_t(bpp), candidates[type].data());
        if (sum < bestSum)
            bestSum = sum, best = type;
    }
    return candidates[best];
}

struct PngBand
{
    std::vector<uint8_t> deflated; ///< raw deflate blocks, ending on a byte boundary
    uLong adler = 1;               ///< of the filtered bytes
    uLong length = 0;              ///< filtered bytes
    bool ok = false;
};

/** Feeds `size` bytes to deflate with `flush`, growing the band's output as needed. */
bool deflateInto(z_stream& z, const uint8_t* data, size_t size, int flush, std::vector<uint8_t>& out, size_t& used)
{
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    for (;;)
    {
        if (out.size() - used < 4096)
            out.resize(std::max(out.size() * 2, used + 65536));
        z.next_out = out.data() + used;
        z.avail_out = uInt(out.size() - used);
        const int result = deflate(&z, flush);
        used = out.size() - z.avail_out;
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Done when all input is taken and deflate left room over (a flush is then complete too).
        if (z.avail_in == 0 && z.avail_out > 0 && flush != Z_FINISH)
            return true;
    }
}

/** Rows begin..end-1, filtered and deflated on their own; the last band finishes the stream. */
void encodeBand(const SxPngPicture& picture, int channels, int begin, int end, bool last, PngBand& band)
{
    const size_t rowBytes = size_t(picture.width) * size_t(channels);
    std::vector<uint8_t> above(rowBytes, 0), row(rowBytes);
    std::array<std::vector<uint8_t>, 5> candidates;
    for (auto& c : candidates)
        c.resize(rowBytes + 1);
    if (begin > 0)
        fileRow(picture, channels, begin - 1, above.data());

    z_stream z{};
    if (deflateInit2(&z, pngCompressionLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    band.deflated.resize(size_t(deflateBound(&z, uLong((rowBytes + 1) * size_t(end - begin)))) / 2 + 4096);
    size_t used = 0;
    bool ok = true;
    for (int y = begin; y < end && ok; ++y)
    {
        fileRow(picture, channels, y, row.data());
        const auto& filtered = filterRow(row.data(), above.data(), rowBytes, channels, candidates);
        band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
        band.length += uLong(filtered.size());
        const int flush = y + 1 < end ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = deflateInto(z, filtered.data(), filtered.size(), flush, band.deflated, used);
        std::swap(row, above);
    }
    band.deflated.resize(used);
    deflateEnd(&z);
    band.ok = ok;
}

void putBigEndian(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

bool writeChunk(juce::OutputStream& output, const char* type, const uint8_t* data, size_t size)
{
    uint8_t head[8];
    putBigEndian(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0)
        crc = crc32(crc, data, uInt(size));
    uint8_t tail[4];
    putBigEndian(tail, uint32_t(crc));
    return output.write(head, 8) && (size == 0 || output.write(data, size)) && output.write(tail, 4);
}

/** Cuts the zlib stream into IDAT chunks as it is handed over in pieces. */
class IdatWriter
{
public:
    explicit IdatWriter(juce::OutputStream& out) : output(out) { pending.reserve(maxIdatChunk); }

    bool add(const uint8_t* data, size_t size)
    {
        while (size > 0)
        {
            const size_t take = std::min(size, maxIdatChunk - pending.size());
            pending.insert(pending.end(), data, data + take);
            data += take, size -= take;
            if (pending.size() == maxIdatChunk && !flush())
                return false;
        }
        return true;
    }

    bool flush()
    {
        if (pending.empty())
            return true;
        const bool ok = writeChunk(output, "IDAT", pending.data(), pending.size());
        pending.clear();
        return ok;
    }

private:
    juce::OutputStream& output;
    std::vector<uint8_t> pending;
};
} // namespace

int sxDefaultPngRowsPerBand(int width) noexcept
{
    return std::max(1, (1 << 19) / std::max(1, width));
}

bool sxWritePngInBands(const SxPngPicture& picture, juce::OutputStream& output, int rowsPerBand)
{
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels == nullptr)
        return false;
    const int channels = picture.hasAlpha && !isOpaque(picture) ? 4 : 3;
    if (rowsPerBand <= 0)
        rowsPerBand = sxDefaultPngRowsPerBand(picture.width);
    const int bandCount = (picture.height + rowsPerBand - 1) / rowsPerBand;

    std::vector<PngBand> bands(static_cast<size_t>(bandCount));
    sxParallelBands(bandCount, 1,
                    [&](int first, int last)
                    {
                        for (int b = first; b < last; ++b)
                        {
                            const int begin = b * rowsPerBand;
                            encodeBand(picture, channels, begin, std::min(picture.height, begin + rowsPerBand),
                                       b + 1 == bandCount, bands[size_t(b)]);
                        }
                    });

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    putBigEndian(header, uint32_t(picture.width));
    putBigEndian(header + 4, uint32_t(picture.height));
    header[8] = 8;                            // bits per channel
    header[9] = channels == 4 ? 6 : 2;        // RGBA or RGB
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    uint8_t phys[9];
    putBigEndian(phys, picture.physX);
    putBigEndian(phys + 4, picture.physY);
    phys[8] = 1; // the unit is the metre
    if (!output.write(signature, 8) || !writeChunk(output, "IHDR", header, 13) || !writeChunk(output, "pHYs", phys, 9))
        return false;

    // zlib header: deflate with a 32 KB window, the level field saying "fast".
    uint8_t zlibHeader[2] = {0x78, 1 << 6};
    zlibHeader[1] = uint8_t(zlibHeader[1] + 31 - ((zlibHeader[0] << 8) | zlibHeader[1]) % 31);
    IdatWriter idat(output);
    bool ok = idat.add(zlibHeader, 2);
    uLong adler = adler32(0, nullptr, 0);
    for (const auto& band : bands)
    {
        ok = ok && band.ok && idat.add(band.deflated.data(), band.deflated.size());
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    uint8_t trailer[4];
    putBigEndian(trailer, uint32_t(adler));
    return ok && idat.add(trailer, 4) && idat.flush() && writeChunk(output, "IEND", nullptr, 0);
}
