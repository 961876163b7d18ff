// Watercolour on the GPU: the region masks (paper where nothing is painted, region numbers and the
// later colour winning, the first pass by band, the roughening maps kept), the wash settings, what
// changes nothing, tiles against one piece, and a posterised photo painted as a wash.
#include "gpu/library/GfxWatercolourRegions.h"
#include "gpu/library/GfxWatercolourWash.h"

#include "gpu/GfxFailures.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxTensorAngles.h"
#include "gpu/GfxTiledRunner.h"
#include "tests/gpu/GpuTestSupport.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/MaskComparison.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>

namespace
{
// Rounds to the nearest step, so 0.5 becomes 127.5 and then 128. There is no clamping: the input
// must lie within 0 to 1 to give a byte.
int byteOf(float value)
{
    return int(std::lround(value * 255.0f));
}

// A region map whose number at (x, y) the function gives (in alpha; colour bytes are noise, which
// the masks must not read).
ImagePtr regionMap(int width, int height, const std::function<int(int, int)>& number)
{
    // Starts from noise and then overwrites just the first byte of each pixel, alpha. A number
    // above 255 would wrap when cast, so the functions passed in stay within 0 to 255.
    ImagePtr map = makeNoiseImage(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            map->getLinePointer(y)[x * 4] = uint8_t(number(x, y));
    return map;
}

// Kept as ints, so that differences can be negative and a failed check prints numbers instead of
// characters.
struct MaskValues
{
    int dry, region, wet;
};
// Needs masks that have been filled: the three pointers are used without a check, so tests confirm
// the call's success first.
MaskValues at(const GfxWatercolourMasks& masks, int x, int y)
{
    return {masks.dry->getLinePointer(y)[x], masks.region->getLinePointer(y)[x], masks.wet->getLinePointer(y)[x]};
}

// A posterised photo: each channel cut to three levels; each bin used is a region numbered in
// order of appearance, painted with the mean colour of its pixels.
struct Posterised
{
    // Alpha holds the region's number and the other bytes keep the photo's own colours.
    ImagePtr regions;
    // The colour of region n is at index n - 1, because number 0 is taken by unpainted paper.
    std::vector<uint32_t> palette;
};
Posterised posterise(const SxImageRgbaBytes& photo)
{
    Posterised out;
    out.regions.reset(new SxImageRgbaBytes(photo.width, photo.height));
    // From bin to region number. Bins that do not occur get no number, so the palette has no
    // unused entries.
    std::map<int, int> numbers;
    // Red, green, blue and the pixel count, for the region numbered one more than the index.
    std::vector<std::array<double, 4>> sums;
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x)
        {
            const SxPixel p = photo.getPixel(x, y);
            // Times 3 over 256 cuts a byte into 0 to 85, 86 to 170 and 171 to 255. The levels are
            // then the digits of a base 3 number: (200, 90, 10) gives 2, 1, 0 and so bin 21. There
            // are 27 bins at most, so the numbers fit in alpha.
            const int bin = (p.r * 3 / 256) * 9 + (p.g * 3 / 256) * 3 + p.b * 3 / 256;
            auto found = numbers.find(bin);
            if (found == numbers.end())
            {
                // The size is read before the entry goes in, so the first bin gets number 1. The
                // sums grow in the same step, which keeps number - 1 a valid index.
                found = numbers.emplace(bin, int(numbers.size()) + 1).first;
                sums.push_back({0.0, 0.0, 0.0, 0.0});
            }
            // Taken after the vector may have grown: push_back can move the elements, and a
            // reference from before it would dangle.
            auto& s = sums[size_t(found->second - 1)];
            s[0] += p.r;
            s[1] += p.g;
            s[2] += p.b;
            s[3] += 1.0;
            out.regions->setPixel(sxPackColour(uint8_t(found->second), p.r, p.g, p.b), x, y);
        }
    // An entry is made for a pixel that is counted at once, so the count is at least 1 and the
    // division is sound. The casts cut the mean down to a whole step.
    for (const auto& s : sums)
        out.palette.push_back(opaque(uint8_t(s[0] / s[3]), uint8_t(s[1] / s[3]), uint8_t(s[2] / s[3])));
    return out;
}

ImagePtr directionField(const SxImageRgbaBytes& photo)
{
    // The angles are computed in place, so the photo is copied first to keep it for the caller.
    ImagePtr field(photo.clone());
    // A function that returns a value cannot use ASSERT_TRUE, so a failure is recorded here and
    // the test goes on.
    EXPECT_TRUE(computeTensorAngles(*field, 1.0f, 12.0f, false).wasOk());
    return field;
}

// Three vertical bands 1, 2, 3 with an unpainted gap (0) at the right.
int bands(int x, int)
{
    // Columns 0 to 29, 30 to 59 and 60 to 89. From 90 on the number is 0, which matches no colour
    // of a palette.
    return x < 30 ? 1 : x < 60 ? 2 : x < 90 ? 3 : 0;
}
} // namespace

