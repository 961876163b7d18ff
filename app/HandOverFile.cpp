/*
 * Reads and writes the exchange format one field at a time over a single C file, and assembles a
 * whole request from those fields. A failed read, skip or length check sets a flag that makes the
 * later reads fail too, so callers can run several reads and test once. Writes report through
 * their results and leave that flag alone. readHostRequest takes the fields in file order: product
 * name, action block, picture header, pixels, mask. Each block's length is checked against the
 * rest of the file, and against the header, before memory is reserved for it.
 */
#include "app/HandOverFile.h"

#include "foundation/SxCheckedInput.h"
#include "platform/ExchangeLocations.h"

#include <limits>

// The order of the tests matters: once both sides are known to be positive, the products below
// cannot be negative and fit in 64 bits. Blocks longer than needed are accepted.
juce::String HostImageHeader::findProblem(int64_t pixelLength, int64_t maskLength) const
{
    const int64_t w = width(), h = height();
    if (w <= 0 || h <= 0)
        return "the picture rectangle is empty or inverted";
    if (w * h > maxHostPixels)
        return "the picture is larger than " + juce::String(maxHostPixels) + " pixels";
    if (planes() <= 0)
        return "the plane range is inverted";
    // An unlisted layout yields 0 bytes per pixel; raising it to 1 still demands a row of at least
    // w bytes, so inRowBytes is positive for the block length test below.
    const int64_t perPixel = std::max(1, hostBytesPerPixelOf(imageMode, planes()));
    if (int64_t(inRowBytes) < w * perPixel)
        return "the row length is shorter than a row of pixels";
    // With inRowBytes 300 and a height of 50, the block must hold at least 15000 bytes.
    if (pixelLength < pixelBlockLength())
        return "the pixel block is shorter than the rows it should hold";
    if (haveMask)
    {
        const int64_t mw = maskWidth(), mh = maskHeight();
        if (mw <= 0 || mh <= 0 || int64_t(maskRowBytes) < mw)
            return "the mask rectangle or its row length is invalid";
        if (maskLength < mh * int64_t(maskRowBytes))
            return "the mask block is shorter than the rows it should hold";
    }
    return {};
}

int hostBytesPerPixelOf(int imageMode, int planes)
{
    return platform::exchange::bytesPerPixelOf(imageMode, planes);
}

HandOverFile::HandOverFile(std::FILE* file) : mFile(file)
{
}

bool HandOverFile::close()
{
    // The last buffered bytes reach the file only here: a full disk shows in the result.
    const bool closed = mFile == nullptr || std::fclose(mFile) == 0;
    // Cleared even when fclose fails, because the handle may not be used again either way. A
    // second close then returns true.
    mFile = nullptr;
    return closed;
}

