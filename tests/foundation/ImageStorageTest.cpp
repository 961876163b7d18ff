// Stored forms of images: property-set keys, "IMAG" blocks, raw image files and swap files.
#include "foundation/SxAppDelegate.h"
#include "foundation/SxBackgroundRawFile.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxImageStorage.h"
#include "foundation/SxPropertySet.h"
#include "platform/RegularFile.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/MaskComparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// What a reader may allocate for a fixture of a few bytes, whatever sizes it claims.
constexpr size_t smallInputBudget = size_t(8) << 20;

// Every byte differs from its neighbours, so a misplaced pixel or byte shows.
ImageRef makeNumbered(int w, int h)
{
    // The casts keep the low 8 bits of each value, so images wider than 16 pixels repeat the first
    // byte: x = 16 gives 0 again in row 0. Pixel (1, 0) is packed from 16, 101, 50 and 7, four
    // unlike values, so a swap of channels shows as well as a shift of pixels.
    ImageRef image(new SxImageRgbaBytes(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->setPixel(
                sxPackColour(uint8_t(x * 16 + y), uint8_t(x + 100), uint8_t(y * 3 + 50), uint8_t(x * y + 7)), x, y);
    // Ownership passes to the caller through the ImageRef.
    return image;
}

// One byte per pixel. Neighbours in a row differ by 7 and neighbours in a column by 13, modulo
// 256, so a shifted row or a swapped width and height shows in the comparison.
MaskRef makeNumberedMask(int w, int h)
{
    MaskRef mask(new SxImageAlphaByte(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask->getLinePointer(y)[x] = uint8_t(x * 7 + y * 13);
    return mask;
}

// Stores the low 16 bits, low byte first, and drops the rest without a check. 40000 (0x9C40)
// becomes 40 9C, and 0x8000 becomes 00 80, which a signed reader takes as -32768; the damaged
// fixtures use this to make negative sizes.
void appendInt16(Bytes& bytes, int value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

// Low byte first: the tag value 0x47414D49 comes out as 49 4D 41 47, the letters "IMAG". A
// negative byte count such as -1 comes out as four FF bytes.
void appendInt32(Bytes& bytes, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(uint32_t(value) >> shift));
}

// The pixel block before compression: flag, int16 width, int16 height, pixel bytes.
Bytes pixelBlock(uint8_t flag, int width, int height, const Bytes& pixels)
{
    // Sizes and pixels are not checked against each other, which lets the damaged cases claim more
    // pixels than they carry.
    Bytes block{flag};
    appendInt16(block, width);
    appendInt16(block, height);
    block.insert(block.end(), pixels.begin(), pixels.end());
    return block;
}

// The level matters to the tests that compare compressed bytes: property sets are expected at
// level 9 and "IMAG" blocks at level 1.
Bytes zlib(const Bytes& bytes, int level)
{
    // The compressor must be destroyed before the result is read, because its destructor writes
    // out the last compressed bytes. Without the inner scope the copy below would miss the end of
    // the data.
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip(out, level);
        zip.write(bytes.data(), bytes.size());
    }
    auto* data = static_cast<const uint8_t*>(out.getData());
    return Bytes(data, data + out.getDataSize());
}

// Expands until the compressed data ends. The input stream refers to the caller's bytes without
// copying them, so they must stay in place during the call.
Bytes unzlib(const void* data, size_t size)
{
    juce::MemoryInputStream in(data, size, false);
    juce::GZIPDecompressorInputStream unzipped(in);
    juce::MemoryBlock block;
    unzipped.readIntoMemoryBlock(block);
    auto* bytes = static_cast<const uint8_t*>(block.getData());
    return Bytes(bytes, bytes + block.getSize());
}

// JUCE's text form is not standard base-64: it starts with the byte count in decimal and a dot,
// followed by characters of 6 bits each.
juce::String base64(const Bytes& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding();
}

// The result of the decoding is not checked; text without a dot gives an empty vector, which then
// fails the caller's comparison.
Bytes fromBase64(const juce::String& text)
{
    juce::MemoryBlock block;
    block.fromBase64Encoding(text);
    auto* data = static_cast<const uint8_t*>(block.getData());
    return Bytes(data, data + block.getSize());
}

// Rows are taken as packed at 4 bytes per pixel with no padding. The pixels must be in memory: a
// swapped-out image has a null data pointer.
Bytes pixelBytesOf(const SxImageRgbaBytes& image)
{
    return Bytes(image.data, image.data + size_t(image.width) * size_t(image.height) * 4);
}

// Copies the bytes, so the result stays as it was when the test goes on writing to the same
// stream.
Bytes bytesOfStream(const juce::MemoryOutputStream& out)
{
    auto* data = static_cast<const uint8_t*>(out.getData());
    return Bytes(data, data + out.getDataSize());
}

// Registers an application name; raw and swap files go to this process's folder inside its data
// folder.
class ImageFiles : public ::testing::Test
{
protected:
    // Runs after the application member is constructed, so its name is already registered when the
    // folder is asked for. A failed check here keeps the test body from running.
    void SetUp() override
    {
        folder = getSxProcessFolder();
        ASSERT_NE(folder, juce::File());
        ASSERT_TRUE(folder.isDirectory());
    }

    // Removes the data folder with the process folder in it, including files that a failed test
    // left behind.
    void TearDown() override { getSxAppDataFolder().deleteRecursively(); }

    // The old file goes first, so one case can't read what the case before it left. A failed
    // ASSERT returns from this helper alone and the calling test continues, though it is still
    // marked as failed.
    void writeFile(const char* name, const Bytes& bytes) const
    {
        const auto file = folder.getChildFile(name);
        file.deleteFile();
        if (bytes.empty())
        {
            ASSERT_TRUE(file.create().wasOk()); // replaceWithData would delete instead
        }
        else
        {
            ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        }
    }

    // A missing file gives an empty vector instead of an error, so callers notice it through the
    // size or the comparison.
    Bytes readFile(const juce::File& file) const
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        auto* data = static_cast<const uint8_t*>(block.getData());
        return Bytes(data, data + block.getSize());
    }

    // Tests run side by side in separate processes under one home folder: each gets a folder of its own.
    TestAppDelegate application{"Tamsor-test-" + juce::Uuid().toString()};
    // Set in SetUp, and used for the paths that the tests expect the images to write to.
    juce::File folder;
};
} // namespace

//==================================================================================================
TEST(ImageInPropertySet, PlainFormWritesSizesAsFloatsAndRawPixelsInBase64)
{
    auto image = makeNumbered(2, 1);
    SxPropertySet set;
    image->saveToPropertySet(set, "P", true);

    EXPECT_EQ(set.getValue("P_width"), "2");
    EXPECT_EQ(set.getValue("P_height"), "1");
    const auto data = set.getValue("P_data");
    EXPECT_TRUE(data.startsWith("8.")) << data;
    // Two pixels are 8 bytes or 64 bits, and at 6 bits per character that takes 11 characters
    // after the two of "8.".
    EXPECT_EQ(data.length(), 2 + 11);
    EXPECT_EQ(fromBase64(data), pixelBytesOf(*image));

    ImageRef loaded(SxImageRgbaBytes::loadFromPropertySet(set, "P", true));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->equals(*image));
    EXPECT_TRUE(loaded->ownsData);
    // A loaded image gets an id of its own; swap files are named after the id, so a shared one
    // would make two images use the same file.
    EXPECT_NE(loaded->id, image->id);
}

