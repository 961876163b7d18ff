// The PNG, JPEG and GIF formats: decoding with properties, writing them back, and bad input.
#include "PhotoFixtures.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxJpegSections.h"
#include "foundation/SxNumCpusOverride.h"
#include "foundation/SxRawImageFormat.h"

#include "tests/support/AllocationProbe.h"
#include "tests/support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>

using fixtures::Bytes;

namespace
{
// Calls the given format directly, without the list's search by content. The stream refers to the
// bytes instead of copying them, which works because decoding is finished before this returns.
juce::Image decode(juce::ImageFileFormat& format, const Bytes& bytes)
{
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    return format.decodeImage(in);
}

// Returns whatever reached the stream, even when the writer reports failure, so a caller that
// cares passes ok. A format that refuses at once gives an empty result.
Bytes encode(juce::ImageFileFormat& format, const juce::Image& image, bool* ok = nullptr)
{
    juce::MemoryOutputStream out;
    const bool written = format.writeImageToStream(image, out);
    if (ok != nullptr)
        *ok = written;
    const auto* p = static_cast<const uint8_t*>(out.getData());
    return Bytes(p, p + out.getDataSize());
}

// A missing key comes back as a void var, which converts to 0 or false. Tests that need to know
// whether a key is absent ask contains() instead.
juce::var property(const juce::Image& image, const char* key)
{
    return image.getProperties()->getWithDefault(key, juce::var());
}

// The software image type keeps the pixels in ordinary memory on each platform, so their bytes do
// not depend on a native image type.
juce::Image quadrantImage(int w, int h, juce::Image::PixelFormat format = juce::Image::RGB)
{
    juce::Image image(format, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, fixtures::quadrantColour(x, y, w, h));
    return image;
}

// Builds an Exif block whose orientation stands in both linked directories, while the 300/1
// resolution stands in the first alone. A reset of the orientation therefore has two entries to
// change and one to leave untouched. The flag picks the byte order; Motorola means big-endian.
Bytes twoDirectoryExif(int orientation, bool motorola)
{
    fixtures::ExifBuilder b(motorola);
    const int ifd0 = b.addDirectory(), ifd1 = b.addDirectory();
    b.addShorts(ifd0, 0x0112, {uint16_t(orientation)});
    b.addRationals(ifd0, 0x011A, {{300, 1}});
    b.addShorts(ifd1, 0x0112, {uint16_t(orientation)});
    b.setNext(ifd0, ifd1);
    return b.payload();
}

/** The JFIF density of a JPEG (unit, x, y), from its first APP0 segment. */
std::tuple<int, int, int> jfifOf(const Bytes& jpeg)
{
    // The payload begins after the marker and length: five bytes of "JFIF" with its zero, two of
    // version, the unit at 7, then two big-endian 16-bit densities. Twelve bytes are needed to
    // reach the last one. The -1 values below mean that no such segment was found.
    for (const auto& [marker, payload] : fixtures::listJpegSegments(jpeg))
        if (marker == 0xE0 && payload.size() >= 12)
            return {payload[7], (payload[8] << 8) | payload[9], (payload[10] << 8) | payload[11]};
    return {-1, -1, -1};
}

// The section reader takes a path and keeps its result in shared state, so the bytes go through a
// temporary file and the sections of an earlier read are discarded first. Without that, the
// estimate could belong to another picture.
int qualityEstimateOf(const Bytes& jpeg)
{
    fixtures::TempFolder temp;
    const auto file = temp.file("q.jpg");
    fixtures::writeFile(file, jpeg);
    discardJpegSections();
    readJpegFileSections(file.getFullPathName().toRawUTF8(), 5);
    return getJpegMetadata().qualityEstimate;
}
} // namespace

//==================================================================================================
// PNG

TEST(SxPNGImageFormat, ResolutionComesFromPhysInPixelsPerMetre)
{
    struct Case
    {
        const char* what;
        bool writePhys;
        uint32_t x, y;
        int unit;
        double resX, resY; // 0: no key
    };
    // Pixels per metre become pixels per inch at about 0.0254 metres to the inch: 2834 * 0.0254 is
    // about 71.98 and 11811 * 0.0254 about 300. Unit 0 means that the two numbers give only the
    // shape of a pixel, so no resolution may be stored, and zeros count as none.
    const Case cases[] = {
        {"2834 per metre", true, 2834, 2834, 1, 71.98357, 71.98357},
        {"11811 per metre", true, 11811, 11811, 1, 299.99927, 299.99927},
        {"different x and y", true, 11811, 5906, 1, 299.99927, 150.01233},
        {"aspect ratio only", true, 2834, 2834, 0, 0, 0},
        {"a pHYs of zero", true, 0, 0, 1, 0, 0},
        {"no pHYs", false, 0, 0, 1, 0, 0},
    };
    SxPNGImageFormat png;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fixtures::PngWriteOptions spec;
        spec.writePhys = c.writePhys;
        spec.physX = c.x, spec.physY = c.y, spec.physUnit = c.unit;
        const juce::Image image = decode(png, fixtures::writePng(spec, [](int, int) { return juce::Colours::red; }));
        ASSERT_TRUE(image.isValid());
        if (c.resX == 0)
        {
            // The keys must be absent, not zero; reading them through property() would not show
            // the difference.
            EXPECT_FALSE(image.getProperties()->contains("resX"));
            EXPECT_FALSE(image.getProperties()->contains("resY"));
        }
        else
        {
            EXPECT_NEAR(double(property(image, "resX")), c.resX, 1e-4);
            EXPECT_NEAR(double(property(image, "resY")), c.resY, 1e-4);
        }
    }
}

TEST(SxPNGImageFormat, ResolutionRoundTripsThroughPhys)
{
    struct Case
    {
        juce::var resX, resY;
        uint32_t physX, physY;
    };
    // The way back truncates: 150 / 0.0254 = 5905.5 is written as 5905. That makes the second and
    // third rows matter, since a value read from a file has to return to the same 2834 or 11811
    // and not slip one lower. Below zero the field becomes 0, and above its range 0x7FFFFFFF, the
    // largest integer PNG allows.
    const Case cases[] = {
        {juce::var(), juce::var(), 2834, 2834}, // no properties: 72 dpi
        {71.98357, 71.98357, 2834, 2834},       {299.99927, 299.99927, 11811, 11811}, {300, 150, 11811, 5905},
        {-5.0, 1e30, 0, 0x7FFFFFFFu}, // out of range values stay within the field
    };
    SxPNGImageFormat png;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.resX.toString() + " x " + c.resY.toString());
        juce::Image image = quadrantImage(4, 4);
        if (!c.resX.isVoid())
        {
            image.getProperties()->set("resX", c.resX);
            image.getProperties()->set("resY", c.resY);
        }
        bool ok = false;
        const Bytes written = encode(png, image, &ok);
        ASSERT_TRUE(ok);
        const auto phys = fixtures::readPhys(written);
        EXPECT_EQ(phys.unit, 1);
        EXPECT_EQ(phys.x, c.physX);
        EXPECT_EQ(phys.y, c.physY);
    }
}

