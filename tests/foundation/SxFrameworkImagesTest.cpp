// The crossing to framework images: premultiplied copies, writing and reading regions, masks,
// the pixel data's lifetime and rectangles drawn through the framework's graphics.
#include "foundation/SxFrameworkImages.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using PixelBytes = std::array<int, 4>;

/** The four bytes in memory of a framework pixel: B, G, R, A for ARGB. */
PixelBytes storedBytes(const juce::Image& image, int x, int y)
{
    // The pointer comes from getPixelPointer, so row padding and stride are the framework's
    // concern. Four bytes are read whatever the format is, so use this only on ARGB images; a
    // SingleChannel pixel has just one byte of its own.
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    const uint8_t* p = bitmap.getPixelPointer(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Puts bytes into a pixel as they are, with no premultiplication, so a test can build states that
// setPixelAt would not produce, such as colour above alpha. Only pixelStride bytes are written:
// all four for ARGB, just bytes[0] for SingleChannel.
void setStoredBytes(juce::Image& image, int x, int y, PixelBytes bytes)
{
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);
    uint8_t* p = bitmap.getPixelPointer(x, y);
    for (int i = 0; i < bitmap.pixelStride; ++i)
        p[i] = uint8_t(bytes[size_t(i)]);
}

// Takes alpha first, then red, green and blue, the reverse of the B, G, R, A order in PixelBytes.
// The ints spare the callers casts; values above 255 would wrap when narrowed.
uint32_t argb(int a, int r, int g, int b)
{
    return sxPackColour(uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b));
}
} // namespace

// createJuceImage and writeToJuceImage round differently, so each row holds two expected results.
// Using one rule for both paths would change stored bytes by one.
TEST(SxFrameworkImages, CopyAndRegionWritePremultiplyEachByItsOwnRule)
{
    struct Case
    {
        uint32_t pixel;
        PixelBytes copied, written; // B, G, R, A in memory
    };
    // For 255 at alpha 128 the copy gives 255 * 128 / 255 = 128, while the region write gives
    // (32640 + 127) >> 8 = 127. With alpha 3, 85 * 3 / 255 is exactly 1, a value that truncation
    // would drop to 0 if the float product came out slightly low.
    const Case cases[] = {
        // c * float(a / 255) truncated, against (c * a + 127) >> 8.
        {argb(128, 255, 128, 0), {0, 64, 128, 128}, {0, 64, 127, 128}},
        {argb(0, 255, 255, 255), {0, 0, 0, 0}, {0, 0, 0, 0}},
        {argb(255, 10, 20, 30), {30, 20, 10, 255}, {30, 20, 10, 255}},
        {argb(3, 255, 100, 85), {1, 1, 3, 3}, {1, 1, 3, 3}},
    };
    for (const auto& c : cases)
    {
        // Two pixels wide, with the checks on the second one, so that a wrong step from pixel to
        // pixel would show.
        SxImageRgbaBytes image(2, 1);
        image.fill(c.pixel);
        const juce::Image copy = image.createJuceImage();
        ASSERT_TRUE(copy.isValid());
        EXPECT_EQ(copy.getFormat(), juce::Image::ARGB);
        EXPECT_EQ(storedBytes(copy, 1, 0), c.copied);
        EXPECT_EQ(image.getPixel(1, 0).toPacked(), c.pixel) << "the colour image is unchanged";

        juce::Image target(juce::Image::ARGB, 2, 1, true);
        // The unset rectangle selects the whole image here, which is why pixel (1, 0) is expected
        // to be written.
        image.writeToJuceImage(target, SxRect(), false);
        EXPECT_EQ(storedBytes(target, 1, 0), c.written);
    }
}

TEST(SxFrameworkImages, WriteToJuceImageTouchesOnlyTheClippedRegionOfArgbImages)
{
    SxImageRgbaBytes image(4, 3);
    image.fill(argb(255, 1, 2, 3));

    juce::Image target(juce::Image::ARGB, 4, 3, true);
    // The edges are inclusive and cut to the image, so 2, 1, 9, 9 becomes columns 2 to 3 and rows
    // 1 to 2. The checks take both end corners of that region and one neighbour just left of it
    // and one just above it.
    image.writeToJuceImage(target, SxRect(2, 1, 9, 9), false);
    EXPECT_EQ(storedBytes(target, 2, 1), (PixelBytes{3, 2, 1, 255}));
    EXPECT_EQ(storedBytes(target, 3, 2), (PixelBytes{3, 2, 1, 255}));
    EXPECT_EQ(storedBytes(target, 1, 1), (PixelBytes{0, 0, 0, 0}));
    EXPECT_EQ(storedBytes(target, 2, 0), (PixelBytes{0, 0, 0, 0}));

    juce::Image rgb(juce::Image::RGB, 4, 3, true);
    // The fill colour (1, 2, 3) differs from the cleared black, so a write into the RGB image
    // would be noticed.
    image.writeToJuceImage(rgb, SxRect(), false);
    EXPECT_EQ(rgb.getPixelAt(0, 0), juce::Colour(0, 0, 0)) << "other formats are left alone";

    // A framework image smaller than the region is written only where it exists.
    juce::Image small(juce::Image::ARGB, 2, 2, true);
    image.writeToJuceImage(small, SxRect(), false);
    EXPECT_EQ(storedBytes(small, 1, 1), (PixelBytes{3, 2, 1, 255}));
}

