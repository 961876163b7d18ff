// The colour image: identity, construction, pixel access and the whole-image operations.
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxImageAlphaByte.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include "platform/ShellFolders.h"

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Made during static initialisation, before any test runs: the first image of the process.
const juce::String idOfFirstImage = SxImageRgbaBytes().id;

// A small image whose every byte differs, so any misplaced pixel or byte shows.
SxImageRgbaBytes makeNumbered(int w, int h)
{
    // Values depend only on x and y, not on the image size, so a smaller numbered image equals the
    // matching corner of a larger one. Alpha alone separates pixels while both sides stay within
    // 16: pixel (2, 1) gets alpha 33, red 102, green 201 and blue 9.
    SxImageRgbaBytes image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(sxPackColour(uint8_t(x * 16 + y), uint8_t(x + 100), uint8_t(y + 200), uint8_t(x * y + 7)), x,
                           y);
    return image;
}

// Reads the four channels as one number, so a single comparison covers the whole pixel. A position
// outside the image gives 0, which also means a wrong width cannot pass unnoticed against non-zero
// pixels.
uint32_t packedAt(const SxImageRgbaBytes& image, int x, int y)
{
    return image.getPixel(x, y).toPacked();
}

SxImageRgbaBytes onePixel(uint32_t packed)
{
    SxImageRgbaBytes image(1, 1);
    image.setPixel(packed, 0, 0);
    return image;
}

// A framework image with the given raw bytes in its first pixel.
juce::Image frameworkImageWithBytes(juce::Image::PixelFormat format, std::initializer_list<uint8_t> bytes)
{
    // The software type keeps the pixels in plain memory, and clearing leaves the second pixel
    // zero. The bytes go in exactly as stored, so the caller must supply the format's own order,
    // already premultiplied for ARGB. The returned image shares the pixel data just written.
    juce::Image image(format, 2, 1, true, juce::SoftwareImageType());
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    int i = 0;
    for (uint8_t b : bytes)
        bitmap.getPixelPointer(0, 0)[i++] = b;
    return image;
}

// Counts how often it is destroyed, to see when the last reference ends.
struct CountedObject : SxSmartPtr
{
    // The counter is held by reference because it has to be readable after the object has deleted
    // itself; it must therefore outlive the object.
    explicit CountedObject(int& counter) : destroyed(counter) {}
    ~CountedObject() override { ++destroyed; }
    int& destroyed;
};
} // namespace

TEST(SxImageRgbaBytes, IdsCountUpFromOneAndCloneTakesTheNext)
{
    // Holds only while no other static initialiser in the process creates an image earlier, since
    // the ids come from one shared counter.
    EXPECT_EQ(idOfFirstImage, "1");

    // Nothing may create an image between these lines: the ids are compared as consecutive
    // numbers. The clone arrives with a count of 1, and wrapping it in the ImageRef does not raise
    // that.
    SxImageRgbaBytes a(2, 2);
    SxImageRgbaBytes b;
    EXPECT_EQ(b.id.getIntValue(), a.id.getIntValue() + 1);
    ImageRef copy(a.clone());
    EXPECT_EQ(copy->id.getIntValue(), b.id.getIntValue() + 1);
    EXPECT_EQ(copy->getReferenceCount(), 1);
}

TEST(SxImageRgbaBytes, ConstructorsSetSizeOwnershipAndZeroPixels)
{
    SxImageRgbaBytes empty;
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.width, 0);
    EXPECT_FALSE(empty.ownsData);
    EXPECT_FALSE(empty.swappedOut);

    SxImageRgbaBytes owned(3, 2);
    ASSERT_NE(owned.data, nullptr);
    EXPECT_TRUE(owned.ownsData);
    // Three pixels of four bytes with no padding at the row end; the loop over 3 * 2 * 4 bytes
    // below relies on this.
    EXPECT_EQ(owned.getLineStride(), 12);
    EXPECT_EQ(owned.getBounds(), juce::Rectangle<int>(0, 0, 3, 2));
    for (int i = 0; i < 3 * 2 * 4; ++i)
        EXPECT_EQ(owned.data[i], 0);

    uint8_t buffer[2 * 2 * 4] = {};
    {
        SxImageRgbaBytes wrapped(2, 2, buffer);
        EXPECT_FALSE(wrapped.ownsData);
        // Pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12. The lowest byte of the packed value is
        // stored first and is the alpha, so 0x44 lands in byte 12 and 0x11, the blue, in byte 15.
        wrapped.setPixel(0x11223344u, 1, 1);
    }
    // The wrapped buffer was written through and is still the caller's.
    EXPECT_EQ(buffer[12], 0x44);
    EXPECT_EQ(buffer[15], 0x11);
}