TEST(SxPNGImageFormat, PixelFormatsAndAlpha)
{
    // A half-transparent orange and an opaque blue: what each PNG kind decodes to.
    auto pixel = [](int x, int)
    { return x == 0 ? juce::Colour(255, 128, 0).withAlpha(uint8_t(128)) : juce::Colours::blue; };
    struct Case
    {
        const char* what;
        fixtures::PngWriteOptions spec;
        // Decides both the pixel format of the decoded image and the originalImageHadAlpha
        // property.
        bool alpha;
        juce::Colour first, rest;
    };
    fixtures::PngWriteOptions rgba, rgb, grey16, palette, paletteTrns, interlaced;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgb.colourType = PNG_COLOR_TYPE_RGB;
    grey16.colourType = PNG_COLOR_TYPE_GRAY, grey16.bitDepth = 16;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    paletteTrns = palette, paletteTrns.transparentPaletteEntry = true;
    // 19 x 11 is no multiple of the 8 x 8 interlacing pattern, so the passes end in partly filled
    // blocks.
    interlaced = rgba, interlaced.interlaced = true, interlaced.width = 19, interlaced.height = 11;
    const Case cases[] = {
        {"RGBA", rgba, true, juce::Colour(255, 128, 0).withAlpha(uint8_t(128)), juce::Colours::blue},
        {"RGB", rgb, false, juce::Colour(255, 128, 0), juce::Colours::blue},
        {"grey, 16 bits", grey16, false, juce::Colour(255, 255, 255), juce::Colours::black}, // grey from red
        {"palette", palette, false, juce::Colour(255, 255, 255), juce::Colours::blue}, // orange is no entry: white
        {"palette with tRNS", paletteTrns, true, juce::Colour(255, 255, 255), juce::Colours::blue},
        {"interlaced RGBA", interlaced, true, juce::Colour(255, 128, 0).withAlpha(uint8_t(128)), juce::Colours::blue},
    };
    SxPNGImageFormat png;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::Image image = decode(png, fixtures::writePng(c.spec, pixel));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.spec.width);
        EXPECT_EQ(image.getFormat(), c.alpha ? juce::Image::ARGB : juce::Image::RGB);
        EXPECT_EQ(bool(property(image, "originalImageHadAlpha")), c.alpha);
        // The first pixel may be translucent, and storing it premultiplied loses a little, hence
        // the tolerance. The other pixels are opaque and must match exactly.
        EXPECT_TRUE(fixtures::near(image.getPixelAt(0, 0), c.first, 2)) << image.getPixelAt(0, 0).toString();
        for (int y = 0; y < c.spec.height; ++y)
            for (int x = 1; x < c.spec.width; ++x)
                ASSERT_EQ(image.getPixelAt(x, y), c.rest) << x << "," << y;
    }
}

TEST(SxPNGImageFormat, WrittenImagesDecodeToTheSamePixels)
{
    // Alpha runs from 0 at the top left to 6 * 40 + 4 = 244 at the bottom right, so the picture
    // holds fully transparent and translucent pixels of many strengths.
    juce::Image argb(juce::Image::ARGB, 7, 5, true, juce::SoftwareImageType());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            argb.setPixelAt(x, y, juce::Colour(uint8_t(x * 30), uint8_t(y * 50), 200, uint8_t(x * 40 + y)));
    juce::Image grey(juce::Image::SingleChannel, 3, 2, true, juce::SoftwareImageType());
    grey.setPixelAt(1, 1, juce::Colours::white.withAlpha(uint8_t(100)));

    // Compared premultiplied, as the pixels are stored: the framework premultiplies by alpha / 256,
    // so a trip through unpremultiplied file values may lower a byte by up to two.
    SxPNGImageFormat png;
    for (const auto& image : {argb, quadrantImage(6, 4), grey})
    {
        const juce::Image back = decode(png, encode(png, image));
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back.hasAlphaChannel(), image.hasAlphaChannel());
        // A single-channel picture comes back in another format, so the source is converted to the
        // decoded format before bytes are compared. Otherwise the two strides would differ.
        const juce::Image expected = image.convertedToFormat(back.getFormat());
        const juce::Image::BitmapData a(expected, juce::Image::BitmapData::readOnly),
            b(back, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int i = 0; i < image.getWidth() * a.pixelStride; ++i)
                ASSERT_NEAR(a.getLinePointer(y)[i], b.getLinePointer(y)[i], 2) << "row " << y << " byte " << i;
    }
}

namespace
{
/** The IHDR colour type and the IDAT payloads joined, of a PNG whose chunk checksums all hold. */
struct PngStream
{
    // Stays -1 if no IHDR chunk is found, which matches no real colour type.
    int colourType = -1;
    Bytes zlib;
    // Starts true and can only turn false. A file without a complete chunk would leave it true, so
    // the tests look at the colour type and the data as well.
    bool checksumsHold = true;
};

// Walks the chunks after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data
// and a 4-byte checksum, so it takes 12 bytes more than its length says. A chunk that claims to
// reach past the end of the file stops the walk, and what was gathered so far is returned.
PngStream readPngStream(const Bytes& png)
{
    PngStream stream;
    auto be32 = [&](size_t p)
    { return (uint32_t(png[p]) << 24) | (uint32_t(png[p + 1]) << 16) | (uint32_t(png[p + 2]) << 8) | png[p + 3]; };
    for (size_t pos = 8; pos + 12 <= png.size();)
    {
        const uint32_t length = be32(pos);
        if (pos + 12 + length > png.size())
            break;
        // The checksum covers the type and the data but not the length field, hence length + 4
        // bytes from pos + 4. The inner call gives zlib's starting value.
        const uLong crc = crc32(crc32(0, nullptr, 0), &png[pos + 4], uInt(length + 4));
        stream.checksumsHold = stream.checksumsHold && crc == be32(pos + 8 + length);
        // The IHDR data begins at pos + 8 with width and height, four bytes each, and the bit
        // depth; the colour type is the tenth byte, at pos + 17.
        if (std::memcmp(&png[pos + 4], "IHDR", 4) == 0)
            stream.colourType = png[pos + 17];
        // The compressed stream may be split over several IDAT chunks at arbitrary places, so the
        // parts make sense only when joined in file order.
        if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0)
            stream.zlib.insert(stream.zlib.end(), &png[pos + 8], &png[pos + 8 + length]);
        pos += 12 + length;
    }
    return stream;
}

/** Pixels whose trip through the file's unpremultiplied values is exact: opaque ones of any
    colour, transparent ones, and translucent ones (alpha below half, where the framework's
    rounding gives full back) whose channels are each 0 or full. */
juce::Image exactRoundTripPicture(int w, int h, juce::Image::PixelFormat format, bool translucent)
{
    juce::Image image(format, w, h, true, juce::SoftwareImageType());
    // A fixed seed gives the same picture on each run and for each band size, so a failure can be
    // repeated.
    juce::Random random(61);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = bitmap.getPixelPointer(x, y);
            // Smooth runs with noise, so the filters and the compressor have work of both kinds.
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((x * (c + 1) + y * 3 + random.nextInt(4)) & 0xFF);
            if (format != juce::Image::ARGB)
                continue;
            // Byte 3 is the alpha. Kind 0 stays opaque with the colours set above, kind 1 is fully
            // transparent, and kinds 2 and 3 are translucent, which makes about half of the pixels
            // translucent when that is asked for.
            p[3] = 255;
            const int kind = translucent ? random.nextInt(4) : 0;
            if (kind == 1)
                p[0] = p[1] = p[2] = p[3] = 0;
            else if (kind >= 2)
            {
                // Alpha is 1..127. The bytes are premultiplied, so a full channel equals alpha
                // itself: with alpha 90 a channel is either 90 or 0. A larger byte than alpha
                // would not be a valid premultiplied pixel.
                p[3] = uint8_t(1 + random.nextInt(127));
                for (int c = 0; c < 3; ++c)
                    p[c] = random.nextBool() ? p[3] : 0;
            }
        }
    return image;
}
} // namespace

