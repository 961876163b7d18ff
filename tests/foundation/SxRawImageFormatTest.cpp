// The raw "JRA" format: file layout, round trips and headers that ask for more than the file holds.
#include "PhotoFixtures.h"

#include "foundation/SxImageFormats.h"
#include "foundation/SxRawImageFormat.h"

#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

using fixtures::Bytes;

namespace
{
// Serialises the image through the format into memory and returns a copy of the bytes, since the
// stream's buffer dies with this function. The write check doesn't stop the function, so after a
// failed write the caller still gets whatever was written.
Bytes writeRaw(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    RAWJuceImageFormat raw;
    EXPECT_TRUE(raw.writeImageToStream(image, out));
    const auto* p = static_cast<const uint8_t*>(out.getData());
    return Bytes(p, p + out.getDataSize());
}

// Calls the decoder directly, with no look-up by content first, so a malformed header gets the
// decoder's own answer. The stream refers to the bytes without copying them, so they must outlive
// the call.
juce::Image readRaw(const Bytes& bytes)
{
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    RAWJuceImageFormat raw;
    return raw.decodeImage(in);
}

// Builds the 15 bytes that start a file: three letters, then width, height and alpha flag as
// 4-byte little-endian ints. Nothing is range-checked, which lets tests build impossible sizes.
Bytes header(int32_t width, int32_t height, int32_t alpha)
{
    juce::MemoryOutputStream out;
    out.write("JRA", 3);
    out.writeInt(width);
    out.writeInt(height);
    out.writeInt(alpha);
    const auto* p = static_cast<const uint8_t*>(out.getData());
    return Bytes(p, p + out.getDataSize());
}
} // namespace

TEST(RAWJuceImageFormat, FileIsTheHeaderAndThePaddedRows)
{
    struct Case
    {
        int width, height;
        juce::Image::PixelFormat format;
        size_t bytes;
    };
    // Sizes are 15 plus height times the padded row. Five RGB pixels take 15 bytes and are padded
    // to 16, one takes 3 and is padded to 4, and three ARGB pixels fill 12 with no padding.
    const Case cases[] = {
        {3, 2, juce::Image::RGB, 15 + 2 * 12}, // 9 bytes a row, padded to 12
        {3, 2, juce::Image::ARGB, 15 + 2 * 12},
        {5, 1, juce::Image::RGB, 15 + 16},
        {1, 1, juce::Image::RGB, 15 + 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + "x" + juce::String(c.height));
        juce::Image image(c.format, c.width, c.height, true, juce::SoftwareImageType());
        // Marking the last pixel puts non-zero bytes in the last row, so a lost or misplaced final
        // row shows up in the comparison.
        image.setPixelAt(c.width - 1, c.height - 1, juce::Colour(10, 20, 30));
        const Bytes file = writeRaw(image);
        ASSERT_EQ(file.size(), c.bytes);
        EXPECT_EQ(file,
                  [&]
                  {
                      Bytes expected = header(c.width, c.height, c.format == juce::Image::ARGB ? 1 : 0);
                      const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
                      // The rows are appended as one block of stride times height, padding
                      // included, which relies on them lying one after another in memory.
                      expected.insert(expected.end(), bitmap.data, bitmap.data + bitmap.lineStride * c.height);
                      return expected;
                  }());
    }
}

