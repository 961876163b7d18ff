// Bevel and torn-edge cut-outs: the mask times the source's alpha, the plain and straight styles'
// exact bands, the torn edge's irregular line even at roughness 0, the edge output and height
// field of torn paper, zero masks and unknown styles, sizes that do not match, and the relief
// lighting with and without its texture.
#include "imaging/SxBevelEdge.h"
#include "ImagingTestImages.h"

#include "foundation/SxContentBundle.h"
#include "imaging/SxShading.h"
#include "tests/foundation/TestAppDelegate.h"

#include <gtest/gtest.h>

#include <set>

using namespace imagingtest;

namespace
{
// Passed by render as the edge colour. It is opaque, so the band tests can compare a paper pixel
// with it exactly instead of working out a blend.
constexpr uint32_t white = sxPackColour(255, 250, 248, 240);

/** A picture of colour noise, opaque. */
SxImageRgbaBytes opaquePicture(int w, int h)
{
    SxImageRgbaBytes image = noiseImage(w, h, 9);
    // Alpha is the first of a pixel's four bytes. It is forced to 255 because the mask gets
    // multiplied by it, and noisy alpha would make holes in the cut-out.
    for (int i = 0; i < w * h; ++i)
        image.data[i * 4] = 255;
    return image;
}

/** A filled rectangle in an otherwise empty mask. */
SxImageAlphaByte rectangleMask(int w, int h, int left, int top, int right, int bottom)
{
    // The right and bottom arguments name the last filled column and row, so 10 to 89 in a 100
    // wide mask leaves ten empty columns on both sides.
    SxImageAlphaByte mask(w, h);
    mask.fillRect(float(left), float(top), float(right), float(bottom), 255);
    return mask;
}

/** Runs renderBevelEdge with the common settings. */
void render(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, SxImageAlphaByte& mask, int style,
            float size, float roughness, float scale, SxImageAlphaByte* edgeOutput = nullptr,
            SxFloatGrid* heights = nullptr, SxShading* shading = nullptr)
{
    // The height scale is fixed at 1 here, so a test that needs another one calls renderBevelEdge
    // itself. The helper takes the edge output before the heights, the reverse of the call below.
    renderBevelEdge(destination, source, mask, heights, edgeOutput, size, roughness, white, 7, style, 1.0f, scale,
                    false, shading, 1.0f);
}
} // namespace

TEST(BevelEdge, PlainStyleCopiesAnOpaqueSourceAndKeepsTheMask)
{
    const SxImageRgbaBytes source = opaquePicture(40, 30);
    SxImageRgbaBytes destination(40, 30);
    // The destination starts in another colour, so matching the source proves the pixels were
    // copied. Size and roughness are 0.5, yet the plain style must give the exact source.
    destination.fill(sxPackColour(255, 1, 2, 3));
    SxImageAlphaByte mask = filledMask(40, 30, 255);
    render(destination, source, mask, SxBevelEdgeStyle::plain, 0.5f, 0.5f, 1.0f);
    EXPECT_TRUE(sameBytes(destination, source));
    EXPECT_TRUE(sameBytes(mask, filledMask(40, 30, 255)));
}

TEST(BevelEdge, MaskIsMultipliedBySourceAlpha)
{
    struct Case
    {
        uint8_t mask, alpha, expected;
    };
    // The product is rounded to nearest, not cut off: 1 x 254 / 255 = 0.996 gives 1, while 3 x 40
    // / 255 = 0.47 gives 0 and 128 x 128 / 255 = 64.25 gives 64.
    const Case cases[] = {{255, 255, 255}, {255, 128, 128}, {128, 128, 64}, {200, 0, 0}, {1, 254, 1}, {3, 40, 0}};
    for (const Case& c : cases)
    {
        SxImageRgbaBytes source(4, 4);
        source.fill(sxPackColour(c.alpha, 90, 90, 90));
        SxImageRgbaBytes destination(4, 4);
        SxImageAlphaByte mask = filledMask(4, 4, c.mask);
        render(destination, source, mask, SxBevelEdgeStyle::plain, 0.0f, 0.0f, 1.0f);
        // Style 3 makes the mask A screened with B, both the multiplied mask: m + (255 - m) m / 255.
        const int m = c.expected;
        // Screening raises mid values and keeps the ends: 64 becomes 64 + 191 * 64 / 255 = 111,
        // while 0 stays 0 and 255 stays 255. Byte 5 is the pixel at (1, 1), clear of the image's
        // border.
        EXPECT_EQ(mask.data[5], uint8_t(m + (255 - m) * m / 255)) << int(c.mask) << " x " << int(c.alpha);
    }
}

