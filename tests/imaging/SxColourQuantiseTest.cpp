// Colour quantisation through libimagequant: the sample, palettes of at most the asked size,
// pictures with few colours kept, the index image, masks, sorted palettes, remapping to given
// colours, alpha kept everywhere, and a failed quantisation leaving the picture alone.
#include "imaging/SxColourQuantise.h"
#include "ImagingTestImages.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <set>

using namespace imagingtest;

namespace
{
// Alpha is dropped, so a translucent pixel can be matched with an opaque palette entry: {255, 1,
// 2, 3} gives 0x010203.
uint32_t rgbOf(const SxPixel& p)
{
    return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
}

// Repeats collapse in the set, so its size is the number of distinct RGB values, whatever their
// alpha.
std::set<uint32_t> coloursIn(const SxImageRgbaBytes& image)
{
    std::set<uint32_t> colours;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            colours.insert(rgbOf(image.getPixel(x, y)));
    return colours;
}

std::set<uint32_t> coloursIn(const std::vector<SxPixel>& palette)
{
    std::set<uint32_t> colours;
    for (const SxPixel& p : palette)
        colours.insert(rgbOf(p));
    return colours;
}

/** Blocks of a few distinct colours, opaque. */
SxImageRgbaBytes blocks(int w, int h, const std::vector<uint32_t>& colours)
{
    // The list must not be empty, as its size is a divisor below. Cells are 7 wide and 5 high:
    // with five colours, pixel (14, 10) takes entry (2 + 2) % 5 = 4.
    SxImageRgbaBytes image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(colours[size_t((x / 7 + y / 5) % int(colours.size()))], x, y);
    return image;
}

/** A smooth colour field with every alpha. */
SxImageRgbaBytes gradient(int w, int h)
{
    // Both sides must be at least 2, since w - 1 and h - 1 are divisors. Alpha rises from 0 at the
    // top left to 255 at the bottom right, while red wraps at 256 and so makes bands across the
    // smooth green and blue.
    SxImageRgbaBytes image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(sxPackColour(uint8_t((x * 13 + y * 7) & 255), uint8_t(x * 255 / (w - 1)),
                                        uint8_t(y * 255 / (h - 1)), uint8_t(((x + y) * 255) / (w + h - 2))),
                           x, y);
    return image;
}

// Alpha is the first of a pixel's four bytes. The count comes from the first picture alone, so the
// second must be at least as large.
bool alphaEqual(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    for (size_t i = 0; i < size_t(a.width) * size_t(a.height); ++i)
        if (a.data[i * 4] != b.data[i * 4])
            return false;
    return true;
}
} // namespace

TEST(ColourQuantise, SampleIsTheWholePictureBelow500PixelsAndA250SquareFrom500)
{
    struct Case
    {
        int width, height, sampleWidth, sampleHeight;
    };
    // One side reaching 500 is enough, and the square ignores the other side: 500 x 10 gives 250
    // rows, more than the picture has.
    const Case cases[] = {{499, 499, 499, 499}, {500, 10, 250, 250}, {10, 500, 250, 250}, {40, 30, 40, 30}};
    for (const Case& c : cases)
    {
        const SxImageRgbaBytes image = noiseImage(c.width, c.height, 3);
        ImageRef sample(makePaletteSample(image, image));
        ASSERT_NE(sample.get(), nullptr);
        EXPECT_EQ(sample->width, c.sampleWidth) << c.width << " x " << c.height;
        EXPECT_EQ(sample->height, c.sampleHeight) << c.width << " x " << c.height;
        if (c.sampleWidth == c.width && c.sampleHeight == c.height)
        {
            EXPECT_TRUE(sameBytes(*sample, image)) << "sampled whole";
        }
    }
    // A uniform picture reduces to the same colour.
    SxImageRgbaBytes flat(900, 20);
    flat.fill(sxPackColour(255, 10, 200, 30));
    ImageRef sample(makePaletteSample(flat, flat));
    // A width of 900 passes the limit, so the sample is 250 x 250 and this is its last pixel,
    // where a resize that stops short of the edge would show.
    EXPECT_EQ(sample->getPixel(249, 249).toPacked(), sxPackColour(255, 10, 200, 30));
}

TEST(ColourQuantise, FewColoursAreKeptWithoutDither)
{
    const std::vector<uint32_t> colours = {sxPackColour(255, 200, 30, 40), sxPackColour(255, 20, 120, 220),
                                           sxPackColour(255, 250, 250, 240), sxPackColour(255, 5, 5, 5),
                                           sxPackColour(255, 90, 160, 70)};
    // Five is an exact fit for the five colours; 8 and 256 leave room that must not be filled with
    // invented entries.
    for (int maxColours : {5, 8, 256})
    {
        const SxImageRgbaBytes original = blocks(64, 48, colours);
        SxImageRgbaBytes image(64, 48);
        image.copyFrom(original);
        const std::vector<SxPixel> palette = quantizeImage(image, maxColours, false);
        EXPECT_TRUE(sameBytes(image, original)) << maxColours;
        EXPECT_EQ(coloursIn(palette), coloursIn(original)) << maxColours;
    }
}

