// Sampling, scaled drawing, blits and resizing of colour images and masks.
#include "foundation/SxResampling.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "tests/support/MaskComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
// Alpha gets the value too, so no colour channel exceeds it, and comparing one packed word checks
// all four channels at once. Values must lie in 0..255, as higher bits are cut off.
uint32_t grey(int v)
{
    return sxPackColour(uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v));
}

// A fixed seed gives the same pixels on every run, so a failure can be repeated. Each 32-bit draw
// fills a whole pixel, so colour channels may be larger than alpha.
void fillRandom(SxImageRgbaBytes& image, unsigned seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.setPixel(uint32_t(random()), x, y);
}

// Keeps the low 8 bits of each draw and fills the buffer as one run of width times height bytes,
// with no padding between rows.
void fillRandom(SxImageAlphaByte& mask, unsigned seed)
{
    std::mt19937 random(seed);
    for (int i = 0; i < mask.width * mask.height; ++i)
        mask.data[i] = uint8_t(random());
}

/** A colour image whose pixel (x, y) has all four channels = values[y][x]. */
SxImageRgbaBytes greyImage(std::initializer_list<std::initializer_list<int>> values)
{
    // The width comes from the first row, so the list needs at least one row and all rows must
    // have the same length.
    const int h = int(values.size()), w = int(values.begin()->size());
    SxImageRgbaBytes image(w, h);
    int y = 0;
    for (const auto& row : values)
    {
        int x = 0;
        for (int v : row)
            image.setPixel(grey(v), x++, y);
        ++y;
    }
    return image;
}

// Values are stored row after row, so (x, y) lands at index width * y + x. Tests that read data
// directly rely on this. Rows must be equally long, as in greyImage.
SxImageAlphaByte maskOf(std::initializer_list<std::initializer_list<int>> values)
{
    const int h = int(values.size()), w = int(values.begin()->size());
    SxImageAlphaByte mask(w, h);
    int i = 0;
    for (const auto& row : values)
        for (int v : row)
            mask.data[i++] = uint8_t(v);
    return mask;
}

/** The area average as the rule reads, pixel by pixel: the reference for the fast path. */
SxImageRgbaBytes areaAverageReference(const SxImageRgbaBytes& src, int w, int h)
{
    SxImageRgbaBytes out(w, h);
    const float sx = float(src.width) / float(w), sy = float(src.height) / float(h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            // Output pixel i covers the source span from a up to but not including b. With 900
            // columns into 301 the step is about 2.99, so column 1 spans 2.99 to 5.98.
            float a = float(i) * sx, b = float(i + 1) * sx, c = float(j) * sy, d = float(j + 1) * sy;
            // An empty span is widened to one source pixel, so that n isn't left at zero for the
            // division below.
            if (b <= a)
                b = a + 1;
            if (d <= c)
                d = c + 1;
            long long sum[4] = {0, 0, 0, 0};
            int n = 0;
            // The scan starts at the truncated edge and takes each pixel whose index is below the
            // far edge. A partly covered pixel therefore counts in full: the span 2.99 to 5.98
            // takes columns 2, 3, 4 and 5.
            for (int y = int(c); float(y) < std::min(d, float(src.height)); ++y)
                for (int x = int(a); float(x) < std::min(b, float(src.width)); ++x)
                {
                    ++n;
                    const SxPixel p = src.getPixel(x, y);
                    sum[0] += p.a;
                    sum[1] += p.r;
                    sum[2] += p.g;
                    sum[3] += p.b;
                }
            // The sums are multiplied by a float reciprocal and truncated. Dividing by n instead
            // can give a value one higher, and the comparison with the fast path is exact.
            const float r = 1.0f / float(n);
            out.setPixel(
                sxPackColour(uint8_t(sum[0] * r), uint8_t(sum[1] * r), uint8_t(sum[2] * r), uint8_t(sum[3] * r)), i, j);
        }
    return out;
}
} // namespace

//==================================================================================================
// Samplers

