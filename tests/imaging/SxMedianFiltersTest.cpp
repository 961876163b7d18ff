/*
 * Compares the median filters byte for byte with a slow reference that gathers each window and
 * picks its middle value. Mask and colour filters are held to that reference first, over radii
 * from 0 to far beyond the image. The threaded versions are then compared with the plain filters,
 * and the striped one with itself under two budgets. Random and textured inputs come from seeds,
 * so a failure repeats, and a few tiny pictures have results that can be worked out by hand.
 */
#include "imaging/SxMedianFilters.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace imagingtest;

namespace
{
/** The median by sorting the clamped window: the (t + 1)-th smallest, t = 2r(r + 1). */
uint8_t sortedWindowMedian(const uint8_t* data, int w, int h, int channels, int channel, int x, int y, int r)
{
    std::vector<uint8_t> window;
    window.reserve(size_t(2 * r + 1) * size_t(2 * r + 1));
    // Clamping the coordinates repeats the edge pixels, so the window holds (2r + 1) squared
    // values wherever it lies, even when it is larger than the image.
    for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i)
            window.push_back(
                data[(size_t(std::clamp(j, 0, h - 1)) * w + std::clamp(i, 0, w - 1)) * channels + channel]);
    // The middle index of an odd count: for r = 1 there are 9 values and t = 2 x 2 = 4, the fifth
    // smallest.
    const size_t t = size_t(2 * r) * size_t(r + 1);
    // Puts just the t-th value in its sorted place, which is all that is read and costs less than
    // a full sort.
    std::nth_element(window.begin(), window.begin() + long(t), window.end());
    return window[t];
}

/** A mask with structure at several scales, so medians of every radius change something. */
SxImageAlphaByte texturedMask(int w, int h, unsigned seed)
{
    SxImageAlphaByte mask = noiseMask(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t& v = mask.data[y * w + x];
            // The three parts reach at most 63 + 120 + 59 = 242, so the sum fits a byte and the
            // pattern never wraps.
            v = uint8_t((v / 4) + ((x / 37 + y / 23) % 2) * 120 + (x * 60) / w);
        }
    return mask;
}

// Checks chosen columns on about seven or more rows, because the reference is far too slow for
// every pixel at large radii. The step is held at 1 or more; an image of 2 rows would otherwise
// give a step of 0 and loop for ever.
void expectSortedMedian(const SxImageAlphaByte& input, const SxImageAlphaByte& out, int r,
                        const std::vector<int>& columns)
{
    for (int y = 0; y < input.height; y += std::max(1, input.height / 7))
        for (int x : columns)
            ASSERT_EQ(out.data[y * input.width + x],
                      sortedWindowMedian(input.data, input.width, input.height, 1, 0, x, y, r))
                << "r " << r << " at " << x << "," << y << " of " << input.width << " x " << input.height;
}
} // namespace

TEST(MedianFilters, MaskMediansEqualTheSortedWindowForAnyRadiusAndWidth)
{
    // 481 columns fill one stripe exactly; 1000 needs several; the radii go past the stripe budget
    // (r > 240) and past the image (2r + 1 > width).
    for (int width : {481, 1000})
    {
        const SxImageAlphaByte input = texturedMask(width, 9, unsigned(width));
        // With a radius of 240, column 240 is the first whose window no longer passes the left
        // edge, and width - 241 the last whose window stays within the right one. The columns
        // beside them test the change to repeated edge pixels.
        const std::vector<int> columns{0, 1, 239, 240, 241, 480, width / 2, width - 241, width - 2, width - 1};
        for (int r : {0, 1, 2, 7, 50, 240, 241, 300})
        {
            SxImageAlphaByte out(width, 9);
            medianFilterAlpha(input, out, r);
            expectSortedMedian(input, out, r, columns);
        }
    }
    // At radius 100 the window has 201 x 201 values drawn from six pixels, so nearly all of them
    // are repeats.
    const SxImageAlphaByte tiny = texturedMask(3, 2, 4);
    for (int r : {1, 5, 100})
    {
        SxImageAlphaByte out(3, 2);
        medianFilterAlpha(tiny, out, r);
        expectSortedMedian(tiny, out, r, {0, 1, 2});
    }
}

TEST(MedianFilters, ColourMediansWorkEachChannelAndKeepBytesAcrossPaths)
{
    const SxImageRgbaBytes input = noiseImage(61, 33, 7);
    // Radius 40 makes a window of 81, wider and taller than the 61 x 33 image.
    for (int r : {0, 1, 3, 40})
    {
        SxImageRgbaBytes out(61, 33);
        medianFilterColor(input, out, r);
        for (int y = 0; y < 33; y += 4)
            for (int x = 0; x < 61; x += 3)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(out.getLinePointer(y)[x * 4 + c], sortedWindowMedian(input.data, 61, 33, 4, c, x, y, r))
                        << "r " << r << " channel " << c << " at " << x << "," << y;
        expectEveryPathAgrees(
            input, [r](const SxImageRgbaBytes& s, SxImageRgbaBytes& d) { medianFilterColor(s, d, r); },
            "colour median");
    }
    // Narrow stripes (a small budget) give the same bytes as one stripe.
    const SxImageAlphaByte mask = texturedMask(200, 30, 2);
    SxImageAlphaByte oneStripe(200, 30), narrow(200, 30);
    medianFilterStriped(mask.data, oneStripe.data, 200, 30, 200, 200, 4, 1, 1 << 20);
    // Only the budget differs from the call above, 21760 against 1048576, so unequal bytes would
    // point to the seams between stripes.
    medianFilterStriped(mask.data, narrow.data, 200, 30, 200, 200, 4, 1, 1088 * 20);
    EXPECT_TRUE(sameBytes(oneStripe, narrow));
}