TEST(ImageInPropertySet, BothFormsOfBothImageTypesRoundTrip)
{
    for (bool plain : {true, false})
    {
        // The four sides are all different, so mixing up width and height, or the image with the
        // mask, can't pass.
        auto image = makeNumbered(37, 23);
        auto mask = makeNumberedMask(41, 19);
        SxPropertySet set;
        // An unrelated entry, counted below, shows that saving leaves the rest of the set in
        // place.
        set.setString("other", "kept");
        image->saveToPropertySet(set, "colour", plain);
        mask->saveToPropertySet(set, "mask", plain);
        // The plain form stores width, height and data for each of the two, which makes 6 entries,
        // and the compressed form stores data alone, which makes 2; "other" adds one to both.
        EXPECT_EQ(set.getAllProperties().size(), plain ? 7 : 3);

        ImageRef loadedImage(SxImageRgbaBytes::loadFromPropertySet(set, "colour", plain));
        MaskRef loadedMask(SxImageAlphaByte::loadFromPropertySet(set, "mask", plain));
        ASSERT_NE(loadedImage, nullptr);
        ASSERT_NE(loadedMask, nullptr);
        EXPECT_TRUE(loadedImage->equals(*image)) << plain;
        EXPECT_TRUE(sameMask(*loadedMask, *mask)) << plain;

        // Saving again replaces the values in place.
        makeNumbered(3, 2)->saveToPropertySet(set, "colour", plain);
        EXPECT_EQ(set.getAllProperties().size(), plain ? 7 : 3);
        ImageRef replaced(SxImageRgbaBytes::loadFromPropertySet(set, "colour", plain));
        EXPECT_EQ(replaced->width, 3);
    }
}

TEST(ImageInPropertySet, CompressedFormIsTheZlibPixelBlockInBase64)
{
    auto mask = makeNumberedMask(5, 3);
    SxPropertySet set;
    mask->saveToPropertySet(set, "m", false);
    const auto text = set.getValue("m_data");
    const auto compressed = fromBase64(text);
    // The number before the dot counts the compressed bytes, not the 15 pixels.
    EXPECT_TRUE(text.startsWith(juce::String((int)compressed.size()) + "."));
    // The exact comparison fixes the flag, the order of the sizes and the compression level of 9.
    // A change to any of them would alter what is stored for existing data.
    EXPECT_EQ(compressed, zlib(pixelBlock(0, 5, 3, Bytes(mask->data, mask->data + 15)), 9));

    auto image = makeNumbered(4, 2);
    image->saveToPropertySet(set, "c", false);
    const auto colourBlock = fromBase64(set.getValue("c_data"));
    // Compared after expanding, so this checks the contents of the colour block whatever level
    // packed it.
    EXPECT_EQ(unzlib(colourBlock.data(), colourBlock.size()), pixelBlock(0, 4, 2, pixelBytesOf(*image)));
}

