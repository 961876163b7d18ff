// The application's side of the editor exchange: the file primitives, the pixel and mask
// conversions both ways, and requests forged to make the reader allocate or read too much.
#include "AppTestSupport.h"

#include "app/HandOverFile.h"
#include "app/HostPixelConversion.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ExchangeRequests.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/RenderFaults.h"
#include "tests/support/TempFolder.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

namespace
{
using test_support::ExchangeRequest;

// Owns a C file handle for one scope. Leaving the scope closes it, which also flushes what was
// written, so a test that writes a file and reads it back must end the writer's scope first.
struct OpenFile
{
    explicit OpenFile(const juce::File& file, const char* mode = "rb")
        : handle(std::fopen(file.getFullPathName().toRawUTF8(), mode))
    {
    }
    ~OpenFile()
    {
        if (handle != nullptr)
            std::fclose(handle);
    }
    std::FILE* handle;
};

// Runs readHostRequest over a real file holding these bytes and returns its problem text, which is
// empty on success. The locals are destroyed in reverse order, so the handle is closed before the
// folder holding the file goes.
juce::String readRequest(const std::vector<uint8_t>& bytes, ImageExchangeRequest& request, bool headerOnly = false)
{
    test_support::TempFolder folder;
    const auto file = folder.file("request.dat");
    test_support::writeFileBytes(file.getFullPathName().toStdString(), bytes);
    OpenFile open(file);
    HandOverFile reader(open.handle);
    return readHostRequest(reader, request, headerOnly);
}

// A record for a picture of this size with tightly packed rows; tests that want padding enlarge
// inRowBytes afterwards. The plane field holds the highest plane's index, not the count: 4 planes
// are stored as 3. Left and top are not set here, so width and height hold as long as those fields
// default to 0.
HostImageHeader recordOf(int mode, int planes, int width, int height, int bytesPerPixel)
{
    HostImageHeader record;
    record.imageMode = int16_t(mode);
    record.inHiPlane = int16_t(planes - 1);
    record.inRight = int16_t(width);
    record.inBottom = int16_t(height);
    record.inRowBytes = width * bytesPerPixel;
    return record;
}
} // namespace

TEST(HandOverFile, PrimitivesKeepTheirBytes)
{
    test_support::TempFolder folder;
    const auto path = folder.file("primitives.dat");
    HostImageHeader written;
    written.inHiPlane = -1; // a 16-bit -1 travels as FF FF FF FF
    written.inLeft = 3;
    written.inRight = 32767;
    written.imageMode = 11;
    // Four different bytes, so a swapped byte order would show when the value is read back.
    written.inRowBytes = 0x12345678;
    written.haveMask = 1;
    written.maskBottom = -32768;
    written.maskRowBytes = -2;
    {
        // The inner scope closes the file, so the bytes are on disk before they are read below.
        OpenFile open(path, "wb");
        HandOverFile out(open.handle);
        ASSERT_TRUE(out.writeString("Tamsor"));
        // An empty block is a length of 0 with nothing after it; the null pointer is not an error,
        // and it reads back as an empty string.
        ASSERT_TRUE(out.writeBlock(nullptr, 0));
        ASSERT_TRUE(out.writeHostRecord(written));
        ASSERT_TRUE(out.writeBlock("ab\0cd", 5)); // read back as a string: only "ab"
        ASSERT_TRUE(out.writeActionData("<a/>"));
    }
    const auto bytes = test_support::readFileBytes(path.getFullPathName().toStdString());
    // Each string or block is a 4-byte length and its bytes, and strings count their closing zero.
    // In order: the name (4 + 7), the empty block (4), the record without a length (56), the
    // five-byte block (4 + 5) and the action text (4 + 5), 89 bytes in all.
    ASSERT_EQ(bytes.size(), size_t(4 + 7 + 4 + 56 + 4 + 5 + 4 + 5));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11),
              (std::vector<uint8_t>{7, 0, 0, 0, 'T', 'a', 'm', 's', 'o', 'r', 0}));
    // The record starts at byte 15, after 11 bytes of name and 4 of empty block. Its first field
    // is inHiPlane, widened with its sign to four bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 15, bytes.begin() + 19),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

    OpenFile open(path);
    HandOverFile in(open.handle);
    EXPECT_EQ(in.readString(), "Tamsor");
    EXPECT_EQ(in.readString(), ""); // n = 0
    HostImageHeader read;
    ASSERT_TRUE(in.readHostRecord(read));
    EXPECT_EQ(read.inHiPlane, -1);
    EXPECT_EQ(read.inLeft, 3);
    EXPECT_EQ(read.inRight, 32767);
    EXPECT_EQ(read.inRowBytes, 0x12345678);
    EXPECT_EQ(read.haveMask, 1);
    EXPECT_EQ(read.maskBottom, -32768);
    EXPECT_EQ(read.maskRowBytes, -2);
    // The string ends at the first zero, but the reader still has to step over all five bytes of
    // the block; otherwise the next string would start inside this one.
    EXPECT_EQ(in.readString(), "ab");
    EXPECT_EQ(in.readString(), "<a/>");
    EXPECT_FALSE(in.failed());
    // The value returned means nothing here. A short read is reported through failed(), which is
    // why it is checked both before and after this call.
    in.readInt32(); // past the end
    EXPECT_TRUE(in.failed());
}