TEST(SxImageRgbaBytes, OversizedOrNegativeSizesGiveAnEmptyImage)
{
    // The last two sizes are positive but need 2^32 bytes at four bytes a pixel, which a 32-bit
    // byte count would wrap to 0. Width and height must be reset along with the pointer, or later
    // loops would run over null data.
    for (auto [w, h] : {std::pair{-1, 5}, {5, -1}, {0, 5}, {32768, 32768}, {1 << 30, 1}})
    {
        SxImageRgbaBytes image(w, h);
        EXPECT_EQ(image.data, nullptr) << w << " x " << h;
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        image.fill(0xFFFFFFFFu); // must not crash
    }
}

TEST(SxImageRgbaBytes, PixelAccessOutsideReturnsZeroOrLeavesOutput)
{
    SxImageRgbaBytes image(4, 3);
    image.fill(0xFFFFFFFFu);
    // A value unlike both the fill and zero, so an output that was overwritten with either one is
    // noticed.
    const SxPixel marker = SxPixel::fromPacked(0x12345678u);
    // For a 4 x 3 image these are the positions one step beyond each edge, where a wrong
    // comparison in the bounds check would show.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}})
    {
        EXPECT_EQ(packedAt(image, x, y), 0u) << x << "," << y;
        SxPixel out = marker;
        image.readPixel(out, x, y);
        EXPECT_EQ(out.toPacked(), 0x12345678u);
    }
    // (3, 2) is the last valid pixel, so a bounds check that is one too strict fails here.
    SxPixel out = marker;
    image.readPixel(out, 3, 2);
    EXPECT_EQ(out.toPacked(), 0xFFFFFFFFu);
}

TEST(SxImageRgbaBytes, RotationsMapPixelsAndRestoreAfterAFullTurn)
{
    // Unequal sides make a mix-up of width and height visible, which a square image would hide.
    const SxImageRgbaBytes source = makeNumbered(3, 2);

    ImageRef cw(source.rotatedClockwise());
    ImageRef ccw(source.rotatedCounterClockwise());
    ImageRef half(source.rotated180());
    ASSERT_EQ(cw->width, 2);
    ASSERT_EQ(cw->height, 3);
    ASSERT_EQ(ccw->width, 2);
    ASSERT_EQ(half->width, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // Traced for source pixel (2, 1): clockwise puts it at (0, 2), counterclockwise at (1,
            // 0), and the half turn at (0, 0).
            const uint32_t v = packedAt(source, x, y);
            EXPECT_EQ(packedAt(*cw, 2 - 1 - y, x), v);
            EXPECT_EQ(packedAt(*ccw, y, 3 - 1 - x), v);
            EXPECT_EQ(packedAt(*half, 3 - 1 - x, 2 - 1 - y), v);
        }
    // States the direction without the formula: the top left corner must end at the top right.
    // Swapped directions would put it elsewhere.
    EXPECT_EQ(packedAt(*cw, 1, 0), packedAt(source, 0, 0));

    // The rotated image is made before reset gets to replace the held one, so the source of each
    // turn is still alive while it is read. The size alternates between 3 x 2 and 2 x 3 and is
    // back at 3 x 2 after four turns.
    ImageRef turned(source.clone());
    for (int i = 0; i < 4; ++i)
        turned.reset(turned->rotatedClockwise());
    EXPECT_TRUE(turned->equals(source));

    // Rotating an empty image still returns a new object rather than null, so callers may use and
    // release the result without a check.
    SxImageRgbaBytes empty;
    ImageRef emptyTurned(empty.rotatedClockwise());
    EXPECT_EQ(emptyTurned->width, 0);
    EXPECT_EQ(emptyTurned->data, nullptr);
}