TEST(GfxWatercolourSettings, BrightnessAndTheFirstPassByBand)
{
    // Darkness runs the other way to brightness: white is 0 and black is 1.
    EXPECT_FLOAT_EQ(perceivedDarkness(opaque(255, 255, 255)), 0.0f);
    EXPECT_FLOAT_EQ(perceivedDarkness(opaque(0, 0, 0)), 1.0f);
    // Brightness is the root of a weighted sum of squares, so pure red keeps just its own weight:
    // the root of 0.241, about 0.49.
    EXPECT_NEAR(perceivedBrightness(opaque(255, 0, 0)), std::sqrt(0.241f), 1e-6f);

    struct Case
    {
        float band, darkness;
        bool wetOnly;
    };
    // Band 0 gives no colour a wet-only first pass, and band 1 gives one to everything here except
    // darkness 0. For 0.5 the neighbouring values pin down both ends: it starts between 0.28 and
    // 0.29 and stops between 0.78 and 0.79.
    for (const Case c :
         {Case{0.0f, 0.0f, false}, Case{0.0f, 0.57f, false}, Case{0.0f, 0.58f, false}, Case{0.0f, 1.0f, false},
          Case{1.0f, 0.0f, false}, Case{1.0f, 0.01f, true}, Case{1.0f, 0.5f, true}, Case{1.0f, 1.0f, true},
          Case{0.5f, 0.28f, false}, Case{0.5f, 0.29f, true}, Case{0.5f, 0.78f, true}, Case{0.5f, 0.79f, false}})
        EXPECT_EQ(watercolourWetOnlyFirstPass(c.darkness, c.band), c.wetOnly) << c.band << ", " << c.darkness;
}