TEST(SxPNGImageFormat, BandedWritesDecodeToTheSameBytesAsOnePiece)
{
    struct Case
    {
        const char* what;
        juce::Image picture;
        // PNG colour type 2 is RGB and 6 is RGB with alpha, so this also sets how many bytes a
        // pixel takes in the stream checked below.
        int colourType; // opaque pictures are stored without alpha
    };
    const Case cases[] = {
        {"opaque ARGB", exactRoundTripPicture(61, 37, juce::Image::ARGB, false), 2},
        {"translucent ARGB", exactRoundTripPicture(61, 37, juce::Image::ARGB, true), 6},
        {"RGB", exactRoundTripPicture(61, 37, juce::Image::RGB, false), 2},
        {"one row", exactRoundTripPicture(300, 1, juce::Image::ARGB, true), 6},
        {"one column", exactRoundTripPicture(1, 90, juce::Image::RGB, false), 2},
    };
    for (const auto& c : cases)
    {
        const juce::Image& picture = c.picture;
        const int channels = c.colourType == 6 ? 4 : 3;
        // For the pictures of 37 rows, 7 leaves a last band of two rows, 36 leaves one of a single
        // row, and 1000 is more rows than there are. At 1, each row borders on another band, and 0
        // has to give a valid file too.
        for (int rows : {0, 1, 2, 7, 36, 1000})
        {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(rows) + " rows per band");
            SxPNGImageFormat png;
            png.setRowsPerBand(rows);
            bool ok = false;
            const Bytes written = encode(png, picture, &ok);
            ASSERT_TRUE(ok);

            // One valid zlib stream (uncompress checks its Adler-32) of a filter byte and the row.
            const PngStream stream = readPngStream(written);
            EXPECT_TRUE(stream.checksumsHold);
            EXPECT_EQ(stream.colourType, c.colourType);
            const size_t rowBytes = 1 + size_t(picture.getWidth()) * size_t(channels);
            // The extra byte lets a stream that is one byte too long unpack without an error, so
            // the length check below reports it with both numbers.
            std::vector<uint8_t> raw(rowBytes * size_t(picture.getHeight()) + 1);
            uLongf rawLength = uLongf(raw.size());
            ASSERT_EQ(uncompress(raw.data(), &rawLength, stream.zlib.data(), uLong(stream.zlib.size())), Z_OK);
            EXPECT_EQ(rawLength, rowBytes * size_t(picture.getHeight()));
            EXPECT_EQ(fixtures::readPhys(written).x, 2834u); // 72 dpi

            const juce::Image back = decode(png, written);
            ASSERT_TRUE(back.isValid());
            ASSERT_EQ(back.getFormat(), channels == 4 ? juce::Image::ARGB : juce::Image::RGB);
            // An opaque ARGB picture is stored without alpha and comes back as RGB, so the
            // original is converted before the comparison.
            const juce::Image expected = picture.convertedToFormat(back.getFormat());
            const juce::Image::BitmapData a(expected, juce::Image::BitmapData::readOnly),
                b(back, juce::Image::BitmapData::readOnly);
            // Rows are compared one at a time because the stride of a line may be larger than its
            // pixels, and the bytes between need not agree. No tolerance is needed, thanks to the
            // pixels exactRoundTripPicture chooses.
            for (int y = 0; y < picture.getHeight(); ++y)
                ASSERT_EQ(
                    std::memcmp(a.getLinePointer(y), b.getLinePointer(y), size_t(picture.getWidth() * a.pixelStride)),
                    0)
                    << "row " << y;
        }
    }
}

TEST(SxPNGImageFormat, TheFileDoesNotDependOnTheProcessorCount)
{
    const juce::Image picture = exactRoundTripPicture(97, 120, juce::Image::ARGB, true);
    SxPNGImageFormat png;
    // 120 rows in bands of 9 make fourteen bands, the last of three rows, enough to be shared
    // among eight processors.
    png.setRowsPerBand(9);
    Bytes alone, together;
    {
        SxNumCpusOverride one(1);
        alone = encode(png, picture);
    }
    {
        SxNumCpusOverride eight(8);
        together = encode(png, picture);
    }
    // Two failed writes would both be empty and compare equal.
    EXPECT_FALSE(alone.empty());
    EXPECT_EQ(alone, together);
}

//==================================================================================================
// JPEG

/** A PNG of the given kind through libpng's writer: samples from a fixed pattern, big-endian when
    16-bit; grey-and-alpha and RGB samples repeat the grey. */
Bytes pngOfKind(int w, int h, int colourType, int bitDepth, bool interlaced, bool transparentGrey)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over the file piece by piece, and the callback appends each piece to out, which
    // it gets back through the I/O pointer. The last argument, the flush function, is not needed
    // for memory.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length)
        {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Names grey 7 as transparent. The tRNS chunk must stand between the header and the pixel
    // data, so it is set before png_write_info writes the first chunks.
    if (transparentGrey)
    {
        png_color_16 grey{};
        grey.gray = 7;
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // Right for depths of 8 and 16; a smaller depth would give 0 bytes and empty rows.
    const int sampleBytes = bitDepth / 8;
    // The rows are created at their final number before pointers to them are taken. Adding rows
    // later could move them and leave the pointers dangling.
    std::vector<std::vector<png_byte>> rows(size_t(h), std::vector<png_byte>(size_t(w * channels * sampleBytes)));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y)
    {
        // The term b * 101 makes the two bytes of a 16-bit sample differ, so a reader that takes
        // the wrong one gives other values. c is not part of the sum, which is why the channels of
        // a pixel agree.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                for (int b = 0; b < sampleBytes; ++b)
                    rows[size_t(y)][size_t(((x * channels + c) * sampleBytes) + b)] =
                        png_byte((x * 37 + y * 11 + (x * y) % 29 + b * 101) & 0xFF);
        pointers.push_back(rows[size_t(y)].data());
    }
    // Takes the whole picture at once because interlacing passes over the rows several times;
    // png_write_image makes those passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

/** The grey mask of the general decode: the colour image, then its grey. */
SxOwned<SxImageAlphaByte> maskThroughColour(const Bytes& png)
{
    // Gives null when the general decode refuses the file, so the caller checks for that before
    // comparing.
    const juce::Image image = SxImageFormatList::loadFrom(png.data(), png.size());
    if (!image.isValid())
        return nullptr;
    const SxOwned<SxImageRgbaBytes> colour(new SxImageRgbaBytes(image));
    return SxOwned<SxImageAlphaByte>(new SxImageAlphaByte(*colour));
}

// The sizes are compared first, so the byte comparison runs only on buffers of equal length and
// cannot read past the smaller mask.
bool sameMasks(const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, size_t(a.width) * size_t(a.height)) == 0;
}

TEST(SxPNGImageFormat, GreyPngsDecodeStraightToTheMaskTheColourDecodeGives)
{
    const Bytes grey = pngOfKind(53, 31, PNG_COLOR_TYPE_GRAY, 8, false, false);
    const SxOwned<SxImageAlphaByte> direct(sxDecodeGreyPng(grey.data(), grey.size()));
    const SxOwned<SxImageAlphaByte> general = maskThroughColour(grey);
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(sameMasks(*direct, *general));
    // Checks one pixel against the pattern itself, in case both decodes are wrong in the same way.
    // At column 5 of row 2 it is 185 + 22 + 10 = 217.
    EXPECT_EQ(direct->getLinePointer(2)[5], png_byte((5 * 37 + 2 * 11 + 10) & 0xFF));

    // A file that breaks off: the rows before the break, zeros after, as the general decode gives.
    const Bytes cut(grey.begin(), grey.begin() + std::ptrdiff_t(grey.size() * 3 / 5));
    const SxOwned<SxImageAlphaByte> directCut(sxDecodeGreyPng(cut.data(), cut.size()));
    const SxOwned<SxImageAlphaByte> generalCut = maskThroughColour(cut);
    ASSERT_NE(directCut, nullptr);
    ASSERT_NE(generalCut, nullptr);
    EXPECT_TRUE(sameMasks(*directCut, *generalCut));
    // In the whole file this pixel is (1924 + 330 + 23) & 0xFF = 229, so a zero here really comes
    // from the cut.
    EXPECT_EQ(directCut->getLinePointer(30)[52], 0) << "the last row lies after the break";

    // Every other kind is left to the general decode.
    SxJPEGImageFormat jpegFormat;
    struct Other
    {
        const char* kind;
        Bytes bytes;
    };
    // These have to give null rather than a poor mask, so that the caller can turn to the general
    // decode. Even the greys in this table differ from the plain kind by one property each: depth,
    // interlacing or a transparent value.
    const Other others[] = {
        {"RGB", pngOfKind(9, 7, PNG_COLOR_TYPE_RGB, 8, false, false)},
        {"grey and alpha", pngOfKind(9, 7, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false)},
        {"16-bit grey", pngOfKind(9, 7, PNG_COLOR_TYPE_GRAY, 16, false, false)},
        {"interlaced grey", pngOfKind(9, 7, PNG_COLOR_TYPE_GRAY, 8, true, false)},
        {"grey with a transparent value", pngOfKind(9, 7, PNG_COLOR_TYPE_GRAY, 8, false, true)},
        {"a JPEG", encode(jpegFormat, quadrantImage(16, 16))},
        {"the signature alone", Bytes(grey.begin(), grey.begin() + 8)},
        {"nothing", Bytes()},
    };
    for (const Other& other : others)
        EXPECT_EQ(SxOwned<SxImageAlphaByte>(sxDecodeGreyPng(other.bytes.data(), other.bytes.size())), nullptr)
            << other.kind;
}