TEST(ImageInPropertySet, HandBuiltCompressedBlockReadsAndWritesBackIdentically)
{
    // 2 x 1 pixels stored with flag 1: each pixel's bytes reversed (B, G, R, A).
    const Bytes reversed{0x40, 0x30, 0x20, 0x10, 0x04, 0x03, 0x02, 0x01};
    SxPropertySet set;
    set.setString("r_data", base64(zlib(pixelBlock(1, 2, 1, reversed), 9)));
    ImageRef image(SxImageRgbaBytes::loadFromPropertySet(set, "r", false));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 2);
    // The stored bytes 40 30 20 10 must come back as 10 20 30 40: with flag 1 the reader turns
    // round all four bytes of a pixel.
    EXPECT_EQ(image->getPixel(0, 0).toPacked(), sxPackColour(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(image->getPixel(1, 0).toPacked(), sxPackColour(0x01, 0x02, 0x03, 0x04));

    // The flag means nothing for a mask, and the normal flag 0 block is written back byte for byte.
    const Bytes maskValues{9, 8, 7, 6, 5, 4};
    const auto stored = base64(zlib(pixelBlock(0, 3, 2, maskValues), 9));
    set.setString("m_data", stored);
    // The same six values with flag 1. Were the flag applied to masks too, the values would come
    // back in another order and differ from the unflagged mask.
    set.setString("f_data", base64(zlib(pixelBlock(1, 3, 2, maskValues), 9)));
    MaskRef mask(SxImageAlphaByte::loadFromPropertySet(set, "m", false));
    MaskRef flagged(SxImageAlphaByte::loadFromPropertySet(set, "f", false));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(Bytes(mask->data, mask->data + 6), maskValues);
    EXPECT_TRUE(sameMask(*flagged, *mask));

    SxPropertySet again;
    mask->saveToPropertySet(again, "m", false);
    // Identical text needs the same flag, sizes and compression level as the hand-built block, so
    // this catches a change in the writer that a round trip would hide.
    EXPECT_EQ(again.getValue("m_data"), stored);
}

TEST(ImageInPropertySet, MissingDataIsNullWhenCompressedAndEmptyWhenPlain)
{
    SxPropertySet set;
    // Callers have to expect both results for a missing entry: null in the compressed form, and an
    // image object of size 0 x 0 without pixels in the plain form.
    EXPECT_EQ(ImageRef(SxImageRgbaBytes::loadFromPropertySet(set, "P", false)), nullptr);
    EXPECT_EQ(MaskRef(SxImageAlphaByte::loadFromPropertySet(set, "P", false)), nullptr);

    ImageRef plain(SxImageRgbaBytes::loadFromPropertySet(set, "P", true));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->width, 0);
    EXPECT_EQ(plain->height, 0);
    EXPECT_EQ(plain->data, nullptr);
    MaskRef plainMask(SxImageAlphaByte::loadFromPropertySet(set, "P", true));
    ASSERT_NE(plainMask, nullptr);
    EXPECT_EQ(plainMask->data, nullptr);
}