TEST(SxSampling, ColourPositionsAreClampedIntoTheImageForEveryMethod)
{
    SxImageRgbaBytes image(5, 4);
    fillRandom(image, 7);
    // In a 5 x 4 image the last column is 4, so x = 8 must read like x = 4 and x = -5 like x = 0.
    // At whole positions each method has to return the stored pixel unchanged.
    for (int method : {0, 1, 2, 3, 7})
    {
        EXPECT_EQ(image.sample(-5.0f, 2.5f, method), image.sample(0.0f, 2.5f, method)) << method;
        EXPECT_EQ(image.sample(8.0f, 0.0f, method), image.sample(4.0f, 0.0f, method)) << method;
        EXPECT_EQ(image.sample(2.0f, 3.0f, method), image.getPixel(2, 3).toPacked()) << "whole positions, " << method;
    }
}

TEST(SxSampling, ColourMethodsGiveTheirWorkedValues)
{
    // Bilinear truncates after each mix: top 1.5 -> 1, bottom 2.5 -> 2, then 1.5 -> 1 (not 2).
    const SxImageRgbaBytes square = greyImage({{1, 2}, {2, 3}});
    EXPECT_EQ(square.sample(0.5f, 0.5f, 1), grey(1));

    // Four samples 0, 100, 200, 100 at 1.5: cubic weights -1/16, 9/16, 9/16, -1/16 give 162.5,
    // rounded to 163; the smooth blend gives 168.75, rounded to 169.
    const SxImageRgbaBytes row = greyImage({{0, 100, 200, 100}});
    EXPECT_EQ(row.sample(1.5f, 0.0f, 2), grey(163));
    EXPECT_EQ(row.sample(1.5f, 0.0f, 7), grey(169));
    // Method 0 truncates the position: 1.7 reads column 1, which holds 100. Rounding would read
    // column 2 and give 200.
    EXPECT_EQ(row.sample(1.7f, 0.0f, 0), grey(100));

    SxImageRgbaBytes empty;
    // An image with no pixels has nothing to clamp to, so the sampler must answer 0 instead of
    // reading memory.
    EXPECT_EQ(empty.sample(0.0f, 0.0f, 1), 0u);
}

TEST(SxSampling, MaskMethodsGiveTheirWorkedValues)
{
    const SxImageAlphaByte mask = maskOf({{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}});
    // The index is 4 * 1.5 + 0.5 = 6.5, cut to 6. The half row moves the read two columns along,
    // giving 12 where truncating x and y separately would give 10.
    EXPECT_EQ(mask.sample(0.5f, 1.5f, 0), 12) << "method 0 reads index trunc(width * y + x) = 6";
    EXPECT_EQ(mask.sample(-2.0f, 9.0f, 3), 20) << "method 3 clamps the position";
    // Method 0 doesn't clamp: index 4 * 99 + 99 = 495 is past the 12 bytes held, and the result is
    // 0. Method 3 above moves its position to the last row and first column.
    EXPECT_EQ(mask.sample(99.0f, 99.0f, 0), 0) << "beyond the buffer";

    // Weights 76 and 153 of 256: top 66, bottom 62, result 64.
    const SxImageAlphaByte square = maskOf({{10, 200}, {50, 90}});
    // The mask sampler rounds each mix to the nearest value, where the colour sampler truncates:
    // the bottom row is (50 * 180 + 90 * 76) / 256 = 61.875, which becomes 62.
    EXPECT_EQ(square.sample(0.3f, 0.6f, 1), 64);

    const SxImageAlphaByte row = maskOf({{0, 100, 200, 100}});
    EXPECT_EQ(row.sample(1.5f, 0.0f, 2), 163);
    EXPECT_EQ(row.sample(1.5f, 0.0f, 9), 163) << "any other method is bicubic";
}

//==================================================================================================
// Colour image: scaled drawing

TEST(SxScaledDrawing, EqualSizesCopyExactlyForEveryMethod)
{
    SxImageRgbaBytes src(6, 5);
    fillRandom(src, 3);
    for (int method : {0, 1, 2, 3, 4, 5, 7, 50})
    {
        SxImageRgbaBytes dst(6, 5);
        // Rectangle ends are inclusive, so 0..5 by 0..4 is the whole 6 x 5 image. With equal sizes
        // even method 50 copies, though it draws nothing when resize changes the size.
        dst.drawScaled(src, SxRect(0, 0, 5, 4), SxRect(0, 0, 5, 4), method);
        EXPECT_TRUE(dst.equals(src)) << method;

        SxImageRgbaBytes shifted(8, 8);
        // Source columns 1..3 and rows 1..2 move by (3, 4). The pixel at (7, 6) lies just right of
        // the target and must stay zero.
        shifted.drawScaled(src, SxRect(1, 1, 3, 2), SxRect(4, 5, 6, 6), method);
        EXPECT_EQ(shifted.getPixel(4, 5).toPacked(), src.getPixel(1, 1).toPacked()) << method;
        EXPECT_EQ(shifted.getPixel(6, 6).toPacked(), src.getPixel(3, 2).toPacked()) << method;
        EXPECT_EQ(shifted.getPixel(7, 6).toPacked(), 0u) << method;
    }
}

