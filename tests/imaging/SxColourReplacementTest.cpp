// Colour replacement: distinct colours, nearest palette colours (also on two threads), the palette
// path and hue replacement.
#include "imaging/SxColourReplacement.h"
#include "imaging/SxIntColourModels.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cstdlib>

using imagingtest::sameBytes;

namespace
{
constexpr uint32_t red = sxPackColour(255, 255, 0, 0);
constexpr uint32_t green = sxPackColour(255, 0, 255, 0);
constexpr uint32_t blue = sxPackColour(255, 0, 0, 255);
constexpr uint32_t black = sxPackColour(255, 0, 0, 0);
constexpr uint32_t white = sxPackColour(255, 255, 255, 255);

// Pixels are listed row by row: in a 3 x 2 image the fourth, i = 3, lands at (0, 1). The list
// should hold w * h entries, since a longer one would run past the last row.
SxImageRgbaBytes imageOf(int w, int h, std::initializer_list<uint32_t> pixels)
{
    SxImageRgbaBytes image(w, h);
    int i = 0;
    for (const uint32_t p : pixels)
    {
        image.setPixel(p, i % w, i / w);
        ++i;
    }
    return image;
}
} // namespace

TEST(SxColourReplacement, DistinctColoursInOrderOfFirstAppearance)
{
    const uint32_t halfRed = sxPackColour(128, 255, 0, 0); // differs from red only in alpha
    const SxImageRgbaBytes image = imageOf(3, 2, {green, red, green, halfRed, red, blue});
    const SxPalette colours = collectUniqueColours(image);
    // The second green and the second red add nothing, so six pixels give four entries.
    EXPECT_EQ(colours, (SxPalette{green, red, halfRed, blue}));
    // The lookup compares the whole packed value: halfRed is found at 2, not at red's place 1.
    EXPECT_EQ(findColourIndex(colours, halfRed), 2);
    EXPECT_EQ(findColourIndex(colours, blue), 3);
    EXPECT_EQ(findColourIndex(colours, white), -1);
    EXPECT_TRUE(collectUniqueColours(SxImageRgbaBytes()).empty());
}

TEST(SxColourReplacement, NearestPaletteColourByWeightedDistance)
{
    struct Case
    {
        const char* name;
        SxPalette palette;
        uint32_t pixel;
        int expected;
    };
    // In the alpha case each channel is 10 away from the first entry and 215 from white, so the
    // first wins although its alpha is 0 against 255. An empty palette gives -1, which must be
    // ruled out before the result is used as an index.
    const Case cases[] = {
        {"exact colour", {red, green, blue}, green, 1},
        // Green weighs most: a green step of 60 costs more than a blue step of 200.
        {"weights", {sxPackColour(255, 0, 60, 0), sxPackColour(255, 0, 0, 200)}, black, 1},
        {"ties go to the first", {sxPackColour(255, 10, 0, 0), sxPackColour(255, 10, 0, 0)}, black, 0},
        {"alpha is not compared", {sxPackColour(0, 50, 50, 50), white}, sxPackColour(255, 40, 40, 40), 0},
        {"empty palette", {}, red, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestPaletteIndex(c.palette, c.pixel), c.expected) << c.name;
}

TEST(SxColourReplacement, ReplacingColoursByCase)
{
    const SxImageRgbaBytes photo = imagingtest::noiseImage(13, 9, 3);
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "single");
        // Both functions share one signature, so the same checks run on each. The palette is
        // passed by reference because sorting reorders the caller's own list.
        auto replace = [&](SxImageRgbaBytes& image, SxPalette& palette, bool sort)
        { threaded ? replaceColorsThreaded(image, palette, sort) : replaceColorsInImage(image, palette, sort); };

        // One colour paints everything, alpha included.
        const uint32_t only = sxPackColour(40, 1, 2, 3);
        SxPalette one{only};
        SxImageRgbaBytes painted(photo);
        replace(painted, one, false);
        // The whole packed value is compared: alpha 40 replaces the alpha the pixel had.
        for (int i = 0; i < 13 * 9; ++i)
            ASSERT_EQ(painted.getPixel(i % 13, i / 13).toPacked(), only);

        // Sorting orders the caller's palette by luma, darkest first.
        SxPalette sorted{white, red, black, blue, green};
        SxImageRgbaBytes image(photo);
        replace(image, sorted, true);
        // Blue carries the least luma of the three primaries and green the most, so the order is
        // not that of the channels.
        EXPECT_EQ(sorted, (SxPalette{black, blue, red, green, white}));
        for (int i = 0; i < 13 * 9; ++i)
        {
            const uint32_t p = photo.getPixel(i % 13, i / 13).toPacked();
            // The expected colour is looked up in the palette as it stands after sorting. With
            // five entries the index cannot be -1, so the cast holds.
            ASSERT_EQ(image.getPixel(i % 13, i / 13).toPacked(), sorted[size_t(nearestPaletteIndex(sorted, p))]);
        }

        // Sorting is asked for here as well, so an empty list has to pass through that step too.
        SxPalette empty;
        SxImageRgbaBytes untouched(photo);
        replace(untouched, empty, true);
        EXPECT_TRUE(sameBytes(untouched, photo));
    }
}