TEST(GfxWatercolourSettings, WashPassesSpreadAndOutline)
{
    // s' = 1 (spread 2) and ten colours: 17.85 passes, 18 draws.
    const GfxWashColourSettings grey = washColourSettings(opaque(128, 128, 128), 10, 2.0f, 0.5f, 1.0f, 0, 1.0f);
    EXPECT_NEAR(grey.passes, 17.85f, 1e-4f);
    // A part of a pass still needs a draw of its own, so 17.85 is rounded up.
    EXPECT_EQ(grey.draws, 18);
    // For the middle grey this is (0.625 x 12 + 6) / 255 = 13.5 / 255, about 0.053.
    EXPECT_NEAR(grey.sigma, (0.25f + 0.375f) * 12.0f / 255.0f + 6.0f / 255.0f, 1e-6f);

    // White: no outline, the longest step.
    const GfxWashColourSettings white = washColourSettings(opaque(255, 255, 255), 10, 2.0f, 0.5f, 1.0f, 0, 2.0f);
    // Exactly zero, so white gets no trace of a rim, while black below gets the full amount.
    EXPECT_EQ(white.outlineAmount, 0.0f);
    // That is 3.4 for white against 1.7 for black: with the same settings the lightest colour
    // steps twice as far as the darkest.
    EXPECT_FLOAT_EQ(white.stepScale, (0.5f + 0.35f) * 2.0f * 2.0f);
    const GfxWashColourSettings black = washColourSettings(opaque(0, 0, 0), 10, 2.0f, 0.5f, 1.0f, 0, 2.0f);
    EXPECT_FLOAT_EQ(black.outlineAmount, 1.0f);
    EXPECT_FLOAT_EQ(black.stepScale, 0.85f * 2.0f);

    // Extra spread counts only when it is 1.
    EXPECT_FLOAT_EQ(washSpread(1.0f, 0), 0.5f);
    // The value 1 doubles the spread from 0.5 to 1; the value 2 below is treated like 0.
    EXPECT_FLOAT_EQ(washSpread(1.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ(washSpread(1.0f, 2), 0.5f);
    // The same rule seen through the full settings: an extra spread of 2 leaves the number of
    // passes exactly as 0 does.
    EXPECT_EQ(washColourSettings(opaque(9, 9, 9), 10, 1.0f, 0.0f, 1.0f, 2, 1.0f).passes,
              washColourSettings(opaque(9, 9, 9), 10, 1.0f, 0.0f, 1.0f, 0, 1.0f).passes);
    // No colours means no draws, which must hold without a division by the count going wrong.
    EXPECT_EQ(washColourSettings(opaque(9, 9, 9), 0, 1.0f, 0.0f, 1.0f, 0, 1.0f).draws, 0);
}

using GfxWatercolour = GpuTest;

TEST_F(GfxWatercolour, RegionsAreWrittenByNumberAndThePaperStaysWhereNothingIsPainted)
{
    const ImagePtr map = regionMap(120, 40, bands);
    const std::vector<uint32_t> palette = {opaque(200, 40, 40), opaque(30, 120, 200), opaque(240, 220, 60)};
    GfxWatercolourMasks masks;
    // With these settings each colour is written to both the dry and the wet mask, so the two can
    // be compared with the same brightness below.
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(masks, *map, palette, 2.0f, 0.0f, 0.0f, 1.0f).wasOk());
    ASSERT_NE(masks.dry, nullptr);
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const int brightness = byteOf(perceivedBrightness(palette[size_t(k)]));
        // Columns 15, 45 and 75 are 15 pixels from the nearest band edge, out of reach of the
        // roughening.
        const MaskValues v = at(masks, k * 30 + 15, 20); // the middle of band k + 1
        EXPECT_NEAR(v.dry, brightness, 1);
        // Exact, unlike the brightness: region numbers are identities, and one step off would be
        // another region.
        EXPECT_EQ(v.region, k + 1) << "neighbouring numbers never match each other";
        EXPECT_NEAR(v.wet, brightness, 1);
    }
    // Column 117 is 27 pixels beyond the last band. Paper reads as full brightness in the dry mask
    // and as nothing in the other two.
    const MaskValues paper = at(masks, 117, 20);
    EXPECT_EQ(paper.dry, 255);
    EXPECT_EQ(paper.region, 0);
    EXPECT_EQ(paper.wet, 0);

    // An empty palette leaves paper everywhere.
    GfxWatercolourMasks empty;
    // The map still holds the numbers 1 to 3, but without a palette there is no colour to match
    // them, so the bands are paper too.
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(empty, *map, {}, 2.0f, 0.0f, 0.0f, 1.0f).wasOk());
    // Steps of 7 columns touch each of the three bands and the gap.
    for (int x = 0; x < 120; x += 7)
    {
        const MaskValues v = at(empty, x, 11);
        EXPECT_EQ(v.dry, 255);
        EXPECT_EQ(v.region, 0);
        EXPECT_EQ(v.wet, 0);
    }
}

TEST_F(GfxWatercolour, TheLaterColourWinsWhereRoughenedEdgesMeet)
{
    // Two halves; whichever region is painted later keeps all of its own pixels, and its rough
    // edge may reach into the other.
    const ImagePtr map = regionMap(80, 40, [](int x, int) { return x < 40 ? 1 : 2; });
    for (const bool secondLast : {true, false})
    {
        SCOPED_TRACE(secondLast);
        // The palette order is the paint order: put the colour of the region painted last at the end.
        std::vector<uint32_t> palette = {opaque(200, 60, 60), opaque(60, 60, 200)};
        ImagePtr ordered(map->clone());
        // The palette stays as it is and the numbers swap sides instead. Number 2 is painted last
        // in both runs, once on the right and once on the left, so the result cannot hang on
        // position.
        if (!secondLast)
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 80; ++x)
                    ordered->getLinePointer(y)[x * 4] = uint8_t(x < 40 ? 2 : 1);
        GfxWatercolourMasks masks;
        ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(masks, *ordered, palette, 3.0f, 0.0f, 0.0f, 1.0f).wasOk());
        // The first counts pixels of region 2 that do not carry its number, the second pixels of
        // region 1 that region 2 has taken.
        int lostByLater = 0, takenFromEarlier = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const int number = ordered->getLinePointer(y)[x * 4];
                const int got = masks.region->getLinePointer(y)[x];
                lostByLater += number == 2 && got != 2 ? 1 : 0;
                takenFromEarlier += number == 1 && got == 2 ? 1 : 0;
            }
        // Zero and not merely few: roughening pushes the later region outward but must not eat
        // into its own pixels.
        EXPECT_EQ(lostByLater, 0);
        // Makes sure roughening took place at all; with straight edges the check above would prove
        // little.
        EXPECT_GT(takenFromEarlier, 0) << "the roughened edge reaches past the region";
    }
}