TEST(BevelEdge, StraightBevelBandIsTheWidthTimesScale)
{
    // w = (size * 0.8 + 0.2) * 10 + 4: 6 at size 0, 14 at size 1; the picture shows from
    // scale * w pixels inside the mask's edge, the edge colour over the band before it.
    struct Case
    {
        float size, scale;
        int band;
    };
    // Traced for the last row: (0.5 * 0.8 + 0.2) * 10 + 4 = 10, and 10 * 1.5 = 15 pixels. The
    // other rows pair both ends of the size range with scales 1 and 2.
    const Case cases[] = {{0.0f, 1.0f, 6}, {1.0f, 1.0f, 14}, {0.0f, 2.0f, 12}, {1.0f, 2.0f, 28}, {0.5f, 1.5f, 15}};
    for (const Case& c : cases)
    {
        const SxImageRgbaBytes source = opaquePicture(100, 80);
        SxImageRgbaBytes destination(100, 80);
        SxImageAlphaByte mask = rectangleMask(100, 80, 10, 5, 89, 74);
        SxImageAlphaByte edge(100, 80);
        render(destination, source, mask, SxBevelEdgeStyle::straight, c.size, 0.0f, c.scale, &edge);
        // Row 40 lies 35 rows below the mask's top row and 34 above its last, more than the widest
        // band of 28. The top and bottom bands stay clear of it, and the loop sees just the left
        // one.
        const int y = 40;
        for (int x = 10; x < 50; ++x)
        {
            // With a band of 6 the columns 10 to 15 are paper and 16 is the first picture column.
            // The edge output and the painted colour must switch at that same column.
            const bool inBand = x < 10 + c.band;
            EXPECT_EQ(edge.getLinePointer(y)[x], inBand ? 255 : 0) << c.size << " @ " << c.scale << " x " << x;
            const uint32_t expected = inBand ? white : source.getPixel(x, y).toPacked();
            EXPECT_EQ(destination.getPixel(x, y).toPacked(), expected) << c.size << " @ " << c.scale << " x " << x;
        }
        EXPECT_EQ(destination.getPixel(5, y).toPacked(), 0u) << "outside the mask nothing is painted";
        // The mask covers paper and picture together: x = 30 is still band at size 1 and scale 2,
        // picture in the other cases, and 255 either way.
        EXPECT_EQ(mask.getLinePointer(y)[30], 255);
        EXPECT_EQ(mask.getLinePointer(y)[5], 0);
    }
}

TEST(BevelEdge, TornEdgeWandersEvenAtRoughnessZero)
{
    for (int style : {SxBevelEdgeStyle::tornWithRelief, SxBevelEdgeStyle::tornBothSides})
        for (float roughness : {0.0f, 1.0f})
        {
            const SxImageRgbaBytes source = opaquePicture(160, 200);
            SxImageRgbaBytes destination(160, 200);
            // The rectangle runs to the top, right and bottom of the image, so its left side at x
            // = 50 is the one outline that crosses the rows scanned below.
            SxImageAlphaByte mask = rectangleMask(160, 200, 50, 0, 159, 199);
            render(destination, source, mask, style, 0.6f, roughness, 1.0f);
            // Where the cut-out's outline crosses each row: a torn line moves from row to row.
            std::set<int> crossings;
            // Rows near the top and bottom are left out, so that whatever the tear does at the
            // image's ends has no influence on the count.
            for (int y = 20; y < 180; ++y)
            {
                const uint8_t* row = mask.getLinePointer(y);
                int x = 0;
                // The scan stops at column 159 at the latest. A row without a mask value of 128 or
                // more records 159 and then fails the upper limit of 90, so a vanished cut-out is
                // noticed too.
                while (x < 159 && row[x] < 128)
                    ++x;
                crossings.insert(x);
            }
            // Style 2 tears a band of 6 pixels, style 0 one of 19: a straight line would cross at one.
            EXPECT_GE(crossings.size(), style == 0 ? 4u : 2u) << "style " << style << " roughness " << roughness;
            EXPECT_GT(*crossings.begin(), 20) << "the tear stays near the mask's edge";
            EXPECT_LT(*crossings.rbegin(), 90);
        }
}