TEST(SxJPEGImageFormat, ResolutionComesFromTheJfifDensity)
{
    struct Case
    {
        const char* what;
        // JFIF unit 1 is dots per inch, 2 is dots per centimetre, and 0 gives the shape of a pixel
        // without a real size.
        int unit, x, y;
        int resX, resY;
    };
    // Centimetres are converted and rounded: 118 * 2.54 = 299.7 gives 300 and 59 * 2.54 = 149.9
    // gives 150. Where the density is unusable both axes fall back to 72, even if only one is at
    // fault: 1 x 300 gives 72 x 72, not 72 x 300.
    const Case cases[] = {
        {"300 x 300 dots per inch", 1, 300, 300, 300, 300},
        {"300 x 150 dots per inch", 1, 300, 150, 300, 150},
        {"aspect ratio 1 x 1", 0, 1, 1, 72, 72},
        {"dots per centimetre", 2, 118, 59, 300, 150},
        {"density 1", 1, 1, 300, 72, 72},
        {"density 0", 1, 0, 0, 72, 72},
    };
    SxJPEGImageFormat jpeg;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Bytes file = fixtures::writeJpeg(
            8, 8, [](int, int) { return juce::Colours::grey; }, 90, false, c.unit, c.x, c.y);
        const juce::Image image = decode(jpeg, file);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(int(property(image, "resX")), c.resX);
        EXPECT_EQ(int(property(image, "resY")), c.resY);
        EXPECT_FALSE(bool(property(image, "originalImageHadAlpha")));
        EXPECT_EQ(image.getFormat(), juce::Image::RGB);
    }

    // No JFIF header at all.
    const Bytes bare =
        fixtures::insertSegments(fixtures::writeJpeg(8, 8, [](int, int) { return juce::Colours::grey; }), {}, true);
    const juce::Image image = decode(jpeg, bare);
    EXPECT_EQ(int(property(image, "resX")), 72);
    // With no segment to keep, the count is left out instead of being stored as 0.
    EXPECT_FALSE(image.getProperties()->contains("markerCount"));
}

TEST(SxJPEGImageFormat, WriterStoresTheResolutionAsJfifDensity)
{
    struct Case
    {
        juce::var resX, resY;
        int x, y;
    };
    // Fractions are cut off, so 71.98 becomes 71. The density fields have 16 bits: 100000 is held
    // at 65535, and 0.2, which would truncate to 0, is raised to 1.
    const Case cases[] = {
        {juce::var(), juce::var(), 72, 72},
        {300, 150, 300, 150},
        {71.98, 71.98, 71, 71},
        {100000.0, 0.2, 65535, 1},
    };
    SxJPEGImageFormat jpeg;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.resX.toString());
        juce::Image image = quadrantImage(8, 8);
        if (!c.resX.isVoid())
        {
            image.getProperties()->set("resX", c.resX);
            image.getProperties()->set("resY", c.resY);
        }
        const auto [unit, x, y] = jfifOf(encode(jpeg, image));
        EXPECT_EQ(unit, 1);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(SxJPEGImageFormat, SegmentsAreKeptInOrderAndWrittenBackOnce)
{
    const Bytes icc = fixtures::textBytes("ICC_PROFILE", true);
    const Bytes comment = fixtures::textBytes("a comment");
    // The writer's JFIF segment comes first and the three added ones follow, which makes the four
    // markers expected below. Orientation 6 means that the picture has to be turned for viewing.
    const Bytes photo = fixtures::insertSegments(
        fixtures::writeJpeg(
            16, 16, [](int x, int y) { return fixtures::quadrantColour(x, y, 16, 16); }, 90, false, 1, 300, 300),
        {fixtures::segment(0xE1, twoDirectoryExif(6, true)), fixtures::segment(0xE2, icc),
         fixtures::segment(0xFE, comment)});

    SxJPEGImageFormat jpeg;
    const juce::Image image = decode(jpeg, photo);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(int(property(image, "markerCount")), 4);
    const int expectedMarkers[] = {0xE0, 0xE1, 0xE2, 0xFE};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int(property(image, ("Marker" + juce::String(i)).toRawUTF8())), expectedMarkers[i]);
    // Payloads are kept as text in JUCE's own base64 form, whose decoder is MemoryBlock, and hold
    // neither marker nor length.
    juce::MemoryBlock commentBack;
    commentBack.fromBase64Encoding(property(image, "MarkerData3").toString());
    EXPECT_EQ(commentBack, juce::MemoryBlock(comment.data(), comment.size()));

    // Written back: the writer's own JFIF header first, then APP1, APP2 and COM once each.
    const Bytes saved = encode(jpeg, image);
    std::vector<int> markers;
    for (const auto& [marker, payload] : fixtures::listJpegSegments(saved))
        if (marker >= 0xE0 || marker == 0xFE)
            markers.push_back(marker);
    EXPECT_EQ(markers, (std::vector<int>{0xE0, 0xE1, 0xE2, 0xFE}));
    EXPECT_EQ(std::get<1>(jfifOf(saved)), 300);

    // The saved pixels are upright already, so the kept Exif block says so.
    const auto segments = fixtures::listJpegSegments(saved);
    const auto exif = std::find_if(segments.begin(), segments.end(), [](const auto& s) { return s.first == 0xE1; });
    ASSERT_NE(exif, segments.end());
    Bytes expected = twoDirectoryExif(6, true);
    // The return value counts the changed entries, one in each directory. Comparing the whole
    // block afterwards shows that the writer changed nothing else, since the expected bytes come
    // from the same source block.
    EXPECT_EQ(resetExifOrientation(expected.data(), expected.size()), 2);
    EXPECT_EQ(exif->second, expected);

    fixtures::TempFolder temp;
    const auto file = temp.file("saved.jpg");
    fixtures::writeFile(file, saved);
    // Reads the saved file back through the separate section reader, after dropping the sections
    // of earlier reads, so the result does not rest on the code that wrote it.
    discardJpegSections();
    readJpegFileSections(file.getFullPathName().toRawUTF8(), 5);
    EXPECT_EQ(getJpegMetadata().orientation, 1);
    EXPECT_FLOAT_EQ(getJpegMetadata().xResolution, 300);
}

TEST(SxJPEGImageFormat, HeadersOfTheSourceFileAreNotCopied)
{
    // An Adobe header describes the colour transform of the file it came from; a marker code that
    // is no APP or COM segment would break the file.
    const Bytes adobe = fixtures::textBytes(std::string("Adobe\0\x64\0\0\0\0\0", 12));
    juce::Image image = quadrantImage(8, 8);
    auto* properties = image.getProperties();
    // Five kept segments: a JFIF header, the Adobe header under its usual APP14 and again under
    // APP0, a start-of-scan code, and a harmless APP5. Only the last may be copied; the 0xE0
    // expected below is the writer's own header. The Adobe data under APP0 shows that a wrong
    // marker does not let it through.
    const std::pair<int, Bytes> kept[] = {{0xE0, fixtures::textBytes(std::string("JFIF\0\x01\x02", 7))},
                                          {0xEE, adobe},
                                          {0xE0, adobe},
                                          {0xDA, fixtures::textBytes("scan")},
                                          {0xE5, fixtures::textBytes("APP5 data")}};
    for (int i = 0; i < 5; ++i)
    {
        properties->set("Marker" + juce::String(i), kept[i].first);
        properties->set("MarkerData" + juce::String(i),
                        juce::MemoryBlock(kept[i].second.data(), kept[i].second.size()).toBase64Encoding());
    }
    properties->set("markerCount", 5);

    SxJPEGImageFormat jpeg;
    const Bytes saved = encode(jpeg, image);
    std::vector<int> markers;
    // 0xDA lies below this range, so the list would not show a copied scan marker. That is why the
    // saved file is also decoded at the end.
    for (const auto& [marker, payload] : fixtures::listJpegSegments(saved))
        if (marker >= 0xE0)
            markers.push_back(marker);
    EXPECT_EQ(markers, (std::vector<int>{0xE0, 0xE5}));
    EXPECT_TRUE(decode(jpeg, saved).isValid());
}

