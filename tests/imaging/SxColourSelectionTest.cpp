// Selection masks from colours and hues, and swatch layouts.
#include "imaging/SxColourSelection.h"
#include "strokes/SpriteSheet.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <string>

using imagingtest::sameBytes;

namespace
{
/** A row of pixels, one per colour. */
SxImageRgbaBytes rowOf(std::initializer_list<uint32_t> colours)
{
    SxImageRgbaBytes image(int(colours.size()), 1);
    int x = 0;
    for (const uint32_t c : colours)
        image.setPixel(c, x++, 0);
    return image;
}

std::vector<uint8_t> valuesOf(const SxImageAlphaByte& mask)
{
    // Two pointers pick the range constructor, which copies the bytes. This relies on the rows
    // lying one after another without padding.
    return {mask.data, mask.data + size_t(mask.width) * size_t(mask.height)};
}

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return sxPackColour(255, r, g, b);
}
} // namespace

TEST(SxColourSelection, ColourDistanceSelectsWithinTheTolerance)
{
    const SxImageRgbaBytes image = rowOf({rgb(100, 100, 100), rgb(104, 96, 100), rgb(105, 100, 100), 0});
    struct Case
    {
        int tolerance;
        std::vector<uint8_t> expected;
    };
    // The distance is the largest channel difference and must be below the tolerance: (104, 96,
    // 100) is 4 away and passes at 5, (105, 100, 100) is 5 away and needs 6, and 0 selects
    // nothing. Pixels outside get 255 - 200 = 55, so the old 9 is overwritten everywhere.
    const Case cases[] = {
        {0, {55, 55, 55, 55}}, {1, {200, 55, 55, 55}}, {5, {200, 200, 55, 55}}, {6, {200, 200, 200, 55}}};
    for (const Case& c : cases)
    {
        SxImageAlphaByte mask = imagingtest::filledMask(4, 1, 9);
        selectByColourDistance(image, mask, rgb(100, 100, 100), c.tolerance, 200);
        EXPECT_EQ(valuesOf(mask), c.expected) << c.tolerance;
    }
    // The mask is half as wide as the image, so the last two pixels have nowhere to go and must be
    // skipped.
    SxImageAlphaByte smaller = imagingtest::filledMask(2, 1, 9); // worked over the overlap
    selectByColourDistance(image, smaller, rgb(100, 100, 100), 5, 200);
    EXPECT_EQ(valuesOf(smaller), (std::vector<uint8_t>{200, 200}));
}

TEST(SxColourSelection, HueSelectsSaturatedPixelsNearTheHue)
{
    // Hues 355, 5, 20 and 180 at full saturation, then a reddish grey of saturation 50 or less.
    const SxImageRgbaBytes image =
        rowOf({rgb(255, 0, 21), rgb(255, 21, 0), rgb(255, 85, 0), rgb(0, 255, 255), rgb(200, 161, 161), 0});
    struct Case
    {
        int hue, tolerance;
        std::vector<uint8_t> expected;
    };
    // The limit is exclusive here too: 355 is missed at tolerance 10 and taken at 11. The greyish
    // pixel has hue 0 yet stays out in the third case, because its saturation is about 50.
    const Case cases[] = {
        {5, 11, {255, 255, 7, 7, 7, 7}}, // 355 is 10 away from 5 across 0
        {5, 10, {7, 255, 7, 7, 7, 7}},
        {0, 21, {255, 255, 255, 7, 7, 7}},
        {180, 1, {7, 7, 7, 255, 7, 7}},
    };
    for (const Case& c : cases)
    {
        // Pixels outside the hue keep the 7, so calls can add to one selection;
        // selectByColourDistance writes every pixel instead.
        SxImageAlphaByte mask = imagingtest::filledMask(6, 1, 7); // not cleared first
        selectByHue(image, mask, c.hue, c.tolerance, 255);
        EXPECT_EQ(valuesOf(mask), c.expected) << c.hue << " +- " << c.tolerance;
    }
}

TEST(SxColourSelection, LabDistanceSelectsNearAnyListedColour)
{
    const SxImageRgbaBytes image = rowOf({rgb(200, 30, 30), rgb(205, 32, 28), rgb(30, 30, 200), rgb(128, 128, 128)});
    SxImageAlphaByte mask = imagingtest::filledMask(4, 1, 3);
    // One near match in the list is enough: the first two pixels are close to the red, the last to
    // the grey, and the blue is far from both. Pixels outside keep their 3.
    selectByLabDistance(image, mask, {rgb(200, 30, 30), rgb(128, 128, 130)}, 5.0f);
    EXPECT_EQ(valuesOf(mask), (std::vector<uint8_t>{255, 255, 3, 255}));

    // The same from an image already in L*a*b*.
    SxImageRgbaFloat lab(4, 1);
    // A pixel takes four floats, hence the step of x * 4.
    for (int x = 0; x < 4; ++x)
        argbPixelToLab(image.getPixel(x, 0).toPacked(), lab.getLinePointer(0) + x * 4);
    SxImageAlphaByte fromLab = imagingtest::filledMask(4, 1, 3);
    selectByLabDistanceFromLab(lab, fromLab, {rgb(200, 30, 30), rgb(128, 128, 130)}, 5.0f);
    EXPECT_TRUE(sameBytes(fromLab, mask));

    // The limit of 500 is very wide, so it is the empty list alone that keeps the mask unchanged.
    SxImageAlphaByte untouched = imagingtest::filledMask(4, 1, 3);
    selectByLabDistance(image, untouched, {}, 500.0f);
    selectByLabDistanceFromLab(lab, untouched, {}, 500.0f);
    EXPECT_EQ(valuesOf(untouched), (std::vector<uint8_t>{3, 3, 3, 3}));
}

