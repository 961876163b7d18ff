// Loading photos into the system's images: orientation, TIFF, resolution, decoding from memory and
// the registry of compiled-in images.
#include "PhotoFixtures.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxJpegSections.h"
#include "foundation/SxXmlReader.h"

#include "tests/support/AllocationProbe.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <thread>

#include <tiffio.h>

using fixtures::Bytes;

namespace
{
// A pixel is four bytes in the order alpha, red, green, blue, while juce::Colour takes alpha last,
// hence p[0] at the end. Nothing checks x and y, so they must lie inside the image.
juce::Colour colourAt(const SxImageRgbaBytes& image, int x, int y)
{
    const uint8_t* p = image.getLinePointer(y) + 4 * x;
    return juce::Colour(p[1], p[2], p[3], p[0]);
}

// Builds an Exif block with one directory, where a zero argument leaves its tag out altogether
// instead of writing a zero. The one rational serves for both axes: {118, 1} with unit 3 states
// 118 dots per centimetre across and down. The motorola flag chooses the byte order, so the same
// values can be tested in both.
Bytes exifPayload(int orientation, bool motorola, std::pair<uint32_t, uint32_t> resolution = {0, 0}, uint16_t unit = 0)
{
    fixtures::ExifBuilder b(motorola);
    const int dir = b.addDirectory();
    if (orientation != 0)
        b.addShorts(dir, 0x0112, {uint16_t(orientation)});
    if (resolution.first != 0)
    {
        b.addRationals(dir, 0x011A, {resolution});
        b.addRationals(dir, 0x011B, {resolution});
    }
    if (unit != 0)
        b.addShorts(dir, 0x0128, {unit});
    return b.payload();
}

// A JPEG of four coloured quadrants with the given extra segments put in after encoding, so an
// Exif block can be combined with any JFIF density. The density is used for both axes; unit 1
// means dots per inch and unit 0 a bare aspect ratio.
Bytes photo(int w, int h, const std::vector<Bytes>& segments = {}, int densityUnit = 1, int density = 72)
{
    return fixtures::insertSegments(fixtures::writeJpeg(
                                        w, h, [w, h](int x, int y) { return fixtures::quadrantColour(x, y, w, h); }, 92,
                                        false, densityUnit, density, density),
                                    segments);
}

const juce::Colour red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255);

using PixelFunction = std::function<juce::Colour(int, int)>;

// Values outside 1 to 8, such as the 0 used here for "no tag", count as not sideways, in step with
// the default branch of storedPosition.
bool isSideways(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

/** Where upright pixel (x, y) is kept in the pixels of a file of this orientation, whose stored
    size is sw x sh (the upright size, sides exchanged for 5 to 8). Written from the Exif table of
    where row 0 and column 0 go, not from the loader's turns. */
juce::Point<int> storedPosition(int orientation, int x, int y, int sw, int sh)
{
    // Orientation 6 on an upright 96 x 64 picture has a stored size of 64 x 96. Upright (0, 0) is
    // then kept at (0, 95), the bottom left, and upright (95, 0) at (0, 0). The size passed in
    // must be the stored one; with the upright size, the subtractions would give positions outside
    // the picture.
    switch (orientation)
    {
    case 2: // row 0 at the top, column 0 on the right
        return {sw - 1 - x, y};
    case 3: // row 0 at the bottom, column 0 on the right
        return {sw - 1 - x, sh - 1 - y};
    case 4: // row 0 at the bottom, column 0 on the left
        return {x, sh - 1 - y};
    case 5: // row 0 on the left, column 0 at the top
        return {y, x};
    case 6: // row 0 on the right, column 0 at the top
        return {y, sh - 1 - x};
    case 7: // row 0 on the right, column 0 at the bottom
        return {sw - 1 - y, sh - 1 - x};
    case 8: // row 0 on the left, column 0 at the bottom
        return {sw - 1 - y, x};
    // Reached for orientation 1 and for 0, the tests' value for a file without the tag: both are
    // stored as they are shown.
    default:
        return {x, y};
    }
}

/** The pixels a file of this orientation stores for an upright w x h picture. */
struct StoredPicture
{
    int width = 0, height = 0;
    // Row after row from the top, width * height entries, in the stored layout and not the upright
    // one.
    std::vector<juce::Colour> pixels;
    PixelFunction function() const
    {
        // The returned function holds a pointer to this object, so the StoredPicture must outlive
        // it. The tests keep the picture in a named local while the file writer runs.
        return [this](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; };
    }
};

// Goes over the upright pixels and puts each where a file of this orientation keeps it. The
// mapping is one to one, so the w * h writes fill the whole stored picture and none lands on
// another.
StoredPicture storedPicture(int orientation, int w, int h, const PixelFunction& upright)
{
    StoredPicture stored;
    stored.width = isSideways(orientation) ? h : w;
    stored.height = isSideways(orientation) ? w : h;
    stored.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto p = storedPosition(orientation, x, y, stored.width, stored.height);
            // The row stride is the stored width, not w. For orientation 6 and 96 x 64, upright
            // (1, 0) goes to (0, 94), which is index 94 * 64 = 6016.
            stored.pixels[size_t(p.y) * size_t(stored.width) + size_t(p.x)] = upright(x, y);
        }
    return stored;
}

/** An asymmetric picture of 16-pixel blocks: each block its own colour, so that every turn and
    mirror shows, and JPEG's 16-pixel colour blocks stay within one colour. */
juce::Colour blockColour(int x, int y)
{
    // The factors are chosen for 96 x 64, that is bx up to 5 and by up to 3: red then reaches 245,
    // green 210, and blue falls to 230 - 9 * 23 = 23. A picture seven blocks wide would take red
    // to 290, which wraps in a byte to 34.
    const int bx = x / 16, by = y / 16;
    return juce::Colour(uint8_t(20 + 45 * bx), uint8_t(30 + 60 * by), uint8_t(230 - 9 * (bx + 6 * by)));
}