TEST(SxJPEGImageFormat, QualityOfTheWriter)
{
    struct Case
    {
        float quality;
        int estimate;
        int tolerance;
    };
    // A quality of 0..1 corresponds to libjpeg's 0..100, values above 1 count as 1, and a negative
    // value asks for the default, 0.85. The estimate is worked out from the written file, so the
    // table gives it some room, most at the lowest quality.
    const Case cases[] = {{-1.0f, 85, 1},
                          {0.5f, 50, 1},
                          {1.5f, 100, 0},
                          {1.0f, 100, 0},
                          {0.0f, 5, 5}}; // libjpeg's lowest, its tables clamped
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.quality);
        // A new format for each case, so that the quality of the one before cannot carry over.
        SxJPEGImageFormat jpeg;
        jpeg.setQuality(c.quality);
        EXPECT_NEAR(qualityEstimateOf(encode(jpeg, quadrantImage(16, 16))), c.estimate, c.tolerance);
        if (c.quality < 0)
        {
            EXPECT_FLOAT_EQ(jpeg.getQuality(), 0.85f);
        }
    }
}

TEST(SxJPEGImageFormat, AlphaIsDroppedFromUnpremultipliedColours)
{
    juce::Image argb(juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    // The image stores this colour premultiplied, at about 100, 50, 25. The result must be near
    // 200, 100, 50, so the writer has to divide by alpha before it drops it.
    argb.clear(argb.getBounds(), juce::Colour(200, 100, 50).withAlpha(uint8_t(128)));
    SxJPEGImageFormat jpeg;
    const juce::Image back = decode(jpeg, encode(jpeg, argb));
    ASSERT_TRUE(back.isValid());
    EXPECT_TRUE(fixtures::near(back.getPixelAt(4, 4), juce::Colour(200, 100, 50), 4))
        << back.getPixelAt(4, 4).toString();
}

TEST(SxJPEGImageFormat, FourColourFilesGiveTheColoursTheirInksPrint)
{
    struct Case
    {
        uint8_t c, m, y, k;
        juce::Colour rgb; // (255 - ink) x (255 - black) / 255 per channel
    };
    // For the inks 10, 80, 160 with black 128 the channels are 245 * 127 / 255 = 122, 175 * 127 /
    // 255 = 87.2 and 95 * 127 / 255 = 47.3. The last row uses four different inks, so swapped
    // channels cannot pass unseen.
    const Case cases[] = {
        {0, 0, 0, 0, juce::Colour(255, 255, 255)},     {255, 0, 0, 0, juce::Colour(0, 255, 255)},
        {0, 255, 255, 0, juce::Colour(255, 0, 0)},     {0, 0, 0, 255, juce::Colour(0, 0, 0)},
        {10, 80, 160, 0, juce::Colour(245, 175, 95)},  {10, 80, 160, 128, juce::Colour(122, 87, 47)},
        {200, 30, 90, 60, juce::Colour(42, 172, 126)},
    };
    SxJPEGImageFormat jpeg;
    // The same inks have to give the same colour however the file stores them, so the expected
    // table is shared by the three storages.
    for (auto storage :
         {fixtures::CmykStorage::adobeCmyk, fixtures::CmykStorage::adobeYcck, fixtures::CmykStorage::plain})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "storage " << int(storage) << ", ink " << int(c.c) << " " << int(c.m)
                                            << " " << int(c.y) << " " << int(c.k));
            const juce::Image image = decode(jpeg, fixtures::writeCmykJpeg(16, 16, c.c, c.m, c.y, c.k, storage));
            ASSERT_TRUE(image.isValid());
            EXPECT_EQ(image.getFormat(), juce::Image::RGB);
            EXPECT_TRUE(fixtures::near(image.getPixelAt(7, 7), c.rgb, 2)) << image.getPixelAt(7, 7).toString();
        }
    }
}

TEST(SxJPEGImageFormat, ProgressiveFilesDecode)
{
    const Bytes file = fixtures::writeJpeg(
        40, 30, [](int x, int y) { return fixtures::quadrantColour(x, y, 40, 30); }, 90, true);
    SxJPEGImageFormat jpeg;
    const juce::Image image = decode(jpeg, file);
    ASSERT_TRUE(image.isValid());
    // Both points lie well inside their quarters, away from the borders where JPEG blurs
    // neighbouring colours.
    EXPECT_TRUE(fixtures::near(image.getPixelAt(2, 2), juce::Colours::red, 8));
    EXPECT_TRUE(fixtures::near(image.getPixelAt(37, 27), juce::Colours::white, 8));
}

TEST(SxJPEGImageFormat, StreamIsLeftAfterTheImage)
{
    const Bytes file = fixtures::writeJpeg(8, 8, [](int, int) { return juce::Colours::grey; });
    Bytes twoFiles = fixtures::textBytes("xyz");
    twoFiles.insert(twoFiles.end(), file.begin(), file.end());
    twoFiles.insert(twoFiles.end(), {1, 2, 3, 4});
    juce::MemoryInputStream in(twoFiles.data(), twoFiles.size(), false);
    // Three foreign bytes stand before the image and four after it. The decoder must begin at the
    // current position and end at 3 + file.size(). libjpeg takes its input in blocks, so bytes
    // read beyond the end of the image have to be given back, or a following reader would miss
    // them.
    in.setPosition(3);
    SxJPEGImageFormat jpeg;
    EXPECT_TRUE(jpeg.decodeImage(in).isValid());
    EXPECT_EQ(in.getPosition(), juce::int64(3 + file.size()));
}

//==================================================================================================
// GIF

TEST(SxGIFImageFormat, TransparencyDecidesThePixelFormat)
{
    SxGIFImageFormat gif;
    const juce::Image opaque = decode(gif, fixtures::writeGif(2, 2, {0, 1, 2, 3}));
    ASSERT_TRUE(opaque.isValid());
    EXPECT_EQ(opaque.getFormat(), juce::Image::RGB);
    EXPECT_FALSE(bool(property(opaque, "originalImageHadAlpha")));
    EXPECT_EQ(opaque.getPixelAt(0, 0), juce::Colour(255, 0, 0));
    EXPECT_EQ(opaque.getPixelAt(1, 0), juce::Colour(0, 255, 0));
    EXPECT_EQ(opaque.getPixelAt(0, 1), juce::Colour(0, 0, 255));

    // The last argument makes palette index 1 transparent. Pixel (1, 0) has that index and loses
    // its alpha, while its neighbour of index 0 keeps its full colour.
    const juce::Image transparent = decode(gif, fixtures::writeGif(2, 2, {0, 1, 2, 3}, 1));
    ASSERT_TRUE(transparent.isValid());
    EXPECT_EQ(transparent.getFormat(), juce::Image::ARGB);
    EXPECT_TRUE(bool(property(transparent, "originalImageHadAlpha")));
    EXPECT_EQ(transparent.getPixelAt(1, 0).getAlpha(), 0);
    EXPECT_EQ(transparent.getPixelAt(0, 0), juce::Colour(255, 0, 0));

    // Starts true so that the check proves the writer reported failure. GIF is read here but not
    // written, and a refused write must leave the stream empty.
    bool ok = true;
    EXPECT_TRUE(encode(gif, opaque, &ok).empty());
    EXPECT_FALSE(ok);
}

