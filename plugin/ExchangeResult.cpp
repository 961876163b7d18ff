/*
 * Reads three length-prefixed blocks in file order: name, action block, pixels. Each step runs
 * only while ok holds, so the first failure stops further reading.
 */
#include "plugin/ExchangeResult.h"

#include <algorithm>

namespace
{
bool readInt32(std::FILE* file, int32_t& value)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    // Low byte first: 00 01 00 00 gives 256. FF FF FF FF gives -1, which the callers' sign checks
    // refuse.
    value = int32_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                    (uint32_t(bytes[3]) << 24));
    return true;
}

/** Bytes left after the read position. */
int64_t bytesLeft(std::FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(file);
    // Puts the position back, so the next read continues where it was.
    std::fseek(file, here, SEEK_SET);
    return end > here ? int64_t(end - here) : 0;
}
} // namespace

bool readExchangeResult(std::FILE* file, uint8_t* pixels, int64_t room, std::vector<char>& actionBlock)
{
    int32_t nameLength = 0, actionLength = 0, pixelLength = 0;
    // The comparison is needed because fseek can move past the end without failing.
    bool ok = readInt32(file, nameLength) && nameLength >= 0 && nameLength <= bytesLeft(file) &&
              std::fseek(file, nameLength, SEEK_CUR) == 0;
    ok = ok && readInt32(file, actionLength) && actionLength >= 0 && actionLength <= maxResultActionBytes &&
         actionLength <= bytesLeft(file);
    actionBlock.clear();
    if (ok && actionLength > 0)
    {
        actionBlock.assign(size_t(actionLength), '\0');
        ok = std::fread(actionBlock.data(), 1, size_t(actionLength), file) == size_t(actionLength);
    }
    ok = ok && readInt32(file, pixelLength) && pixelLength >= 0;
    if (ok)
    {
        // A pixel length of 1000 with room for 600 and 800 bytes left copies 600.
        const int64_t copied = std::min({int64_t(pixelLength), room, bytesLeft(file)});
        if (copied > 0 && pixels == nullptr)
            ok = false;
        else if (copied > 0)
            ok = std::fread(pixels, 1, size_t(copied), file) == size_t(copied);
    }
    // Pixels already copied by a short read stay in the caller's buffer.
    if (!ok)
        actionBlock.clear();
    return ok;
}