TEST(SxSmartPtr, LastReleaseDeletesAndCopiesStartAtOne)
{
    int destroyed = 0;
    // The object must come from new, because the release that brings the count to zero deletes it.
    // After that second release just the counter may be looked at.
    auto* object = new CountedObject(destroyed);
    EXPECT_EQ(object->getReferenceCount(), 1);
    object->retain();
    EXPECT_EQ(object->getReferenceCount(), 2);
    object->release();
    EXPECT_EQ(destroyed, 0);
    object->release();
    EXPECT_EQ(destroyed, 1);

    SxImageRgbaBytes image(1, 1);
    // Raises the source's count to 2, so a copy that wrongly took over the count would not read 1.
    image.retain();
    SxImageRgbaBytes copy(image);
    EXPECT_EQ(copy.getReferenceCount(), 1);
}

TEST(SxSmartPtr, RetainAndReleaseFromManyThreadsKeepTheCount)
{
    int destroyed = 0;
    auto* object = new CountedObject(destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [object]
            {
                // The creating thread keeps its own reference throughout, so the count cannot
                // reach zero here and no pair deletes the object early. A non-atomic update would
                // lose some of the 80000 increments or decrements.
                for (int i = 0; i < 10000; ++i)
                {
                    object->retain();
                    object->release();
                }
            });
    // Joining comes before the count is read and the last reference dropped; otherwise a thread
    // could still be using the object.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(object->getReferenceCount(), 1);
    object->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(SxImageRgbaBytes, FromFrameworkImageByPixelFormat)
{
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        std::initializer_list<uint8_t> stored;
        SxPixel expected;
    };
    // For half alpha, blue is 64 * 255 / 128 = 127.5 and becomes 127, green 32 becomes 63 and red
    // 16 becomes 31. Alpha 0 has to be handled apart, as there is nothing to divide by. Formats
    // without usable alpha become opaque, and a single channel is repeated in red, green and blue.
    const Case cases[] = {
        // Premultiplied B, G, R, A: divided back with truncating integer arithmetic.
        {"ARGB half alpha", juce::Image::ARGB, {64, 32, 16, 128}, {128, 31, 63, 127}},
        {"ARGB opaque", juce::Image::ARGB, {1, 2, 3, 255}, {255, 3, 2, 1}},
        {"ARGB transparent", juce::Image::ARGB, {9, 9, 9, 0}, {0, 0, 0, 0}},
        {"RGB", juce::Image::RGB, {10, 20, 30}, {255, 30, 20, 10}},
        {"single channel", juce::Image::SingleChannel, {77}, {255, 77, 77, 77}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SxImageRgbaBytes image(frameworkImageWithBytes(c.format, c.stored));
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.height, 1);
        EXPECT_TRUE(image.ownsData);
        EXPECT_EQ(image.getPixel(0, 0).toPacked(), c.expected.toPacked());
    }
    // The outer braces matter: with parentheses this line would declare a function. An invalid
    // framework image gives an empty one.
    const SxImageRgbaBytes fromNull{juce::Image()};
    EXPECT_EQ(fromNull.data, nullptr);
}

TEST(SxImageRgbaBytes, CopyFromCopiesTheOverlapAndKeepsTheRest)
{
    const SxImageRgbaBytes source = makeNumbered(4, 3);

    SxImageRgbaBytes same(4, 3);
    same.copyFrom(source);
    EXPECT_TRUE(same.equals(source));

    SxImageRgbaBytes smaller(2, 2);
    smaller.copyFrom(source);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(packedAt(smaller, x, y), packedAt(source, x, y));

    SxImageRgbaBytes larger(5, 4);
    // No source pixel can equal this fill: its alpha byte is 239, while the 4 x 3 numbered image
    // reaches only 3 * 16 + 2 = 50. The fifth column and the fourth row must still show it after
    // the copy.
    larger.fill(0xDEADBEEFu);
    larger.copyFrom(source);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(packedAt(larger, x, y), x < 4 && y < 3 ? packedAt(source, x, y) : 0xDEADBEEFu) << x << "," << y;
}