TEST(SxFrameworkImages, WriteToJuceImageSendsTheChangeMessageWhenAsked)
{
    // Counts change notifications from the pixel data. The deletion callback is pure virtual in
    // the framework and needs a body even though nothing is done in it.
    struct Counter : juce::ImagePixelData::Listener
    {
        int changes = 0;
        void imageDataChanged(juce::ImagePixelData*) override { ++changes; }
        void imageDataBeingDeleted(juce::ImagePixelData*) override {}
    };
    SxImageRgbaBytes image(2, 2);
    juce::Image target(juce::Image::ARGB, 2, 2, true);
    Counter counter;
    // The listener list keeps a bare pointer, and counter is destroyed before target. It has to be
    // removed again at the end of the test, or the pixel data would call a dead listener when it
    // is deleted.
    target.getPixelData()->listeners.add(&counter);
    image.writeToJuceImage(target, SxRect(), false);
    // The count after the write without a message is the baseline; it is not assumed to be zero.
    const int quiet = counter.changes;
    image.writeToJuceImage(target, SxRect(), true);
    EXPECT_GT(counter.changes, quiet);
    target.getPixelData()->listeners.remove(&counter);
}

TEST(SxFrameworkImages, ReadFromJuceImageUnpremultiplies)
{
    juce::Image source(juce::Image::ARGB, 3, 1, true);
    setStoredBytes(source, 0, 0, {0, 64, 127, 128}); // B, G, R, A
    // Alpha 0 must give a fully zero pixel without dividing by alpha, even though the colour bytes
    // are not zero.
    setStoredBytes(source, 1, 0, {9, 9, 9, 0});
    setStoredBytes(source, 2, 0, {200, 10, 255, 100}); // stored colour above alpha: clamped to 255

    SxImageRgbaBytes image(3, 1);
    // A non-zero start value makes the later check for 0 prove that the transparent pixel was
    // really written.
    image.fill(argb(1, 1, 1, 1));
    image.readFromJuceImage(source, SxRect());
    EXPECT_EQ(image.getPixel(0, 0).toPacked(), argb(128, 253, 127, 0)); // 127 * 255 / 128 = 253
    EXPECT_EQ(image.getPixel(1, 0).toPacked(), 0u);
    // With alpha 100, 200 * 255 / 100 = 510 is clamped to 255, and 10 * 255 / 100 = 25.5 is
    // truncated to 25.
    EXPECT_EQ(image.getPixel(2, 0).toPacked(), argb(100, 255, 25, 255));

    SxImageRgbaBytes part(3, 1);
    // Left equals right and top equals bottom, which with inclusive edges is one pixel. It lands
    // at the same coordinates in the colour image, not at the origin, and the rest keeps its
    // initial zeros.
    part.readFromJuceImage(source, SxRect(2, 0, 2, 0));
    EXPECT_EQ(part.getPixel(0, 0).toPacked(), 0u);
    EXPECT_EQ(part.getPixel(2, 0).toPacked(), argb(100, 255, 25, 255));
}

