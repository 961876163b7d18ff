// Stored forms of images: inside property sets, "IMAG" blocks, raw image files and swap files.
#include "foundation/SxImageStorage.h"
#include "foundation/SxAppDelegate.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "platform/KeptFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{
// Sizes come from files: a stored picture may be as large as one the program opens from a photo
// file, no larger, and nothing is inflated or allocated for a size beyond that.
constexpr int64_t maxStoredPixels = maxDecodedImagePixels;

constexpr int32_t imageBlockTag = 0x47414D49; // the bytes "IMAG"
constexpr int propertySetCompression = 9;
constexpr int imageBlockCompression = 1;
constexpr int rawFileBufferSize = 16384;

bool isStorableSize(int64_t width, int64_t height)
{
    if (width > 0 && height > 0 && width * height <= maxStoredPixels)
        return true;
    if (width > 0 && height > 0)
        noteImageRefusal("the stored picture is " + juce::String(width) + " x " + juce::String(height) +
                         " pixels, more than " + juce::String(maxStoredPixels));
    return false;
}

// Pixels read from a file, in a buffer from malloc that an image adopts (images free with free()).
struct PixelBuffer
{
    uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;

    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer() { std::free(bytes); }

    uint8_t* release()
    {
        auto* taken = bytes;
        bytes = nullptr;
        return taken;
    }
};

/** Reads exactly size bytes into a buffer that grows only as data arrives, so a size that the
    data cannot hold never causes a large allocation. */
bool readExactly(juce::InputStream& input, size_t size, PixelBuffer& out)
{
    if (const auto total = input.getTotalLength(); total >= 0 && total - input.getPosition() < (int64_t)size)
        return false;
    constexpr size_t firstChunk = size_t(4) << 20;
    size_t capacity = std::min(size, firstChunk);
    size_t filled = 0;
    out.bytes = static_cast<uint8_t*>(std::malloc(std::max<size_t>(capacity, 1)));
    if (out.bytes == nullptr)
        return false;

    while (filled < size)
    {
        if (filled == capacity)
        {
            const size_t grown = std::min(size, capacity * 2);
            auto* bigger = static_cast<uint8_t*>(std::realloc(out.bytes, grown));
            if (bigger == nullptr)
                return false;
            out.bytes = bigger;
            capacity = grown;
        }
        const auto wanted = (int)std::min<size_t>(capacity - filled, size_t(1) << 30);
        const int got = input.read(out.bytes + filled, wanted);
        if (got <= 0)
            return false;
        filled += (size_t)got;
    }
    return true;
}

enum class BlockResult
{
    pixels,   // width, height and pixels read
    zeroSize, // a width or height of 0 (or negative, or missing)
    damaged   // sizes beyond the limit, or fewer pixel bytes than the sizes need
};

/** Reads the common pixel block (flag byte, int16 width, int16 height, pixels) from a decompressed
    stream. A colour block whose flag is not 0 has each pixel's four bytes reversed. */
BlockResult readPixelBlock(juce::InputStream& input, int bytesPerPixel, PixelBuffer& out)
{
    uint8_t flag = 0;
    if (input.read(&flag, 1) != 1)
        return BlockResult::zeroSize;

    const auto readSize = [&input]() -> int
    {
        uint8_t bytes[2];
        if (input.read(bytes, 2) != 2)
            return 0;
        return (int)(int16_t)(uint16_t)(bytes[0] | (bytes[1] << 8));
    };
    const int width = readSize();
    if (width <= 0)
        return BlockResult::zeroSize;
    const int height = readSize();
    if (height <= 0)
        return BlockResult::zeroSize;
    if (!isStorableSize(width, height))
        return BlockResult::damaged;

    if (!readExactly(input, (size_t)width * (size_t)height * (size_t)bytesPerPixel, out))
        return BlockResult::damaged;
    out.width = width;
    out.height = height;

    if (bytesPerPixel == 4 && flag != 0)
    {
        const size_t count = (size_t)width * (size_t)height;
        for (uint8_t *p = out.bytes, *end = out.bytes + count * 4; p < end; p += 4)
        {
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
        }
    }
    return BlockResult::pixels;
}