TEST_F(GfxWatercolour, ColoursPastTheLastNumberMatchNothing)
{
    // The two highest numbers a byte can hold, whose colours are at palette indices 254 and 253.
    const ImagePtr map = regionMap(40, 20, [](int x, int) { return x < 20 ? 255 : 254; });
    std::vector<uint32_t> palette(300, opaque(90, 90, 90));
    palette[253] = opaque(250, 10, 10);
    palette[254] = opaque(10, 250, 10);
    // The 45 colours beyond the last number get blues of their own. If their numbers were clamped
    // to 255 they would repaint the left half, and the masks would show another brightness.
    for (size_t k = 255; k < palette.size(); ++k)
        palette[k] = opaque(0, 0, uint8_t(k));
    GfxWatercolourMasks all, first255;
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(all, *map, palette, 1.0f, 0.0f, 0.0f, 1.0f).wasOk());
    // The same palette cut off after number 255, which is what the longer one must amount to.
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(first255, *map,
                                                  std::vector<uint32_t>(palette.begin(), palette.begin() + 255), 1.0f,
                                                  0.0f, 0.0f, 1.0f)
                    .wasOk());
    EXPECT_TRUE(sameMask(*all.dry, *first255.dry));
    EXPECT_TRUE(sameMask(*all.region, *first255.region));
    EXPECT_TRUE(sameMask(*all.wet, *first255.wet));
    // The 255 here is a real region number, not a marker for paper, which is 0 in this mask.
    EXPECT_EQ(at(all, 5, 10).region, 255);
    EXPECT_NEAR(at(all, 5, 10).dry, byteOf(perceivedBrightness(palette[254])), 1);
}

TEST_F(GfxWatercolour, RougheningMapsAreKeptForTheSameSizeAndScale)
{
    const ImagePtr map = regionMap(64, 48, bands);
    const std::vector<uint32_t> palette = {opaque(200, 40, 40)};
    GfxWatercolourMasks masks;
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(masks, *map, palette, 2.0f, 0.0f, 0.0f, 1.0f).wasOk());
    // Read after the first call, so it does not matter whether that call built the maps or found
    // them left by an earlier test.
    const uint64_t builds = watercolourRougheningMapBuilds();
    // The palette, the map's size and the last argument stay the same while other settings change;
    // those must not cause a rebuild.
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(masks, *map, palette, 2.0f, 0.5f, 3.0f, 1.0f).wasOk());
    EXPECT_EQ(watercolourRougheningMapBuilds(), builds) << "same size and size factor";
    // The last argument is the size factor, and the image's size is unchanged, so this rebuild
    // comes from the factor alone.
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(masks, *map, palette, 2.0f, 0.0f, 0.0f, 2.0f).wasOk());
    EXPECT_EQ(watercolourRougheningMapBuilds(), builds + 1) << "another size factor";
    // Four columns narrower with the factor still at 2, so just the size can cause the second
    // rebuild.
    const ImagePtr other = regionMap(60, 48, bands);
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(masks, *other, palette, 2.0f, 0.0f, 0.0f, 2.0f).wasOk());
    EXPECT_EQ(watercolourRougheningMapBuilds(), builds + 2) << "another size";
}