TEST(SxImageRgbaBytes, EqualsComparesSizeAndEveryByte)
{
    const SxImageRgbaBytes a = makeNumbered(3, 3);
    SxImageRgbaBytes b(a);
    EXPECT_TRUE(a.equals(b));
    // Flips one bit in the very last byte, index 35, to catch a comparison that stops early.
    b.data[3 * 3 * 4 - 1] ^= 1;
    EXPECT_FALSE(a.equals(b));
    // The 3 x 2 image holds the same bytes as the first two rows of the 3 x 3 one, so only the
    // size check can tell them apart.
    EXPECT_FALSE(a.equals(makeNumbered(3, 2)));
    EXPECT_TRUE(SxImageRgbaBytes().equals(SxImageRgbaBytes()));
}

TEST(SxImageRgbaBytes, DirectionFromTheStoredDifferences)
{
    constexpr float pi = 3.14159265f;
    struct Case
    {
        SxPixel pixel;
        float expected;
    };
    // The result is the angle of the vector (dx, dy), in radians from -pi to pi. In the last case
    // both differences are 110 - 10 = 100, hence a quarter of pi.
    const Case cases[] = {
        {{0, 255, 0, 0}, 0.0f},       // dx = R - B > 0, dy = G - A = 0
        {{0, 0, 255, 0}, pi / 2},     // dy > 0
        {{0, 0, 0, 255}, pi},         // dx < 0
        {{255, 0, 0, 0}, -pi / 2},    // dy < 0
        {{10, 110, 110, 10}, pi / 4}, // equal differences
    };
    for (const auto& c : cases)
    {
        // The rest of the image stays zero, and zero pixels give NaN, which fails the comparison.
        // Rounding the position to (2, 3) would therefore be noticed.
        SxImageRgbaBytes image(3, 3);
        image.setPixel(c.pixel.toPacked(), 1, 2);
        // Positions are truncated: (1.9, 2.7) reads pixel (1, 2).
        EXPECT_NEAR(image.getDirectionAt(1.9f, 2.7f), c.expected, 1e-6f);
    }
    // Inside, this fill gives dx = 50 and dy = 0, an angle of 0. NaN therefore proves that the
    // position outside was not clamped to a pixel; callers have to expect NaN where both
    // differences are zero.
    SxImageRgbaBytes image(2, 2);
    image.fill(sxPackColour(0, 50, 0, 0));
    EXPECT_TRUE(std::isnan(image.getDirectionAt(5.0f, 0.0f))) << "outside reads all-zero bytes";
}

TEST(SxImageRgbaBytes, EmptyImageOperationsDoNothing)
{
    SxImageRgbaBytes empty;
    empty.clear();
    empty.fill(0xFFFFFFFFu);
    empty.invertColours();
    empty.convertToRgbaOrder();
    empty.convertFromRgbaOrder();
    empty.premultiplyInPlace();
    empty.unpremultiplyInPlace();
    empty.flip(true);
    empty.flip(false);
    empty.fillRect(SxRect(), 1u);
    EXPECT_EQ(empty.data, nullptr);
    // The rotations hand over plain pointers with one reference, so the loop has to release them
    // itself.
    for (auto* rotated : {empty.rotatedClockwise(), empty.rotatedCounterClockwise(), empty.rotated180()})
    {
        EXPECT_EQ(rotated->width, 0);
        EXPECT_EQ(rotated->height, 0);
        rotated->release();
    }
}