/** The compressed pixel block of an image: zlib stream of flag 0, int16 width, int16 height, pixels. */
void compressPixelBlock(juce::OutputStream& destination, int compressionLevel, int width, int height,
                        const uint8_t* pixels, size_t pixelBytes, bool& lastWriteOk)
{
    juce::GZIPCompressorOutputStream zipped(destination, compressionLevel);
    lastWriteOk = zipped.writeByte(0);
    if (lastWriteOk)
        lastWriteOk = zipped.writeShort((short)width);
    if (lastWriteOk)
        lastWriteOk = zipped.writeShort((short)height);
    if (lastWriteOk && pixelBytes > 0)
        lastWriteOk = zipped.write(pixels, pixelBytes);
    zipped.flush();
}

juce::String dataKey(const juce::String& prefix)
{
    return prefix + "_data";
}

/** The stored form of one image's pixels, shared by the colour image and the mask. */
void savePixels(SxPropertySet& set, const juce::String& prefix, bool plain, int width, int height,
                const uint8_t* pixels, int bytesPerPixel)
{
    // A swapped-out or empty image has no pixels to store: it is saved as a 0 x 0 image.
    if (pixels == nullptr)
        width = height = 0;
    const size_t pixelBytes = (size_t)std::max(width, 0) * (size_t)std::max(height, 0) * (size_t)bytesPerPixel;

    if (plain)
    {
        set.setFloat(prefix + "_width", (float)width);
        set.setFloat(prefix + "_height", (float)height);
        set.setString(dataKey(prefix), juce::MemoryBlock(pixels, pixelBytes).toBase64Encoding());
        return;
    }

    juce::MemoryOutputStream block(256);
    bool lastWriteOk = false;
    compressPixelBlock(block, propertySetCompression, width, height, pixels, pixelBytes, lastWriteOk);
    set.setString(dataKey(prefix), block.getMemoryBlock().toBase64Encoding());
}

/** Reads the stored pixels back. False only when the compressed text is missing; otherwise out
    holds the pixels, or no buffer when the stored image is empty or damaged. */
bool loadPixels(const SxPropertySet& set, const juce::String& prefix, bool plain, int bytesPerPixel, PixelBuffer& out)
{
    const auto text = set.getValue(dataKey(prefix));

    if (plain)
    {
        const double width = std::trunc(set.getDoubleValue(prefix + "_width", 0.0));
        const double height = std::trunc(set.getDoubleValue(prefix + "_height", 0.0));
        // NaN, negative and oversized values all fail this test.
        if (!(width >= 1.0 && height >= 1.0 && width * height <= (double)maxStoredPixels))
        {
            // Sizes beyond any int64 are told as the file gives them.
            const auto side = [](double v) { return v < 1.0e15 ? juce::String((juce::int64)v) : juce::String(v); };
            if (width >= 1.0 && height >= 1.0)
                noteImageRefusal("the stored picture is " + side(width) + " x " + side(height) + " pixels, more than " +
                                 juce::String(maxStoredPixels));
            return true;
        }

        juce::MemoryBlock block;
        decodeBase64Checked(text, block, (size_t)std::numeric_limits<int>::max());
        const size_t needed = (size_t)width * (size_t)height * (size_t)bytesPerPixel;
        if (block.getSize() < needed)
            return true;
        out.bytes = static_cast<uint8_t*>(std::malloc(needed));
        if (out.bytes == nullptr)
            return true;
        std::memcpy(out.bytes, block.getData(), needed);
        out.width = (int)width;
        out.height = (int)height;
        return true;
    }

    if (text.isEmpty())
        return false;
    juce::MemoryBlock block;
    decodeBase64Checked(text, block, (size_t)std::numeric_limits<int>::max());
    juce::MemoryInputStream compressed(block, false);
    juce::GZIPDecompressorInputStream unzipped(compressed);
    if (readPixelBlock(unzipped, bytesPerPixel, out) != BlockResult::pixels)
    {
        std::free(out.release());
        out.width = out.height = 0;
    }
    return true;
}