TEST_F(GfxWatercolour, NothingChangesForWrongMasksOrFailures)
{
    const ImagePtr photo(synthetic::makePhoto(96, 72));
    const Posterised poster = posterise(*photo);
    const ImagePtr field = directionField(*photo);
    GfxWatercolourMasks masks;
    // Valid masks are made first, so that each case below has a single wrong input.
    ASSERT_TRUE(
        accumulateWatercolourRegionsOnGpu(masks, *poster.regions, poster.palette, 2.0f, 0.5f, 0.0f, 1.0f).wasOk());
    // Width 50 instead of 96, with the right height.
    const MaskPtr small(new SxImageAlphaByte(50, 72));
    // Made without a size, so it has no pixels to read directions from.
    const SxImageRgbaBytes noField;
    struct Case
    {
        const char* name;
        const SxImageAlphaByte* dry;
        const SxImageRgbaBytes* field;
    };
    for (const Case c :
         {Case{"dry mask of another size", small.get(), field.get()}, Case{"empty field", masks.dry.get(), &noField}})
    {
        SCOPED_TRACE(c.name);
        ImagePtr image(photo->clone());
        EXPECT_TRUE(paintWatercolourWashOnGpu(*image, *c.field, *c.dry, *masks.region, *masks.wet, poster.palette, 1.0f,
                                              0.5f, 1.0f, 0, 1.0f)
                        .failed());
        // The image is both input and output, so a refused call has to give it back exactly as it
        // was.
        EXPECT_TRUE(image->equals(*photo));
    }

    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
    {
        SCOPED_TRACE(int(failure));
        ImagePtr image(photo->clone());
        // Starts out empty, so the check on its dry mask below can show that nothing was handed
        // over.
        GfxWatercolourMasks failed;
        // Set up after the valid masks and the copy exist, so the failure strikes just the two
        // calls under test.
        const GfxForcedFailureScope forced(failure);
        EXPECT_TRUE(paintWatercolourWashOnGpu(*image, *field, *masks.dry, *masks.region, *masks.wet, poster.palette,
                                              1.0f, 0.5f, 1.0f, 0, 1.0f)
                        .failed());
        EXPECT_TRUE(image->equals(*photo));
        EXPECT_TRUE(accumulateWatercolourRegionsOnGpu(failed, *poster.regions, poster.palette, 2.0f, 0.5f, 0.0f, 1.0f)
                        .failed());
        // After a failure the masks stay unset, so a caller must check the result before using
        // them.
        EXPECT_EQ(failed.dry, nullptr);
    }
}

TEST_F(GfxWatercolour, AnEmptyPaletteLeavesWhitePaper)
{
    const ImagePtr map = regionMap(50, 30, bands);
    // The noise picture is a temporary, which lives until the end of this statement; the helper
    // returns its own copy, so nothing refers to it later.
    const ImagePtr field = directionField(*makeNoiseImage(50, 30, 9));
    GfxWatercolourMasks masks;
    // The masks do hold a painted region. The white result below must therefore come from the
    // empty palette of the wash and not from empty masks.
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(masks, *map, {opaque(10, 10, 10)}, 2.0f, 0.5f, 0.0f, 1.0f).wasOk());
    // Noise, so that white at the end shows that the old content was replaced.
    ImagePtr image = makeNoiseImage(50, 30, 4);
    ASSERT_TRUE(
        paintWatercolourWashOnGpu(*image, *field, *masks.dry, *masks.region, *masks.wet, {}, 1.0f, 0.5f, 1.0f, 0, 1.0f)
            .wasOk());
    // ASSERT stops at the first wrong pixel instead of reporting up to 1500 of them.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image->getPixel(x, y).toPacked(), 0xffffffffu) << x << ", " << y;
}