TEST(RAWJuceImageFormat, ImagesReadBackWithTheSameBytes)
{
    juce::Image argb(juce::Image::ARGB, 4, 3, true, juce::SoftwareImageType());
    argb.setPixelAt(1, 1, juce::Colour(200, 100, 50).withAlpha(uint8_t(128)));
    argb.setPixelAt(3, 2, juce::Colours::white);
    juce::Image rgb(juce::Image::RGB, 5, 2, true, juce::SoftwareImageType());
    rgb.setPixelAt(4, 1, juce::Colour(1, 2, 3));

    for (const auto& image : {argb, rgb})
    {
        const Bytes file = writeRaw(image);
        // Loading through the list also proves that the format is picked from the bytes alone, as
        // no file name is given.
        const juce::Image back = SxImageFormatList::loadFrom(file.data(), file.size());
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back.getFormat(), image.getFormat());
        const juce::Image::BitmapData a(image, juce::Image::BitmapData::readOnly),
            b(back, juce::Image::BitmapData::readOnly);
        // Rows are compared one at a time and only over their pixels: the padding carries no
        // picture, and the two images needn't share a stride.
        for (int y = 0; y < image.getHeight(); ++y)
            EXPECT_EQ(std::memcmp(a.getLinePointer(y), b.getLinePointer(y), size_t(a.pixelStride * image.getWidth())),
                      0);
    }

    // A single-channel image is written as ARGB, which reads back.
    juce::Image grey(juce::Image::SingleChannel, 2, 2, true, juce::SoftwareImageType());
    // Only alpha has a place in a single-channel image, so 77 is the value that must survive the
    // change to ARGB.
    grey.setPixelAt(0, 0, juce::Colours::white.withAlpha(uint8_t(77)));
    const juce::Image back = readRaw(writeRaw(grey));
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(back.getPixelAt(0, 0).getAlpha(), 77);
}

TEST(RAWJuceImageFormat, HeadersThatAskForMoreThanTheFileHoldsGiveNullImages)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // Appends n filler bytes to its own copy of the header, so a case can hold some pixel data but
    // too little.
    auto withPixels = [](Bytes b, size_t n)
    {
        b.resize(b.size() + n, 0x7F);
        return b;
    };
    // A 3 x 2 RGB image needs 24 bytes, so 12 is one row short. 0x10000 squared is 2^32, which
    // wraps to 0 in 32 bits and would pass a check done in that width.
    const Case cases[] = {
        {"no pixels at all", header(3, 2, 0)},
        {"one row short", withPixels(header(3, 2, 0), 12)},
        {"height 0", withPixels(header(3, 0, 0), 12)},
        {"negative width", withPixels(header(-3, 2, 0), 64)},
        {"60000 x 60000 with a few bytes", withPixels(header(60000, 60000, 1), 64)},
        {"11000 x 11000, under the size limit, with a few bytes", withPixels(header(11000, 11000, 1), 64)},
        {"width times height overflows 32 bits", withPixels(header(0x10000, 0x10000, 1), 64)},
        {"largest ints", withPixels(header(0x7FFFFFFF, 0x7FFFFFFF, 1), 64)},
        {"header cut inside the height", fixtures::textBytes("JRA\3\0\0\0\2")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LargestAllocationProbe probe;
        EXPECT_FALSE(readRaw(c.bytes).isValid());
        // A null image isn't enough: the size must be refused before pixel memory is reserved.
        // 11000 x 11000 ARGB would need 484,000,000 bytes, far above this 1 MiB bound.
        EXPECT_LT(probe.largest(), size_t(1) << 20);
    }
}

TEST(RAWJuceImageFormat, RecognisedByContentFoundByExtension)
{
    fixtures::TempFolder temp;
    // A PNG named .jra loads as PNG: the list asks the content.
    const auto pngNamedJra = temp.file("picture.jra");
    ASSERT_TRUE(fixtures::writeFile(pngNamedJra, fixtures::writePng({}, [](int, int) { return juce::Colours::red; })));
    const juce::Image loaded = SxImageFormatList::loadFrom(pngNamedJra);
    ASSERT_TRUE(loaded.isValid());
    EXPECT_EQ(loaded.getPixelAt(0, 0), juce::Colours::red);
    // The same file gives JRA when looked up by extension, so this look-up and loading by content
    // can disagree.
    EXPECT_EQ(SxImageFormatList::findImageFormatForFileExtension(pngNamedJra)->getFormatName(), "JRA");

    RAWJuceImageFormat raw;
    // One stream has a wrong third letter and the other ends after two correct ones; neither a
    // near match nor a partial one may be accepted.
    juce::MemoryInputStream jrb("JRB", 3, false);
    EXPECT_FALSE(raw.canUnderstand(jrb));
    juce::MemoryInputStream shortStream("JR", 2, false);
    EXPECT_FALSE(raw.canUnderstand(shortStream));
}
