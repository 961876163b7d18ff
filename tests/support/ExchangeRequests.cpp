/*
 * Lays out exchange requests and results as bytes and parses them back. A block is a 32-bit length
 * followed by its bytes; a request is two text blocks, fourteen integers, then the pixel and mask
 * blocks. Parsing walks the same order through one Reader, which remembers any failed read, so a
 * change to the order on one side needs the same change on the other.
 */
#include "tests/support/ExchangeRequests.h"

#include <cstdio>
#include <cstring>

namespace test_support
{
namespace
{
void putInt32(std::vector<uint8_t>& out, int32_t value)
{
    // Lowest byte first: 258 goes out as 2, 1, 0, 0 and -1 as four bytes of 255.
    const uint32_t bits = uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(bits >> shift));
}

// A forged length replaces only the number in front: ten bytes forged as 1000 are still ten bytes.
void putBlock(std::vector<uint8_t>& out, const void* data, size_t size, std::optional<int32_t> forgedLength)
{
    putInt32(out, forgedLength.value_or(int32_t(size)));
    if (size == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// Refers to the vector, which must outlive it. Once ok is false it stays false, so callers may
// read every field and check once at the end.
struct Reader
{
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool ok = true;

    int32_t int32()
    {
        // A failed read does not move at, so at never passes the end and the subtraction in
        // block() cannot wrap.
        if (at + 4 > bytes.size())
        {
            ok = false;
            return 0;
        }
        const uint32_t v = uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
                           (uint32_t(bytes[at + 3]) << 24);
        at += 4;
        return int32_t(v);
    }

    std::vector<uint8_t> block()
    {
        const int32_t n = int32();
        // Checked before the copy, so a forged length allocates nothing. With 10 bytes and at 4, a
        // length of 6 passes and 7 fails.
        if (!ok || n < 0 || size_t(n) > bytes.size() - at)
        {
            ok = false;
            return {};
        }
        std::vector<uint8_t> out(bytes.begin() + long(at), bytes.begin() + long(at) + n);
        at += size_t(n);
        return out;
    }

    // Ends at the first zero or at the block's end, so a missing terminator cannot lead past the
    // block.
    std::string text()
    {
        const auto raw = block();
        if (raw.empty())
            return {};
        return std::string(reinterpret_cast<const char*>(raw.data()),
                           strnlen(reinterpret_cast<const char*>(raw.data()), raw.size()));
    }
};

int bytesPerSample(int mode)
{
    return mode == 10 || mode == 11 ? 2 : 1;
}
} // namespace

// Samples are interleaved by pixel: with three 16-bit planes, plane 1 of pixel 2 starts at byte (2
// * 3 + 1) * 2 = 14 of its row. Padding bytes stay 0.
ExchangeRequest ExchangeRequest::picture(int mode, int planes, int width, int height,
                                         uint16_t (*sample)(int x, int y, int plane), int padding)
{
    ExchangeRequest request;
    request.imageMode = mode;
    request.inLoPlane = 0;
    request.inHiPlane = planes - 1;
    request.inRight = width;
    request.inBottom = height;
    const int step = bytesPerSample(mode);
    request.inRowBytes = width * planes * step + padding;
    request.pixels.assign(size_t(request.inRowBytes) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int plane = 0; plane < planes; ++plane)
            {
                uint8_t* at = request.pixels.data() + size_t(y) * size_t(request.inRowBytes) +
                              (size_t(x) * size_t(planes) + size_t(plane)) * size_t(step);
                const uint16_t value = sample(x, y, plane);
                at[0] = uint8_t(value);
                if (step == 2)
                    at[1] = uint8_t(value >> 8);
            }
    return request;
}

// The callback counts from the mask's own corner, so x 0 is column left. The right and bottom
// edges are exclusive and must not lie before left and top, since the differences size the buffer.
void ExchangeRequest::setMask(int left, int top, int right, int bottom, uint8_t (*value)(int x, int y))
{
    haveMask = 1;
    maskLeft = left;
    maskTop = top;
    maskRight = right;
    maskBottom = bottom;
    maskRowBytes = right - left;
    mask.assign(size_t(maskRowBytes) * size_t(bottom - top), 0);
    for (int y = 0; y < bottom - top; ++y)
        for (int x = 0; x < right - left; ++x)
            mask[size_t(y) * size_t(maskRowBytes) + size_t(x)] = value(x, y);
}

std::vector<uint8_t> ExchangeRequest::bytes() const
{
    std::vector<uint8_t> out;
    putBlock(out, productName.c_str(), productName.size() + 1, productNameLength);
    // An empty action is a bare length 0; otherwise the closing zero counts, so "ab" has length 3.
    if (actionText.empty())
        putBlock(out, nullptr, 0, actionLength);
    else
        putBlock(out, actionText.c_str(), actionText.size() + 1, actionLength);
    for (int32_t value : {inHiPlane, inLoPlane, inLeft, inTop, inRight, inBottom, imageMode, inRowBytes, haveMask,
                          maskLeft, maskTop, maskRight, maskBottom, maskRowBytes})
        putInt32(out, value);
    putBlock(out, pixels.data(), pixels.size(), pixelLength);
    putBlock(out, mask.data(), mask.size(), maskLength);
    return out;
}

bool ExchangeRequest::writeTo(const std::string& path) const
{
    return writeFileBytes(path, bytes());
}

// Input cut short still gives the blocks read before the failure, with complete false.
ExchangeResult parseExchangeResult(const std::vector<uint8_t>& bytes)
{
    Reader reader{bytes};
    ExchangeResult result;
    result.name = reader.text();
    result.actionDocument = reader.text();
    result.pixels = reader.block();
    result.complete = reader.ok;
    return result;
}

// Checks only that the blocks and fields fit the input; pixel and mask sizes are not compared with
// the header.
std::optional<ExchangeRequest> parseExchangeRequest(const std::vector<uint8_t>& bytes)
{
    Reader reader{bytes};
    ExchangeRequest request;
    request.productName = reader.text();
    request.actionText = reader.text();
    int32_t* fields[] = {&request.inHiPlane,  &request.inLoPlane,   &request.inLeft,    &request.inTop,
                         &request.inRight,    &request.inBottom,    &request.imageMode, &request.inRowBytes,
                         &request.haveMask,   &request.maskLeft,    &request.maskTop,   &request.maskRight,
                         &request.maskBottom, &request.maskRowBytes};
    for (int32_t* field : fields)
        *field = reader.int32();
    request.pixels = reader.block();
    request.mask = reader.block();
    if (!reader.ok)
        return std::nullopt;
    return request;
}

// An empty action document still makes a block of length 1, its closing zero, unlike an empty
// action in a request.
std::vector<uint8_t> exchangeResultBytes(const ExchangeResult& result)
{
    std::vector<uint8_t> out;
    putBlock(out, result.name.c_str(), result.name.size() + 1, std::nullopt);
    putBlock(out, result.actionDocument.c_str(), result.actionDocument.size() + 1, std::nullopt);
    putBlock(out, result.pixels.data(), result.pixels.size(), std::nullopt);
    return out;
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}
bool writeSmallHostStart(const std::string& exchangeFolder)
{
    const auto request = ExchangeRequest::picture(3, 3, 8, 8, [](int, int, int) { return uint16_t(90); });
    // The flag is written only once the request has been written whole.
    return request.writeTo(exchangeFolder + "/.HalvImg.dat") &&
           writeFileBytes(exchangeFolder + "/.HalvFlag.dat", {' ', ' ', ' ', ' '});
}
} // namespace test_support