TEST(SxFrameworkImages, RoundTripsThroughArgbRgbAndSingleChannelImages)
{
    // Opaque and transparent pixels survive the premultiplied copy exactly; partly transparent
    // ones come back through c * 255 / a.
    SxImageRgbaBytes colour(3, 1);
    colour.setPixel(argb(255, 12, 34, 56), 0, 0);
    colour.setPixel(argb(0, 99, 99, 99), 1, 0);
    colour.setPixel(argb(128, 255, 128, 0), 2, 0);
    // The constructor taking a framework image reads it back, so this line covers both directions
    // at once. The colour under alpha 0 is lost on the way: 99 becomes 0.
    const SxImageRgbaBytes back(colour.createJuceImage());
    EXPECT_EQ(back.getPixel(0, 0).toPacked(), argb(255, 12, 34, 56));
    EXPECT_EQ(back.getPixel(1, 0).toPacked(), 0u);
    EXPECT_EQ(back.getPixel(2, 0).toPacked(), argb(128, 255, 127, 0)); // 128 * 255 / 128, 64 * 255 / 128

    juce::Image rgb(juce::Image::RGB, 2, 1, true);
    rgb.setPixelAt(0, 0, juce::Colour(10, 20, 30));
    rgb.setPixelAt(1, 0, juce::Colour(200, 100, 50));
    const SxImageRgbaBytes fromRgb(rgb);
    // RGB has no alpha, so the pixels arrive opaque. Premultiplying by 255 changes nothing, which
    // is why the return trip below is exact.
    EXPECT_EQ(fromRgb.getPixel(1, 0).toPacked(), argb(255, 200, 100, 50));
    const juce::Image rgbAgain = fromRgb.createJuceImage();
    EXPECT_EQ(rgbAgain.getPixelAt(0, 0), juce::Colour(10, 20, 30));
    EXPECT_EQ(rgbAgain.getPixelAt(1, 0), juce::Colour(200, 100, 50));
    const SxImageAlphaByte rgbMask(rgb);
    // A mask made from a colour image takes the mean of the three channels in integer arithmetic:
    // 350 / 3 = 116.
    EXPECT_EQ(rgbMask.data[1], (200 + 100 + 50) / 3);

    juce::Image single(juce::Image::SingleChannel, 2, 1, true);
    setStoredBytes(single, 0, 0, {77, 0, 0, 0});
    setStoredBytes(single, 1, 0, {255, 0, 0, 0});
    const SxImageRgbaBytes fromSingle(single);
    // A single channel value is spread over red, green and blue with full alpha, while the mask
    // constructor further down takes the byte itself.
    EXPECT_EQ(fromSingle.getPixel(0, 0).toPacked(), argb(255, 77, 77, 77));
    const SxImageAlphaByte singleMask(single);
    EXPECT_EQ(singleMask.data[0], 77);
    EXPECT_EQ(singleMask.data[1], 255);
    // The mask passes through an opaque grey ARGB image and comes back as the mean of three equal
    // bytes, (77 * 3) / 3 = 77, so nothing is lost.
    const SxImageAlphaByte maskAgain(singleMask.createJuceImage());
    EXPECT_EQ(maskAgain.data[0], 77);
}

TEST(SxFrameworkImages, MaskConversionsUseStoredBytesAndOpaqueGrey)
{
    juce::Image source(juce::Image::ARGB, 3, 1, true);
    // Unpremultiplying first would give 38, 76 and 114, whose mean is 76, so the expected 60 tells
    // the two methods apart.
    setStoredBytes(source, 0, 0, {30, 60, 90, 200});  // (30 + 60 + 90) / 3 of the stored bytes
    setStoredBytes(source, 1, 0, {255, 255, 255, 0}); // alpha 0: 0 whatever the colour bytes
    setStoredBytes(source, 2, 0, {1, 2, 3, 255});
    const SxImageAlphaByte mask(source);
    ASSERT_EQ(mask.width, 3);
    EXPECT_EQ(mask.data[0], 60);
    EXPECT_EQ(mask.data[1], 0);
    EXPECT_EQ(mask.data[2], 2);

    const juce::Image greyImage = mask.createJuceImage();
    EXPECT_EQ(greyImage.getFormat(), juce::Image::ARGB);
    // The mask value goes into the colour bytes and never into alpha; even value 0 becomes opaque
    // black rather than a transparent pixel.
    EXPECT_EQ(storedBytes(greyImage, 0, 0), (PixelBytes{60, 60, 60, 255}));
    EXPECT_EQ(storedBytes(greyImage, 1, 0), (PixelBytes{0, 0, 0, 255}));

    // Empty images convert to invalid framework images, and an invalid framework image gives a
    // mask of width 0, so callers can test the result.
    EXPECT_FALSE(SxImageAlphaByte().createJuceImage().isValid());
    EXPECT_FALSE(SxImageRgbaBytes().createJuceImage().isValid());
    EXPECT_EQ(SxImageAlphaByte(juce::Image()).width, 0);
}