TEST(ColourQuantise, AtMostMaxColoursAndIndicesNameThem)
{
    struct Case
    {
        int maxColours;
        bool dither;
        int allowed; // the count is held to 2..256
    };
    // Requests for 1 and 0 are both raised to 2.
    const Case cases[] = {{4, false, 4}, {4, true, 4}, {16, true, 16}, {1, false, 2}, {0, true, 2}};
    for (const Case& c : cases)
    {
        SxImageRgbaBytes image = gradient(120, 90);
        SxImageAlphaByte indices(120, 90);
        // No palette here may exceed 16 entries, so an index that was never written keeps 255 and
        // fails the range check below.
        indices.fill(255);
        const std::vector<SxPixel> palette = quantizeImage(image, c.maxColours, c.dither, &indices);
        ASSERT_FALSE(palette.empty()) << c.maxColours;
        EXPECT_LE(int(palette.size()), c.allowed) << c.maxColours;
        EXPECT_LE(int(coloursIn(image).size()), c.allowed) << c.maxColours;
        // Palette entries are opaque although the picture's alpha runs from 0 to 255, which is why
        // the two are compared through rgbOf.
        for (const SxPixel& entry : palette)
            EXPECT_EQ(entry.a, 255);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t index = indices.getLinePointer(y)[x];
                // This has to stop the test on failure, since the next line indexes the palette
                // with the value.
                ASSERT_LT(index, palette.size()) << x << ", " << y;
                ASSERT_EQ(rgbOf(image.getPixel(x, y)), rgbOf(palette[index])) << x << ", " << y;
            }
    }
}

TEST(ColourQuantise, AlphaIsNeverChanged)
{
    const SxImageRgbaBytes original = noiseImage(90, 70, 11);
    for (bool dither : {false, true})
    {
        // Each function writes into the picture it is given, so each gets its own copy.
        SxImageRgbaBytes quantised(90, 70), remapped(90, 70), fromOther(90, 70);
        quantised.copyFrom(original);
        remapped.copyFrom(original);
        fromOther.copyFrom(original);
        quantizeImage(quantised, 8, dither);
        // Entries are in alpha, red, green, blue order. The last has alpha 100, to show that an
        // entry's alpha does not reach the picture.
        remapToPalette(remapped, {{255, 0, 0, 0}, {255, 255, 255, 255}, {100, 255, 0, 0}}, dither);
        quantizeImageWithPaletteFrom(fromOther, 6, dither, gradient(40, 40));
        EXPECT_TRUE(alphaEqual(quantised, original)) << dither;
        EXPECT_TRUE(alphaEqual(remapped, original)) << dither;
        EXPECT_TRUE(alphaEqual(fromOther, original)) << dither;
    }
}

TEST(ColourQuantise, RemapUsesOnlyTheGivenColours)
{
    const std::vector<SxPixel> palette = {
        {255, 10, 20, 30}, {255, 240, 230, 10}, {255, 30, 160, 200}, {255, 200, 60, 60}};
    for (bool dither : {false, true})
    {
        SxImageRgbaBytes image = gradient(80, 60);
        // The gradient is made opaque so that transparency plays no part in which colours are
        // reached.
        for (int i = 0; i < 80 * 60; ++i)
            image.data[i * 4] = 255;
        remapToPalette(image, palette, dither);
        const std::set<uint32_t> used = coloursIn(image);
        for (uint32_t colour : used)
            EXPECT_TRUE(coloursIn(palette).count(colour)) << std::hex << colour;
        EXPECT_GE(used.size(), 3u) << "a gradient reaches most of the colours";
    }

    // One colour is painted directly; no colour leaves the picture alone.
    SxImageRgbaBytes image = noiseImage(20, 10, 2);
    // noiseImage gives the same picture for the same arguments, so a second call serves as the
    // unchanged copy.
    const SxImageRgbaBytes original = noiseImage(20, 10, 2);
    remapToPalette(image, {}, false);
    EXPECT_TRUE(sameBytes(image, original));
    remapToPalette(image, {{255, 1, 2, 3}}, true);
    EXPECT_EQ(coloursIn(image), std::set<uint32_t>{0x010203u});
    // Only the colour is painted: the pixels keep their own alpha instead of the entry's 255.
    EXPECT_TRUE(alphaEqual(image, original));
}