juce::File rawImageFile(const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};
    const auto folder = getSxProcessFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile(fileName);
}

/** Raw image file: uint16 width, uint16 height, pixels A, R, G, B. A side beyond 16 bits cannot be
    stored: nothing is written rather than a size that reads back as another. */
bool writeRawFile(const juce::File& file, const SxImageRgbaBytes& image)
{
    if (file == juce::File() || image.width > maxRawFileSide || image.height > maxRawFileSide)
        return false;
    platform::KeptFileOutputStream out(file, rawFileBufferSize);
    out.writeShort((short)image.width);
    out.writeShort((short)image.height);
    out.write(image.data, (size_t)image.width * (size_t)image.height * 4);
    return out.finish().succeeded();
}

/** Reads a raw image file; false when it is missing, empty, oversized or shorter than its sizes. */
bool readRawFile(const juce::File& file, PixelBuffer& out)
{
    if (file == juce::File())
        return false;
    // Another program's lease on the file holds the open as the lease-aware open does, and not at
    // all where the caller's opens do not wait (the window's).
    platform::RegularFileInputStream in(file);
    if (!in.openedOk())
        return false;
    const int width = (uint16_t)in.readShort();
    if (width <= 0)
        return false;
    const int height = (uint16_t)in.readShort();
    if (height <= 0 || !isStorableSize(width, height))
        return false;
    const size_t needed = (size_t)width * (size_t)height * 4;
    if (in.getNumBytesRemaining() < (int64_t)needed)
        return false;
    if (!readExactly(in, needed, out))
        return false;
    out.width = width;
    out.height = height;
    return true;
}

/** A new image (one reference, owned by the caller) that takes over the buffer's pixels; an empty
    image when the buffer has none. */
template <typename Image> Image* newImageTaking(PixelBuffer& pixels)
{
    auto* image = new Image();
    if constexpr (std::is_same_v<Image, SxImageRgbaBytes>)
        image->ownsData = true;
    if (pixels.bytes != nullptr)
    {
        image->width = pixels.width;
        image->height = pixels.height;
        image->data = pixels.release();
    }
    return image;
}
} // namespace

//==================================================================================================
void SxImageRgbaBytes::saveToPropertySet(SxPropertySet& set, const juce::String& prefix, bool plain) const
{
    savePixels(set, prefix, plain, width, height, data, 4);
}

SxImageRgbaBytes* SxImageRgbaBytes::loadFromPropertySet(const SxPropertySet& set, const juce::String& prefix,
                                                        bool plain)
{
    PixelBuffer pixels;
    if (!loadPixels(set, prefix, plain, 4, pixels))
        return nullptr;
    return newImageTaking<SxImageRgbaBytes>(pixels);
}

void SxImageAlphaByte::saveToPropertySet(SxPropertySet& set, const juce::String& prefix, bool plain) const
{
    savePixels(set, prefix, plain, width, height, data, 1);
}

SxImageAlphaByte* SxImageAlphaByte::loadFromPropertySet(const SxPropertySet& set, const juce::String& prefix,
                                                        bool plain)
{
    PixelBuffer pixels;
    if (!loadPixels(set, prefix, plain, 1, pixels))
        return nullptr;
    return newImageTaking<SxImageAlphaByte>(pixels);
}