// Puts the orientation into either the main directory (0) or the thumbnail's (anything else), with
// both directories present in both cases, so that the place of the tag is the one thing that
// differs.
Bytes exifWithOrientationInDirectory(int orientation, int directory, bool motorola)
{
    fixtures::ExifBuilder b(motorola);
    const int ifd0 = b.addDirectory();
    const int ifd1 = b.addDirectory();
    // Without this link a reader following the chain from the first directory would not come to
    // the second, and the thumbnail case would prove nothing.
    b.setNext(ifd0, ifd1);
    b.addShorts(directory == 0 ? ifd0 : ifd1, 0x0112, {uint16_t(orientation)});
    b.addLong(ifd1, 0x0103, 6); // the thumbnail's compression: a real IFD1 is not empty
    return b.payload();
}
} // namespace

// Stores a known upright picture the way each orientation asks, loads it, and checks it in two
// steps: against the plain decoder's pixels for exact placement, then against the source colours.
// The first step is free of JPEG's losses because both sides come from decoding the same file.
TEST(LoadImageFile, JpegOfEveryExifOrientationOpensUpright)
{
    const int w = 96, h = 64; // 6 x 4 blocks
    fixtures::TempFolder temp;
    const auto file = temp.file("photo.jpg");
    for (int orientation = 0; orientation <= 8; ++orientation) // 0: no Exif block
    {
        for (bool motorola : {false, true})
        {
            SCOPED_TRACE(juce::String(orientation) + (motorola ? " Motorola" : " Intel"));
            const StoredPicture stored = storedPicture(orientation, w, h, blockColour);
            std::vector<Bytes> segments;
            if (orientation != 0)
                segments.push_back(fixtures::segment(0xE1, exifPayload(orientation, motorola)));
            ASSERT_TRUE(fixtures::writeFile(
                file, fixtures::insertSegments(fixtures::writeJpeg(stored.width, stored.height, stored.function(), 95),
                                               segments)));

            ImageRef image(loadImageFile(file));
            ASSERT_NE(image, nullptr);
            ASSERT_EQ(image->width, w);
            ASSERT_EQ(image->height, h);

            // Exactly the decoded pixels, each moved to its upright place...
            const juce::Image decoded = SxImageFormatList::loadFrom(file);
            // This image comes from the decoder without the turn, so it has the stored layout and
            // is indexed with the stored position. For orientation 6 it is 64 wide and 96 high.
            ASSERT_TRUE(decoded.isValid());
            // Matches are counted and compared once, so a wrong turn gives one failure and not up
            // to 6144 of them.
            int moved = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto p = storedPosition(orientation, x, y, stored.width, stored.height);
                    moved += colourAt(*image, x, y) == decoded.getPixelAt(p.x, p.y) ? 1 : 0;
                }
            EXPECT_EQ(moved, w * h);
            // ...which show the upright picture within JPEG's losses.
            for (int y = 8; y < h; y += 16)
                for (int x = 8; x < w; x += 16)
                    EXPECT_TRUE(fixtures::near(colourAt(*image, x, y), blockColour(x, y), 4))
                        << x << "," << y << ": " << colourAt(*image, x, y).toString();
        }
    }
}

// The same check for TIFF, where the colours must come back exactly, so the loaded image is
// compared with the upright picture directly and no second decoder is needed.
TEST(LoadImageFile, TiffOfEveryOrientationOpensUprightExactly)
{
    const int w = 5, h = 3;
    // For 5 x 3 pixels the channels stay in range: red goes from 20 to 200, green from 30 to 170,
    // and blue down to 200 - 13 * 14 = 18. Every pixel has its own colour, so a single misplaced
    // one shows.
    const auto upright = [](int x, int y)
    { return juce::Colour(uint8_t(20 + 45 * x), uint8_t(30 + 70 * y), uint8_t(200 - 13 * (x + 5 * y))); };
    fixtures::TempFolder temp;
    const auto file = temp.file("scan.tif");
    for (int orientation = 0; orientation <= 8; ++orientation) // 0: no Orientation tag
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(juce::String(orientation) + (bigEndian ? " big-endian" : " little-endian"));
            const StoredPicture stored = storedPicture(orientation, w, h, upright);
            fixtures::TiffWriteOptions spec;
            spec.orientation = orientation;
            spec.bigEndian = bigEndian;
            ASSERT_TRUE(fixtures::writeTiff(file, stored.width, stored.height, stored.function(), spec));

            ImageRef image(loadImageFile(file));
            ASSERT_NE(image, nullptr);
            ASSERT_EQ(image->width, w);
            ASSERT_EQ(image->height, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(colourAt(*image, x, y), upright(x, y)) << x << "," << y;
        }
    }
}

TEST(LoadImageFile, OrientationOfTheThumbnailDirectoryAloneIsIgnored)
{
    fixtures::TempFolder temp;
    const auto file = temp.file("photo.jpg");
    struct Case
    {
        int directory;
        int width, height;
    };
    // The same orientation 6 is written both times. In directory 1 it must leave the photo at 40 x
    // 30; in directory 0 it must turn it to 30 x 40, which proves that the tag is readable and the
    // first result is not just a tag that was missed.
    for (const Case c : {Case{1, 40, 30}, Case{0, 30, 40}})
    {
        SCOPED_TRACE(c.directory);
        ASSERT_TRUE(fixtures::writeFile(
            file, photo(40, 30, {fixtures::segment(0xE1, exifWithOrientationInDirectory(6, c.directory, true))})));
        ImageRef image(loadImageFile(file));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
}

TEST(TurnPhotoUpright, KeepsOrReplacesTheImage)
{
    ImageRef same(new SxImageRgbaBytes(4, 2));
    // These orientations keep the sides as they are: 2 and 4 mirror the image, while 0, 1, 9 and
    // -1 call for no change. All must give back the object that was passed in.
    for (int orientation : {0, 1, 2, 4, 9, -1})
    {
        SxImageRgbaBytes* before = same.get();
        // The image is released first because the function takes it over and may return a
        // different one. Comparing addresses shows that it was kept, and the reset below takes
        // ownership again for the next round.
        EXPECT_EQ(turnPhotoUpright(same.release(), orientation), before) << orientation;
        same.reset(before);
    }
    // Orientation 7 exchanges the sides, so 4 x 2 becomes 2 x 4 in a replacement image. Only the
    // result is held here; freeing the image passed in is left to the function.
    ImageRef turned(turnPhotoUpright(new SxImageRgbaBytes(4, 2), 7));
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->width, 2);
    EXPECT_EQ(turned->height, 4);
    // A failed load can be passed straight on: null gives null, even for an orientation that would
    // need a turn.
    EXPECT_EQ(turnPhotoUpright(nullptr, 6), nullptr);
}