namespace
{
struct GifFileLayout
{
    GifFileLayout(int screenW, int screenH, int w, int h)
        : screenWidth(screenW), screenHeight(screenH), width(w), height(h)
    {
    }

    int screenWidth, screenHeight, width, height;
    int minCodeSize = 2;
    bool interlaced = false;
    std::vector<int> codes; // packed at minCodeSize + 1 bits each
    // When false, the byte that ends the data blocks and the file's closing byte are left out.
    bool terminated = true;
};

/** A GIF built by hand around the given LZW codes, with the fixtures' 4-colour global palette. */
Bytes handMadeGif(const GifFileLayout& spec)
{
    Bytes out = fixtures::textBytes("GIF89a");
    // GIF numbers are little-endian: 60000, or 0xEA60, is written as 0x60, 0xEA.
    auto put16 = [&](int v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    put16(spec.screenWidth);
    put16(spec.screenHeight);
    // The flag byte announces the global palette of four entries, followed by two zero fields and
    // then red, green, blue and white.
    out.insert(out.end(), {0x91, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    out.push_back(0x2C);
    put16(0);
    put16(0);
    put16(spec.width);
    put16(spec.height);
    out.push_back(spec.interlaced ? 0x40 : 0);
    out.push_back(uint8_t(spec.minCodeSize));

    Bytes packed;
    uint32_t bits = 0;
    int numBits = 0;
    // GIF codes are at most 12 bits long. The cap also keeps the shifts below in range when a test
    // asks for an impossible code size such as 255.
    const int width = std::min(spec.minCodeSize + 1, 12);
    for (int code : spec.codes)
    {
        // Codes are packed from the lowest bit up. With 3-bit codes, 4, 1, 4 add up to 4 + (1 <<
        // 3) + (4 << 6) = 268 in 9 bits: the byte 12 goes out and one bit of value 1 waits for the
        // next code.
        bits |= uint32_t(code) << numBits;
        numBits += width;
        for (; numBits >= 8; numBits -= 8, bits >>= 8)
            packed.push_back(uint8_t(bits));
    }
    // The last bits go out as a byte filled up with zeros.
    if (numBits > 0)
        packed.push_back(uint8_t(bits));
    // The data is cut into blocks that carry their length in one byte, hence at most 255 bytes in
    // a block.
    for (size_t pos = 0; pos < packed.size(); pos += 255)
    {
        const size_t n = std::min<size_t>(255, packed.size() - pos);
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + long(pos), packed.begin() + long(pos + n));
    }
    if (spec.terminated)
        out.insert(out.end(), {0, 0x3B});
    return out;
}

/** Codes that give each index as a pixel: a clear code before each keeps the code width fixed. */
std::vector<int> pixelCodes(const std::vector<int>& indices, int minCodeSize = 2)
{
    // The clear code is 1 << minCodeSize and the end code is one more, so at size 2 the indices 0,
    // 1 become 4, 0, 4, 1, 5. Clearing before each pixel keeps the decoder's table from growing,
    // which would otherwise widen the codes beyond what handMadeGif packs.
    std::vector<int> codes;
    for (int index : indices)
        codes.insert(codes.end(), {1 << minCodeSize, index});
    codes.push_back((1 << minCodeSize) + 1);
    return codes;
}
} // namespace

TEST(SxGIFImageFormat, InterlacedRowsAndIndicesPastThePalette)
{
    // Rows in file order 0, 4 | 2, 6 | 1, 3, 5, 7 of an 1 x 8 image; each row's index is its
    // place in the file, so the decoded column reads 0 6 2 5 1 7 3 4 (mod 4 in colours).
    GifFileLayout interlaced{1, 8, 1, 8};
    interlaced.interlaced = true;
    interlaced.codes = pixelCodes({0, 1, 2, 3, 0, 1, 2, 3});
    // The file is built twice, once for the pointer and once for the size. Both copies live until
    // the whole statement ends, and as the builder gives the same bytes for the same layout, the
    // size fits the pointer.
    const juce::Image image =
        SxImageFormatList::loadFrom(handMadeGif(interlaced).data(), handMadeGif(interlaced).size());
    ASSERT_TRUE(image.isValid());
    const juce::Colour palette[] = {juce::Colour(255, 0, 0), juce::Colour(0, 255, 0), juce::Colour(0, 0, 255),
                                    juce::Colour(255, 255, 255)};
    // Turns the file order round: for an image row, its place in the file. Row 1 is the fifth row
    // stored, at place 4, whose index is 4 % 4 = 0, so it is red.
    const int fileRowOf[8] = {0, 4, 2, 5, 1, 6, 3, 7};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(image.getPixelAt(0, y), palette[fileRowOf[y] % 4]) << y;

    // Index 7 of a 4-entry palette (code size 3) is black; the framework read past its table.
    GifFileLayout beyond{2, 1, 2, 1};
    beyond.minCodeSize = 3;
    beyond.codes = pixelCodes({7, 1}, 3);
    const juce::Image dark = SxImageFormatList::loadFrom(handMadeGif(beyond).data(), handMadeGif(beyond).size());
    ASSERT_TRUE(dark.isValid());
    EXPECT_EQ(dark.getPixelAt(0, 0), juce::Colour(0, 0, 0));
    EXPECT_EQ(dark.getPixelAt(1, 0), juce::Colour(0, 255, 0));
}

TEST(SxGIFImageFormat, CraftedStreamsFailOrStopCleanly)
{
    // Under the sanitizers. Each made the framework's decoder write or read outside its tables or
    // ask for gigabytes.
    GifFileLayout bomb{11000, 11200, 11000, 11200};
    bomb.codes = pixelCodes({0, 1, 2});
    // The screen would need 3.6 billion pixels while the picture on it has four, so memory must
    // follow the picture's size and not the screen's.
    GifFileLayout screenOnly{60000, 60000, 2, 2};
    screenOnly.codes = pixelCodes({0, 1, 2, 3});
    // A minimum code size of 12 would need 13-bit codes from the start, one bit more than GIF has.
    // 4096 is the clear code at that size.
    GifFileLayout wideCodes{4, 4, 4, 4};
    wideCodes.minCodeSize = 12;
    wideCodes.codes = {4096, 1, 2, 3};
    GifFileLayout hugeCodeSize = wideCodes;
    hugeCodeSize.minCodeSize = 255;
    GifFileLayout zeroCodeSize = wideCodes;
    zeroCodeSize.minCodeSize = 0;
    GifFileLayout cycle{4, 4, 4, 4};
    // 4 clears the table and 6 is its first free entry, so the very next code names something that
    // has not been defined. The 5 at the end closes the data.
    cycle.codes = {4, 6, 6, 7, 8, 9, 10, 5}; // codes that name entries not made yet
    GifFileLayout cut{64, 64, 64, 64};
    // Every pixel has index 2, blue, so the rows before the cut are easy to tell from those after
    // it.
    cut.codes = pixelCodes(std::vector<int>(64 * 64, 2));
    Bytes cutShort = handMadeGif(cut);
    cutShort.resize(cutShort.size() / 2);

    struct Case
    {
        const char* what;
        Bytes bytes;
        bool loads;
    };
    const Case cases[] = {
        {"a 42-byte file declaring 123 megapixels", handMadeGif(bomb), false},
        {"a large screen around a small image", handMadeGif(screenOnly), true},
        {"code size 12", handMadeGif(wideCodes), false},
        {"code size 255", handMadeGif(hugeCodeSize), false},
        {"code size 0", handMadeGif(zeroCodeSize), true},
        {"codes naming entries not made yet", handMadeGif(cycle), true},
        {"data cut short", cutShort, true},
        {"header only", Bytes(cutShort.begin(), cutShort.begin() + 13), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Keeps the bytes as a starting input for the fuzzer, under a name built from the case.
        test_support::keepAsFuzzSeed("image_gif", std::string("gif ") + c.what, c.bytes.data(), c.bytes.size());
        // Has to exist before the load, so that it sees the allocations the load makes. Where the
        // probe cannot work, the limit is not tested but the outcome still is.
        LargestAllocationProbe probe;
        const juce::Image image = SxImageFormatList::loadFrom(c.bytes.data(), c.bytes.size());
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(1) << 20);
        }
        EXPECT_EQ(image.isValid(), c.loads);
    }
    // 6 signature, 4 screen size, 15 flags and palette, 10 image header and 1 code size make 36
    // bytes. Seven 3-bit codes fill three bytes behind a length byte, and two closing bytes bring
    // it to 42.
    EXPECT_EQ(handMadeGif(bomb).size(), 42u);

    // The rows before the break are the file's.
    const juce::Image partial = SxImageFormatList::loadFrom(cutShort.data(), cutShort.size());
    ASSERT_TRUE(partial.isValid());
    EXPECT_EQ(partial.getPixelAt(0, 0), juce::Colour(0, 0, 255));
    // The last pixel lies beyond the cut and comes out black instead of holding whatever was in
    // memory.
    EXPECT_EQ(partial.getPixelAt(63, 63), juce::Colour(0, 0, 0));
}

TEST(SxJPEGImageFormat, ASizeTheFileCannotHoldIsRefusedBeforeAllocating)
{
    // A small JPEG whose frame header is patched to 12000 x 11000 (132 megapixels, under the
    // absolute limit): about 1 KB cannot hold that many pixels.
    for (const bool progressive : {false, true})
    {
        SCOPED_TRACE(progressive);
        Bytes jpeg = fixtures::writeJpeg(
            16, 16, [](int, int) { return juce::Colour(90, 120, 200); }, 90, progressive);
        ASSERT_LT(jpeg.size(), 2000u);
        bool patched = false;
        // Looks for the frame header from behind the two opening bytes: 0xC0 marks a baseline
        // frame, 0xC2 a progressive one. Marker, length and sample depth take five bytes, so the
        // height is at i + 5 and the width at i + 7, high byte first: 0x2AF8 is 11000 and 0x2EE0
        // is 12000.
        for (size_t i = 2; i + 9 < jpeg.size() && !patched; ++i)
            if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
            {
                jpeg[i + 5] = 0x2A, jpeg[i + 6] = 0xF8, jpeg[i + 7] = 0x2E, jpeg[i + 8] = 0xE0;
                patched = true;
            }
        // Without the patch the test would load a proper 16 x 16 picture and say nothing about the
        // size check.
        ASSERT_TRUE(patched);
        test_support::keepAsFuzzSeed("image_jpeg", progressive ? "progressive size bomb" : "baseline size bomb",
                                     jpeg.data(), jpeg.size());
        LargestAllocationProbe probe;
        EXPECT_FALSE(SxImageFormatList::loadFrom(jpeg.data(), jpeg.size()).isValid());
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(1) << 20);
        }
    }

    // A flat 2048 x 1024 picture compresses far, and still loads.
    const Bytes flat = fixtures::writeJpeg(2048, 1024, [](int, int) { return juce::Colour(90, 120, 200); });
    EXPECT_TRUE(SxImageFormatList::loadFrom(flat.data(), flat.size()).isValid()) << flat.size();
}