TEST(BevelEdge, TornPaperFillsEdgeOutputAndHeights)
{
    const SxImageRgbaBytes source = opaquePicture(160, 120);
    SxImageRgbaBytes destination(160, 120);
    destination.fill(sxPackColour(255, 30, 30, 30));
    SxImageAlphaByte mask = rectangleMask(160, 120, 30, 20, 129, 99);
    SxImageAlphaByte edge(160, 120);
    SxFloatGrid heights(160, 120);
    heights.data[0] = 9.0f; // cleared before the relief is drawn
    // Called directly because render fixes the height scale at 1. With a scale of 2 an unscaled
    // height of 1 would show up as a wrong value.
    renderBevelEdge(destination, source, mask, &heights, &edge, 0.5f, 0.5f, white, 3, SxBevelEdgeStyle::tornWithRelief,
                    2.0f, 1.0f, false, nullptr, 1.0f);

    int band = 0;
    for (int i = 0; i < 160 * 120; ++i)
        band += edge.data[i] > 0 ? 1 : 0;
    EXPECT_GT(band, 100) << "a band of paper shows around the picture";
    // (80, 60) is at least 39 pixels from every side of the rectangle, far enough in for the tear
    // not to reach it.
    EXPECT_EQ(edge.getLinePointer(60)[80], 0) << "the middle is picture, not edge";
    EXPECT_EQ(heights.data[0], 0.0f);
    EXPECT_FLOAT_EQ(heights.getLinePointer(60)[80], 2.0f) << "inside: full height times heightScale";
    // The two start at opposite ends of the expected range, so the scan has to find both a 0 and a
    // 2.0, and any value outside that range fails the exact comparisons below.
    float lowest = 2.0f, highest = 0.0f;
    for (size_t i = 0; i < heights.valueCount(); ++i)
    {
        lowest = std::min(lowest, heights.data[i]);
        highest = std::max(highest, heights.data[i]);
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 2.0f);
    // Without a shading the picture is painted but not lit: the middle is the source.
    EXPECT_EQ(destination.getPixel(80, 60).toPacked(), source.getPixel(80, 60).toPacked());
}

TEST(BevelEdge, ZeroMaskAndUnknownStylesPaintNothing)
{
    struct Case
    {
        int style;
        bool fullMask;
    };
    // The known styles get an empty mask and the unknown ones a full mask, so in each row exactly
    // one of the two reasons for painting nothing applies.
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {-1, true}, {99, true}};
    for (const Case& c : cases)
    {
        const SxImageRgbaBytes source = opaquePicture(50, 40);
        const SxImageRgbaBytes before = noiseImage(50, 40, 4);
        SxImageRgbaBytes destination(50, 40);
        destination.copyFrom(before);
        SxImageAlphaByte mask = filledMask(50, 40, c.fullMask ? 255 : 0);
        // Starting at 9 shows that the edge output is cleared and not just skipped. An unknown
        // style is therefore no plain early return: it zeroes the mask and the edge output and
        // leaves the destination alone.
        SxImageAlphaByte edge = filledMask(50, 40, 9);
        render(destination, source, mask, c.style, 0.5f, 0.5f, 1.0f, &edge);
        EXPECT_TRUE(sameBytes(destination, before)) << c.style;
        EXPECT_TRUE(sameBytes(mask, filledMask(50, 40, 0))) << c.style;
        EXPECT_TRUE(sameBytes(edge, filledMask(50, 40, 0))) << c.style;
    }
}