TEST(LoadImageFile, ContentDecidesTheReaderAndTheTurnWhateverTheName)
{
    fixtures::TempFolder temp;
    const Bytes png = fixtures::writePng({8, 6}, [](int x, int y) { return fixtures::quadrantColour(x, y, 8, 6); });
    const Bytes rotated = photo(400, 300, {fixtures::segment(0xE1, exifPayload(6, false))});
    fixtures::TiffWriteOptions turnedTiff;
    // Orientation 8 lies on its side, so the stored 8 x 6 pixels must open as 6 x 8. The exchanged
    // size in the table shows that the tag was followed.
    turnedTiff.orientation = 8;
    ASSERT_TRUE(fixtures::writeTiff(
        temp.file("t"), 8, 6, [](int x, int y) { return fixtures::quadrantColour(x, y, 8, 6); }, turnedTiff));
    // The file is read back as bytes so that the table can write the same TIFF under names that
    // suggest other formats.
    const Bytes tiff = fixtures::readFile(temp.file("t"));

    struct Case
    {
        const char* name;
        Bytes bytes;
        int width, height; // 0: null
    };
    // Sizes alone tell the outcomes apart: the JPEG is stored as 400 x 300 and comes out as 300 x
    // 400 when its orientation is followed. The half JPEG is still expected at its full turned
    // size, since its header and Exif block come before the cut.
    const Case cases[] = {
        {"rotated.jpeg", rotated, 300, 400},
        {"rotated.jfif", rotated, 300, 400}, // a JPEG turns whatever its name
        {"rotated", rotated, 300, 400},
        {"jpeg-named.tif", rotated, 300, 400},
        {"really-a-png.jpg", png, 8, 6}, // decoded by content, nothing to turn
        {"photo.tiff.png", png, 8, 6},
        {"png-named.tif", png, 8, 6},
        {"tiff-named.png", tiff, 6, 8}, // libtiff, turned
        {"SCAN.TIFF", tiff, 6, 8},
        {"notes.TIF", fixtures::textBytes("just some text, not a picture"), 0, 0},
        {"notes.jpg", fixtures::textBytes("just some text, not a picture"), 0, 0},
        {"empty.png", {}, 0, 0},
        {"half.jpg", Bytes(rotated.begin(), rotated.begin() + long(rotated.size() / 2)), 300, 400},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = temp.file(c.name);
        ASSERT_TRUE(fixtures::writeFile(file, c.bytes));
        testing::internal::CaptureStderr(); // libtiff reports what it cannot read
        ImageRef image(loadImageFile(file));
        // The capture has to end before the branch below, because its continue would otherwise
        // start the next round with a capture still open, and GoogleTest allows one at a time for
        // stderr.
        testing::internal::GetCapturedStderr();
        if (c.width == 0)
        {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
    EXPECT_EQ(loadImageFile(temp.file("missing.png")), nullptr);
}

TEST(LoadImageFile, TiffReadsAndWritesTopRowFirstWithAlpha)
{
    fixtures::TempFolder temp;
    ImageRef source(new SxImageRgbaBytes(3, 2));
    // Covers opaque, half-transparent and fully transparent pixels, with different colours in the
    // two rows so that a file written bottom row first would show.
    const juce::Colour pixels[2][3] = {
        {red, green, blue},
        {white, juce::Colour(200, 100, 50).withAlpha(uint8_t(128)), juce::Colour(0, 0, 0).withAlpha(uint8_t(0))}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            const auto c = pixels[y][x];
            uint8_t* p = source->getLinePointer(y) + 4 * x;
            // Alpha goes first, the same layout that colourAt reads.
            p[0] = c.getAlpha(), p[1] = c.getRed(), p[2] = c.getGreen(), p[3] = c.getBlue();
        }

    for (const char* name : {"SCAN.TIFF", "photo.tif"})
    {
        SCOPED_TRACE(name);
        const auto file = temp.file(name);
        // Different values across and down, so that exchanging the two resolutions on the way to
        // the file would be noticed below.
        ASSERT_TRUE(saveTiffFile(*source, file, 300, 150));

        ImageRef back(loadImageFile(file));
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->width, 3);
        ASSERT_EQ(back->height, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_TRUE(fixtures::near(colourAt(*back, x, y), pixels[y][x], 1))
                    << x << "," << y << ": " << colourAt(*back, x, y).toString();

        // The tags are read with libtiff itself and not through the loader, so an error shared by
        // the saving and loading code cannot hide here.
        TIFF* tiff = TIFFOpen(file.getFullPathName().toRawUTF8(), "r");
        ASSERT_NE(tiff, nullptr);
        float xRes = 0, yRes = 0;
        uint16_t samples = 0, count = 0;
        // libtiff keeps ownership of this array: it must not be freed, and must be read before
        // TIFFClose.
        uint16_t* extra = nullptr;
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xRes);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yRes);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &extra);
        EXPECT_FLOAT_EQ(xRes, 300);
        EXPECT_FLOAT_EQ(yRes, 150);
        EXPECT_EQ(samples, 4);
        // Has to stop the test on failure, since without an extra sample the pointer below may
        // still be null.
        ASSERT_EQ(count, 1);
        // Unassociated alpha means that the colours are stored without being multiplied by it, so
        // the pixel (200, 100, 50) at alpha 128 keeps those values in the file.
        EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
        TIFFClose(tiff);
    }

    // The parent folder does not exist, so the file cannot be created; the save must report this
    // by returning false.
    EXPECT_FALSE(saveTiffFile(*source, temp.file("no-such-folder").getChildFile("x.tif"), 72, 72));
}