TEST(ImageInPropertySet, DamagedEntriesGiveAnEmptyImage)
{
    // Width and height are used by the plain cases alone; the compressed cases carry their sizes
    // inside the data.
    struct Case
    {
        const char* what;
        bool plain;
        const char* width;
        const char* height;
        juce::String data;
    };
    // Sixteen bytes are four colour pixels but sixteen mask pixels. The cases below claim sizes
    // that are wrong for both types, since one fixture is loaded as both.
    const Bytes fourPixels(16, 0x55);
    // The limit is 268,435,456 pixels: 30000 x 30000 is 900,000,000 and 20000 x 20000 is
    // 400,000,000. As signed 16-bit sizes, 0x8000 reads as -32768 and 0xffff as -1. The cut blocks
    // are short for both types: 10 bytes where 4 x 4 needs 16 or 64, and 5 where 3 x 2 needs 6 or
    // 24. The forged counts announce 2,000,000,000 bytes but bring a few characters.
    const std::vector<Case> cases = {
        {"pixels cut short", false, "", "", base64(zlib(pixelBlock(0, 4, 4, Bytes(10, 1)), 9))},
        {"zero width", false, "", "", base64(zlib(pixelBlock(0, 0, 4, fourPixels), 9))},
        {"zero height", false, "", "", base64(zlib(pixelBlock(0, 4, 0, fourPixels), 9))},
        {"negative width", false, "", "", base64(zlib(pixelBlock(0, 0x8000, 1, fourPixels), 9))},
        {"negative height", false, "", "", base64(zlib(pixelBlock(0, 1, 0xffff, fourPixels), 9))},
        {"above 2^28 pixels", false, "", "", base64(zlib(pixelBlock(0, 30000, 30000, fourPixels), 9))},
        {"sizes cut off", false, "", "", base64(zlib(Bytes{0, 2}, 9))},
        {"not zlib", false, "", "", base64(Bytes{1, 2, 3, 4, 5, 6, 7, 8})},
        {"not base-64", false, "", "", "no dot here"},
        {"forged byte count", false, "", "", "2000000000.ABCDEFGH"},
        {"negative byte count", false, "", "", "-5.ABCDEFGH"},
        {"plain: negative width", true, "-3", "1", base64(fourPixels)},
        {"plain: zero height", true, "4", "0", base64(fourPixels)},
        {"plain: huge width", true, "1e30", "1", base64(fourPixels)},
        {"plain: not a number", true, "nan", "1", base64(fourPixels)},
        {"plain: above 2^28 pixels", true, "20000", "20000", base64(fourPixels)},
        {"plain: fewer bytes than pixels", true, "3", "2", base64(Bytes(5, 1))},
        {"plain: forged byte count", true, "2", "2", "2000000000.AB"},
    };
    for (const auto& c : cases)
    {
        // A new set for each case, so sizes from an earlier case can't complete a later one.
        SxPropertySet set;
        if (c.plain)
        {
            set.setString("P_width", c.width);
            set.setString("P_height", c.height);
        }
        set.setString("P_data", c.data);
        // Created after the fixture is built and before both loads, so a large buffer reserved on
        // the strength of a claimed size is caught, even if the load then fails as expected.
        LargestAllocationProbe probe;
        ImageRef image(SxImageRgbaBytes::loadFromPropertySet(set, "P", c.plain));
        MaskRef mask(SxImageAlphaByte::loadFromPropertySet(set, "P", c.plain));
        EXPECT_LT(probe.largest(), smallInputBudget) << c.what;
        // A damaged entry gives an image object, unlike a missing compressed one, which gives
        // null. A null check alone does not tell a caller that the pixels are unusable.
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(image->width, 0) << c.what;
        EXPECT_EQ(image->height, 0) << c.what;
        EXPECT_EQ(image->data, nullptr) << c.what;
        ASSERT_NE(mask, nullptr) << c.what;
        EXPECT_EQ(mask->data, nullptr) << c.what;
        EXPECT_EQ(mask->width, 0) << c.what;
    }

    // A plain block longer than the pixels is cut to them.
    SxPropertySet set;
    set.setString("P_width", "1");
    set.setString("P_height", "1");
    set.setString("P_data", base64(Bytes{1, 2, 3, 4, 5, 6}));
    ImageRef image(SxImageRgbaBytes::loadFromPropertySet(set, "P", true));
    EXPECT_EQ(image->getPixel(0, 0).toPacked(), sxPackColour(1, 2, 3, 4));
}

//==================================================================================================
TEST(ImageBlock, WritesTagSizeAndLevelOneBlockAndReadsBack)
{
    auto image = makeNumbered(6, 5);
    juce::MemoryOutputStream out;
    ASSERT_TRUE(image->writeToStream(out));
    const auto bytes = bytesOfStream(out);

    Bytes expected;
    // Level 1 here, where the property set uses level 9.
    const auto compressed = zlib(pixelBlock(0, 6, 5, pixelBytesOf(*image)), 1);
    // The order on the stream is tag, byte count of the compressed block, then the block itself.
    // The count is what lets a reader stop at the end of one image when more data follows.
    appendInt32(expected, 0x47414D49);
    appendInt32(expected, (int32_t)compressed.size());
    expected.insert(expected.end(), compressed.begin(), compressed.end());
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "IMAG");

    // Two blocks and a trailing number: each read leaves the stream just after its block.
    auto second = makeNumbered(2, 3);
    second->writeToStream(out);
    out.writeInt(1234);
    // The input stream reads the output stream's buffer without copying it, so the writing must be
    // finished before this point.
    juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
    ImageRef first(SxImageRgbaBytes::readFromStream(in));
    ImageRef next(SxImageRgbaBytes::readFromStream(in));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(first->equals(*image));
    EXPECT_TRUE(next->equals(*second));
    // A decompressor that took bytes past the declared end of the second block would leave the
    // stream too far on, and this number would come out wrong.
    EXPECT_EQ(in.readInt(), 1234);
}