TEST(BevelEdge, ImagesOfOtherSizesAreWorkedOverTheOverlap)
{
    for (int style : {0, 1, 2, 3})
    {
        const SxImageRgbaBytes source = opaquePicture(30, 20);
        SxImageRgbaBytes destination(35, 25);
        destination.fill(sxPackColour(255, 5, 6, 7));
        // Mask, source, destination, edge output and height field all differ in size, and the area
        // they share is 10 x 20. Any loop that took its limits from one image alone would run past
        // another.
        SxImageAlphaByte mask = filledMask(40, 30, 255);
        SxImageAlphaByte edge(20, 40);
        SxFloatGrid heights(10, 50);
        SxShading shading;
        render(destination, source, mask, style, 0.3f, 0.5f, 1.0f, &edge, &heights, &shading);
        // (32, 22) exists in the 35 x 25 destination but lies beyond the 30 x 20 source, so its
        // fill colour must survive.
        EXPECT_EQ(destination.getPixel(32, 22).toPacked(), sxPackColour(255, 5, 6, 7)) << style;
        EXPECT_EQ(mask.getLinePointer(25)[35], 0) << "no source there: style " << style;
        // Here the row exists in the source and the column does not, while (35, 25) above is
        // outside in both directions. The mask was 255 at both places and must be cleared.
        EXPECT_EQ(mask.getLinePointer(5)[38], 0) << style;
    }
    // Bad numbers change nothing.
    const SxImageRgbaBytes source = opaquePicture(20, 20);
    SxImageRgbaBytes destination(20, 20);
    SxImageAlphaByte mask = filledMask(20, 20, 255);
    // NAN makes every ordered comparison false, so a guard written as scale <= 0 would let it
    // pass. The same images go through all the bad calls, so one change in any of them shows at
    // the end.
    for (float scale : {0.0f, -1.0f, NAN})
        render(destination, source, mask, 0, 0.5f, 0.5f, scale);
    render(destination, source, mask, 1, NAN, 0.5f, 1.0f);
    EXPECT_TRUE(sameBytes(destination, SxImageRgbaBytes(20, 20)));
    // Bad numbers leave the mask as it was, unlike an unknown style, which clears it.
    EXPECT_TRUE(sameBytes(mask, filledMask(20, 20, 255)));
}

TEST(BevelEdge, ReliefLightsWithoutTheTextureAsWithoutBump)
{
    // The product's bundle carries the texture the relief's material uses.
    const TestAppDelegate productNames("Tamsor");
    EXPECT_NE(SxOwned<SxImageAlphaByte>(loadBundleAlphaImageCached("Generic_Shared_Content", "Newsprint_t")), nullptr);

    // An upturned pyramid: 0 at (40, 30), rising by 1/30 per pixel of horizontal plus vertical
    // distance and level at 1 from distance 30 on. At (50, 35) the height is 15 / 30 = 0.5.
    SxFloatGrid heights(80, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            heights.getLinePointer(y)[x] = std::min(1.0f, float(std::abs(x - 40) + std::abs(y - 30)) / 30.0f);
    const SxImageAlphaByte texture = noiseMask(64, 64, 5);
    const SxImageAlphaByte edge = filledMask(80, 60, 255);
    // Each call starts from the same flat colour and a new SxShading, so two results differ just
    // through the texture and the material value.
    auto lit = [&](const SxImageAlphaByte* bump, float materialValue)
    {
        SxImageRgbaBytes picture(80, 60);
        picture.fill(sxPackColour(255, 220, 215, 205));
        SxShading shading;
        lightBevelEdgeRelief(picture, &edge, heights, bump, 1.0f, false, shading, materialValue);
        return picture;
    };
    const SxImageRgbaBytes missing = lit(nullptr, 5.0f);
    // A null texture and a material value of 0 must give identical bytes. A missing texture thus
    // costs the grain but not the lighting.
    EXPECT_TRUE(sameBytes(missing, lit(&texture, 0.0f)));
    EXPECT_FALSE(sameBytes(missing, lit(&texture, 5.0f)));
    SxImageRgbaBytes flat(80, 60);
    flat.fill(sxPackColour(255, 220, 215, 205));
    EXPECT_FALSE(sameBytes(missing, flat)) << "the relief is lit";

    // Only the edge output's pixels are lit.
    SxImageAlphaByte half(80, 60);
    half.fillRect(0, 0, 39, 59, 255);
    SxImageRgbaBytes picture(80, 60);
    picture.fill(sxPackColour(255, 220, 215, 205));
    SxShading shading;
    lightBevelEdgeRelief(picture, &half, heights, &texture, 1.0f, false, shading, 5.0f);
    // The edge mask ends at column 39, so the pixel at x = 60 has edge value 0 and keeps the
    // colour it was filled with.
    EXPECT_EQ(picture.getPixel(60, 10).toPacked(), sxPackColour(255, 220, 215, 205));
}