TEST(LoadImageFile, TiffHeaderAskingForAHugeImageIsRefused)
{
    fixtures::TempFolder temp;
    ImageRef source(new SxImageRgbaBytes(2, 2));
    const auto file = temp.file("huge.tif");
    ASSERT_TRUE(saveTiffFile(*source, file, 72, 72));
    const Bytes original = fixtures::readFile(file);

    // Width and length patched in a file of a few hundred bytes: 60000 x 60000 is over the size
    // limit; 11000 x 11000 is under it, but its uncompressed rows are not in the file.
    for (uint16_t side : {uint16_t(60000), uint16_t(11000)})
    {
        SCOPED_TRACE(side);
        Bytes bytes = original;
        // The patching below reads numbers low byte first, which holds only for a file that starts
        // with "II".
        ASSERT_EQ(bytes[0], 'I');
        // Bytes 4 to 7 of a TIFF header give the offset of its first directory. The directory
        // starts with a two-byte entry count.
        const uint32_t ifd = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uint32_t(bytes[7]) << 24);
        const int entries = bytes[ifd] | (bytes[ifd + 1] << 8);
        int patched = 0;
        for (int i = 0; i < entries; ++i)
        {
            // Entries follow the count at 12 bytes apiece: tag at 0, type at 2, value count at 4,
            // and the value itself at 8.
            uint8_t* e = bytes.data() + ifd + 2 + 12 * i;
            const int tag = e[0] | (e[1] << 8);
            // Tags 256 and 257 are the image's width and length.
            if (tag == 256 || tag == 257)
            {
                const int type = e[2] | (e[3] << 8);
                EXPECT_TRUE(type == 3 || type == 4);
                std::memset(e + 8, 0, 4);
                // With the four value bytes cleared first, two bytes are enough for either type.
                // 60000 is 0xEA60 and is written as 0x60, 0xEA.
                e[8] = uint8_t(side), e[9] = uint8_t(side >> 8); // little-endian SHORT or LONG
                ++patched;
            }
        }
        // Unless both sides were changed, the refusal below could come from some other mismatch,
        // or the file might still load.
        ASSERT_EQ(patched, 2);
        ASSERT_TRUE(fixtures::writeFile(file, bytes));
        test_support::keepAsFuzzSeed("image_tiff", "uncompressed size bomb " + std::to_string(side), bytes.data(),
                                     bytes.size());

        testing::internal::CaptureStderr();
        LargestAllocationProbe probe;
        EXPECT_EQ(loadImageFile(file), nullptr);
        // At four bytes a pixel, 11000 x 11000 would take 484,000,000 bytes. Keeping the largest
        // single allocation under 1 MiB shows that the refusal comes before the pixel buffer is
        // made, not after.
        EXPECT_LT(probe.largest(), size_t(1) << 20);
        testing::internal::GetCapturedStderr();
    }
}

TEST(LoadImageFile, CompressedTiffDeclaringMoreThanItsFileCanHoldIsRefused)
{
    fixtures::TempFolder temp;
    const auto file = temp.file("packed.tif");
    const auto flat = [](int, int) { return juce::Colour(40, 90, 160); };
    // Packed data makes the size check harder than for plain rows: a small file can truly hold a
    // large flat picture, so the limit has to depend on how far each compression can pack.
    for (const int compression : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW, COMPRESSION_PACKBITS})
    {
        SCOPED_TRACE(compression);
        fixtures::TiffWriteOptions spec;
        spec.compression = compression;
        spec.rowsPerStrip = 100000; // one strip, so a patched size still has all its strips

        // A flat 512 x 512 picture packs far and still loads.
        ASSERT_TRUE(fixtures::writeTiff(file, 512, 512, flat, spec));
        {
            // The counterpart to the refusal below: a limit set too tight would reject this file,
            // though its pixels are all there. The bottom right pixel is checked because it is
            // decoded last.
            ImageRef image(loadImageFile(file));
            ASSERT_NE(image.get(), nullptr);
            EXPECT_EQ(image->getPixel(511, 511).toPacked(), sxPackColour(255, 40, 90, 160));
        }

        // Width and length patched to 11000 in a file of a few hundred bytes.
        ASSERT_TRUE(fixtures::writeTiff(file, 4, 4, flat, spec));
        Bytes bytes = fixtures::readFile(file);
        const uint32_t ifd = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uint32_t(bytes[7]) << 24);
        const int entries = bytes[ifd] | (bytes[ifd + 1] << 8);
        for (int i = 0; i < entries; ++i)
        {
            uint8_t* e = bytes.data() + ifd + 2 + 12 * i;
            const int tag = e[0] | (e[1] << 8);
            if (tag == 256 || tag == 257)
            {
                std::memset(e + 8, 0, 4);
                // 11000 is 0x2AF8, so the bytes written are 0xF8 and 0x2A. The strip still holds
                // the data of just 4 x 4 pixels.
                e[8] = uint8_t(11000 & 0xff), e[9] = uint8_t(11000 >> 8);
            }
        }
        ASSERT_TRUE(fixtures::writeFile(file, bytes));
        test_support::keepAsFuzzSeed("image_tiff", "size bomb compression " + std::to_string(compression), bytes.data(),
                                     bytes.size());

        testing::internal::CaptureStderr();
        LargestAllocationProbe probe;
        EXPECT_EQ(loadImageFile(file), nullptr);
        // The allocation limit is tested only where the probe can measure; the null result above
        // is required everywhere.
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(1) << 20);
        }
        testing::internal::GetCapturedStderr();
    }
}