// Measures by seeking to the end and back to the old position. Where that cannot be done it
// answers 0, so the length checks refuse anything but an empty block.
int64_t HandOverFile::bytesLeft() const
{
    if (mFile == nullptr)
        return 0;
    const long here = std::ftell(mFile);
    if (here < 0 || std::fseek(mFile, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(mFile);
    std::fseek(mFile, here, SEEK_SET);
    return end > here ? int64_t(end - here) : 0;
}

// A result of 0 can be a stored zero or a failed read; only failed() tells them apart. The bytes
// 2C 01 00 00 give 300 on a machine of either byte order.
int32_t HandOverFile::readInt32()
{
    unsigned char bytes[4] = {};
    if (!readBytes(bytes, 4))
        return 0;
    return int32_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                   (uint32_t(bytes[3]) << 24));
}

juce::String HandOverFile::readString(int32_t maxLength)
{
    const int64_t length = readBlockLength(maxLength);
    if (length <= 0)
        return {};
    juce::HeapBlock<char> text(size_t(length) + 1, true);
    if (!readBytes(text.get(), length))
        return {};
    // The plug-in passes on whatever name its host gives.
    return stringFromUtf8Replacing(text.get(), strnlen(text.get(), size_t(length)));
}

bool HandOverFile::readBytes(void* buffer, int64_t n)
{
    if (n < 0 || mFile == nullptr || mFailed)
    {
        mFailed = true;
        return false;
    }
    // A length of 0 succeeds without touching the buffer, which may be null for an empty vector.
    if (n > 0 && std::fread(buffer, 1, size_t(n), mFile) != size_t(n))
        mFailed = true;
    return !mFailed;
}

bool HandOverFile::skipBytes(int64_t n)
{
    // The bound is tested first because fseek itself can move past the end of a file without an
    // error.
    if (n < 0 || n > bytesLeft() || std::fseek(mFile, long(n), SEEK_CUR) != 0)
        mFailed = true;
    return !mFailed;
}

int64_t HandOverFile::readBlockLength(int64_t maxLength)
{
    const int64_t length = readInt32();
    if (mFailed || length < 0 || length > maxLength || length > bytesLeft())
    {
        mFailed = true;
        return -1;
    }
    return length;
}

bool HandOverFile::writeInt32(int32_t value)
{
    const uint32_t bits = uint32_t(value);
    const unsigned char bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    return mFile != nullptr && std::fwrite(bytes, 1, 4, mFile) == 4;
}

bool HandOverFile::writeString(const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    // The terminating NUL is counted and written: "abc" becomes the length 4 and four bytes, and
    // an empty text the length 1 and one NUL.
    return writeBlock(utf8, int32_t(std::strlen(utf8) + 1));
}

bool HandOverFile::writeBlock(const void* bytes, int32_t n)
{
    if (n < 0 || !writeInt32(n))
        return false;
    // mFile needs no test here, since writeInt32 has already failed if it was null.
    return n == 0 || std::fwrite(bytes, 1, size_t(n), mFile) == size_t(n);
}

bool HandOverFile::writeActionData(const juce::String& document)
{
    return writeString(document);
}

bool HandOverFile::readHostRecord(HostImageHeader& r)
{
    int32_t values[14];
    // No test per value is needed: after a short read the rest return 0, and the record is left
    // unchanged.
    for (auto& value : values)
        value = readInt32();
    if (mFailed)
        return false;
    // Keeps the low 16 bits as a signed value: 65535 becomes -1, and 65537 becomes 1.
    auto low16 = [](int32_t v) { return int16_t(uint16_t(uint32_t(v))); };
    r.inHiPlane = low16(values[0]);
    r.inLoPlane = low16(values[1]);
    r.inLeft = low16(values[2]);
    r.inTop = low16(values[3]);
    r.inRight = low16(values[4]);
    r.inBottom = low16(values[5]);
    r.imageMode = low16(values[6]);
    r.inRowBytes = values[7];
    r.haveMask = uint8_t(uint32_t(values[8]));
    r.maskLeft = low16(values[9]);
    r.maskTop = low16(values[10]);
    r.maskRight = low16(values[11]);
    r.maskBottom = low16(values[12]);
    r.maskRowBytes = values[13];
    return true;
}

bool HandOverFile::writeHostRecord(const HostImageHeader& r)
{
    const int32_t values[14] = {r.inHiPlane, r.inLoPlane, r.inLeft,     r.inTop,       r.inRight,
                                r.inBottom,  r.imageMode, r.inRowBytes, r.haveMask,    r.maskLeft,
                                r.maskTop,   r.maskRight, r.maskBottom, r.maskRowBytes};
    bool written = true;
    for (int32_t value : values)
        written = written && writeInt32(value);
    return written;
}

// With headerOnly the read position stays at the start of the action block, and the action length
// is checked for its range but not against the file.
juce::String readHostRequest(HandOverFile& file, ImageExchangeRequest& request, bool headerOnly)
{
    // An action block bigger than this is no settings document; it is skipped, never held.
    constexpr int64_t maxActionLength = int64_t(64) << 20;
    request.productName = file.readString(4096);
    request.actionLength = file.readInt32();
    if (file.failed())
        return "the request's header is cut short";
    if (request.actionLength < 0 || request.actionLength > maxActionLength ||
        (!headerOnly && !file.skipBytes(request.actionLength)))
        return "the request's action block does not fit the file";
    if (headerOnly)
        return {};
    if (!file.readHostRecord(request.record))
        return "the request's picture header is cut short";
    const int64_t pixelLength = file.readBlockLength(std::numeric_limits<int32_t>::max());
    if (pixelLength < 0)
        return "the request's pixel block does not fit the file";
    // Checked before the pixels are held: the header must describe what the block holds.
    const int64_t maskLengthUnknown = std::numeric_limits<int64_t>::max();
    // The mask's length is not read yet, so the largest value stands in for it: the mask's
    // rectangle and row length are tested now, its block length in the second call below.
    if (auto problem = request.record.findProblem(pixelLength, maskLengthUnknown); problem.isNotEmpty())
        return problem;
    request.pixels.resize(size_t(pixelLength));
    if (!file.readBytes(request.pixels.data(), pixelLength))
        return "the request's pixel block is cut short";
    const int64_t maskLength = file.readBlockLength(std::numeric_limits<int32_t>::max());
    if (maskLength < 0)
        return "the request's mask block does not fit the file";
    if (auto problem = request.record.findProblem(pixelLength, maskLength); problem.isNotEmpty())
        return problem;
    // The mask block is read even when haveMask is 0, and its length is then not compared with the
    // mask rectangle.
    request.mask.resize(size_t(maskLength));
    if (!file.readBytes(request.mask.data(), maskLength))
        return "the request's mask block is cut short";
    return {};
}