TEST(SxColourReplacement, ThreadedReplacementEqualsTheSingleOne)
{
    SxPalette palette;
    // Each entry has its own alpha, from 255 down to 240, so a thread that picked another entry or
    // lost its alpha would show. The largest products, 240 and 195, stay within a byte.
    for (int i = 0; i < 16; ++i)
        palette.push_back(sxPackColour(uint8_t(255 - i), uint8_t(i * 16), uint8_t(255 - i * 13), uint8_t(i * 7)));
    // Heights 1, 3 and 17 do not divide evenly between two threads, and a single row leaves one of
    // them without work. A row missed or done twice at the split is most likely to show here.
    for (const int height : {1, 2, 3, 17, 120})
    {
        SCOPED_TRACE(height);
        const SxImageRgbaBytes photo = imagingtest::noiseImage(31, height, unsigned(height));
        SxImageRgbaBytes single(photo), threaded(photo);
        replaceColorsInImage(single, palette, false);
        replaceColorsThreaded(threaded, palette, false);
        EXPECT_TRUE(sameBytes(single, threaded));
    }
}

TEST(SxColourReplacement, ProjectionOntoThePalettePath)
{
    // The path has a right angle at (200, 0, 0): red rises along the first segment, green along
    // the second.
    const SxPalette path{black, sxPackColour(255, 200, 0, 0), sxPackColour(255, 200, 200, 0)};
    struct Case
    {
        const char* name;
        uint32_t colour, expected;
        int segment;
    };
    // The segment number is the index of the colour that ends it, so the first is 1. (100, 0, 90)
    // lies 90 from the first segment at (100, 0, 0) and about 135 from the corner, so it drops to
    // the former.
    const Case cases[] = {
        {"on the first segment stays (opaque)", sxPackColour(0, 100, 0, 0), sxPackColour(255, 100, 0, 0), 1},
        {"on the second segment", sxPackColour(255, 200, 50, 0), sxPackColour(255, 200, 50, 0), 2},
        {"off the path goes to its nearest point", sxPackColour(255, 100, 0, 90), sxPackColour(255, 100, 0, 0), 1},
        {"beyond the end clamps to the last colour", sxPackColour(255, 250, 250, 0), sxPackColour(255, 200, 200, 0), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The projection overwrites its argument, and the case is const.
        uint32_t colour = c.colour;
        EXPECT_EQ(projectOntoPalettePath(path, colour), c.segment);
        EXPECT_EQ(colour, c.expected);
    }
    uint32_t colour = red;
    // A single colour makes no segment: the result is 0 and the colour stays as it was, not moved
    // to blue.
    EXPECT_EQ(projectOntoPalettePath({blue}, colour), 0);
    EXPECT_EQ(colour, red);
}

TEST(SxColourReplacement, MappingToThePathDithersByAFewSteps)
{
    const SxPalette path{black, white};
    const SxImageRgbaBytes photo = imagingtest::noiseImage(20, 10, 8);
    SxImageRgbaBytes mapped(photo);
    mapToPalettePath(mapped, path);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
        {
            uint32_t projected = photo.getPixel(x, y).toPacked();
            projectOntoPalettePath(path, projected);
            // The projected colour is the centre of the dither, so the steps are measured from it
            // and not from the photo.
            const SxPixel p = mapped.getPixel(x, y), q = SxPixel::fromPacked(projected);
            for (const int step : {p.r - q.r, p.g - q.g, p.b - q.b})
            {
                // For a channel at 100, trunc(98.5) is 98, a drop of two.
                EXPECT_GE(step, -2); // trunc(p - 1.5) may drop two
                EXPECT_LE(step, 1);
            }
            // Projection makes a colour opaque, yet the mapped picture keeps its own alpha, so
            // this compares with the photo.
            EXPECT_EQ(p.a, photo.getPixel(x, y).a);
        }
    SxImageRgbaBytes untouched(photo);
    // One colour gives no segment to map to, so the picture is left alone.
    mapToPalettePath(untouched, {red});
    EXPECT_TRUE(sameBytes(untouched, photo));
}

TEST(SxColourReplacement, NearestHueOnTheCircle)
{
    struct Case
    {
        std::vector<int> hues;
        int hue, expected;
    };
    // From 350, hue 10 is 20 away across 0 and hue 200 is 150 away. At 100 the distances are 90
    // and 100, at 106 they are 96 and 94, so the choice flips. Hue 180 is 90 from both 90 and 270,
    // and the first wins. An empty list returns the hue unchanged.
    const Case cases[] = {
        {{10, 200}, 350, 10}, {{10, 200}, 100, 10}, {{10, 200}, 106, 200},
        {{90, 270}, 180, 90}, {{359}, 0, 359},      {{}, 123, 123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestHue(c.hues, c.hue), c.expected) << c.hue;
}

TEST(SxColourReplacement, ReplacingHuesKeepsSaturationValueAndAlpha)
{
    const SxImageRgbaBytes photo = imagingtest::noiseImage(17, 11, 5);
    SxImageRgbaBytes image(photo);
    replaceHuesFromList({120, 300}, image);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x)
        {
            const SxPixel before = photo.getPixel(x, y), after = image.getPixel(x, y);
            // The conversions work in place: these hold red, green and blue first, then hue,
            // saturation and value.
            int h = before.r, s = before.g, v = before.b;
            rgbToHsvInt(h, s, v);
            int expectedHue = nearestHue({120, 300}, h), es = s, ev = v;
            // After this call the three variables hold red, green and blue again, whatever their
            // names say. Expected pixels take the same integer round trip as the image, so
            // rounding losses agree and an exact comparison works.
            hsvToRgbInt(expectedHue, es, ev);
            EXPECT_EQ(after.toPacked(), sxPackColour(before.a, uint8_t(expectedHue), uint8_t(es), uint8_t(ev)));
        }

    // A red pixel turns green; grey has no hue to change.
    SxImageRgbaBytes small = imageOf(2, 1, {sxPackColour(9, 200, 0, 0), sxPackColour(255, 90, 90, 90)});
    // The palette colour gives only its hue, 120. Red at hue 0 becomes (0, 200, 0) with its value
    // and its alpha of 9 kept.
    replaceHuesFromPalette({green}, small);
    EXPECT_EQ(small.getPixel(0, 0).toPacked(), sxPackColour(9, 0, 200, 0));
    EXPECT_EQ(small.getPixel(1, 0).toPacked(), sxPackColour(255, 90, 90, 90));

    SxImageRgbaBytes untouched(photo);
    replaceHuesFromList({}, untouched);
    replaceHuesFromPalette({}, untouched);
    EXPECT_TRUE(sameBytes(untouched, photo));
}