TEST(ImageBlock, HandBuiltBlockAndBareBlockRead)
{
    const Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8};
    Bytes fixture;
    // A block of one column and two rows, built without the image class, so an error shared by
    // writer and reader can't cancel out.
    const auto compressed = zlib(pixelBlock(0, 1, 2, pixels), 1);
    appendInt32(fixture, 0x47414D49);
    appendInt32(fixture, (int32_t)compressed.size());
    fixture.insert(fixture.end(), compressed.begin(), compressed.end());

    juce::MemoryInputStream in(fixture.data(), fixture.size(), false);
    ImageRef image(SxImageRgbaBytes::readFromStream(in));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 1);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(pixelBytesOf(*image), pixels);
    juce::MemoryOutputStream out;
    image->writeToStream(out);
    // Reading and writing again must give the same bytes, which holds because the fixture uses the
    // writer's own flag and level.
    EXPECT_EQ(bytesOfStream(out), fixture);

    // A bare block has neither tag nor byte count. Level 6 shows that reading does not depend on
    // the level the writer uses.
    const auto bare = zlib(pixelBlock(0, 1, 2, pixels), 6);
    juce::MemoryInputStream bareIn(bare.data(), bare.size(), false);
    ImageRef fromBare(SxImageRgbaBytes::readFromStream(bareIn));
    ASSERT_NE(fromBare, nullptr);
    EXPECT_TRUE(fromBare->equals(*image));
}