TEST(SxImageFormatList, FilesLargerThanTheBoundAreRefusedBeforeTheyAreRead)
{
    fixtures::TempFolder folder;
    const struct
    {
        const char* name;
        // Enough of the real format's opening bytes for the file to look like a JPEG or a GIF,
        // followed by zeros once the file is stretched to one byte past the bound.
        std::string signature;
    } cases[] = {{"jpeg", "\xff\xd8\xff\xe0"}, {"gif", "GIF89a"}};
    for (const auto& c : cases)
    {
        const auto file = folder.file(c.name);
        ASSERT_TRUE(file.replaceWithData(c.signature.data(), c.signature.size()));
        // Sparse: the size is there without the disk space.
        ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), maxEncodedImageBytes + 1), 0);
        LargestAllocationProbe probe;
        EXPECT_FALSE(SxImageFormatList::loadFrom(file).isValid()) << c.name;
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(1) << 20) << c.name;
        }
    }
}

//==================================================================================================
// Identities and the list

TEST(SxImageFormatList, FormatsAreTriedInOrderAndByContent)
{
    auto* const* formats = SxImageFormatList::getFormats();
    std::vector<std::string> names;
    for (auto* const* f = formats; *f != nullptr; ++f)
        names.push_back((*f)->getFormatName().toStdString());
    // The order matters because the first format that accepts the content is used. The array ends
    // with a null pointer, which stops the loop above.
    EXPECT_EQ(names, (std::vector<std::string>{"PNG", "JPEG", "GIF", "JRA"}));

    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* format; // nullptr: none
    };
    const Bytes png = fixtures::writePng({}, [](int, int) { return juce::Colours::red; });
    const Bytes jpeg = fixtures::writeJpeg(4, 4, [](int, int) { return juce::Colours::red; });
    // The cases without a format include near misses: one wrong letter in a signature, and files
    // that end before the bytes a format wants to look at. Short input must count as no match, not
    // as a read past the end.
    const Case cases[] = {
        {"PNG", png, "PNG"},
        {"JPEG", jpeg, "JPEG"},
        {"GIF", fixtures::writeGif(1, 1, {0}), "GIF"},
        {"JRA", fixtures::textBytes("JRA\1\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0"), "JRA"},
        {"JRB", fixtures::textBytes("JRB\1\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0"), nullptr},
        {"text", fixtures::textBytes("hello, this is text"), nullptr},
        {"JPEG shorter than its test", Bytes(jpeg.begin(), jpeg.begin() + 9), nullptr},
        {"PNG signature alone", Bytes(png.begin(), png.begin() + 3), nullptr},
        {"empty", {}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::MemoryInputStream in(c.bytes.data(), c.bytes.size(), false);
        auto* format = SxImageFormatList::findImageFormatForStream(in);
        // Each format reads from the stream to look at the content. The position has to be back at
        // 0 whether or not one matched, since the decoder starts from there.
        EXPECT_EQ(in.getPosition(), 0);
        if (c.format == nullptr)
        {
            EXPECT_EQ(format, nullptr);
            EXPECT_FALSE(SxImageFormatList::loadFrom(c.bytes.data(), c.bytes.size()).isValid());
        }
        else
        {
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->getFormatName(), c.format);
        }
    }

    // By extension: the first format that claims it.
    struct ExtensionCase
    {
        const char* name;
        const char* format;
    };
    // The files need not exist, as the name alone decides. Upper and lower case count the same,
    // and an unknown extension gives null instead of a default format.
    for (const auto& c :
         {ExtensionCase{"a.PNG", "PNG"}, ExtensionCase{"a.jpg", "JPEG"}, ExtensionCase{"a.JPEG", "JPEG"},
          ExtensionCase{"a.gif", "GIF"}, ExtensionCase{"a.jra", "JRA"}, ExtensionCase{"a.tif", nullptr}})
    {
        auto* format = SxImageFormatList::findImageFormatForFileExtension(juce::File("/tmp").getChildFile(c.name));
        if (c.format == nullptr)
            EXPECT_EQ(format, nullptr) << c.name;
        else
            EXPECT_TRUE(format != nullptr && format->getFormatName() == c.format) << c.name;
    }
}