TEST_F(GfxWatercolour, WashesAreFlatWithDarkerRims)
{
    // Two big blocks: inside each a flat wash of its colour, darker toward its edge.
    const ImagePtr map = regionMap(160, 80, [](int x, int y) { return y < 10 || y >= 70 ? 0 : x < 80 ? 1 : 2; });
    const std::vector<uint32_t> palette = {opaque(220, 120, 60), opaque(70, 130, 210)};
    // The field of the picture the regions came from: its contours are the blocks' edges.
    ImagePtr blocks = makeNoiseImage(160, 80, 5);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const int number = map->getLinePointer(y)[x * 4];
            // Number 0 has to be caught first: minus 1 and cast to size_t it would index far
            // beyond the palette.
            blocks->setPixel(number == 0 ? 0xffffffffu : palette[size_t(number - 1)], x, y);
        }
    const ImagePtr field = directionField(*blocks);
    GfxWatercolourMasks masks;
    ASSERT_TRUE(accumulateWatercolourRegionsOnGpu(masks, *map, palette, 2.0f, 0.0f, 0.0f, 1.0f).wasOk());
    ImagePtr image(new SxImageRgbaBytes(160, 80));
    ASSERT_TRUE(paintWatercolourWashOnGpu(*image, *field, *masks.dry, *masks.region, *masks.wet, palette, 1.0f, 0.5f,
                                          1.0f, 0, 1.0f)
                    .wasOk());
    // Sum of red, green and blue over a rectangle, per pixel.
    auto meanSum = [&](int left, int top, int right, int bottom)
    {
        // A double holds the sum, and the channels are added as ints, so nothing wraps at 255.
        double sum = 0.0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
            {
                const SxPixel p = image->getPixel(x, y);
                sum += p.r + p.g + p.b;
            }
        // Both edges belong to the rectangle, so columns 20 to 60 count as 41.
        return sum / ((right - left + 1) * (bottom - top + 1));
    };
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        const SxPixel colour = SxPixel::fromPacked(palette[size_t(k)]);
        // The spans are columns 20 to 60 and 100 to 140, at least 19 pixels from the sides of
        // their block, and rows 30 to 50 are at least 19 from top and bottom. The rims do not
        // enter the mean.
        const int left = 20 + k * 80;
        const double centre = meanSum(left, 30, left + 40, 50);
        // The sum covers three channels, so 18 allows about 6 steps in each. The colours
        // themselves add up to 400 and 410.
        EXPECT_NEAR(centre, colour.r + colour.g + colour.b, 18) << "the colour's wash";
        double spreadInside = 0.0;
        // Strips of four columns, each averaged over 21 rows, so paper grain evens out and a slope
        // or a patch across the block would remain.
        for (int x = left; x <= left + 40; x += 4)
            spreadInside = std::max(spreadInside, std::abs(meanSum(x, 30, x + 3, 50) - centre));
        EXPECT_LT(spreadInside, 24.0) << "flat inside";
        // Rows 10 and 11 are the first painted ones. The rim has to be darker than the centre by
        // more than 25, which is beyond the 24 that the inside may vary.
        EXPECT_LT(meanSum(left, 10, left + 40, 11), centre - 25.0) << "darker at the rim";
    }
    EXPECT_EQ(image->getPixel(40, 2).toPacked(), 0xffffffffu) << "paper where nothing is painted";
}

TEST_F(GfxWatercolour, TilesAgreeWithOnePiece)
{
    const ImagePtr photo(synthetic::makePhoto(420, 320));
    const Posterised poster = posterise(*photo);
    const ImagePtr field = directionField(*photo);
    // Both sets are made from the same regions and settings, so the tile size is the one thing
    // that differs.
    GfxWatercolourMasks whole, tiled;
    ASSERT_TRUE(
        accumulateWatercolourRegionsOnGpu(whole, *poster.regions, poster.palette, 2.0f, 0.5f, 1.0f, 1.0f).wasOk());
    ImagePtr wholeWash(photo->clone());
    ASSERT_TRUE(paintWatercolourWashOnGpu(*wholeWash, *field, *whole.dry, *whole.region, *whole.wet, poster.palette,
                                          1.0f, 0.5f, 1.0f, 0, 1.0f)
                    .wasOk());
    ImagePtr tiledWash(photo->clone());
    {
        // In force for this block alone; the results for one piece were made before it.
        const GfxMaxTextureSizeOverride smallGpu(640); // tiles of 323 pixels
        int columns = 0, rows = 0;
        getTileCounts(420.0f, 320.0f, watercolourTileSize(), columns, rows);
        // 420 columns need two tiles of 323 and 320 rows fit in one. This guards the test itself:
        // if the tile size changed so that one tile were enough, the comparison would say nothing.
        ASSERT_EQ(columns * rows, 2);
        ASSERT_TRUE(
            accumulateWatercolourRegionsOnGpu(tiled, *poster.regions, poster.palette, 2.0f, 0.5f, 1.0f, 1.0f).wasOk());
        // The wash uses the masks made in one piece, not the tiled ones, so a difference in the
        // masks cannot be mistaken for one in the wash.
        ASSERT_TRUE(paintWatercolourWashOnGpu(*tiledWash, *field, *whole.dry, *whole.region, *whole.wet, poster.palette,
                                              1.0f, 0.5f, 1.0f, 0, 1.0f)
                        .wasOk());
    }
    // The masks must match exactly, while the wash below is given some room.
    EXPECT_TRUE(sameMask(*whole.dry, *tiled.dry));
    EXPECT_TRUE(sameMask(*whole.region, *tiled.region));
    EXPECT_TRUE(sameMask(*whole.wet, *tiled.wet));
    // A walk may land on the edge between two region texels, which another tile's coordinates
    // round the other way: now and then a pixel differs a little.
    int differing = 0, largest = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 420; ++x)
        {
            const SxPixel a = wholeWash->getPixel(x, y), b = tiledWash->getPixel(x, y);
            const int d =
                std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            // Differences of up to 2 are taken as rounding and not counted.
            differing += d > 2 ? 1 : 0;
            largest = std::max(largest, d);
        }
    // One pixel in a thousand: 134400 / 1000 gives at most 134 of them. A visible seam down 320
    // rows would go beyond that.
    EXPECT_LE(differing, 420 * 320 / 1000);
    // Limits the rare pixels too, so a few badly wrong ones cannot hide behind the count.
    EXPECT_LE(largest, 16);
}

