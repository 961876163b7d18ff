/*
 * Reads and writes uncompressed images: the tag JRA, then width, height and an alpha flag as
 * 32-bit integers, then the pixel rows in the bitmap's own byte order. Both directions take the
 * row length from rawStride, so the stored rows can move as one block when the bitmap's stride
 * matches it.
 */
#include "foundation/SxRawImageFormat.h"

#include "foundation/SxImageFormats.h"

#include <cstring>

namespace
{
// Rounds a row up to a multiple of 4 bytes: 5 RGB pixels take 15 bytes and are stored as 16. The
// 64-bit arithmetic keeps wide rows from overflowing.
int64_t rawStride(int width, bool hasAlpha)
{
    return ((hasAlpha ? 4 : 3) * int64_t(juce::jmax(1, width)) + 3) & ~int64_t(3);
}
} // namespace

// Consumes the three tag bytes. decodeImage reads the tag again, so the stream must be back at its
// start before that call.
bool RAWJuceImageFormat::canUnderstand(juce::InputStream& input)
{
    char tag[3];
    return input.read(tag, 3) == 3 && tag[0] == 'J' && tag[1] == 'R' && tag[2] == 'A';
}

bool RAWJuceImageFormat::usesFileExtension(const juce::File& file)
{
    return file.hasFileExtension("jra");
}

juce::Image RAWJuceImageFormat::decodeImage(juce::InputStream& input)
{
    char tag[3];
    input.read(tag, 3);
    const int width = input.readInt();
    const int height = input.readInt();
    const bool hasAlpha = input.readInt() != 0;

    if (!isSaneImageSize(width, height))
        return {};
    const int64_t stride = rawStride(width, hasAlpha);
    const int64_t bytes = stride * height;

    // Checked against the data before anything is allocated: a short file cannot ask for a huge image.
    const int64_t total = input.getTotalLength();
    // A negative total means the stream does not know its length; the check is then skipped and a
    // short read is dealt with below.
    if (total >= 0 && total - input.getPosition() < bytes)
        return {};

    juce::Image image(hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, hasAlpha,
                      juce::SoftwareImageType());
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);
    // The pixels are read in one block across all rows, which is right only if the bitmap pads its
    // rows as the stored data does.
    if (bitmap.lineStride != stride)
        return {};

    const int got = input.read(bitmap.data, int(bytes));
    if (got <= 0)
        return {};
    // Pixels the stream did not deliver become zero: transparent in ARGB, black in RGB.
    if (got < bytes)
        std::memset(bitmap.data + got, 0, size_t(bytes - got));
    return image;
}

bool RAWJuceImageFormat::writeImageToStream(const juce::Image& source, juce::OutputStream& output)
{
    if (!source.isValid())
        return false;
    juce::Image image = source;
    // The alpha flag can describe just two layouts, so other formats become ARGB first.
    if (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::RGB)
        image = image.convertedToFormat(juce::Image::ARGB);
    const bool hasAlpha = image.getFormat() == juce::Image::ARGB;

    if (!output.writeByte('J') || !output.writeByte('R') || !output.writeByte('A') ||
        !output.writeInt(image.getWidth()) || !output.writeInt(image.getHeight()) || !output.writeInt(hasAlpha ? 1 : 0))
        return false;

    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    const int64_t stride = rawStride(image.getWidth(), hasAlpha);
    if (bitmap.lineStride == stride)
        return output.write(bitmap.data, size_t(stride * image.getHeight()));

    // Pixel data of another image type: the same rows, one at a time.
    juce::HeapBlock<uint8_t> row(size_t(stride), true);
    const size_t rowBytes = size_t(bitmap.pixelStride) * size_t(image.getWidth());
    for (int y = 0; y < image.getHeight(); ++y)
    {
        // The buffer starts zeroed and the copy never exceeds the stored stride, so padding bytes
        // are written as zero.
        std::memcpy(row.get(), bitmap.getLinePointer(y), juce::jmin(rowBytes, size_t(stride)));
        if (!output.write(row.get(), size_t(stride)))
            return false;
    }
    return true;
}