TEST(SxColourSelection, HueAndDarknessNeedBoth)
{
    const SxImageRgbaBytes image = rowOf({rgb(120, 10, 10), rgb(255, 200, 200), rgb(10, 10, 120), rgb(0, 0, 0)});
    struct Case
    {
        std::vector<uint32_t> colours;
        float limit;
        std::vector<uint8_t> expected;
    };
    // The first two pixels share hue 0, but the pale one is too light at 0.5 and comes in only at
    // 0.9. Blue is dark enough in each case and waits for its hue to be listed. Pixels outside get
    // 255 - 250 = 5, even with no colours, so the 99 never survives.
    const Case cases[] = {
        {{rgb(255, 0, 0)}, 0.5f, {250, 5, 5, 250}}, // black's hue is 0 too
        {{rgb(255, 0, 0), rgb(0, 0, 255)}, 0.5f, {250, 5, 250, 250}},
        {{rgb(255, 0, 0)}, 0.9f, {250, 250, 5, 250}},
        {{}, 1.0f, {5, 5, 5, 5}},
    };
    for (const Case& c : cases)
    {
        SxImageAlphaByte mask = imagingtest::filledMask(4, 1, 99);
        selectByHueAndDarkness(image, mask, c.colours, 10, c.limit, 250);
        EXPECT_EQ(valuesOf(mask), c.expected);
    }
}

TEST(SxColourSelection, SwatchGridsAreNearSquare)
{
    struct Case
    {
        int count, columns, rows;
    };
    // A count of 5 leaves one of six cells spare and 10 leaves two of twelve, while 1, 9 and 12
    // fill their grids.
    const Case cases[] = {{1, 1, 1}, {5, 2, 3}, {9, 3, 3}, {10, 3, 4}, {12, 4, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        std::vector<uint32_t> colours;
        // Reds from 10 upwards differ from each other and from the black of spare cells, so a
        // swatch in the wrong cell shows.
        for (int i = 0; i < c.count; ++i)
            colours.push_back(rgb(uint8_t(10 + i), 0, 0));
        SxImageRgbaBytes image(120, 60);
        drawColourSwatchGrid(image, colours);
        // These divisions leave no remainder for any of the cases, so cell corners can be computed
        // exactly.
        const int w = 120 / c.columns, h = 60 / c.rows;
        for (int k = 0; k < c.rows; ++k)
            for (int i = 0; i < c.columns; ++i)
            {
                // Cells fill row by row. With 5 colours in 2 columns, the cell at i = 1, k = 2 has
                // index 5, which is past the list and must be opaque black.
                const int index = i + k * c.columns;
                const uint32_t expected = index < c.count ? colours[size_t(index)] : rgb(0, 0, 0);
                EXPECT_EQ(image.getPixel(i * w + w / 2, k * h + h / 2).toPacked(), expected) << i << "," << k;
                // The corner is checked as well as the centre, so a swatch shifted by a single
                // pixel is noticed.
                EXPECT_EQ(image.getPixel(i * w, k * h).toPacked(), expected);
            }
    }
    const SxImageRgbaBytes photo = imagingtest::noiseImage(10, 10, 1);
    SxImageRgbaBytes untouched(photo);
    drawColourSwatchGrid(untouched, {});
    EXPECT_TRUE(sameBytes(untouched, photo));
}

TEST(SxColourSelection, SwatchColumnsHoldElevenEach)
{
    std::vector<uint32_t> colours;
    // Thirteen colours fill one column of eleven and start a second with two.
    for (int i = 0; i < 13; ++i)
        colours.push_back(rgb(uint8_t(100 + i), 1, 2));
    SxImageRgbaBytes image(200, 150); // swatches of 10 pixels
    layoutSwatchColumns(image, colours);
    EXPECT_EQ(image.getPixel(5, 5).toPacked(), colours[0]);
    // The eleventh swatch covers rows 100 to 109, so this is near its middle and still in the
    // first column.
    EXPECT_EQ(image.getPixel(5, 105).toPacked(), colours[10]);
    EXPECT_EQ(image.getPixel(15, 5).toPacked(), colours[11]); // the 12th tops the second column
    EXPECT_EQ(image.getPixel(15, 15).toPacked(), colours[12]);
    // Nothing is drawn in the third column, so it keeps the zero of a new image; unlike the grid,
    // spare room is not painted black.
    EXPECT_EQ(image.getPixel(25, 5).toPacked(), 0u);

    const SxImageRgbaBytes narrow = imagingtest::noiseImage(19, 5, 2); // swatches narrower than a pixel
    SxImageRgbaBytes untouched(narrow);
    // With no whole pixel for a swatch, nothing may be drawn, although the list has colours.
    layoutSwatchColumns(untouched, colours);
    EXPECT_TRUE(sameBytes(untouched, narrow));
}