TEST(SxScaledDrawing, AutomaticAveragesWhenShrinkingAndInterpolatesWhenGrowing)
{
    // Blocks sum to 11 and 1000: trunc(11 * 0.25) = 2, trunc(250) = 250.
    const SxImageRgbaBytes src = greyImage({{1, 2, 250, 250}, {3, 5, 250, 250}});
    SxImageRgbaBytes half(2, 1);
    // Each target pixel covers a 2 x 2 block. The first block's average is 2.75, so the expected 2
    // shows truncation, not rounding.
    half.drawScaled(src, SxRect(0, 0, 3, 1), SxRect(0, 0, 1, 0), 4);
    EXPECT_EQ(half.getPixel(0, 0).toPacked(), grey(2));
    EXPECT_EQ(half.getPixel(1, 0).toPacked(), grey(250));

    SxImageRgbaBytes doubled4(8, 4), doubled1(8, 4);
    doubled4.drawScaled(src, SxRect(0, 0, 3, 1), SxRect(0, 0, 7, 3), 4);
    doubled1.drawScaled(src, SxRect(0, 0, 3, 1), SxRect(0, 0, 7, 3), 1);
    // Comparing whole images shows that method 4 takes the bilinear path when growing, not just a
    // path that agrees at a few pixels.
    EXPECT_TRUE(doubled4.equals(doubled1));
    EXPECT_EQ(doubled1.getPixel(1, 0).toPacked(), grey(1)) << "position 0.5 between 1 and 2 truncates";
}

TEST(SxScaledDrawing, GrowingAUniformPictureKeepsItsColourInEveryColumn)
{
    // A third of a pixel per column puts weights like float(1 / 3) and 1 - float(1 / 3) on two
    // equal neighbours, whose sum fell below the neighbours' value: an opaque paper grown to
    // 6000 pixels had alpha 254 in its second column.
    const struct
    {
        int from, to;
    } widths[] = {{2, 6}, {3, 7}, {2000, 6000}, {1500, 4000}, {700, 1999}};
    for (const auto& w : widths)
    {
        // The second colour has four different channel values, so a loss in one channel can't hide
        // behind the others.
        for (const uint32_t colour : {sxPackColour(255, 255, 255, 255), sxPackColour(255, 240, 226, 200)})
        {
            SxImageRgbaBytes src(w.from, 2);
            src.fill(colour);
            SxImageRgbaBytes dst(w.to, 3);
            dst.drawScaled(src, SxRect(0, 0, float(w.from - 1), 1), SxRect(0, 0, float(w.to - 1), 2), 1);
            // Every column is checked because the weights change from column to column, and a loss
            // may appear at only some of them.
            for (int y = 0; y < dst.height; ++y)
                for (int x = 0; x < dst.width; ++x)
                    ASSERT_EQ(dst.getPixel(x, y).toPacked(), colour)
                        << w.from << " to " << w.to << " at " << x << "," << y;
            // The single-pixel sampler must hold the colour at the same one-third weight, as the
            // two are expected to agree elsewhere in these tests.
            EXPECT_EQ(src.sample(1.0f / 3.0f, 0.5f, 1), colour) << w.from;
        }
    }
}

TEST(SxScaledDrawing, AreaAverageMultipliesByAFloatReciprocal)
{
    // 41 pixels of 32: 1312 * float(1 / 41) falls just below 32.
    SxImageRgbaBytes src(41, 1);
    src.fill(grey(32));
    SxImageRgbaBytes dst(1, 1);
    dst.drawScaled(src, SxRect(0, 0, 40, 0), SxRect(0, 0, 0, 0), 3);
    // Truncation turns the value just under 32 into 31. An exact integer division would give 32,
    // so this pins down the arithmetic that areaAverageReference repeats.
    EXPECT_EQ(dst.getPixel(0, 0).toPacked(), grey(31));
}