TEST(ImageBlock, ZeroSizesAndDamagedBlocksFailCleanly)
{
    // The declared size is a separate argument, so it can disagree with the length of the body.
    const auto tagged = [](const Bytes& body, int32_t declaredSize)
    {
        Bytes bytes;
        appendInt32(bytes, 0x47414D49);
        appendInt32(bytes, declaredSize);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    // The number of pixel bytes is independent of the sizes. For example, 4 x 4 pixels need 64
    // bytes, and the cut block below gets 20.
    const auto block = [](int w, int h, size_t pixelBytes)
    { return zlib(pixelBlock(0, w, h, Bytes(pixelBytes, 7)), 1); };
    const auto zeroWidth = block(0, 3, 12);
    const auto cut = block(4, 4, 20);
    const auto huge = block(20000, 20000, 64);
    const auto good = block(2, 2, 16);

    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // A tagged block with a zero width fails and gives null, while the same block without its tag
    // gives an empty image further down; the two forms have different rules.
    const std::vector<Case> nullCases = {
        {"zero width", tagged(zeroWidth, (int32_t)zeroWidth.size())},
        {"pixels cut short", tagged(cut, (int32_t)cut.size())},
        {"above 2^28 pixels", tagged(huge, (int32_t)huge.size())},
        {"negative byte count", tagged(good, -1)},
        {"zero byte count", tagged(good, 0)},
        {"byte count beyond the data", tagged(good, 0x7fffffff)},
        {"block cut in half", tagged(Bytes(good.begin(), good.begin() + (long)good.size() / 2), (int32_t)good.size())},
        {"not zlib", tagged(Bytes{9, 9, 9, 9, 9, 9}, 6)},
        {"tag only", Bytes{0x49, 0x4d, 0x41, 0x47}},
        {"bare block cut short", Bytes(cut.begin(), cut.end())},
        {"bare block above 2^28 pixels", huge},
    };
    for (const auto& c : nullCases)
    {
        juce::MemoryInputStream in(c.bytes.data(), c.bytes.size(), false);
        LargestAllocationProbe probe;
        // The ImageRef takes over whatever is returned, so an image that should not be there is
        // still released when the check fails.
        EXPECT_EQ(ImageRef(SxImageRgbaBytes::readFromStream(in)), nullptr) << c.what;
        // One case declares 0x7fffffff bytes, close to 2 GiB, and two claim 400,000,000 pixels.
        // Reserving memory from such claims before the data bears them out breaks this budget.
        EXPECT_LT(probe.largest(), smallInputBudget) << c.what;
    }

    // A bare block with a zero size, or no block at all, is an empty image.
    for (const auto& bytes : {zeroWidth, Bytes{}, Bytes{1, 2, 3}})
    {
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        ImageRef image(SxImageRgbaBytes::readFromStream(in));
        // Null is not used for these inputs, so a caller that sees a non-null image must still
        // look at its size.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 0);
        EXPECT_EQ(image->data, nullptr);
    }
}

//==================================================================================================
TEST_F(ImageFiles, RawFileHoldsSizesThenPixelsAndReadsBack)
{
    auto image = makeNumbered(3, 2);
    ASSERT_TRUE(image->saveRawFile("origBeforeEdit.tmp"));
    const auto file = folder.getChildFile("origBeforeEdit.tmp");
    // No tag and no compression: 3 x 2 pixels give the bytes 3, 0, 2, 0 and then 24 pixel bytes,
    // 28 in total.
    Bytes expected;
    appendInt16(expected, 3);
    appendInt16(expected, 2);
    const auto pixels = pixelBytesOf(*image);
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(readFile(file), expected);

    // Starts at another size with its own pixels, so the load has to replace both.
    SxImageRgbaBytes loaded(5, 5);
    ASSERT_TRUE(loaded.loadRawFile("origBeforeEdit.tmp", false));
    EXPECT_TRUE(loaded.equals(*image));
    EXPECT_TRUE(loaded.ownsData);
    // A raw load clears the id; a later swap-out then has to give the image a new one.
    EXPECT_EQ(loaded.id, "");
    EXPECT_TRUE(file.existsAsFile());

    SxImageRgbaBytes again;
    // The second argument asks for the file to be deleted once it has been read.
    ASSERT_TRUE(again.loadRawFile("origBeforeEdit.tmp", true));
    EXPECT_FALSE(file.existsAsFile());

    ASSERT_TRUE(image->saveRawFile("other.tmp"));
    deleteRawImageFile("other.tmp");
    EXPECT_FALSE(folder.getChildFile("other.tmp").exists());
    // Deleting a name that no longer exists must simply return.
    deleteRawImageFile("other.tmp");
}

TEST_F(ImageFiles, ARawFileAnotherProgramHoldsIsRefusedAtOnceWhereOpensDoNotWaitAndReadOnceLetGo)
{
    auto image = makeNumbered(6, 4);
    ASSERT_TRUE(image->saveRawFile("origBeforeEdit.tmp"));
    const auto file = folder.getChildFile("origBeforeEdit.tmp");
    // On Linux, a write lease held by another process makes a normal open wait until the lease is
    // given up, while a non-blocking open is refused at once. The test expects the second
    // behaviour.
    test_support::LeaseHolder holder(file, F_WRLCK, test_support::LeaseHolder::untilTold);
    if (!holder.held)
        GTEST_SKIP() << "this file system or process cannot take leases";
    SxImageRgbaBytes loaded(5, 5);
    // Starts as true, so the check below fails if the read is not carried out at all.
    bool read = true;
    {
        // Bounds the test: if the read does wait, the holder lets go after 10 seconds, and the
        // test reports a failure instead of hanging. The inner scope ends the watchdog before the
        // holder is told to let go by hand.
        const test_support::LetGoAfter watchdog(holder, std::chrono::seconds(10));
        EXPECT_TRUE(
            platform::leaseRefusedDuring(false, [&] { read = loaded.loadRawFile("origBeforeEdit.tmp", false); }));
        EXPECT_FALSE(watchdog.fired()) << "the read waited for the holder";
    }
    EXPECT_FALSE(read);
    // A refused read also drops the 5 x 5 pixels that were there before.
    EXPECT_EQ(loaded.data, nullptr);

    holder.letGo();
    EXPECT_EQ(holder.end(), 0);
    // The same object can be used again after the refusal, so nothing of the failed attempt may
    // linger in it.
    ASSERT_TRUE(loaded.loadRawFile("origBeforeEdit.tmp", false));
    EXPECT_TRUE(loaded.equals(*image));
}

TEST_F(ImageFiles, BackgroundRawFileAppearsOnlyWholeAndKeepsItsImageAlive)
{
    SxBackgroundRawFileWriter writer;
    const auto file = folder.getChildFile("origBeforeEdit.tmp");
    // 300 x 200 pixels are 240,000 bytes against 140 for the second image. If the two writes
    // overlapped, the large one could end last and replace the newer picture.
    auto first = makeNumbered(300, 200);
    auto second = makeNumbered(7, 5);
    // The writer holds its own reference: the caller may let the image go at once.
    SxImageRgbaBytes* dropped = makeNumbered(40, 30).release();
    // The pointer was taken out of its ImageRef, so the release after this call gives up the
    // test's reference while the write may still be running.
    writer.start(*dropped, "origBeforeEdit.tmp");
    dropped->release();
    writer.start(*first, "origBeforeEdit.tmp"); // waits for the write before
    writer.start(*second, "origBeforeEdit.tmp");
    ASSERT_TRUE(writer.finish());

    // Read back after finish, which waits for the last write; before that the file may be absent
    // or hold an older image.
    SxImageRgbaBytes loaded;
    ASSERT_TRUE(loaded.loadRawFile("origBeforeEdit.tmp", false));
    EXPECT_TRUE(loaded.equals(*second)) << "the last write wins";
    EXPECT_FALSE(folder.getChildFile("origBeforeEdit.tmp.part").exists());

    // A write that cannot happen leaves neither the file nor its part behind: a folder that is not
    // empty stands where the part would be renamed to.
    ASSERT_TRUE(file.deleteFile());
    // Creating a file below this path also creates the path itself as a folder, which is why the
    // finished file had to be deleted first. A plain file can't be renamed over a folder.
    ASSERT_TRUE(file.getChildFile("in the way").create().wasOk());
    // The writer is used again after finish, and the failure is reported by the next finish rather
    // than by start.
    writer.start(*first, "origBeforeEdit.tmp");
    EXPECT_FALSE(writer.finish());
    EXPECT_TRUE(file.isDirectory());
    EXPECT_FALSE(folder.getChildFile("origBeforeEdit.tmp.part").exists());
}

TEST_F(ImageFiles, BadRawFilesFailAndLeaveAnEmptyImage)
{
    const auto raw = [](int w, int h, size_t pixelBytes)
    {
        Bytes bytes;
        appendInt16(bytes, w);
        appendInt16(bytes, h);
        bytes.insert(bytes.end(), pixelBytes, 0x33);
        return bytes;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // Sides are read as unsigned, so 40000 x 1 is a valid size that needs 160,000 bytes and fails
    // because 16 are there. The 2 x 2 case is one byte short of its 16.
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"one byte", {5}},
        {"width only", {2, 0}},
        {"zero width", raw(0, 2, 16)},
        {"zero height", raw(2, 0, 16)},
        {"40000 x 1, pixels cut short", raw(40000, 1, 16)},
        {"1 x 65535, pixels cut short", raw(1, 65535, 16)},
        {"pixels cut short", raw(2, 2, 15)},
        {"above 2^28 pixels", raw(30000, 30000, 64)},
    };
    for (const auto& c : cases)
    {
        writeFile("bad.tmp", c.bytes);
        // Begins with pixels of its own, so the checks below show that a failed load clears the
        // old picture instead of leaving it beside a false result.
        SxImageRgbaBytes image(4, 4);
        LargestAllocationProbe probe;
        // Deletion is requested, yet it applies to a successful read alone, as the last check in
        // the loop shows.
        EXPECT_FALSE(image.loadRawFile("bad.tmp", true)) << c.what;
        EXPECT_LT(probe.largest(), smallInputBudget) << c.what;
        EXPECT_EQ(image.data, nullptr) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_EQ(image.height, 0) << c.what;
        EXPECT_EQ(image.id, "") << c.what;
        EXPECT_TRUE(folder.getChildFile("bad.tmp").existsAsFile()) << "a failed read deletes nothing: " << c.what;
    }

    SxImageRgbaBytes image;
    EXPECT_FALSE(image.loadRawFile("missing.tmp", false));
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.id, "");
}