TEST_F(GfxWatercolour, PosterisedPhotoAsAWashPicture)
{
    const ImagePtr photo(synthetic::makePhoto(320, 240));
    const Posterised poster = posterise(*photo);
    const ImagePtr field = directionField(*photo);
    GfxWatercolourMasks masks;
    ASSERT_TRUE(
        accumulateWatercolourRegionsOnGpu(masks, *poster.regions, poster.palette, 2.0f, 0.5f, 0.0f, 1.0f).wasOk());
    ImagePtr wash(photo->clone());
    // A stronger spread than in the other tests, 1.5 in place of 1, to make the effect plain in
    // the picture.
    ASSERT_TRUE(paintWatercolourWashOnGpu(*wash, *field, *masks.dry, *masks.region, *masks.wet, poster.palette, 1.5f,
                                          0.5f, 1.0f, 0, 1.0f)
                    .wasOk());
    ImagePtr masksPicture(new SxImageRgbaBytes(320, 240));
    // White first, so that alpha is full; the three masks then replace the colour channels and
    // leave alpha alone.
    masksPicture->fill(0xffffffffu);
    // Channel 0 is alpha, so 1, 2 and 3 show dry, region and wet as red, green and blue. Region
    // numbers are at most 27 here, so the green stays faint.
    masksPicture->copyChannelFrom(*masks.dry, 1);
    masksPicture->copyChannelFrom(*masks.region, 2);
    masksPicture->copyChannelFrom(*masks.wet, 3);
    // Both pictures are written before the golden check, so they can be looked at when it fails.
    test_support::writeSnapshot(masksPicture->createJuceImage(), "gpu_watercolour_masks.png");
    test_support::writeSnapshot(wash->createJuceImage(), "gpu_watercolour_wash.png");
    EXPECT_TRUE(test_support::matchesGolden(wash->createJuceImage(), "gpu_library/watercolour_wash",
                                            test_support::golden::gpuRounding));

    // A real photo, for looking at only.
    const ImagePtr still = loadPhotoToLookAt(juce::File(TAMSOR_PHOTOS_DIR).getChildFile("citrus.jpg"));
    // Ends the test if the photo is not there, as the lines below use it without a check.
    ASSERT_NE(still, nullptr);
    // Halved before it is posterised, so that the regions, the field and the wash share one size,
    // which the wash insists on. Averaging areas also smooths out noise that would scatter tiny
    // regions.
    still->resize(still->width / 2, still->height / 2, SxInterpolationMethod::areaAverage);
    const Posterised stillPoster = posterise(*still);
    GfxWatercolourMasks stillMasks;
    ASSERT_TRUE(
        accumulateWatercolourRegionsOnGpu(stillMasks, *stillPoster.regions, stillPoster.palette, 3.0f, 0.5f, 0.0f, 1.0f)
            .wasOk());
    ImagePtr stillWash(still->clone());
    // The direction field is a temporary that lives until the call returns, which is as long as
    // the wash needs it here.
    ASSERT_TRUE(paintWatercolourWashOnGpu(*stillWash, *directionField(*still), *stillMasks.dry, *stillMasks.region,
                                          *stillMasks.wet, stillPoster.palette, 1.5f, 0.5f, 1.0f, 0, 1.0f)
                    .wasOk());
    test_support::writeSnapshot(stillWash->createJuceImage(), "gpu_watercolour_wash_citrus.png");
}