TEST(SxScaledDrawing, NearestReadsTruncatedPositionsAndZeroOutsideTheSource)
{
    const SxImageRgbaBytes src = greyImage({{10, 20, 30, 40}, {50, 60, 70, 80}});
    SxImageRgbaBytes dst(2, 1);
    // Four columns into two give a step of 2, so the reads fall on columns 0 and 2 of row 0, the
    // values 10 and 30.
    dst.drawScaled(src, SxRect(0, 0, 3, 1), SxRect(0, 0, 1, 0), 0);
    EXPECT_EQ(dst.getPixel(0, 0).toPacked(), grey(10));
    EXPECT_EQ(dst.getPixel(1, 0).toPacked(), grey(30));

    SxImageRgbaBytes wide(8, 1);
    // The fill shows that positions outside the source write zero over what was there. At i = 0
    // the position is -2 and 99 becomes 0; at i = 7 it is 1.5, which reads column 1.
    wide.fill(grey(99));
    wide.drawScaled(src, SxRect(-2, 0, 1, 1), SxRect(0, 0, 7, 0), 0); // x = i * 0.5 - 2
    EXPECT_EQ(wide.getPixel(0, 0).toPacked(), 0u);
    EXPECT_EQ(wide.getPixel(4, 0).toPacked(), grey(10));
    EXPECT_EQ(wide.getPixel(7, 0).toPacked(), grey(20));
}

TEST(SxScaledDrawing, UnknownMethodsDrawNothingAndDestinationsAreClipped)
{
    SxImageRgbaBytes src(4, 4);
    src.fill(grey(200));
    SxImageRgbaBytes dst(3, 3);
    // The sizes must differ here, 4 x 4 into 2 x 2: at equal sizes unknown methods take the plain
    // copy instead.
    dst.drawScaled(src, SxRect(0, 0, 3, 3), SxRect(0, 0, 1, 1), 9);
    EXPECT_EQ(dst.getPixel(0, 0).toPacked(), 0u);

    // The 16 x 16 target reaches past all four sides of the 3 x 3 image. Only the part inside may
    // be written, and a uniform source makes its value known.
    dst.drawScaled(src, SxRect(0, 0, 3, 3), SxRect(-4, -4, 11, 11), 1);
    EXPECT_EQ(dst.getPixel(0, 0).toPacked(), grey(200));
    EXPECT_EQ(dst.getPixel(2, 2).toPacked(), grey(200));
}

TEST(SxScaledDrawing, LargeDrawsMatchTheOneByOneRules)
{
    // Big enough to be split across threads: bilinear against the sampler, area against the rule.
    SxImageRgbaBytes src(300, 200);
    fillRandom(src, 11);
    SxImageRgbaBytes up(713, 455);
    up.drawScaled(src, SxRect(0, 0, 299, 199), SxRect(0, 0, 712, 454), 1);
    // The steps are float ratios of the pixel counts, multiplied by the index afresh for each
    // pixel. Adding the step up along the row could round differently and break the exact
    // comparison.
    const float sx = 300.0f / 713.0f, sy = 200.0f / 455.0f;
    for (int y = 0; y < up.height; y += 3)
        for (int x = 0; x < up.width; ++x)
            ASSERT_EQ(up.getPixel(x, y).toPacked(), src.sample(float(x) * sx, float(y) * sy, 1)) << x << "," << y;

    SxImageRgbaBytes big(900, 700);
    fillRandom(big, 12);
    // Both sizes give a step that isn't whole, about 2.99 and 7.03 across, so the number of source
    // pixels averaged varies from one target pixel to the next.
    for (const auto& size : {std::pair<int, int>{301, 233}, {128, 100}})
    {
        SxImageRgbaBytes down(size.first, size.second);
        down.drawScaled(big, SxRect(0, 0, 899, 699), SxRect(0, 0, float(size.first - 1), float(size.second - 1)), 3);
        EXPECT_TRUE(down.equals(areaAverageReference(big, size.first, size.second))) << size.first;
    }
}

//==================================================================================================
// Blits, resizes, crops