TEST(SxImageRgbaBytes, ByteOrderChangesRotateEachPixelAndRoundTrip)
{
    SxImageRgbaBytes image = onePixel(sxPackColour(1, 2, 3, 4)); // bytes A 1, R 2, G 3, B 4
    image.convertToRgbaOrder();
    EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + 4), (std::vector<uint8_t>{2, 3, 4, 1}));
    image.convertFromRgbaOrder();
    EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + 4), (std::vector<uint8_t>{1, 2, 3, 4}));

    const SxImageRgbaBytes source = makeNumbered(7, 5);
    SxImageRgbaBytes roundTrip(source);
    roundTrip.convertToRgbaOrder();
    // Without this check two conversions that both did nothing would pass the round trip.
    EXPECT_FALSE(roundTrip.equals(source));
    roundTrip.convertFromRgbaOrder();
    EXPECT_TRUE(roundTrip.equals(source));
}

TEST(SxImageRgbaBytes, PerPixelColourOperations)
{
    struct Case
    {
        const char* name;
        // A member pointer lets operations of the same signature share one table and one check.
        void (SxImageRgbaBytes::*operation)();
        SxPixel in;
        SxPixel expected;
    };
    // Premultiplying at alpha 128 turns 100 into 50.2, stored as 50, and 1 into 0.5, stored as 0.
    // Going back, 64 becomes 127, while 200 would give 398 and is capped at 255. The swapping
    // variant also trades places: blue 32 yields red 63, red 64 yields blue 127.
    const Case cases[] = {
        {"invert keeps alpha", &SxImageRgbaBytes::invertColours, {7, 0, 100, 255}, {7, 255, 155, 0}},
        {"premultiply", &SxImageRgbaBytes::premultiplyInPlace, {128, 255, 100, 1}, {128, 128, 50, 0}},
        {"premultiply opaque", &SxImageRgbaBytes::premultiplyInPlace, {255, 255, 100, 1}, {255, 255, 100, 1}},
        {"unpremultiply", &SxImageRgbaBytes::unpremultiplyInPlace, {128, 64, 128, 200}, {128, 127, 255, 255}},
        {"unpremultiply alpha 0", &SxImageRgbaBytes::unpremultiplyInPlace, {0, 9, 9, 9}, {0, 0, 0, 0}},
        {"unpremultiply swapping",
         &SxImageRgbaBytes::unpremultiplySwappingRedBlue,
         {128, 64, 10, 32},
         {128, 63, 19, 127}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SxImageRgbaBytes image = onePixel(c.in.toPacked());
        (image.*c.operation)();
        const SxPixel out = image.getPixel(0, 0);
        // Converted to int so that a failure prints numbers instead of characters.
        EXPECT_EQ(int(out.a), int(c.expected.a));
        EXPECT_EQ(int(out.r), int(c.expected.r));
        EXPECT_EQ(int(out.g), int(c.expected.g));
        EXPECT_EQ(int(out.b), int(c.expected.b));
    }
}

TEST(SxImageRgbaBytes, ClearAndFillRectangles)
{
    SxImageRgbaBytes image(6, 5);
    image.fill(0xFFFFFFFFu);
    // The arguments are a position and a size, truncated separately: start 1 and width 3 give
    // columns 1 to 3. Truncating the sum 1.7 + 3.5 = 5.2 instead would reach column 4.
    image.clearRect(1.7f, 1.0f, 3.5f, 2.0f); // columns 1..3, rows 1..2
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(packedAt(image, x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 2) ? 0u : 0xFFFFFFFFu)
                << x << "," << y;

    struct Case
    {
        const char* name;
        SxRect rect;
        int x0, y0, x1, y1;
    };
    // A rectangle holds left, top, right and bottom, with the far edges included, unlike the size
    // that clearRect takes. Because four zeros mean the whole image, such a rectangle cannot be
    // used to fill just pixel (0, 0).
    const Case cases[] = {
        {"unset means whole image", SxRect(), 0, 0, 5, 4},
        {"all zero means whole image", SxRect(0, 0, 0, 0), 0, 0, 5, 4},
        {"inside, bounds truncated", SxRect(1.9f, 2.2f, 3.9f, 3.1f), 1, 2, 3, 3},
        {"clipped to the image", SxRect(-4, -4, 2, 100), 0, 0, 2, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one image, so the previous fill has to go first.
        image.clear();
        image.fillRect(c.rect, 0x80402010u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
            {
                const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                EXPECT_EQ(packedAt(image, x, y), inside ? 0x80402010u : 0u) << x << "," << y;
            }
    }
}

TEST(SxImageRgbaBytes, FlipMirrorsRowsOrColumns)
{
    // Odd sides give both directions a middle line that must stay in place: column 2 maps to 4 - 2
    // = 2.
    const SxImageRgbaBytes source = makeNumbered(5, 3);
    SxImageRgbaBytes horizontal(source), vertical(source);
    horizontal.flip(true);
    vertical.flip(false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            EXPECT_EQ(packedAt(horizontal, x, y), packedAt(source, 4 - x, y));
            EXPECT_EQ(packedAt(vertical, x, y), packedAt(source, x, 2 - y));
        }
}

TEST(SxImageRgbaBytes, AlphaBoundsAboveThreshold)
{
    SxImageRgbaBytes image(10, 8);
    // With nothing above the threshold the bounds come back inverted, left 10 and right 0, which
    // is how a caller recognises an empty result.
    EXPECT_EQ(image.findAlphaBoundsAbove(0), SxRect(10, 8, 0, 0));
    // Threshold 0 takes in all three pixels. Threshold 5 leaves out (7, 1), which moves the top
    // from 1 to 3 and the right edge from 7 to 4.
    image.setPixel(sxPackColour(5, 0, 0, 0), 7, 1);
    image.setPixel(sxPackColour(200, 0, 0, 0), 2, 6);
    image.setPixel(sxPackColour(200, 0, 0, 0), 4, 3);
    EXPECT_EQ(image.findAlphaBoundsAbove(0), SxRect(2, 1, 7, 6));
    EXPECT_EQ(image.findAlphaBoundsAbove(5), SxRect(2, 3, 4, 6)) << "equal to the threshold is not above it";
}

TEST(SxImageRgbaBytes, ChannelCopiesToAndFromMasks)
{
    const SxImageRgbaBytes source = onePixel(sxPackColour(11, 22, 33, 44));
    // Channels 0 to 3 are the stored bytes alpha, red, green and blue; numbers out of range, such
    // as 9 and -1, fall back to blue.
    const struct
    {
        int channel;
        uint8_t expected;
    } cases[] = {{0, 11}, {1, 22}, {2, 33}, {3, 44}, {9, 44}, {-1, 44}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.channel);
        SxImageAlphaByte mask(1, 1);
        source.copyChannelTo(mask, c.channel);
        EXPECT_EQ(mask.data[0], c.expected);

        // Starts from a fresh copy so that the three bytes not addressed can be compared with the
        // source.
        SxImageRgbaBytes target(source);
        mask.data[0] = 99;
        target.copyChannelFrom(mask, c.channel);
        const int byteIndex = c.channel >= 0 && c.channel <= 2 ? c.channel : 3;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(target.data[i], i == byteIndex ? 99 : source.data[i]);
    }
}

TEST(SxImageRgbaBytes, GreyFromAlphaOverTheOverlap)
{
    // The mask is 2 x 3 and the image 3 x 2, so neither contains the other and the overlap is 2 x
    // 2.
    SxImageAlphaByte mask(2, 3);
    for (int i = 0; i < 6; ++i)
        mask.data[i] = uint8_t(40 * i);
    SxImageRgbaBytes image(3, 2);
    image.fill(0x01020304u);
    image.setGreyFromAlpha(mask);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // The minimum keeps the index within the mask's row for x = 2, where the value is not
            // used. Pixel (1, 1) takes mask byte 3, which is 120, and becomes an opaque grey.
            const uint8_t v = mask.data[y * 2 + std::min(x, 1)];
            EXPECT_EQ(packedAt(image, x, y), x < 2 ? sxPackColour(255, v, v, v) : 0x01020304u) << x << "," << y;
        }
}

TEST(SxImageRgbaBytes, LargeImagesMatchAPlainPerPixelLoop)
{
    // Large enough for the operations to split the work between threads; every band boundary and
    // the odd edge column must match the serial reference.
    const int w = 1027, h = 771;
    SxImageRgbaBytes source(w, h);
    // A fixed seed gives the same bytes in each run, so a mismatch can be reproduced.
    juce::Random random(42);
    for (int i = 0; i < w * h * 4; ++i)
        source.data[i] = uint8_t(random.nextInt(256));

    ImageRef cw(source.rotatedClockwise());
    ImageRef ccw(source.rotatedCounterClockwise());
    ImageRef half(source.rotated180());
    SxImageRgbaBytes rgba(source), inverted(source), premultiplied(source), mirrored(source);
    rgba.convertToRgbaOrder();
    inverted.invertColours();
    premultiplied.premultiplyInPlace();
    mirrored.flip(true);
    SxImageAlphaByte grey(source);

    // Differences are counted and checked once at the end, because an expectation for each of the
    // eight comparisons on 791817 pixels would be slow and could flood the output.
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const SxPixel p = source.getPixel(x, y);
            const uint32_t v = p.toPacked();
            // The reference scales in float and then truncates; an operation that rounds in
            // another way would differ for some bytes.
            const float f = p.a / 255.0f;
            mismatches += packedAt(*cw, h - 1 - y, x) != v;
            mismatches += packedAt(*ccw, y, w - 1 - x) != v;
            mismatches += packedAt(*half, w - 1 - x, h - 1 - y) != v;
            // This image now stores red first, but it is still read as alpha first, so the
            // channels appear shifted by one place.
            mismatches += packedAt(rgba, x, y) != sxPackColour(p.r, p.g, p.b, p.a);
            mismatches += packedAt(inverted, x, y) != sxPackColour(p.a, 255 - p.r, 255 - p.g, 255 - p.b);
            mismatches += packedAt(premultiplied, x, y) !=
                          sxPackColour(p.a, uint8_t(p.r * f), uint8_t(p.g * f), uint8_t(p.b * f));
            mismatches += packedAt(mirrored, w - 1 - x, y) != v;
            mismatches += grey.data[size_t(y) * w + x] != (p.r + p.g + p.b) / 3;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(SxImageRgbaBytes, SwapFileLiesInTheProcessFolderAndGoesWithTheImage)
{
    // Must run before the delegate below exists, since an empty file is the answer only while no
    // application is registered.
    EXPECT_EQ(SxImageRgbaBytes().getSwapFile(), juce::File()) << "no application registered";

    TestAppDelegate app;
    // Image ids are counted per process: another process's "<id>.tmp" has the same name.
    const auto folder = getSxProcessFolder();
    ASSERT_EQ(folder.getParentDirectory().getParentDirectory(),
              platform::roamingAppDataFolder().getChildFile("TamsorTest"));

    auto* image = new SxImageRgbaBytes(2, 2);
    const auto swapFile = image->getSwapFile();
    EXPECT_EQ(swapFile, folder.getChildFile(image->id + ".tmp"));
    ASSERT_TRUE(swapFile.replaceWithText("pixels"));
    // Set by hand to stand for a swapped image: the flag, not the mere presence of the file, makes
    // the destruction delete it. The path was fetched beforehand because the image is gone after
    // the release.
    image->swappedOut = true;
    image->release();
    EXPECT_FALSE(swapFile.exists());

    // An image that is not swapped out leaves a file of that name alone.
    auto* other = new SxImageRgbaBytes(1, 1);
    const auto otherFile = other->getSwapFile();
    ASSERT_TRUE(otherFile.replaceWithText("not ours"));
    other->release();
    EXPECT_TRUE(otherFile.existsAsFile());
    // The image has left the file in place, so the test removes it.
    otherFile.deleteFile();
}