// Feeds one pixel per layout through convertHostPixels, repeated over a small padded picture.
// Layouts that are not listed must leave clear pixels rather than colours guessed from the plane
// count.
TEST(HostPixelConversion, HostSamplesBecomeImagePixels)
{
    struct Case
    {
        const char* name;
        int mode, planes;
        std::vector<uint8_t> pixel; // one pixel in the host's layout
        uint8_t a, r, g, b;
    };
    // A 16-bit sample with its low byte first: 32768 becomes 00 80.
    auto wide = [](int v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // The two 16-bit modes scale colour differently. Mode 10 divides by 128, so 16384 gives 128
    // and 128 gives 1; mode 11 takes 255 / 32768, so 16384 gives 127 and 128 gives 0. Alpha uses
    // the second scale in both modes. Fractions are dropped, and samples above 32768 cap at 255
    // instead of wrapping.
    const Case cases[] = {
        {"grey", 1, 1, {77}, 255, 77, 77, 77},
        {"grey with alpha", 1, 2, {200, 90}, 90, 200, 200, 200},
        {"rgb", 3, 3, {10, 20, 30}, 255, 10, 20, 30},
        {"rgba", 3, 4, {10, 20, 30, 40}, 40, 10, 20, 30},
        {"16-bit white", 10, 1, wide(32768), 255, 255, 255, 255},
        {"16-bit below white", 10, 1, wide(32767), 255, 255, 255, 255},
        {"16-bit 128", 10, 1, wide(128), 255, 1, 1, 1},
        {"16-bit above white", 10, 1, wide(65535), 255, 255, 255, 255},
        {"16-bit grey with alpha", 10, 2, join({wide(16384), wide(32768)}), 255, 128, 128, 128},
        {"16-bit grey half transparent", 10, 2, join({wide(32768), wide(16384)}), 127, 255, 255, 255},
        // Found by fuzzing: these plane counts made the keys of 48- and 64-bit colour.
        {"16-bit with 11 planes", 10, 11, join({wide(32768), wide(32768), wide(32768)}), 0, 0, 0, 0},
        {"16-bit with 12 planes", 10, 12, join({wide(128), wide(128), wide(128), wide(128)}), 0, 0, 0, 0},
        {"48-bit", 11, 3, join({wide(32768), wide(16384), wide(0)}), 255, 255, 127, 0},
        {"48-bit above white caps", 11, 3, join({wide(65535), wide(40000), wide(32769)}), 255, 255, 255, 255},
        {"64-bit with alpha", 11, 4, join({wide(0), wide(32768), wide(128), wide(16384)}), 127, 0, 255, 0},
        {"unlisted mode", 4, 4, {1, 2, 3, 4}, 0, 0, 0, 0},
        {"unlisted planes", 3, 2, {1, 2}, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Taken from the sample bytes and not from the plane count, because the rows with 11 and
        // 12 planes hold just 6 and 8 bytes per pixel.
        const int perPixel = int(c.pixel.size());
        auto record = recordOf(c.mode, c.planes, 3, 2, perPixel);
        record.inRowBytes += 5; // rows with padding
        // The padding is filled with a value that no case uses. A converter that stepped by width
        // times pixel size instead of inRowBytes would start the second row inside the padding and
        // show wrong pixels there.
        std::vector<uint8_t> block(size_t(record.inRowBytes) * 2, 0xEE);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                std::copy(c.pixel.begin(), c.pixel.end(), block.begin() + y * record.inRowBytes + x * perPixel);
        SxImageRgbaBytes image(3, 2);
        convertHostPixels(record, block.data(), image);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const SxPixel p = image.getPixel(x, y);
                EXPECT_EQ(std::vector<int>({p.a, p.r, p.g, p.b}), std::vector<int>({c.a, c.r, c.g, c.b}))
                    << c.name << " at " << x << ", " << y;
            }
    }
}

// The way back, from image pixels to the host's samples. Layouts without an alpha plane get the
// colour flattened over black; those with one get the colour as it is, with the alpha beside it.
TEST(HostPixelConversion, ImagePixelsBecomeHostSamples)
{
    struct Case
    {
        const char* name;
        int mode, planes, perPixel;
        SxPixel pixel; // a, r, g, b
        std::vector<uint8_t> expected;
    };
    // Half-transparent (128) red 200, green 100, blue 50 over black: 100, 50, 25.
    const SxPixel half{128, 200, 100, 50};
    const SxPixel white{255, 255, 255, 255};
    // Grey is the mean of the three colours, rounded down: (200 + 100 + 50) / 3 gives 116, and
    // flattened (100 + 50 + 25) / 3 gives 58. In mode 10 white grey becomes 32640, while full
    // alpha and the colours of mode 11 reach 32768, stored as 00 80.
    const Case cases[] = {
        {"grey flattened", 1, 1, 1, half, {58}},
        {"grey keeps alpha", 1, 2, 2, half, {116, 128}},
        {"rgb flattened", 3, 3, 3, half, {100, 50, 25}},
        {"rgba as it is", 3, 4, 4, half, {200, 100, 50, 128}},
        {"16-bit grey", 10, 1, 2, white, {0x80, 0x7F}},                        // 255 x 128 = 32640
        {"16-bit grey keeps alpha", 10, 2, 4, half, {0x00, 0x3A, 0x40, 0x40}}, // 116 x 128, 128 / 255 x 32768
        {"16-bit grey with 11 planes stays 0", 10, 11, 6, white, {0, 0, 0, 0, 0, 0}},
        {"16-bit grey with 12 planes stays 0", 10, 12, 8, white, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"48-bit white", 11, 3, 6, white, {0x00, 0x80, 0x00, 0x80, 0x00, 0x80}},
        {"64-bit", 11, 4, 8, SxPixel{255, 255, 0, 0}, {0x00, 0x80, 0, 0, 0, 0, 0x00, 0x80}},
        {"unlisted stays 0", 4, 4, 4, white, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SxImageRgbaBytes image(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                image.setPixel(c.pixel.toPacked(), x, y);
        auto record = recordOf(c.mode, c.planes, 2, 2, c.perPixel);
        record.inRowBytes += 3;
        const auto block = convertToHostLayout(record, image);
        // The block has to match the host's own row length, padding included, not the packed size
        // of the pixels.
        ASSERT_EQ(block.size, size_t(record.inRowBytes) * 2) << c.name;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                const uint8_t* at = block.data() + y * record.inRowBytes + x * c.perPixel;
                EXPECT_EQ(std::vector<uint8_t>(at, at + c.perPixel), c.expected) << c.name;
            }
        // The last byte of the first row, which lies in the three bytes of padding added above.
        EXPECT_EQ(block[size_t(record.inRowBytes) - 1], 0) << c.name << ": padding stays 0";
    }
}

// Sends a patterned picture through both conversions and compares it sample by sample, so the two
// directions have to agree on scale, plane order and row layout. Eight-bit layouts must return
// exactly, even the colour under an alpha of 0.
TEST(HostPixelConversion, EveryLayoutTheEditorSendsComesBackAsSent)
{
    struct Layout
    {
        int mode, planes, perPixel;
        int alphaPlane; // -1: none
    };
    const Layout layouts[] = {{1, 1, 1, -1},  {1, 2, 2, 1},  {3, 3, 3, -1},  {3, 4, 4, 3},
                              {10, 1, 2, -1}, {10, 2, 4, 1}, {11, 3, 6, -1}, {11, 4, 8, 3}};
    constexpr int width = 6, height = 3, padding = 5;
    // Every pixel differs from its neighbours; alpha runs through opaque, clear and in between.
    const auto eightBit = [](int x, int y, int plane) { return (x * 41 + y * 67 + plane * 90) % 256; };
    const int alphas[width] = {255, 0, 128, 255, 37, 1};
    for (const auto& layout : layouts)
    {
        const bool wide = layout.mode >= 10;
        const int sampleBytes = wide ? 2 : 1;
        // The bytes per pixel the program works out must agree with the table, since the offsets
        // below are computed from the table.
        EXPECT_EQ(hostBytesPerPixelOf(layout.mode, layout.planes), layout.perPixel)
            << layout.mode << "/" << layout.planes;
        auto record = recordOf(layout.mode, layout.planes, width, height, layout.perPixel);
        record.inRowBytes += padding;
        // Zero-filled, so the padding sent is 0 as well.
        std::vector<uint8_t> sent(size_t(record.inRowBytes) * height, 0);
        // Reads one sample from either block, the sent or the returned one, with the same offsets.
        // Wide samples are put together low byte first.
        const auto sampleAt = [&](const std::vector<uint8_t>& block, int x, int y, int plane)
        {
            const uint8_t* at = block.data() + y * record.inRowBytes + x * layout.perPixel + plane * sampleBytes;
            return wide ? int(at[0] | (at[1] << 8)) : int(at[0]);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int plane = 0; plane < layout.planes; ++plane)
                {
                    // The editor's grey planes hold one value; 16-bit samples on its scale, 255 as 32768.
                    const bool grey = layout.mode == 1 || layout.mode == 10;
                    // Colour planes of a grey layout all take plane 0's value, while the alpha
                    // plane takes its value from the column.
                    const int value = plane == layout.alphaPlane ? alphas[x] : eightBit(x, y, grey ? 0 : plane);
                    uint8_t* at = sent.data() + y * record.inRowBytes + x * layout.perPixel + plane * sampleBytes;
                    // Scales 0..255 to 0..32768 and drops the fraction: 255 gives 32768, 128 gives
                    // 16448 and 1 gives 128.
                    const int stored = wide ? value * 32768 / 255 : value;
                    at[0] = uint8_t(stored);
                    if (wide)
                        at[1] = uint8_t(stored >> 8);
                }

        SxImageRgbaBytes image(width, height);
        convertHostPixels(record, sent.data(), image);
        const auto back = convertToHostLayout(record, image);
        ASSERT_EQ(back.size, sent.size()) << layout.mode << "/" << layout.planes;
        const std::vector<uint8_t> returned(back.data(), back.data() + back.size);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int plane = 0; plane < layout.planes; ++plane)
                {
                    // A colour of 128 in mode 11 shows why the limit is 129: it is sent as 16448,
                    // falls just short of 128 on reading and becomes 127, which goes back as about
                    // 16319.
                    const int was = sampleAt(sent, x, y, plane), is = sampleAt(returned, x, y, plane);
                    const bool alpha = plane == layout.alphaPlane;
                    // 16-bit samples pass through 8 bits: at most one 8-bit step (32768 / 255) away, and
                    // clear and opaque alpha exactly as sent.
                    if (!wide || (alpha && (was == 0 || was == 32768)))
                        ASSERT_EQ(is, was)
                            << layout.mode << "/" << layout.planes << " at " << x << ", " << y << " plane " << plane;
                    else
                        ASSERT_NEAR(is, was, 129)
                            << layout.mode << "/" << layout.planes << " at " << x << ", " << y << " plane " << plane;
                }
        // From the end of the last pixel to the end of the row, the converter must write zeros and
        // not leave whatever the memory held.
        for (int y = 0; y < height; ++y)
            for (int i = layout.perPixel * width; i < record.inRowBytes; ++i)
                ASSERT_EQ(returned[size_t(y * record.inRowBytes + i)], 0) << layout.mode << "/" << layout.planes;
    }
}

// The image here is narrower and taller than the host's rectangle. The block keeps the host's
// size: columns the image lacks stay 0, and its rows beyond the third are dropped.
TEST(HostPixelConversion, ResultOfAnotherSizeStillFillsExactlyTheHostsBlock)
{
    auto record = recordOf(3, 3, 4, 3, 3);
    SxImageRgbaBytes smaller(2, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 2; ++x)
            smaller.setPixel(SxPixel{255, 9, 9, 9}.toPacked(), x, y);
    const auto block = convertToHostLayout(record, smaller);
    // 4 pixels of 3 bytes over 3 rows, whatever the image measures.
    ASSERT_EQ(block.size, 36u);
    EXPECT_EQ(block[0], 9);
    EXPECT_EQ(block[3 * 3], 0); // beyond the result's width
}

// The host marks selected pixels with 255 and the program with 0, so values are inverted on the
// way in. Pixels outside the mask's rectangle count as unselected, 255.
TEST(HostPixelConversion, MaskSitsAtItsOffsetInvertedAndNeverReadsPastItsBlock)
{
    auto record = recordOf(3, 3, 6, 5, 3);
    record.inLeft = 10; // the picture's rectangle need not start at 0
    record.inRight = 16;
    record.inTop = 20;
    record.inBottom = 25;
    record.haveMask = 1;
    // The mask's rectangle uses the same coordinates as the picture's, so the offset is a
    // difference: 12 - 10 = 2 columns and 21 - 20 = 1 row.
    record.maskLeft = 12; // covers x 2..4, y 1..3 of the picture
    record.maskRight = 15;
    record.maskTop = 21;
    record.maskBottom = 24;
    record.maskRowBytes = 4; // one padding byte per row
    // Three mask bytes and one padding byte per row. A 99 read as a mask value by mistake would
    // show up as 156.
    const std::vector<uint8_t> block = {255, 128, 0, 99, 255, 255, 255, 99, 10, 20, 30, 99};

    SxImageAlphaByte mask(6, 5);
    convertHostMask(record, block.data(), int64_t(block.size()), mask);
    const uint8_t expected[5][6] = {{255, 255, 255, 255, 255, 255},
                                    {255, 255, 0, 127, 255, 255},
                                    {255, 255, 0, 0, 0, 255},
                                    {255, 255, 245, 235, 225, 255},
                                    {255, 255, 255, 255, 255, 255}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(mask.data[y * 6 + x], expected[y][x]) << x << ", " << y;

    // A block cut short in its last row: the missing bytes count as unselected, nothing is read
    // beyond it (AddressSanitizer watches the exact-size copy).
    std::vector<uint8_t> shortBlock(block.begin(), block.begin() + 9);
    // Drops spare capacity, so that a read one byte too far leaves the allocation and can be
    // noticed.
    shortBlock.shrink_to_fit();
    // The nine bytes end after the first value of the last row. The mask still holds the earlier
    // result, 235 at the second value, so finding 255 there proves the missing bytes were written
    // as unselected and not just skipped.
    convertHostMask(record, shortBlock.data(), int64_t(shortBlock.size()), mask);
    EXPECT_EQ(mask.data[3 * 6 + 2], 245);
    EXPECT_EQ(mask.data[3 * 6 + 3], 255);

    // No mask: all 0 (everything selected).
    record.haveMask = 0;
    // Without a mask the block may be null and its length 0. The mask object still holds the
    // previous values, so the zeros must be written by this call.
    convertHostMask(record, nullptr, 0, mask);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(mask.data[i], 0);
}

// Reads one honest request whole and header only, then damages copies of it field by field.
// Lengths and rectangles come from a file, so each has to be checked against the file's real size
// before memory is reserved for it.
TEST(HandOverFile, RequestsAreReadWholeAndForgedOnesRefusedWithoutBigAllocations)
{
    auto base = ExchangeRequest::picture(3, 3, 8, 4, [](int x, int y, int plane) { return uint16_t(x + y + plane); });
    base.setMask(0, 0, 8, 4, [](int x, int) { return uint8_t(x * 30); });
    base.actionText = "<settings/>";
    {
        ImageExchangeRequest request;
        ASSERT_EQ(readRequest(base.bytes(), request), "");
        EXPECT_EQ(request.productName, "Tamsor");
        // The length counts the closing zero: 11 characters of text make 12.
        EXPECT_EQ(request.actionLength, 12);
        EXPECT_EQ(request.record.width(), 8);
        EXPECT_EQ(request.pixels, base.pixels);
        EXPECT_EQ(request.mask, base.mask);
        // Reading the header alone leaves the pixel block empty, which makes it cheap to look at a
        // request before taking it.
        ImageExchangeRequest header;
        ASSERT_EQ(readRequest(base.bytes(), header, true), "");
        EXPECT_TRUE(header.pixels.empty());
    }
    {
        // Found by fuzzing: a host name that is not UTF-8 reached the program's strings as it was.
        auto latin1 = base;
        latin1.productName = "Caf\xe9 \xe2\x82";
        ImageExchangeRequest request;
        ASSERT_EQ(readRequest(latin1.bytes(), request, true), "");
        // Bytes that do not form UTF-8 each become the replacement character, EF BF BD. The lone
        // E9 gives one, and the unfinished pair E2 82 gives two.
        EXPECT_EQ(std::string(request.productName.toRawUTF8()), "Caf\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd");
    }

    struct Forgery
    {
        const char* name;
        void (*forge)(ExchangeRequest&);
    };
    // Each entry upsets one rule and leaves the rest of the request as it was. Some aim at
    // overflow: a row length of 0x40000000 over 4 rows makes 2^32, which is 0 in 32 bits and would
    // pass for a small block. The huge rectangle is 65535 wide, more than its 16-bit fields can
    // hold as a width.
    const Forgery forgeries[] = {
        {"name length near 2^31", [](ExchangeRequest& r) { r.productNameLength = 0x7FFFFFF0; }},
        {"negative name length", [](ExchangeRequest& r) { r.productNameLength = -5; }},
        {"action length near 2^31", [](ExchangeRequest& r) { r.actionLength = 0x7FFFFFFF; }},
        {"pixel length beyond the file", [](ExchangeRequest& r) { r.pixelLength = 0x7FFFFFFF; }},
        {"pixel block shorter than the rows", [](ExchangeRequest& r) { r.pixels.resize(r.pixels.size() - 1); }},
        {"negative width", [](ExchangeRequest& r) { r.inRight = -8; }},
        {"inverted height", [](ExchangeRequest& r) { r.inTop = 10; }},
        {"huge rectangle", [](ExchangeRequest& r) { r.inLeft = -32768, r.inRight = 32767, r.inBottom = 32767; }},
        {"row shorter than its pixels", [](ExchangeRequest& r) { r.inRowBytes = 8 * 3 - 1; }},
        {"negative row length", [](ExchangeRequest& r) { r.inRowBytes = -24; }},
        {"row length making 2^31", [](ExchangeRequest& r) { r.inRowBytes = 0x40000000; }},
        {"inverted planes", [](ExchangeRequest& r) { r.inHiPlane = -3; }},
        {"mask length beyond the file", [](ExchangeRequest& r) { r.maskLength = 0x7FFFFFFF; }},
        {"mask rows beyond the block", [](ExchangeRequest& r) { r.maskRowBytes = 1 << 20; }},
        {"inverted mask rectangle", [](ExchangeRequest& r) { r.maskBottom = -1; }},
        {"cut after the header",
         [](ExchangeRequest& r)
         {
             // Claims four bytes of pixels and supplies none; the loop below then also cuts the
             // last four bytes off the finished file.
             r.pixelLength = 4;
             r.pixels.clear();
             r.mask.clear();
         }},
    };
    for (const auto& forgery : forgeries)
    {
        // A fresh copy, so that one forgery does not carry over into the next.
        ExchangeRequest forged = base;
        forgery.forge(forged);
        auto bytes = forged.bytes();
        if (std::string(forgery.name) == "cut after the header")
            bytes.resize(bytes.size() - 4);
        ImageExchangeRequest request;
        // Set up after the forged bytes are built and before they are read, to keep the test's own
        // preparation out of the measurement.
        LargestAllocationProbe probe;
        const juce::String problem = readRequest(bytes, request);
        EXPECT_TRUE(problem.isNotEmpty()) << forgery.name;
        if (LargestAllocationProbe::isAvailable())
        {
            // The honest request needs 96 bytes of pixels and 32 of mask, so a single allocation
            // of 1 MiB can only come from believing a forged length.
            EXPECT_LT(probe.largest(), size_t(1) << 20) << forgery.name;
        }
    }
}

namespace
{
// Searches all levels below the parent, not just its direct children, and returns the first match
// or null. The alerts are looked up this way too, so one left over from an earlier step would be
// found again.
juce::Component* findChild(juce::Component& parent, const juce::String& name)
{
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(parent, all);
    for (auto* child : all)
        if (child->getName() == name)
            return child;
    return nullptr;
}
} // namespace

// Follows one exchange through the running program: the picture and its selection arrive, then
// three attempts to write back fail for different reasons. After each failure the marker file must
// be missing, and the first also checks that the program has not been told to quit.
TEST(HandOverProgram, TheHostsPictureArrivesWithItsSelectionAndAFailedWriteBackStaysOpen)
{
    // Declared before the running program, so the scratch folders are in place when it starts and
    // outlive it.
    app_test::ScratchUserFolders folders;
    const auto data = folders.scratch.file("data");
    // 48-bit RGB with a selection that covers only part of the picture, offset inside it.
    auto request = ExchangeRequest::picture(11, 3, 40, 30,
                                            [](int x, int y, int plane) {
                                                return uint16_t(plane == 0 ? x * 800 : plane == 1 ? y * 1000 : 32768);
                                            });
    // The selection leaves 10 columns free on both sides and 5 rows above and below. The mirror
    // check further down relies on this symmetry.
    request.setMask(10, 5, 30, 25, [](int, int) { return uint8_t(255); });
    ASSERT_TRUE(request.writeTo(data.getChildFile(".HalvImg.dat").getFullPathName().toStdString()));
    ASSERT_TRUE(data.getChildFile(".HalvFlag.dat").replaceWithText("    "));

    app_test::RunningApp running("photoshop ");
    auto& component = running.component();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return component.getSourceImage() != nullptr; }, 20000));
    EXPECT_FALSE(data.getChildFile(".HalvImg.dat").exists()) << "the request is deleted once read";
    // The last pixel holds 39 x 800 = 31200 and 29 x 1000 = 29000. Scaled by 255 / 32768 with the
    // fraction dropped, these give 242 and 225; the third plane's 32768 gives 255.
    const SxPixel corner = component.getSourceImage()->getPixel(39, 29);
    EXPECT_EQ(std::vector<int>({corner.a, corner.r, corner.g, corner.b}), std::vector<int>({255, 242, 225, 255}));
    const auto* mask = component.getHostMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->data[7 * 40 + 12], 0) << "selected";
    EXPECT_EQ(mask->data[2 * 40 + 2], 255) << "outside the selection's rectangle";

    ASSERT_TRUE(running.waitForStartUp());
    // The condition is never true, so this just keeps messages running for the whole time and lets
    // the preview settle.
    widgets_test::pumpUntil([] { return false; }, 1500);
    // The preview's mask lies over the picture as the host's does: the selection, central in the
    // picture, is central in the working image too.
    const auto* scaled = component.getScaledHostMask();
    ASSERT_NE(scaled, nullptr);
    ASSERT_EQ(scaled->width, component.getWorkingImage()->width);
    ASSERT_EQ(scaled->height, component.getWorkingImage()->height);
    // Compares each mask value with its mirror image across both axes. A centred selection gives
    // nearly equal pairs, while one shifted by part of a pixel differs along its edges.
    int worst = 0;
    for (int y = 0; y < scaled->height; ++y)
        for (int x = 0; x < scaled->width; ++x)
        {
            const int at = scaled->data[y * scaled->width + x];
            worst = std::max({worst, std::abs(at - scaled->data[y * scaled->width + scaled->width - 1 - x]),
                              std::abs(at - scaled->data[(scaled->height - 1 - y) * scaled->width + x])});
        }
    EXPECT_LE(worst, 2) << "the scaled selection is off the picture's centre";
    auto* crop = findChild(component, "cropButton");
    ASSERT_NE(crop, nullptr);
    EXPECT_FALSE(crop->isEnabled()) << "a crop would change the size the editor waits for";

    // The result goes back in exactly the host's block.
    component.convertResultToHostLayout(*component.getSourceImage());
    // 40 pixels of 6 bytes over 30 rows, 7200 bytes without padding.
    EXPECT_EQ(component.getHostResultBlock().size, size_t(40 * 6 * 30));

    // A result file that cannot be written: no marker, and the program stays.
    ASSERT_TRUE(data.getChildFile(".HalvImg.dat").createDirectory());
    EXPECT_FALSE(component.writeBackToHost());
    EXPECT_FALSE(data.getChildFile(".HalvData.dat").exists());
    EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    auto* told = findChild(component, "HandBackFailedAlert");
    ASSERT_NE(told, nullptr) << "the user is told";
    // Deleting a component also takes it out of its parent, so the next search by name finds the
    // new alert and not this one.
    delete told; // nobody answers it here

    // An exchange file another program holds: the window does not wait for the holder, and says so.
    ASSERT_TRUE(data.getChildFile(".HalvImg.dat").deleteRecursively());
    ASSERT_TRUE(data.getChildFile(".HalvImg.dat").replaceWithText("the editor's"));
    // A write lease makes another program's plain open of the file wait until the holder lets go.
    // Where no lease can be had, this part is skipped rather than failed.
    if (test_support::LeaseHolder holder(data.getChildFile(".HalvImg.dat"), F_WRLCK,
                                         test_support::LeaseHolder::untilTold);
        holder.held)
    {
        {
            // Should the write wait after all, the watchdog makes the holder let go after ten
            // seconds. The test then fails on fired() instead of hanging.
            const test_support::LetGoAfter watchdog(holder, std::chrono::seconds(10));
            EXPECT_FALSE(component.writeBackToHost());
            EXPECT_FALSE(watchdog.fired()) << "the window waited for the holder";
        }
        EXPECT_FALSE(data.getChildFile(".HalvData.dat").exists());
        auto* held = dynamic_cast<SxAlertComponent*>(findChild(component, "HandBackFailedAlert"));
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->getMessage().mText.contains("Another program holds the exchange file"))
            << held->getMessage().mText;
        delete held;
    }

    // A drawing that cannot be made: nothing goes back, and the alert says why.
    ASSERT_TRUE(data.getChildFile(".HalvImg.dat").deleteRecursively());
    {
        test_support::ScopedRenderFault fault("pastel underpainting", test_support::RenderFault::outOfMemory);
        EXPECT_FALSE(component.writeBackToHost());
        // Shows that the drawing really got as far as the injected fault; without this check, a
        // refusal for some earlier reason would pass too.
        EXPECT_GE(fault.reached(), 1);
    }
    // The file was deleted just before, so its absence means that not even a partial result was
    // written.
    EXPECT_FALSE(data.getChildFile(".HalvImg.dat").exists());
    EXPECT_FALSE(data.getChildFile(".HalvData.dat").exists());
    auto* alert = dynamic_cast<SxAlertComponent*>(findChild(component, "HandBackFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->getMessage().mText.contains("not enough memory")) << alert->getMessage().mText;
    delete alert;
}

// Replays recorded settings damaged in different ways. Each must be refused with a text that names
// the cause, leave no result or marker behind and keep the program running.
TEST(HandOverProgram, RecordedSettingsThatCannotBeReplayedFailInWordsAndHandNothingBack)
{
    app_test::ScratchUserFolders folders;
    const auto data = folders.scratch.file("data");
    ASSERT_TRUE(test_support::writeSmallHostStart(data.getFullPathName().toStdString()));
    app_test::RunningApp running("photoshop ");
    auto& component = running.component();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return component.getSourceImage() != nullptr; }, 20000));
    ASSERT_TRUE(running.waitForStartUp());

    // The settings of the stack shown, as an applied run records them, then damaged.
    SxPropertySet stack;
    component.getLayerManager()->saveLayerStack(stack, LayerPersistOptions{});
    // The damage below is done to layer 1, so the stack must hold at least one layer.
    ASSERT_GE(stack.getIntValue("LayerCount"), 1);
    // Damages a copy, which leaves the saved stack whole for the next case.
    const auto documentWith = [&](const std::function<void(SxPropertySet&)>& damage)
    {
        SxPropertySet set = stack;
        damage(set);
        return set.createXml()->toString().toStdString();
    };
    struct Case
    {
        const char* what;
        std::optional<std::string> recorded; // none: the file is missing
        const char* told;
    };
    // The layer's settings are XML text stored as a value inside the outer document. Breaking a
    // tag in that text leaves the outer document well-formed, because the value is escaped when
    // written, so the error has to surface at the layer and name it.
    const Case cases[] = {
        {"text that is not XML", std::string("<plist><dict><key>LayerCount</kye>"),
         "could not be read: not well-formed XML"},
        {"a missing file", std::nullopt, "could not be read: the file cannot be read"},
        {"a document without layers", std::string("<plist><dict/></plist>"), "hold no layers"},
        {"a typo in a layer's settings",
         documentWith(
             [](SxPropertySet& set) {
                 set.setValue("EffectDictionary1",
                              set.getValue("EffectDictionary1").replaceFirstOccurrenceOf("</key>", "</kye>"));
             }),
         "the recorded settings of layer 1 from the bottom ("},
        {"a layer class this version does not have",
         documentWith([](SxPropertySet& set) { set.setValue("ClassName1", "EffectFromTheFuture"); }),
         "cannot draw (EffectFromTheFuture)"},
    };
    // This one path serves for the request and for the result.
    const auto request = data.getChildFile(".HalvImg.dat");
    const auto actionFile = data.getChildFile(".HalvActionData.dat");
    for (const auto& c : cases)
    {
        // Written anew for each case, since reading a request removes its file.
        auto replay = ExchangeRequest::picture(3, 3, 8, 8, [](int, int, int) { return uint16_t(90); });
        replay.actionText = c.recorded.value_or("<plist/>");
        ASSERT_TRUE(replay.writeTo(request.getFullPathName().toStdString())) << c.what;
        // Removes the previous case's settings; otherwise the case of the missing file would read
        // those.
        actionFile.deleteFile();
        if (c.recorded)
        {
            ASSERT_TRUE(test_support::writeFileBytes(actionFile.getFullPathName().toStdString(),
                                                     std::vector<uint8_t>(c.recorded->begin(), c.recorded->end())))
                << c.what;
        }

        // At a start the request is read before anything renders; here the interactive start's
        // preview may still read the pictures the request replaces.
        component.stopPreviewRenderThread();
        EXPECT_FALSE(component.readHostImageFile(request, false)) << c.what;
        EXPECT_TRUE(component.getHandOverProblem().contains(c.told))
            << c.what << ": " << component.getHandOverProblem().toStdString();
        // As the request and the result share this name, its absence shows both that the request
        // was consumed and that nothing was written in its place.
        EXPECT_FALSE(request.exists()) << c.what << ": no result goes back";
        EXPECT_FALSE(data.getChildFile(".HalvData.dat").exists()) << c.what;
        EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << c.what;
    }
}