// Opening a FIFO for reading normally blocks until something opens it for writing, so a loader
// that opens first and checks later would hang. The test sends one through each reader and expects
// the same reason wherever a reason is reported.
TEST(LoadImageFile, AFifoNamedAsAPhotoIsRefusedWithItsReasonAndNeverWaitedOn)
{
    fixtures::TempFolder temp;
    const juce::String reason = "it is a named pipe (FIFO), not a file";
    for (const char* name : {"fifo.jpg", "fifo.tif", "fifo.png"})
    {
        SCOPED_TRACE(name);
        const auto fifo = temp.file(name);
        ASSERT_TRUE(test_support::makeFifo(fifo));
        // Has to exist before the first reader is called. It keeps a reader that does wait from
        // hanging the test, and its count at the end tells whether that happened.
        test_support::FifoWatch watch(fifo);

        EXPECT_EQ(getPhotoFileKind(fifo), SxPhotoFileKind::other);
        // The result is dropped on purpose: this clears a refusal left by earlier work, so the
        // explanation checked below belongs to this load.
        takeImageRefusal();
        EXPECT_EQ(loadImageFile(fifo), nullptr);
        EXPECT_EQ(explainImageFailure(fifo), reason);
        juce::String error;
        EXPECT_FALSE(SxImageFormatList::loadFrom(fifo, error).isValid());
        EXPECT_EQ(error, reason);
        EXPECT_EQ(loadAlphaImageByName(fifo.getFullPathName()), nullptr);
        {
            // The JPEG sections are state shared between threads, so the lock is held while they
            // are read.
            const std::lock_guard<std::recursive_mutex> lock(jpegSectionsLock());
            testing::internal::CaptureStderr();
            EXPECT_EQ(readJpegFileSections(fifo.getFullPathName().toRawUTF8(), jpegReadMetadata | jpegReadAnyFile), 0);
            testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(parseXmlFile(fifo, error), nullptr);
        EXPECT_EQ(error, reason);
        EXPECT_EQ(watch.readersLetGo(), 0) << "a reader waited on the FIFO for a writer";
    }
}

TEST(LoadImageFile, APhotoCutShortGivesWhatIsThereAndSaysSo)
{
    fixtures::TempFolder temp;
    const int w = 256, h = 192;
    auto pixel = [](int x, int y) { return fixtures::quadrantColour(x, y, w, h); };
    // The length is limited to the size of the data, so asking for too much gives the whole file
    // and does not read past its end.
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(std::min(n, b.size()))); };

    const Bytes png = fixtures::writePng({w, h}, pixel);
    fixtures::PngWriteOptions interlacedSpec{w, h};
    interlacedSpec.interlaced = true;
    const Bytes interlaced = fixtures::writePng(interlacedSpec, pixel);
    // JPEGs of a gradient, so that every block has data of its own up to the last.
    auto gradient = [](int x, int y) { return juce::Colour(uint8_t(x), uint8_t(y * 255 / h), uint8_t((x + y) / 2)); };
    const Bytes jpeg = fixtures::writeJpeg(w, h, gradient);
    const Bytes progressive = fixtures::writeJpeg(w, h, gradient, 90, true);
    // The last scan of the progressive file: where its header begins and where its data does.
    size_t lastScan = 0;
    // Keeps the last match of FF DA, the start-of-scan marker. In coded data an FF byte is
    // followed by a stuffed 00 or a restart marker, so scan data cannot imitate it. The search
    // starts at 2, behind the start-of-image marker.
    for (size_t i = 2; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA)
            lastScan = i;
    ASSERT_GT(lastScan, 0u);
    // The length field is high byte first and counts its own two bytes but not the marker's. A
    // length of 8 therefore puts the data 2 + 8 = 10 bytes after the marker's start.
    const size_t lastScanData = lastScan + 2 + size_t(progressive[lastScan + 2] << 8 | progressive[lastScan + 3]);
    // Makes sure that more than two bytes of data lie before the end marker, so a cut halfway
    // between them really falls inside the scan.
    ASSERT_LT(lastScanData + 2, progressive.size() - 2);
    // One with restart markers, and where its middle one begins: cut there, the data before it is
    // complete and the rest is missing.
    const Bytes restarts = fixtures::writeJpeg(w, h, gradient, 90, false, 1, 72, 72, 2);
    size_t middleRestart = 0;
    // Starts in the middle of the file and stops at the first marker from FF D0 to FF D7, the
    // range of the restart markers.
    for (size_t i = restarts.size() / 2; i + 1 < restarts.size() && middleRestart == 0; ++i)
        if (restarts[i] == 0xFF && restarts[i + 1] >= 0xD0 && restarts[i + 1] <= 0xD7)
            middleRestart = i;
    ASSERT_GT(middleRestart, 0u);
    const Bytes arithmetic = fixtures::writeArithmeticJpeg(w, h, gradient);
    const Bytes arithmeticProgressive = fixtures::writeArithmeticJpeg(w, h, gradient, true);
    const Bytes gif = fixtures::writeGif(32, 32, std::vector<int>(32 * 32, 1));

    // A TIFF whose directory comes before its strips (as scanners write them) keeps its directory
    // when cut: its later strips then lie past the file's end. One whose orientation is out of
    // range has libtiff report an error while it opens, though every strip reads.
    fixtures::TiffWriteOptions lzw;
    lzw.compression = COMPRESSION_LZW;
    // 192 rows make 12 strips, enough for a first half that reads and a second half that does not.
    lzw.rowsPerStrip = 16;
    lzw.orientation = 1;
    ASSERT_TRUE(fixtures::writeTiff(temp.file("whole.tif"), w, h, pixel, lzw));
    const Bytes tiff = fixtures::readFile(temp.file("whole.tif"));
    // Both copies keep the full length of the file. The "cut" one is made by pointing strips past
    // the end, not by removing bytes, so its directory stays readable wherever the writer placed
    // it.
    Bytes cutTiff = tiff, badOrientationTiff = tiff;
    {
        const auto le32 = [&](size_t at)
        {
            return uint32_t(cutTiff[at]) | uint32_t(cutTiff[at + 1]) << 8 | uint32_t(cutTiff[at + 2]) << 16 |
                   uint32_t(cutTiff[at + 3]) << 24;
        };
        const uint32_t ifd = le32(4);
        const int entries = cutTiff[ifd] | (cutTiff[ifd + 1] << 8);
        for (int i = 0; i < entries; ++i)
        {
            const size_t entry = ifd + 2 + 12 * size_t(i);
            const int tag = cutTiff[entry] | (cutTiff[entry + 1] << 8);
            if (tag == TIFFTAG_ORIENTATION)
                badOrientationTiff[entry + 8] = 9;
            if (tag != TIFFTAG_STRIPOFFSETS)
                continue;
            // With more than one strip the entry's value is not an offset to pixels but the
            // position of a list of offsets, four bytes for each strip.
            const uint32_t count = le32(entry + 4), offsets = le32(entry + 8);
            ASSERT_GT(count, 2u);
            // Redirects strips 6 to 11 of the 12 to 64 bytes past the end of the file, writing the
            // new offset low byte first. Strips 0 to 5 keep their data, so part of the picture
            // still opens.
            for (uint32_t strip = count / 2; strip < count; ++strip)
                for (int b = 0; b < 4; ++b)
                    cutTiff[offsets + 4 * strip + size_t(b)] = uint8_t((cutTiff.size() + 64) >> (8 * b));
        }
    }

    // The cuts follow the formats' endings. A PNG's end chunk is 12 bytes (length, type,
    // checksum), a JPEG's end marker 2, and a GIF ends with a block terminator and a trailer of
    // one byte each. Losing just these loses no pixels, so cutShort is false and the result must
    // equal the whole file's. Ten bytes off the JPEG also take eight bytes of its data, so that
    // one must be reported.
    const struct
    {
        const char* what;
        Bytes bytes;
        bool cutShort;
        // Points at one of the locals above, which live until the test ends; null where there is
        // nothing to compare with.
        const Bytes* whole = nullptr; // the file it must give the same pixels as
    } cases[] = {
        {"whole PNG", png, false},
        {"PNG cut in half", cut(png, png.size() / 2), true},
        {"PNG without its end chunk: every row is there", cut(png, png.size() - 12), false, &png},
        {"whole interlaced PNG", interlaced, false},
        {"interlaced PNG cut in half", cut(interlaced, interlaced.size() / 2), true},
        {"whole JPEG", jpeg, false},
        {"JPEG cut in half", cut(jpeg, jpeg.size() / 2), true},
        {"JPEG without its end marker: every row is there", cut(jpeg, jpeg.size() - 2), false, &jpeg},
        {"JPEG missing the last bytes of its data", cut(jpeg, jpeg.size() - 10), true},
        {"JPEG with restart markers without its end marker", cut(restarts, restarts.size() - 2), false, &restarts},
        {"JPEG with restart markers cut at one of them", cut(restarts, middleRestart), true},
        {"whole progressive JPEG", progressive, false},
        {"progressive JPEG cut after three quarters", cut(progressive, progressive.size() * 3 / 4), true},
        {"progressive JPEG without its end marker", cut(progressive, progressive.size() - 2), false, &progressive},
        {"progressive JPEG cut inside its last scan", cut(progressive, (lastScanData + progressive.size() - 2) / 2),
         true},
        {"progressive JPEG ending before its last scan", cut(progressive, lastScan), true},
        {"whole arithmetic-coded JPEG", arithmetic, false},
        {"arithmetic-coded JPEG without its end marker", cut(arithmetic, arithmetic.size() - 2), false, &arithmetic},
        {"arithmetic-coded JPEG cut in half", cut(arithmetic, arithmetic.size() / 2), true},
        {"arithmetic-coded JPEG cut before its last row of blocks", cut(arithmetic, arithmetic.size() * 7 / 8), true},
        {"progressive arithmetic-coded JPEG without its end marker",
         cut(arithmeticProgressive, arithmeticProgressive.size() - 2), false, &arithmeticProgressive},
        {"progressive arithmetic-coded JPEG cut after three quarters",
         cut(arithmeticProgressive, arithmeticProgressive.size() * 3 / 4), true},
        {"whole GIF", gif, false},
        {"GIF cut in its pixels", cut(gif, gif.size() * 2 / 3), true},
        {"GIF without its last block terminator and trailer", cut(gif, gif.size() - 2), false, &gif},
        {"whole TIFF", tiff, false},
        {"TIFF whose later strips lie past its end", cutTiff, true},
        {"TIFF with an error only while it opens", badOrientationTiff, false, &tiff},
    };
    // The name has no extension, so the content alone has to lead to the right reader.
    const auto file = temp.file("photo");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixtures::writeFile(file, c.bytes));
        // Clears a report left by an earlier load, so the value checked below is about this file.
        takeImageCutShort();
        testing::internal::CaptureStderr(); // libtiff's own words on the strips it cannot read
        ImageRef image(loadImageFile(file));
        testing::internal::GetCapturedStderr();
        ASSERT_NE(image.get(), nullptr) << "what is there still opens";
        EXPECT_EQ(takeImageCutShort(), c.cutShort);
        EXPECT_FALSE(takeImageCutShort()) << "the call clears it";
        if (c.whole != nullptr)
        {
            ASSERT_TRUE(fixtures::writeFile(file, *c.whole));
            ImageRef whole(loadImageFile(file));
            ASSERT_NE(whole.get(), nullptr);
            ASSERT_EQ(image->width, whole->width);
            ASSERT_EQ(image->height, whole->height);
            // Compares row by row and only the width * 4 bytes of pixels, which leaves out any
            // padding between rows.
            for (int y = 0; y < image->height; ++y)
                ASSERT_EQ(std::memcmp(image->getLinePointer(y), whole->getLinePointer(y), size_t(image->width) * 4), 0)
                    << "row " << y;
        }
    }
}