TEST(ColourQuantise, PaletteFromAnotherPicture)
{
    const std::vector<uint32_t> sourceColours = {sxPackColour(255, 250, 0, 0), sxPackColour(255, 0, 0, 250),
                                                 sxPackColour(255, 240, 240, 240)};
    const SxImageRgbaBytes source = blocks(50, 40, sourceColours);
    SxImageRgbaBytes image = gradient(70, 50);
    const std::vector<SxPixel> palette = quantizeImageWithPaletteFrom(image, 8, false, source);
    // The source has three colours and the limit is 8, so the palette holds just those three and
    // nothing from the gradient being recoloured.
    EXPECT_EQ(coloursIn(palette), coloursIn(source));
    for (uint32_t colour : coloursIn(image))
        EXPECT_TRUE(coloursIn(source).count(colour)) << std::hex << colour;
}

TEST(ColourQuantise, SoftMaskBecomesTwoGreys)
{
    SxImageAlphaByte mask(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            mask.getLinePointer(y)[x] = uint8_t(x * 4 + y % 3);
    quantizeMask(mask, 2, false);
    std::set<int> values;
    for (int i = 0; i < 64 * 32; ++i)
        values.insert(mask.data[i]);
    EXPECT_EQ(values.size(), 2u);
    // Row 5 starts at 2 and ends at 254, so its two ends must fall into different greys, in the
    // same order.
    EXPECT_LT(mask.getLinePointer(5)[0], mask.getLinePointer(5)[63]) << "dark stays darker than light";
}

TEST(ColourQuantise, LearntPaletteSortsByBrightness)
{
    const SxImageRgbaBytes image = gradient(200, 150);
    const std::vector<SxPixel> unsorted = learnPalette(image, 12, false, 8);
    // Only the sort flag differs between the two calls. Comparing their colours as sets therefore
    // also needs learning to give the same result on each run.
    const std::vector<SxPixel> sorted = learnPalette(image, 12, true, 8);
    ASSERT_GE(sorted.size(), 6u);
    EXPECT_LE(sorted.size(), 12u);
    EXPECT_EQ(coloursIn(sorted), coloursIn(unsorted));
    // Brightness is the plain sum of the channels, added as int so it cannot wrap at 256. Equal
    // sums may stand in either order.
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(sorted[i - 1].r + sorted[i - 1].g + sorted[i - 1].b, sorted[i].r + sorted[i].g + sorted[i].b) << i;
    const SxImageRgbaBytes untouched = gradient(200, 150);
    EXPECT_TRUE(sameBytes(image, untouched));
}

TEST(ColourQuantise, NoResultLeavesThePictureAndAnEmptyPalette)
{
    // The library refuses a picture this wide (its float rows would overflow): the palette is
    // learnt from the sample, but the remap cannot run, so nothing may be written back.
    const int wide = (1 << 23) + 1;
    // One row keeps the memory near 32 MB, at four bytes for each of 8388609 pixels.
    SxImageRgbaBytes image(wide, 1);
    ASSERT_NE(image.data, nullptr);
    // The pattern depends on x alone, so it can be worked out again afterwards without holding a
    // second copy of the picture.
    for (int x = 0; x < wide; ++x)
        image.setPixel(sxPackColour(uint8_t(x), uint8_t(x >> 3), uint8_t(x >> 7), uint8_t(x >> 11)), x, 0);
    // Far smaller than the picture, which is acceptable only because a failed quantisation must
    // not write indices.
    SxImageAlphaByte indices(4, 1);
    indices.fill(77);
    const std::vector<SxPixel> palette = quantizeImage(image, 16, true, &indices);
    EXPECT_TRUE(palette.empty());
    // The loop ends at the first difference and reports once, not once for each of millions of
    // pixels.
    bool unchanged = true;
    for (int x = 0; x < wide && unchanged; ++x)
        unchanged = image.getPixel(x, 0).toPacked() ==
                    sxPackColour(uint8_t(x), uint8_t(x >> 3), uint8_t(x >> 7), uint8_t(x >> 11));
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(indices.data[0], 77);

    // Empty pictures and palette sources give nothing and change nothing.
    SxImageRgbaBytes empty;
    EXPECT_TRUE(quantizeImage(empty, 8, false).empty());
    EXPECT_TRUE(learnPalette(empty, 8, true, 6).empty());
    SxImageRgbaBytes small = noiseImage(10, 10, 1);
    // Here the picture is valid and only the palette source is empty, which must still leave the
    // picture as it was.
    EXPECT_TRUE(quantizeImageWithPaletteFrom(small, 8, false, empty).empty());
    EXPECT_TRUE(sameBytes(small, noiseImage(10, 10, 1)));
}