//==================================================================================================
bool SxImageRgbaBytes::writeToStream(juce::OutputStream& output) const
{
    const bool hasPixels = data != nullptr;
    const int w = hasPixels ? width : 0;
    const int h = hasPixels ? height : 0;
    juce::MemoryOutputStream block(256);
    bool lastWriteOk = false;
    compressPixelBlock(block, imageBlockCompression, w, h, data, (size_t)w * (size_t)h * 4, lastWriteOk);

    return output.writeInt(imageBlockTag) && output.writeInt((int)block.getDataSize()) &&
           output.write(block.getData(), block.getDataSize()) && lastWriteOk;
}

SxImageRgbaBytes* SxImageRgbaBytes::readFromStream(juce::InputStream& input)
{
    const auto start = input.getPosition();
    const int32_t head = input.readInt();
    PixelBuffer pixels;

    if (head == imageBlockTag)
    {
        const int32_t size = input.readInt();
        if (size <= 0)
            return nullptr;
        PixelBuffer compressedCopy;
        if (!readExactly(input, (size_t)size, compressedCopy))
            return nullptr;
        juce::MemoryInputStream compressed(compressedCopy.bytes, (size_t)size, false);
        juce::GZIPDecompressorInputStream unzipped(compressed);
        if (readPixelBlock(unzipped, 4, pixels) != BlockResult::pixels)
            return nullptr;
    }
    else
    {
        input.setPosition(start);
        juce::GZIPDecompressorInputStream unzipped(input);
        if (readPixelBlock(unzipped, 4, pixels) == BlockResult::damaged)
            return nullptr;
    }

    return newImageTaking<SxImageRgbaBytes>(pixels);
}

//==================================================================================================
void deleteRawImageFile(const juce::String& fileName)
{
    const auto file = rawImageFile(fileName);
    if (file.existsAsFile())
        file.deleteFile();
}

bool SxImageRgbaBytes::saveRawFile(const juce::String& fileName) const
{
    if (data == nullptr)
        return false;
    return writeRawFile(rawImageFile(fileName), *this);
}

bool SxImageRgbaBytes::loadRawFile(const juce::String& fileName, bool deleteAfterRead)
{
    if (ownsData)
        std::free(data);
    data = nullptr;
    width = height = 0;
    ownsData = true;
    id = {};
    swappedOut = false;

    const auto file = rawImageFile(fileName);
    PixelBuffer pixels;
    if (!readRawFile(file, pixels))
        return false;
    width = pixels.width;
    height = pixels.height;
    data = pixels.release();
    if (deleteAfterRead)
        file.deleteFile();
    return true;
}

//==================================================================================================
bool SxImageRgbaBytes::swapOut(bool force, bool releaseBuffer)
{
    if (!ownsData || data == nullptr)
        return false;
    if (swappedOut && !force)
    {
        if (releaseBuffer)
            releaseSwappedBuffer();
        return false;
    }

    // Images read from raw files have no id; each swapped image needs a file name of its own,
    // and an empty image takes the next id of the shared counter.
    if (id.isEmpty())
        id = SxImageRgbaBytes().id;

    const auto file = getSwapFile();
    const bool written = writeRawFile(file, *this);
    swappedOut = written;
    if (!written)
    {
        if (file != juce::File())
            file.deleteFile();
        return false;
    }
    if (releaseBuffer)
        releaseSwappedBuffer();
    return true;
}

bool SxImageRgbaBytes::swapIn(bool deleteFile)
{
    if (!swappedOut || data != nullptr)
        return false;
    ownsData = true;

    const auto file = getSwapFile();
    PixelBuffer pixels;
    if (!readRawFile(file, pixels))
        return false;
    width = pixels.width;
    height = pixels.height;
    data = pixels.release();
    if (deleteFile)
    {
        file.deleteFile();
        swappedOut = false;
    }
    return true;
}

void SxImageRgbaBytes::releaseSwappedBuffer()
{
    if (ownsData && swappedOut && data != nullptr)
    {
        std::free(data);
        data = nullptr;
    }
}