// Four threads load photos of different orientations at the same time. The JPEG sections are
// shared, so without proper locking one thread could turn its photo by the orientation another has
// just read.
TEST(LoadImageFile, ThreadsReadingPhotosAtOnceEachGetTheirOwnOrientation)
{
    fixtures::TempFolder temp;
    const int orientations[] = {1, 3, 6, 8};
    // The byte order changes with the orientation as well: 6 and 8 are written as Motorola, 1 and
    // 3 as Intel.
    for (int o : orientations)
        ASSERT_TRUE(fixtures::writeFile(temp.file("p" + juce::String(o) + ".jpg"),
                                        photo(40, 30, {fixtures::segment(0xE1, exifPayload(o, o % 2 == 0))})));

    // The threads only count their failures here, and the one assertion is made after all have
    // been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 10; ++round)
                {
                    // Shifts each thread by one place, so threads in the same round read different
                    // files: in round 3, thread 0 takes orientation 8 and thread 1 wraps round to
                    // orientation 1.
                    const int o = orientations[(t + round) % 4];
                    ImageRef image(loadImageFile(temp.file("p" + juce::String(o) + ".jpg")));
                    const bool sideways = o == 6 || o == 8;
                    // The null check comes first, so a failed load is counted and not
                    // dereferenced. Turned photos are 30 wide, the others 40.
                    if (image == nullptr || image->width != (sideways ? 30 : 40))
                        ++wrong;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(GetPhotoResolution, TiffOrExifThenTheDecodersDensityThen72)
{
    struct Case
    {
        const char* what;
        const char* name;
        Bytes bytes;
        float x, y;
    };
    fixtures::PngWriteOptions phys;
    // pHYs counts pixels per metre: 11811 is close to 300 per inch and 5906 close to 150.
    phys.writePhys = true, phys.physX = 11811, phys.physY = 5906;
    fixtures::TempFolder temp;
    // Every call writes to the same temporary file, which works because the bytes are read back
    // before the next call replaces them.
    const auto tiff = [&temp](int unit, float x, float y)
    {
        fixtures::TiffWriteOptions spec;
        spec.resolutionUnit = unit, spec.xResolution = x, spec.yResolution = y;
        fixtures::writeTiff(
            temp.file("t"), 4, 4, [](int, int) { return red; }, spec);
        return fixtures::readFile(temp.file("t"));
    };
    // The values are set apart so that the result names its source: in the first case 240 can only
    // be from Exif and 300 only from JFIF. Units of 3 are per centimetre, so 118 * 2.54 = 299.72.
    // Where the unit is not absolute, the numbers are ignored and 72 is expected, even for a TIFF
    // that says 300.
    const Case cases[] = {
        {"Exif 240 dpi over JFIF 300", "a.jpg",
         photo(16, 16, {fixtures::segment(0xE1, exifPayload(1, true, {240, 1}, 2))}, 1, 300), 240, 240},
        {"Exif in centimetres", "b.jpg", photo(16, 16, {fixtures::segment(0xE1, exifPayload(1, false, {118, 1}, 3))}),
         299.72f, 299.72f},
        {"Exif without resolution: JFIF", "c.jpg",
         photo(16, 16, {fixtures::segment(0xE1, exifPayload(6, false))}, 1, 300), 300, 300},
        {"no Exif: JFIF", "d.jpeg", photo(16, 16, {}, 1, 200), 200, 200},
        {"no Exif, aspect-ratio JFIF", "e.jpg", photo(16, 16, {}, 0, 1), 72, 72},
        {"PNG with pHYs", "f.png", fixtures::writePng(phys, [](int, int) { return red; }), 299.99927f, 150.01233f},
        {"PNG without pHYs", "g.png", fixtures::writePng({}, [](int, int) { return red; }), 72, 72},
        {"JPEG named .jfif", "h.jfif", photo(16, 16, {fixtures::segment(0xE1, exifPayload(1, false, {240, 1}, 2))}),
         240, 240},
        {"TIFF 300 by 150 dpi", "i.tif", tiff(2, 300, 150), 300, 150},
        {"TIFF 118 dots per cm", "j.TIFF", tiff(3, 118, 118), 299.72f, 299.72f},
        {"TIFF without resolution", "k.tif", tiff(0, 0, 0), 72, 72},
        {"TIFF without an absolute unit", "l.tif", tiff(1, 300, 300), 72, 72},
        {"TIFF named as a JPEG", "m.jpg", tiff(2, 240, 240), 240, 240},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = temp.file(c.name);
        ASSERT_TRUE(fixtures::writeFile(file, c.bytes));
        const juce::Image decoded = SxImageFormatList::loadFrom(file); // a TIFF gives none
        // The plain decoder has no reader for TIFF, so those cases go on with an invalid image and
        // the resolution has to be found in the file itself.
        ASSERT_EQ(decoded.isValid(), getPhotoFileKind(file) != SxPhotoFileKind::tiff);
        // The sections of the previous photo would otherwise stay in the shared state, and a file
        // without Exif could be given its predecessor's resolution.
        discardJpegSections();
        readJpegFileSections(file.getFullPathName().toRawUTF8(), 5);
        const auto resolution = getPhotoResolution(file, decoded);
        EXPECT_NEAR(resolution.x, c.x, 1e-3);
        EXPECT_NEAR(resolution.y, c.y, 1e-3);
    }

    // Resolution survives a save: 300 dpi in, 300 out, through either writer.
    juce::Image picture(juce::Image::RGB, 8, 8, true, juce::SoftwareImageType());
    // The resolution travels with the image as these two properties, in dots per inch; the writers
    // take it from here.
    picture.getProperties()->set("resX", 300.0);
    picture.getProperties()->set("resY", 300.0);
    for (const char* name : {"out.jpg", "out.png"})
    {
        SCOPED_TRACE(name);
        const auto file = temp.file(name);
        {
            // The inner block closes the stream, so the file is completely written before it is
            // read back.
            juce::FileOutputStream out(file);
            ASSERT_TRUE(SxImageFormatList::findImageFormatForFileExtension(file)->writeImageToStream(picture, out));
        }
        // Clears what the table above left behind, so the 300 must come from the file just saved.
        discardJpegSections();
        EXPECT_NEAR(getPhotoResolution(file, SxImageFormatList::loadFrom(file)).x, 300, 0.01);
    }
    ImageRef pixels(new SxImageRgbaBytes(4, 4));
    ASSERT_TRUE(saveTiffFile(*pixels, temp.file("out.tif"), 300, 150));
    // An empty image is passed in, so both values can only have been read from the TIFF.
    EXPECT_EQ(getPhotoResolution(temp.file("out.tif"), {}), juce::Point<float>(300, 150));
}

TEST(DecodeImage, FromBytesOrStream)
{
    // Two plain halves, one of them with three different channel values, so that exchanged
    // channels would be noticed.
    const Bytes png = fixtures::writePng({4, 2}, [](int x, int)
                                         { return x < 2 ? juce::Colour(30, 60, 90) : juce::Colour(255, 255, 0); });

    // Null data, a zero length and bytes in no known format must all give null when there is no
    // stream to turn to.
    EXPECT_EQ(decodeRgbaImage(nullptr, 10, nullptr), nullptr);
    EXPECT_EQ(decodeRgbaImage(png.data(), 0, nullptr), nullptr);
    EXPECT_EQ(decodeAlphaImage(nullptr, 10, nullptr), nullptr);
    const Bytes text = fixtures::textBytes("not an image");
    EXPECT_EQ(decodeRgbaImage(text.data(), text.size(), nullptr), nullptr);

    ImageRef fromBytes(decodeRgbaImage(png.data(), png.size(), nullptr));
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(fromBytes->width, 4);
    EXPECT_EQ(colourAt(*fromBytes, 0, 0), juce::Colour(30, 60, 90));

    // The false means that the stream reads the bytes in place without copying, so png has to
    // outlive it.
    juce::MemoryInputStream stream(png.data(), png.size(), false);
    // With no bytes given, the stream is the source; the result must equal the one decoded from
    // memory.
    ImageRef fromStream(decodeRgbaImage(nullptr, 0, &stream));
    ASSERT_NE(fromStream, nullptr);
    EXPECT_TRUE(fromStream->equals(*fromBytes));

    MaskRef grey(decodeAlphaImage(png.data(), png.size(), nullptr));
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->width, 4);
    // A mask has one byte per pixel, here the average of the three colour channels: 180 / 3 = 60
    // on the left and 510 / 3 = 170 on the right.
    EXPECT_EQ(grey->getLinePointer(1)[0], (30 + 60 + 90) / 3);
    EXPECT_EQ(grey->getLinePointer(1)[3], (255 + 255 + 0) / 3);
}

TEST(EmbeddedImageRegistry, LooksUpNamesWithoutRegardToCase)
{
    // Static because the registry hands back the very pointer it was given, as the lookup below
    // shows, and it is one object for the whole process. The bytes must therefore stay valid after
    // this test has returned.
    static const Bytes bubble = fixtures::writePng({3, 3}, [](int, int) { return green; });
    static const Bytes other = fixtures::writePng({5, 5}, [](int, int) { return blue; });
    auto& registry = getEmbeddedImageRegistry();
    EXPECT_EQ(&registry, &getEmbeddedImageRegistry());
    registry.add("Bubble1.png", bubble.data(), int(bubble.size()));
    registry.add("BUBBLE1.png", other.data(), int(other.size()));

    // Starts at a value that no lookup gives, so a size left untouched would show. A miss has to
    // set it to 0.
    int size = -1;
    EXPECT_EQ(findEmbeddedImage("BUBBLE1.PNG", size), bubble.data()); // the first registered wins
    EXPECT_EQ(size, int(bubble.size()));
    EXPECT_EQ(findEmbeddedImage("Bubble2.png", size), nullptr);
    EXPECT_EQ(size, 0);

    ImageRef byName(loadRgbaImageByName("bubble1.PNG"));
    ASSERT_NE(byName, nullptr);
    // A width of 3 and not 5 confirms that loading by name also takes the first of the two images
    // registered under this name.
    EXPECT_EQ(byName->width, 3);
    MaskRef maskByName(loadAlphaImageByName("Bubble1.png"));
    ASSERT_NE(maskByName, nullptr);
    EXPECT_EQ(maskByName->getLinePointer(0)[0], 255 / 3);
}

TEST(EmbeddedImageRegistry, ByNameFallsBackToResourcesThenFiles)
{
    static const Bytes icon = fixtures::writePng({6, 6}, [](int, int) { return white; });
    // The lookup's contract is a pointer with its size, or null with size 0. icon is static, so
    // the lambda can use it without capturing anything.
    setNamedResourceLookup(
        [](const char* name, int& size) -> const void*
        {
            if (std::strcmp(name, "icon_png") == 0)
            {
                size = int(icon.size());
                return icon.data();
            }
            size = 0;
            return nullptr;
        });
    ImageRef resource(loadRgbaImageByName("icon_png"));
    // Removed before the assertions: a failing ASSERT leaves the test at once and would leave the
    // lookup installed for the tests that follow.
    setNamedResourceLookup(nullptr);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->width, 6);

    fixtures::TempFolder temp;
    const auto file = temp.file("on-disk.png");
    ASSERT_TRUE(fixtures::writeFile(file, fixtures::writePng({7, 2}, [](int, int) { return blue; })));
    // A full path is neither a registered name nor a known resource, so this gets through to the
    // last step, the file on disk.
    ImageRef fromFile(loadRgbaImageByName(file.getFullPathName()));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->width, 7);
    MaskRef maskFromFile(loadAlphaImageByName(file.getFullPathName()));
    ASSERT_NE(maskFromFile, nullptr);
    // Blue has one full channel of three, so the mask's byte is 255 / 3 = 85.
    EXPECT_EQ(maskFromFile->getLinePointer(0)[0], 255 / 3);

    // A name that none of the steps can find, a path without a file and an empty name all end in
    // null.
    EXPECT_EQ(loadRgbaImageByName("no such image anywhere"), nullptr);
    EXPECT_EQ(loadAlphaImageByName(temp.file("missing.png").getFullPathName()), nullptr);
    EXPECT_EQ(loadRgbaImageByName(""), nullptr);
}