TEST(SxImageFormatList, BadInputFailsCleanlyOrGivesWhatCanBeRead)
{
    // Run under the sanitizers: none of these may crash, leak past the buffers or allocate wildly.
    // Big enough that half of each file is pixel data, not headers.
    const int w = 512, h = 384;
    // w and h are constants with known values, so the lambda can use them without capturing them
    // and still serve wherever a plain function is wanted.
    auto pixel = [](int x, int y) { return fixtures::quadrantColour(x, y, w, h); };
    const Bytes png = fixtures::writePng({w, h}, pixel);
    const Bytes jpeg = fixtures::writeJpeg(w, h, pixel);
    const Bytes progressive = fixtures::writeJpeg(w, h, pixel, 90, true);
    // This one is just 4 x 4, which does not clash with the size checks below because both GIF
    // cases are expected to fail.
    const Bytes gif = fixtures::writeGif(4, 4, std::vector<int>(16, 2));

    // A cut longer than the file gives the whole file.
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(std::min(n, b.size()))); };

    // PNG with a 60000 x 60000 header and correct checksums: refused before the pixels are made.
    Bytes hugePng = png;
    // Width is at byte 16 and height at 20, after the signature, chunk length and type; 0xEA60 is
    // 60000.
    hugePng[16] = 0, hugePng[17] = 0, hugePng[18] = 0xEA, hugePng[19] = 0x60;
    hugePng[20] = 0, hugePng[21] = 0, hugePng[22] = 0xEA, hugePng[23] = 0x60;
    // The checksum covers the 4-byte type and 13 bytes of header data from byte 12, and is stored
    // at 29. It must be right, or the file would be refused for its checksum before its size
    // mattered.
    const uLong crc = crc32(crc32(0, nullptr, 0), hugePng.data() + 12, 17);
    hugePng[29] = uint8_t(crc >> 24), hugePng[30] = uint8_t(crc >> 16), hugePng[31] = uint8_t(crc >> 8),
    hugePng[32] = uint8_t(crc);

    // JPEG frame header of 65000 x 65000.
    Bytes hugeJpeg = jpeg;
    // 0xFDE8 is 65000, a side within the 65535 allowed, so it is the 4.2 billion pixels that are
    // too many.
    for (size_t i = 2; i + 9 < hugeJpeg.size(); ++i)
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0)
        {
            hugeJpeg[i + 5] = 0xFD, hugeJpeg[i + 6] = 0xE8, hugeJpeg[i + 7] = 0xFD, hugeJpeg[i + 8] = 0xE8;
            break;
        }

    Bytes hugeGif = gif;
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;
    // Starts after the 13 header bytes and the 12 of the palette, so a colour byte is not taken
    // for the image marker 0x2C. Both the screen and the image are enlarged, as a decoder may go
    // by either.
    for (size_t i = 13 + 12; i + 9 < hugeGif.size(); ++i)
        if (hugeGif[i] == 0x2C)
        {
            hugeGif[i + 5] = hugeGif[i + 6] = hugeGif[i + 7] = hugeGif[i + 8] = 0xFF;
            break;
        }

    enum Outcome
    {
        fails,
        loads,
        either // a progressive file cut inside the tables between its scans cannot be shown
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        Outcome outcome;
        // Left empty where the file is damaged, not too large; the test then expects no message.
        const char* reason = ""; // kept for the message that tells the user
    };
    const char* const beyondBound = " pixels, more than 134217728 pixels or 65535 a side";
    // The first 33 bytes of a PNG are the signature and the complete header chunk, 8 + 12 + 13, so
    // that case has a size but no pixels. The end chunk has no data and takes 12 bytes, so cutting
    // it off loses no pixel.
    const Case cases[] = {
        {"PNG header only", cut(png, 33), fails},
        {"PNG cut in half", cut(png, png.size() / 2), loads},
        {"PNG cut before its end chunk", cut(png, png.size() - 12), loads},
        {"PNG with a bad checksum",
         [&]
         {
             Bytes b = png;
             // Byte 30 belongs to the checksum of the header chunk, so the size fields stay
             // correct and only the check fails.
             b[30] ^= 0x55;
             return b;
         }(),
         fails},
        {"PNG 60000 x 60000", hugePng, fails, "the picture is 60000 x 60000"},
        {"JPEG cut in half", cut(jpeg, jpeg.size() / 2), loads},
        {"JPEG cut inside its headers", cut(jpeg, 200), fails},
        {"progressive JPEG cut in half", cut(progressive, progressive.size() / 2), either},
        {"JPEG 65000 x 65000", hugeJpeg, fails, "the picture is 65000 x 65000"},
        {"JPEG of 16 bytes", cut(jpeg, 16), fails},
        {"GIF cut short", cut(gif, 20), fails},
        {"GIF 65535 x 65535", hugeGif, fails, "the picture is 65535 x 65535"},
        {"JRA header cut short", fixtures::textBytes("JRA\3\0"), fails},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LargestAllocationProbe probe;
        // Taking the message also clears it. The result is dropped here so that a message from an
        // earlier load cannot be mistaken for this file's.
        takeImageRefusal();
        const juce::Image image = SxImageFormatList::loadFrom(c.bytes.data(), c.bytes.size());
        // Nothing here is larger than the 512 x 384 photo (786 KB as RGB) and its file.
        EXPECT_LT(probe.largest(), size_t(8) << 20);
        EXPECT_EQ(takeImageRefusal(), *c.reason != 0 ? juce::String(c.reason) + beyondBound : juce::String());
        if (c.outcome != either)
        {
            EXPECT_EQ(image.isValid(), c.outcome == loads);
        }
        if (image.isValid())
        {
            // A picture that broke off still has its full declared size; the missing part is not
            // cut away.
            EXPECT_EQ(image.getWidth(), w);
            EXPECT_EQ(image.getHeight(), h);
            // The top rows decoded before the break are the photo's.
            EXPECT_TRUE(fixtures::near(image.getPixelAt(3, 3), juce::Colours::red, 12))
                << image.getPixelAt(3, 3).toString();
        }
    }
}

TEST(SxImageFormatList, ScrambledFilesNeverCrash)
{
    // Under the sanitizers: a few bytes changed anywhere past the size fields of each file.
    const int w = 48, h = 32;
    auto pixel = [](int x, int y) { return juce::Colour(uint8_t(x * 5), uint8_t(y * 7), uint8_t(x * y)); };
    fixtures::PngWriteOptions interlaced;
    interlaced.width = w, interlaced.height = h, interlaced.interlaced = true;
    struct Source
    {
        const char* what;
        Bytes bytes;
        size_t firstByteToChange; // past the header fields that set the image size
    };
    std::vector<int> indices;
    for (int i = 0; i < w * h; ++i)
        indices.push_back(i % 4);
    // The last number in a row is where scrambling may begin. For the PNGs, 33 is the first byte
    // after the header chunk, so the size and its checksum stay whole and the damage reaches the
    // later chunks.
    const Source sources[] = {
        {"PNG", fixtures::writePng({w, h}, pixel), 33},
        {"interlaced PNG", fixtures::writePng(interlaced, pixel), 33},
        {"JPEG", fixtures::writeJpeg(w, h, pixel), 200},
        {"progressive JPEG", fixtures::writeJpeg(w, h, pixel, 90, true), 200},
        {"GIF", fixtures::writeGif(w, h, indices, 2), 43},
        {"JRA",
         [&]
         {
             juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
             RAWJuceImageFormat raw;
             return encode(raw, image);
         }(),
         15},
    };
    // The fixed start makes the damage the same on each run, so a crash can be repeated. The seed
    // runs on through the sources instead of starting again for each.
    uint32_t seed = 99;
    for (const auto& source : sources)
    {
        SCOPED_TRACE(source.what);
        // The undamaged file has to load first, or the rounds below would test nothing beyond an
        // early refusal.
        ASSERT_TRUE(SxImageFormatList::loadFrom(source.bytes.data(), source.bytes.size()).isValid());
        for (int round = 0; round < 200; ++round)
        {
            Bytes scrambled = source.bytes;
            for (int k = 0; k < 3; ++k)
            {
                // The unsigned product wraps around by design. The middle bits choose the
                // position, kept at or after firstByteToChange by the remainder, and the top eight
                // bits become the new byte. Two of the three changes may hit the same place, or
                // write the value already there.
                seed = seed * 1664525u + 1013904223u;
                const size_t span = scrambled.size() - source.firstByteToChange;
                scrambled[source.firstByteToChange + (seed >> 8) % span] = uint8_t(seed >> 24);
            }
            const juce::Image image = SxImageFormatList::loadFrom(scrambled.data(), scrambled.size());
            // A damaged file may load or fail, and both are fine. If it loads, the width still has
            // to be the one in the untouched header.
            if (image.isValid())
            {
                ASSERT_EQ(image.getWidth(), w);
            }
        }
    }
}