TEST(SxFrameworkImages, ClonesAreMadeFromTheSourceAndKeepItAlive)
{
    // Held by a raw pointer, so this test owns one reference and must give it back with release()
    // instead of delete.
    auto* image = new SxImageRgbaBytes(2, 2);
    image->fill(argb(255, 10, 20, 30));
    juce::Image framework = image->createJuceImage();
    EXPECT_EQ(image->getReferenceCount(), 2) << "the pixel data holds a reference";

    // Drawing changes the copy only; a clone is made from the source's current pixels.
    framework.clear(framework.getBounds(), juce::Colours::black);
    // The source now differs both from its old colour and from the black drawn on the copy, so the
    // clone's colour shows which pixels it was made from.
    image->fill(argb(255, 40, 50, 60));
    const juce::Image clone = framework.createCopy();
    EXPECT_EQ(clone.getPixelAt(1, 1), juce::Colour(40, 50, 60));
    EXPECT_EQ(framework.getPixelAt(1, 1), juce::Colours::black);

    // The owner lets go first; the framework images still work (the sanitizer would see a stale
    // source here).
    image->release();
    // The test's own reference is gone, so image must not be used from here on. Cloning still
    // needs the source pixels, which stay alive through the reference held by the framework image.
    const juce::Image laterClone = framework.createCopy();
    EXPECT_EQ(laterClone.getPixelAt(0, 0), juce::Colour(40, 50, 60));
}

TEST(SxFrameworkImages, InPlaceImageSharesTheColourImagesBuffer)
{
    ImageRef image(new SxImageRgbaBytes(2, 1));
    image->fill(argb(128, 255, 128, 0));
    {
        // Converts the existing buffer to premultiplied framework order instead of allocating a
        // copy. While this image lives, the colour image's data no longer holds its usual
        // unpremultiplied values.
        juce::Image framework = image->createJuceImageInPlace();
        EXPECT_EQ(image->getReferenceCount(), 2);
        EXPECT_EQ(storedBytes(framework, 0, 0), (PixelBytes{0, 64, 128, 128}));
        const uint8_t* raw = image->data;
        EXPECT_EQ((PixelBytes{raw[0], raw[1], raw[2], raw[3]}), (PixelBytes{0, 64, 128, 128}))
            << "the buffer itself is now in framework order";

        // The second pixel starts at byte 4. An opaque colour is stored unchanged, so the drawing
        // can be read straight from the shared buffer.
        framework.setPixelAt(1, 0, juce::Colour(10, 20, 30));
        EXPECT_EQ((PixelBytes{raw[4], raw[5], raw[6], raw[7]}), (PixelBytes{30, 20, 10, 255}));

        // The copy shows the pixel just drawn, unlike a clone of a createJuceImage result, which
        // is remade from the source.
        const juce::Image shared = framework.createCopy();
        EXPECT_EQ(storedBytes(shared, 1, 0), (PixelBytes{30, 20, 10, 255}));
    }
    // Leaving the block destroys both framework images, and every reference they took has been
    // returned; only the one held by ImageRef is left.
    EXPECT_EQ(image->getReferenceCount(), 1);
}

TEST(SxFrameworkImages, RectanglesAreDrawnThroughTheFrameworksGraphics)
{
    SxImageRgbaBytes image(12, 10);
    image.fill(argb(255, 0, 0, 255));
    SxRectangleStyle style;
    // The right and bottom edges are inclusive: column 9 still belongs to the outline, and (10, 8)
    // is the first pixel diagonally beyond the corner.
    style.rect = SxRect(2, 2, 9, 7);
    style.fillColour = argb(255, 200, 0, 0);
    style.outlineColour = argb(255, 0, 200, 0);
    style.outlineThickness = 1.0f;
    image.drawRectangle(style);
    EXPECT_EQ(image.getPixel(0, 0).toPacked(), argb(255, 0, 0, 255)) << "outside";
    EXPECT_EQ(image.getPixel(2, 2).toPacked(), argb(255, 0, 200, 0)) << "outline";
    EXPECT_EQ(image.getPixel(9, 5).toPacked(), argb(255, 0, 200, 0)) << "outline";
    EXPECT_EQ(image.getPixel(5, 4).toPacked(), argb(255, 200, 0, 0)) << "inside";
    EXPECT_EQ(image.getPixel(10, 8).toPacked(), argb(255, 0, 0, 255)) << "outside";

    SxImageAlphaByte mask(12, 10);
    SxMaskRectangleStyle maskStyle;
    maskStyle.rect = SxRect(1, 1, 10, 8);
    maskStyle.fillValue = 180;
    maskStyle.outlineValue = 90;
    maskStyle.cornerSize = 3.0f;
    maskStyle.outlineThickness = 2.0f;
    mask.drawRectangle(maskStyle);
    EXPECT_EQ(mask.data[0], 0);
    // Mask values are addressed as row * width + column, here row 5, column 5. With an outline 2
    // thick starting at column 1, column 2 still has the outline value.
    EXPECT_EQ(mask.data[5 * 12 + 5], 180);
    EXPECT_EQ(mask.data[5 * 12 + 2], 90) << "the outline is inset by half its thickness";
    EXPECT_EQ(mask.data[1 * 12 + 1], 0) << "the corner is rounded off";
}