TEST(SxBlit, NegativeDestinationStartsFurtherIntoTheSource)
{
    SxImageRgbaBytes src(10, 3);
    fillRandom(src, 5);
    SxImageRgbaBytes dst(4, 3);
    // The first three source columns fall left of the target, so column 0 receives source column 2
    // + 3 = 5. Rows start at 1, which leaves row 0 untouched and drops the third source row.
    dst.blitFrom(src, 2, 0, 9, 2, -3, 1);
    EXPECT_EQ(dst.getPixel(0, 1).toPacked(), src.getPixel(5, 0).toPacked());
    EXPECT_EQ(dst.getPixel(3, 2).toPacked(), src.getPixel(8, 1).toPacked());
    EXPECT_EQ(dst.getPixel(0, 0).toPacked(), 0u);

    SxImageAlphaByte msrc(10, 3), mdst(4, 3);
    fillRandom(msrc, 6);
    mdst.blitFrom(msrc, 2, 0, 9, 2, -3, 1);
    // Index 4 is the start of row 1 in a mask 4 wide; it gets source column 5 of row 0, as in the
    // colour blit above.
    EXPECT_EQ(mdst.data[4], msrc.data[5]);
    EXPECT_EQ(mdst.data[0], 0);

    SxImageAlphaByte same(10, 3);
    same.blitFrom(msrc, 0, 0, 9, 2, 0, 0);
    EXPECT_TRUE(sameMask(same, msrc));
}

TEST(SxResize, ColourResizeKeepsTheIdAndChoosesTheMethodByWidth)
{
    SxImageRgbaBytes photo(40, 30);
    fillRandom(photo, 8);
    const juce::String id = photo.id;

    SxImageRgbaBytes zero(photo);
    // Method 50 changes the size but draws nothing, so the new buffer must be all zero, with none
    // of the old pixels left in it.
    zero.resize(20, 10, 50);
    EXPECT_EQ(zero.width, 20);
    EXPECT_EQ(zero.height, 10);
    EXPECT_TRUE(zero.ownsData);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(zero.getPixel(x, y).toPacked(), 0u);

    SxImageRgbaBytes automatic(photo), area(photo);
    automatic.resize(13, 9, 4);
    area.resize(13, 9, 3);
    EXPECT_TRUE(automatic.equals(area)) << "narrower: area average";

    SxImageRgbaBytes grown(photo), bilinear(photo);
    // The width grows from 40 to 90 while the height shrinks from 30 to 20. Matching bilinear
    // shows that the width alone makes the choice.
    grown.resize(90, 20, 4);
    bilinear.resize(90, 20, 1);
    EXPECT_TRUE(grown.equals(bilinear)) << "wider: bilinear";

    photo.resize(20, 15, 4);
    // The id was copied before any resize, so this shows that replacing the pixels leaves the
    // image's identity alone.
    EXPECT_EQ(photo.id, id);
    EXPECT_EQ(photo.width, 20);
}

TEST(SxResize, MaskResizeUsesTheEndPointMappingAndItsOwnAutomaticRule)
{
    SxImageAlphaByte mask(30, 20);
    fillRandom(mask, 9);

    SxImageAlphaByte wider(mask), wideArea(mask);
    // The automatic choice is the reverse of the colour image's: a wider mask is averaged. Sharing
    // one rule between the two classes would break this.
    wider.resize(45, 20, 4);
    wideArea.resize(45, 20, 3);
    EXPECT_TRUE(sameMask(wider, wideArea)) << "wider mask: area average";

    SxImageAlphaByte narrower(mask), narrowBilinear(mask);
    // This mask gets narrower but taller, 30 x 20 to 12 x 30, so here too the width decides and
    // not the area or the height.
    narrower.resize(12, 30, 4);
    narrowBilinear.resize(12, 30, 1);
    EXPECT_TRUE(sameMask(narrower, narrowBilinear)) << "narrower mask: bilinear";

    // Doubling a 2 x 1 ramp maps 0..2 onto 0..4: positions 0, 0.5, 1, 1.5 (last column repeats).
    SxImageAlphaByte ramp = maskOf({{0, 200}});
    // Position 0.5 lies halfway between 0 and 200 and gives 100. Positions 1 and 1.5 both read the
    // last column, as there is no neighbour to its right to mix with.
    ramp.resize(4, 1, 1);
    EXPECT_EQ(ramp.data[0], 0);
    EXPECT_EQ(ramp.data[1], 100);
    EXPECT_EQ(ramp.data[2], 200);
    EXPECT_EQ(ramp.data[3], 200);

    SxImageAlphaByte zero(mask);
    zero.resize(7, 7, 50);
    EXPECT_EQ(zero.width, 7);
    EXPECT_EQ(*std::max_element(zero.data, zero.data + 49), 0);
}

