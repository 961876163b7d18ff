// The colour image: identity, construction, pixel access and the whole-image operations.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Made during static initialisation, before any test runs: the first image of the process.
const juce::String idOfFirstImage = SxImageRgbaBytes().id;

struct Releaser
{
    void operator()(SxSmartPtr* p) const { p->release(); }
};
using ImageRef = std::unique_ptr<SxImageRgbaBytes, Releaser>;

// A small image whose every byte differs, so any misplaced pixel or byte shows.
SxImageRgbaBytes makeNumbered(int w, int h)
{
    SxImageRgbaBytes image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(sxPackColour(uint8_t(x * 16 + y), uint8_t(x + 100), uint8_t(y + 200), uint8_t(x * y + 7)), x,
                           y);
    return image;
}

uint32_t packedAt(const SxImageRgbaBytes& image, int x, int y)
{
    return image.getPixel(x, y).toPacked();
}
} // namespace

TEST(SxImageRgbaBytes, IdsCountUpFromOneAndCloneTakesTheNext)
{
    EXPECT_EQ(idOfFirstImage, "1");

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
    EXPECT_EQ(owned.getLineStride(), 12);
    EXPECT_EQ(owned.getBounds(), juce::Rectangle<int>(0, 0, 3, 2));
    for (int i = 0; i < 3 * 2 * 4; ++i)
        EXPECT_EQ(owned.data[i], 0);

    uint8_t buffer[2 * 2 * 4] = {};
    {
        SxImageRgbaBytes wrapped(2, 2, buffer);
        EXPECT_FALSE(wrapped.ownsData);
        wrapped.setPixel(0x11223344u, 1, 1);
    }
    // The wrapped buffer was written through and is still the caller's.
    EXPECT_EQ(buffer[12], 0x44);
    EXPECT_EQ(buffer[15], 0x11);
}

TEST(SxImageRgbaBytes, OversizedOrNegativeSizesGiveAnEmptyImage)
{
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
    const SxPixel marker = SxPixel::fromPacked(0x12345678u);
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}})
    {
        EXPECT_EQ(packedAt(image, x, y), 0u) << x << "," << y;
        SxPixel out = marker;
        image.readPixel(out, x, y);
        EXPECT_EQ(out.toPacked(), 0x12345678u);
    }
    SxPixel out = marker;
    image.readPixel(out, 3, 2);
    EXPECT_EQ(out.toPacked(), 0xFFFFFFFFu);
}

TEST(SxImageRgbaBytes, RotationsMapPixelsAndRestoreAfterAFullTurn)
{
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
            const uint32_t v = packedAt(source, x, y);
            EXPECT_EQ(packedAt(*cw, 2 - 1 - y, x), v);
            EXPECT_EQ(packedAt(*ccw, y, 3 - 1 - x), v);
            EXPECT_EQ(packedAt(*half, 3 - 1 - x, 2 - 1 - y), v);
        }
    EXPECT_EQ(packedAt(*cw, 1, 0), packedAt(source, 0, 0));

    ImageRef turned(source.clone());
    for (int i = 0; i < 4; ++i)
        turned.reset(turned->rotatedClockwise());
    EXPECT_TRUE(turned->equals(source));

    SxImageRgbaBytes empty;
    ImageRef emptyTurned(empty.rotatedClockwise());
    EXPECT_EQ(emptyTurned->width, 0);
    EXPECT_EQ(emptyTurned->data, nullptr);
}