TEST_F(ImageFiles, RawFileSidesUpTo65535ReadBackAndLongerOnesAreNotWritten)
{
    struct Case
    {
        int width, height;
        bool stored;
    };
    // The cases lie around two limits: 32767 is the largest signed 16-bit value and 65535 the
    // largest unsigned one. Beyond that, 65536 would wrap to 0 and 70000 to 4464, so those images
    // must be refused.
    const Case cases[] = {{32767, 2, true}, {32768, 2, true},  {40000, 2, true},  {2, 35000, true}, {65535, 1, true},
                          {1, 65535, true}, {65536, 1, false}, {1, 65536, false}, {70000, 2, false}};
    const auto file = folder.getChildFile("sized.tmp");
    for (const auto& c : cases)
    {
        const auto what = std::to_string(c.width) + " x " + std::to_string(c.height);
        auto image = makeNumbered(c.width, c.height);
        // Clears the file of the previous case; otherwise a refused save would seem to have
        // written something.
        file.deleteFile();
        EXPECT_EQ(image->saveRawFile("sized.tmp"), c.stored) << what;
        // The swapping is done on a clone, which leaves the original's pixels available for the
        // comparisons at the end.
        ImageRef swapped(image->clone());
        EXPECT_EQ(swapped->swapOut(false, true), c.stored) << "swap files share the form: " << what;
        if (!c.stored)
        {
            EXPECT_FALSE(file.exists()) << "no wrapped size is written: " << what;
            EXPECT_FALSE(swapped->getSwapFile().exists()) << what;
            // The call asked for the buffer to be released, but with no file written that would
            // lose the picture, so a refused swap-out keeps it.
            EXPECT_NE(swapped->data, nullptr) << what;
            continue;
        }
        const auto bytes = readFile(file);
        ASSERT_GE(bytes.size(), 4u) << what;
        // Puts the size together from low and high byte: 40000 is stored as 40 9C, and 0x40 | 0x9C
        // << 8 gives 40000 again.
        EXPECT_EQ(bytes[0] | bytes[1] << 8, c.width) << what;
        EXPECT_EQ(bytes[2] | bytes[3] << 8, c.height) << what;
        SxImageRgbaBytes loaded;
        ASSERT_TRUE(loaded.loadRawFile("sized.tmp", true)) << what;
        EXPECT_TRUE(loaded.equals(*image)) << what;
        ASSERT_TRUE(swapped->swapIn(true)) << what;
        EXPECT_TRUE(swapped->equals(*image)) << what;
    }
}

TEST_F(ImageFiles, WithoutAnApplicationNameNothingIsWritten)
{
    // Undoes the registration made by the fixture. Without an application there is no name to
    // build the data folder from.
    SxAppDelegate::setInstance(nullptr);
    auto image = makeNumbered(2, 2);
    EXPECT_FALSE(image->saveRawFile("origBeforeEdit.tmp"));
    EXPECT_FALSE(image->swapOut(false, true));
    EXPECT_FALSE(image->swappedOut);
    // The pixels must survive, since there is no file to bring them back from.
    EXPECT_NE(image->data, nullptr);
}