TEST(SxResize, AResizedMaskIsTheOneResizeMakesAndLeavesItsSource)
{
    SxImageAlphaByte mask(30, 20);
    fillRandom(mask, 11);
    const SxImageAlphaByte original(mask);
    struct Case
    {
        int width, height, method;
    };
    // The cases cover automatic growing, shrinking and equal size, each explicit method, one that
    // draws nothing and a single-pixel result, so that createResized can't drift from resize on
    // one path.
    for (const Case c : {Case{45, 20, 4}, Case{12, 30, 4}, Case{30, 20, 4}, Case{30, 20, 1}, Case{61, 7, 1},
                         Case{9, 9, 3}, Case{40, 40, 2}, Case{13, 17, 0}, Case{7, 7, 50}, Case{1, 1, 1}})
    {
        SxImageAlphaByte resizedInPlace(mask);
        resizedInPlace.resize(c.width, c.height, c.method);
        // The result is a new mask that the caller has to release, while the source stays as it
        // was; the comparison with the earlier copy after the loop checks the latter.
        SxImageAlphaByte* resized = mask.createResized(c.width, c.height, c.method);
        ASSERT_NE(resized, nullptr);
        EXPECT_TRUE(sameMask(*resized, resizedInPlace)) << c.width << " x " << c.height << ", method " << c.method;
        resized->release();
    }
    EXPECT_TRUE(sameMask(mask, original));
    // A negative width yields null instead of an empty mask, so callers must test the result
    // before using it.
    EXPECT_EQ(mask.createResized(-1, 5, 1), nullptr);
}

TEST(SxScaledDrawing, MaskMethodFiveAndUnknownMethodsLeaveTheDestination)
{
    SxImageAlphaByte src(4, 4), dst(8, 8);
    src.fill(200);
    // With all 64 bytes at 7, a single pixel drawn from the 200 source would raise the maximum.
    dst.fill(7);
    for (int method : {5, 9})
    {
        dst.drawScaled(src, SxRect(0, 0, 3, 3), SxRect(0, 0, 7, 7), method);
        EXPECT_EQ(*std::max_element(dst.data, dst.data + 64), 7) << method;
    }
    // The same rectangles with method 2 do reach the last pixel, so the unchanged results above
    // come from the method and not from the geometry.
    dst.drawScaled(src, SxRect(0, 0, 3, 3), SxRect(0, 0, 7, 7), 2);
    EXPECT_EQ(dst.data[63], 200);
}

TEST(SxScaledDrawing, MaskAreaIntoOnePixelAveragesWithoutDividingByZero)
{
    SxImageAlphaByte src = maskOf({{10, 20, 30, 40, 50}});
    // The target is the middle column alone, so its first and last column coincide and an
    // end-point step would divide by zero. The outer columns keep their 1 to show that nothing is
    // written beside it.
    SxImageAlphaByte dst(3, 1);
    dst.fill(1);
    // The span runs from mapped 0 to mapped 1 = source columns 0..3: 100 / 4.
    dst.drawScaled(src, SxRect(0, 0, 4, 0), SxRect(1, 0, 1, 0), 3);
    EXPECT_EQ(dst.data[0], 1);
    EXPECT_EQ(dst.data[1], 25);
    EXPECT_EQ(dst.data[2], 1);
}

