/*
 * Builds test input in memory: a real 4 x 4 PNG whose header is overwritten in place to claim
 * another size, and property sets written out as XML text.
 */
#include "tests/services/OnlineTestSupport.h"

#include "foundation/SxPropertySet.h"

namespace online_test
{
namespace
{
uint32_t crc32(const unsigned char* data, size_t size)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // The subtraction turns the low bit into a mask: 1 gives all ones, so the polynomial is
        // applied, and 0 gives zero, so the step is only a shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

void putBigEndian(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t)i] = (char)((value >> (24 - 8 * i)) & 0xff);
}
} // namespace

std::string pngClaimingSize(int width, int height)
{
    auto bytes = pngBytes(4, 4);
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height; the checksum covers the
    // chunk type and its 13 data bytes.
    putBigEndian(bytes, 16, (uint32_t)width);
    putBigEndian(bytes, 20, (uint32_t)height);
    // The chunk type starts at 8 + 4 = 12 and 4 + 13 = 17 bytes are summed, so the checksum sits
    // at 29. It comes last because it covers both sizes.
    putBigEndian(bytes, 29, crc32(reinterpret_cast<const unsigned char*>(bytes.data()) + 12, 17));
    return bytes;
}

std::string plistText(std::initializer_list<std::pair<const char*, std::string>> pairs)
{
    SxPropertySet set;
    for (const auto& [key, value] : pairs)
        set.setString(key, juce::String::fromUTF8(value.c_str()));
    return set.createXml()->toString().toStdString();
}
} // namespace online_test