TEST_F(ImageFiles, SwapOutAndInRestoresPixelsAndCleansUp)
{
    auto original = makeNumbered(7, 4);
    // A clone has its own buffer and id, so the original stays in memory for comparison while this
    // one is swapped.
    ImageRef image(original->clone());
    // The second argument decides whether the buffer is released after writing; the last part of
    // the test passes false and keeps it.
    ASSERT_TRUE(image->swapOut(false, true));
    EXPECT_TRUE(image->swappedOut);
    EXPECT_EQ(image->data, nullptr);
    const auto swapFile = image->getSwapFile();
    EXPECT_EQ(swapFile, folder.getChildFile(image->id + ".tmp"));
    EXPECT_TRUE(swapFile.existsAsFile());
    // Two 16-bit sizes take 4 bytes, and 7 x 4 pixels of 4 bytes take 112.
    EXPECT_EQ(readFile(swapFile).size(), 4u + 7 * 4 * 4);

    EXPECT_FALSE(image->swapOut(false, true)) << "no buffer to write";
    // With false the file is kept, and the image then has its pixels both in memory and on disk.
    ASSERT_TRUE(image->swapIn(false));
    EXPECT_TRUE(image->equals(*original));
    EXPECT_TRUE(image->swappedOut) << "the file stays until asked to delete it";
    EXPECT_FALSE(image->swapIn(false)) << "the pixels are already in";

    // The file still holds the pixels, so nothing is written and the result is false, but the
    // buffer goes all the same. A false result therefore does not mean that the pixels are still
    // in memory.
    EXPECT_FALSE(image->swapOut(false, true)) << "already swapped out";
    EXPECT_EQ(image->data, nullptr) << "but its buffer is released";
    ASSERT_TRUE(image->swapIn(true));
    EXPECT_FALSE(image->swappedOut);
    EXPECT_FALSE(swapFile.exists());
    EXPECT_TRUE(image->equals(*original));

    // The last release of a swapped-out image removes its swap file.
    ASSERT_TRUE(image->swapOut(false, false));
    EXPECT_NE(image->data, nullptr);
    ASSERT_TRUE(swapFile.existsAsFile());
    // The path was copied earlier, so it can still be checked after the image is gone.
    image.reset();
    EXPECT_FALSE(swapFile.exists());
}

TEST_F(ImageFiles, WrappingImagesAreNotSwappedAndDamagedSwapFilesFail)
{
    // Four pixels of 4 bytes. The image points into this vector without owning it, so the vector
    // must outlive the image.
    std::vector<uint8_t> buffer(16, 1);
    SxImageRgbaBytes wrapping(2, 2, buffer.data());
    EXPECT_FALSE(wrapping.swapOut(true, true));
    EXPECT_FALSE(wrapping.swappedOut);

    auto image = makeNumbered(3, 3);
    ASSERT_TRUE(image->swapOut(false, true));
    const auto swapFile = image->getSwapFile();
    // Says 3 x 3 but brings one of the 36 pixel bytes. The length is given explicitly because the
    // text contains zero bytes.
    swapFile.replaceWithData("\x03\x00\x03\x00\x01", 5);
    EXPECT_FALSE(image->swapIn(true));
    // After a failed swap-in the image still counts as swapped out and the file stays, even though
    // deletion was requested.
    EXPECT_TRUE(image->swappedOut);
    EXPECT_EQ(image->data, nullptr);
    EXPECT_TRUE(swapFile.existsAsFile());

    // Writing here would replace the swap file without having pixels to put in it.
    EXPECT_FALSE(image->swapOut(true, false)) << "nothing to write without pixels";
}

TEST_F(ImageFiles, ImagesReadFromRawFilesSwapToFilesOfTheirOwn)
{
    makeNumbered(3, 2)->saveRawFile("a.tmp");
    makeNumbered(2, 5)->saveRawFile("b.tmp");
    // Both images have an empty id after a raw load. If swap files were named from that, both
    // would use the same file and the second would overwrite the first.
    SxImageRgbaBytes first, second;
    ASSERT_TRUE(first.loadRawFile("a.tmp", false));
    ASSERT_TRUE(second.loadRawFile("b.tmp", false));
    ImageRef firstCopy(first.clone()), secondCopy(second.clone());

    // Both go out before either comes back in, because a shared file would show up only in that
    // order.
    ASSERT_TRUE(first.swapOut(false, true));
    ASSERT_TRUE(second.swapOut(false, true));
    // The swap-out has given the image an id, from which its file is named.
    EXPECT_NE(first.id, "");
    EXPECT_NE(first.getSwapFile(), second.getSwapFile());

    ASSERT_TRUE(first.swapIn(true));
    ASSERT_TRUE(second.swapIn(true));
    EXPECT_TRUE(first.equals(*firstCopy));
    EXPECT_TRUE(second.equals(*secondCopy));
}