TEST(MedianFilters, SpotsVanishAndCornersRepeatTheirEdges)
{
    SxImageAlphaByte spot(9, 9);
    spot.fill(20);
    spot.data[4 * 9 + 4] = 250;
    // Filters in place. The spot is one value of nine in any window, so the fifth smallest is
    // always 20.
    medianFilterAlpha(spot, spot, 1);
    EXPECT_EQ(spot.data[4 * 9 + 4], 20);

    // Corner with r = 1: own value four times, the two neighbours twice, the diagonal once.
    SxImageAlphaByte corner(3, 3);
    const uint8_t values[9] = {50, 10, 0, 10, 90, 0, 0, 0, 0};
    std::copy(values, values + 9, corner.data);
    SxImageAlphaByte out(3, 3);
    medianFilterAlpha(corner, out, 1);
    EXPECT_EQ(out.data[0], 50); // {10, 10, 10, 10, 50, 50, 50, 50, 90}: the fifth is 50
}

TEST(MedianFilters, TwoBandSplitsEqualTheSingleFilterAtEveryHeight)
{
    // Odd heights cannot be halved evenly, and many radii here exceed the height, so a band
    // depends on the original rows of the other one.
    for (int height : {1, 2, 3, 5, 8, 17, 40})
        for (int r : {0, 1, 3, 9, 25})
        {
            const SxImageAlphaByte mask = texturedMask(23, height, unsigned(height + r));
            // The threaded filter overwrites its argument, so it is given a copy while the mask
            // stays as input for the plain one.
            SxImageAlphaByte single(23, height), split(mask);
            medianFilterAlpha(mask, single, r);
            medianFilterAlphaThreaded(split, r);
            EXPECT_TRUE(sameBytes(single, split)) << "height " << height << " r " << r;

            const SxImageRgbaBytes colour = noiseImage(11, height, unsigned(height * 3 + r));
            SxImageRgbaBytes singleColour(11, height), splitColour(colour);
            medianFilterColor(colour, singleColour, r);
            medianFilterColorThreaded(splitColour, r);
            EXPECT_TRUE(sameBytes(singleColour, splitColour)) << "height " << height << " r " << r;
        }
}

TEST(MedianFilters, ClampedColourMedianKeepsTheCentreAlpha)
{
    const SxImageRgbaBytes input = noiseImage(29, 17, 12);
    struct Case
    {
        float radius;
        int r; // -1: the destination is a copy of the source
    };
    // The radius is rounded to the nearest whole number, 2.5 going up to 3. Zero and negative
    // radii copy the source, and so does 5.7, while 5.6 still filters with 6.
    const Case cases[] = {{1.0f, 1}, {2.5f, 3}, {1.4f, 1}, {0.4f, 0}, {0.0f, -1}, {-2.0f, -1}, {5.7f, -1}, {5.6f, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radius);
        SxImageRgbaBytes out(29, 17), inPlace(input);
        medianFilterRgbClamped(input, out, c.radius);
        // The in-place run must still see unfiltered neighbours, or its bytes would drift from
        // those of the separate destination.
        medianFilterRgbClamped(inPlace, inPlace, c.radius);
        EXPECT_TRUE(sameBytes(out, inPlace));
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 29; ++x)
                for (int channel = 0; channel < 4; ++channel)
                {
                    // Alpha is never filtered. A radius rounded to 0 has a window of one pixel, so
                    // it shares the expectation of the plain copy.
                    const uint8_t expected = channel == 0 || c.r <= 0
                                                 ? input.data[(size_t(y) * 29 + size_t(x)) * 4 + size_t(channel)]
                                                 : sortedWindowMedian(input.data, 29, 17, 4, channel, x, y, c.r);
                    ASSERT_EQ(out.data[(size_t(y) * 29 + size_t(x)) * 4 + size_t(channel)], expected)
                        << x << "," << y << " channel " << channel;
                }
    }

    // Radius 1 removes a lone bright pixel from a flat area.
    SxImageRgbaBytes flat(9, 9);
    flat.fill(sxPackColour(255, 40, 50, 60));
    flat.setPixel(sxPackColour(17, 255, 255, 255), 4, 4);
    medianFilterRgbClamped(flat, flat, 1.0f);
    // The colours come from the eight flat neighbours, but the pixel keeps its own alpha of 17.
    EXPECT_EQ(flat.getPixel(4, 4).toPacked(), sxPackColour(17, 40, 50, 60));
}