TEST(SxRectFit, FillAspectAroundCoversTheTargetCentred)
{
    struct Case
    {
        SxRect rect, target, expected;
    };
    // Ends are inclusive. In the first case 200 x 100 already covers 100 x 100 at scale 1, and
    // centring gives (100 - 200) / 2 = -50. In the third 50 x 50 doubles to 100 x 100, and its top
    // is 20 + (50 - 100) / 2 = -5.
    const Case cases[] = {
        {{0, 0, 199, 99}, {0, 0, 99, 99}, {-50, 0, 149, 99}},
        {{0, 0, 99, 199}, {0, 0, 99, 99}, {0, -50, 99, 149}},
        {{0, 0, 49, 49}, {10, 20, 109, 69}, {10, -5, 109, 94}},
        {{5, 5, 4, 9}, {0, 0, 99, 99}, {5, 5, 4, 9}}, // zero width: unchanged
    };
    for (const auto& c : cases)
    {
        SxRect r = c.rect;
        r.fillAspectAround(c.target.left, c.target.top, c.target.right, c.target.bottom);
        EXPECT_EQ(r, c.expected) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
}

TEST(SxRectFit, FitRectWithinLimitsTakesTheLimitOfTheShorterSide)
{
    struct Case
    {
        SxRect source, limits, expected;
    };
    // For 400 x 200 the shorter side is the height, so k = 100 / 200 and the result is 200 x 100.
    // The longer side may stay beyond its limit, as the 200 rows of the second case do against a
    // limit of 50.
    const Case cases[] = {
        {{0, 0, 399, 199}, {0, 0, 99, 99}, {0, 0, 199, 99}},
        {{0, 0, 99, 399}, {0, 0, 49, 49}, {0, 0, 49, 199}},
        {{3, 4, 12, 13}, {0, 0, 99, 99}, {3, 4, 12, 13}}, // inside the limits
        {{0, 0, 99, 9}, {0, 0, 49, 99}, {0, 0, 99, 9}},   // k > 1: width 1000 would grow, source kept
    };
    for (const auto& c : cases)
    {
        const SxRect r = fitRectWithinLimits(c.source, c.limits);
        EXPECT_EQ(r, c.expected) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
}

TEST(SxResize, CropFillsTheTargetWithTheMiddleOfThePicture)
{
    SxImageRgbaBytes image(200, 100);
    // Red holds the source column and green the source row, so each pixel tells where it came from
    // after the crop.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(sxPackColour(255, uint8_t(x), uint8_t(y), 0), x, y);
    // The picture covers the square at scale 1 with 50 columns left over on each side, so the
    // result holds source columns 50 to 149 and all rows.
    image.crop(0, 0, 99, 99, 4);
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 100);
    EXPECT_EQ(image.getPixel(0, 0).r, 50);
    EXPECT_EQ(image.getPixel(99, 99).r, 149);
    EXPECT_EQ(image.getPixel(99, 99).g, 99);
}

TEST(SxResize, ShrinkToFitOnlyEverShrinks)
{
    SxImageRgbaBytes wide(200, 100);
    // The whole picture has to fit, so the tighter ratio wins: 100 / 200 halves both sides to 100
    // x 50. The 50 x 20 image below already fits and isn't enlarged.
    wide.shrinkToFit(0, 0, 100, 100);
    EXPECT_EQ(wide.width, 100);
    EXPECT_EQ(wide.height, 50);

    SxImageRgbaBytes small(50, 20);
    small.shrinkToFit(0, 0, 100, 100);
    EXPECT_EQ(small.width, 50);
    EXPECT_EQ(small.height, 20);

    SxImageRgbaBytes tall(100, 400);
    // Here the limits are inclusive, so 0..49 means 50 pixels, and they bind the shorter side: the
    // width becomes 50 while the height stays at 200.
    tall.shrinkToFitLimits(0, 0, 49, 49);
    EXPECT_EQ(tall.width, 50);
    EXPECT_EQ(tall.height, 200);
}

//==================================================================================================
// Tile copies and tiling

TEST(SxTileCopies, CopyImageRectMovesRowBlocksAndStaysInsideBothImages)
{
    SxImageRgbaBytes src(6, 4);
    fillRandom(src, 4);
    SxImageRgbaBytes dst(5, 5);
    // The source rectangle is given by inclusive corners, columns 2..4 and rows 1..2, followed by
    // the target position (1, 2). That makes a block of 3 x 2 pixels.
    copyImageRect(dst, src, 2, 1, 4, 2, 1, 2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            // The target (x, y) reads source (x + 1, y - 1), the difference between the two
            // corners. Outside the block the zeros must remain.
            const bool inside = x >= 1 && x <= 3 && y >= 2 && y <= 3;
            const uint32_t expected = inside ? src.getPixel(x + 1, y - 1).toPacked() : 0u;
            EXPECT_EQ(dst.getPixel(x, y).toPacked(), expected) << x << "," << y;
        }

    // A rectangle running off both images copies only the part inside them.
    SxImageRgbaBytes edge(3, 3);
    // The source ends at column 5 and row 3, so only 2 x 2 pixels exist from (4, 2) on. They
    // exactly fill the target from (1, 1) to (2, 2).
    copyImageRect(edge, src, 4, 2, 9, 9, 1, 1);
    EXPECT_EQ(edge.getPixel(1, 1).toPacked(), src.getPixel(4, 2).toPacked());
    EXPECT_EQ(edge.getPixel(2, 2).toPacked(), src.getPixel(5, 3).toPacked());
    EXPECT_EQ(edge.getPixel(0, 0).toPacked(), 0u);

    SxImageRgbaBytes grey(4, 3);
    const SxImageAlphaByte mask = maskOf({{1, 2, 3}, {4, 5, 6}});
    // Mask columns 1..2 and rows 0..1 go to (2, 1). Each mask value is repeated in all four
    // channels, alpha included, so 2 becomes a pixel of four 2s.
    grey.copyMaskRectAsGrey(mask, 1, 0, 2, 1, 2, 1);
    EXPECT_EQ(grey.getPixel(2, 1).toPacked(), sxPackColour(2, 2, 2, 2));
    EXPECT_EQ(grey.getPixel(3, 2).toPacked(), sxPackColour(6, 6, 6, 6));
    EXPECT_EQ(grey.getPixel(1, 1).toPacked(), 0u);
}

TEST(SxTileCopies, TileScaledFromRepeatsTheScaledSource)
{
    SxImageRgbaBytes tile(3, 2);
    fillRandom(tile, 10);
    SxImageRgbaBytes wall(7, 5);
    wall.tileScaledFrom(tile, 1.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(wall.getPixel(x, y).toPacked(), tile.getPixel(x % 3, y % 2).toPacked()) << x << "," << y;

    // At scale 2 the tile is 6 x 4. Wall pixel (1, 1) reads tile position 0.5, 0.5, and (6, 4) is
    // the first pixel of the next repeat, so it reads position 0, 0.
    wall.tileScaledFrom(tile, 2.0f);
    EXPECT_EQ(wall.getPixel(1, 1).toPacked(), tile.sample(0.5f, 0.5f, 1));
    EXPECT_EQ(wall.getPixel(6, 4).toPacked(), tile.sample(0.0f, 0.0f, 1));
}

TEST(SxTileCopies, NinePatchPlacesEveryPieceAroundTheTarget)
{
    SxImageRgbaBytes pieces[9];
    const SxImageRgbaBytes* pointers[9];
    for (int i = 0; i < 9; ++i)
    {
        // Method 50 only sets the size, and the fill then supplies the pixels. Each piece gets its
        // own grey so that the frame shows which one was drawn where.
        pieces[i].resize(2, 2, 50);
        pieces[i].fill(grey(10 + i));
        pointers[i] = &pieces[i];
    }
    SxImageRgbaBytes frame(10, 10);
    frame.drawNinePatch(pointers, 1.0f, 0, 0, 9, 9);
    // Pieces are numbered row by row, from 0 at the top left to 8 at the bottom right. One probe
    // falls in each corner, in the middle of each side and in the centre.
    const struct
    {
        int x, y, piece;
    } checks[] = {{0, 0, 0}, {5, 0, 1}, {9, 0, 2}, {0, 5, 3}, {5, 5, 4}, {9, 5, 5}, {0, 9, 6}, {5, 9, 7}, {9, 9, 8}};
    for (const auto& c : checks)
        EXPECT_EQ(frame.getPixel(c.x, c.y).toPacked(), grey(10 + c.piece)) << c.x << "," << c.y;

    // A null entry is skipped and leaves its area as it was, while the remaining pieces are still
    // drawn: the left side keeps piece 3, grey 13.
    pointers[4] = nullptr;
    SxImageRgbaBytes open(10, 10);
    open.drawNinePatch(pointers, 1.0f, 0, 0, 9, 9);
    EXPECT_EQ(open.getPixel(5, 5).toPacked(), 0u) << "no centre piece";
    EXPECT_EQ(open.getPixel(0, 5).toPacked(), grey(13));
}
