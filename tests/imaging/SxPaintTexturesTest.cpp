/*
 * Tests the texture effects of the paint engine: reliefs, grain, fibres, displacement, placed
 * compositing, paint dabs and paper masks. Where the arithmetic can be followed by hand the
 * expected bytes are written out. Effects that depend on texture files are instead run again with
 * the same seed, which must repeat the bytes, and with another, which must change them. Tests that
 * read texture bundles create a TestAppDelegate first and keep it alive to their end. Random draws
 * and the grain mask live in shared state, so the order of calls matters in the tests that use
 * them.
 */
#include "imaging/SxPaintTextures.h"

#include "imaging/SxCompositeTables.h"
#include "imaging/SxRandom.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/imaging/ImagingTestImages.h"
#include "tests/imaging/TestDabBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

using namespace imagingtest;

namespace
{

SxImageRgbaBytes filledImage(int w, int h, uint32_t colour)
{
    SxImageRgbaBytes image(w, h);
    image.fill(colour);
    return image;
}

} // namespace

TEST(PaintTextures, TextureChoiceRepeatsPerSeedAndDrawsTheSecondOnceMoreWhenItRepeats)
{
    bool sawRepeatedRetry = false;
    for (int seed = 0; seed < 400; ++seed)
    {
        SCOPED_TRACE(seed);
        // Replays by hand the draws that the function should make from this seed. A draw f below 1
        // becomes int(f x 4 + 1), a texture from 1 to 4: 0.6 gives 3.
        seedSharedRandom(seed);
        const int a = int(sharedRandomFloat() * 4 + 1), b = int(sharedRandomFloat() * 4 + 1);
        // Always drawn here but used only when the first two agree. The extra draw does no harm,
        // because the choice below starts from the seed again.
        const int c = int(sharedRandomFloat() * 4 + 1);
        const SxTextureChoice choice = chooseReliefTextures(seed);
        EXPECT_EQ(choice.first, a);
        // There is one retry and no loop, so if the third draw also matches, both textures are the
        // same.
        EXPECT_EQ(choice.second, a == b ? c : b);
        EXPECT_GE(choice.first, 1);
        EXPECT_LE(choice.second, 4);
        // No reseeding comes before this second call, so equal results show that the function
        // seeds the generator itself.
        const SxTextureChoice again = chooseReliefTextures(seed);
        EXPECT_EQ(again.first, choice.first);
        EXPECT_EQ(again.second, choice.second);
        EXPECT_EQ(again.mix, choice.mix);
        sawRepeatedRetry |= a == b && b == c;
    }
    // With even draws three equal ones have a chance of 1 in 16, so about 25 of the 400 seeds
    // should reach this case; without one the retry rule would go untested.
    EXPECT_TRUE(sawRepeatedRetry) << "some seed draws one texture three times and keeps it twice";
}

TEST(PaintTextures, ReliefsRepeatPerSeedAndRaiseTheSurface)
{
    const TestAppDelegate productNames("Tamsor");
    struct Relief
    {
        const char* name;
        // Hides the different parameter lists, so that each relief can be run from an image and a
        // seed alone.
        std::function<void(SxImageRgbaBytes&, int)> apply;
    };
    const Relief reliefs[] = {
        {"gouache",
         [](SxImageRgbaBytes& i, int seed) { gouacheRelief(i, seed, 0.8f, 1.0f, "Paint_Textures", false, 1.0f); }},
        {"realism", [](SxImageRgbaBytes& i, int seed) { realismRelief(i, seed, 0.8f, 1.0f, "Paint_Textures"); }},
        {"prefix", [](SxImageRgbaBytes& i, int seed)
         { reliefFromBundleTextures(i, seed, 0.8f, "Paint_Textures", "Gouche", 0.5f); }},
    };
    // With a single colour as input, any variation in the result has to come from the relief.
    const SxImageRgbaBytes flat = filledImage(96, 64, sxPackColour(255, 150, 140, 120));
    for (const Relief& relief : reliefs)
    {
        SCOPED_TRACE(relief.name);
        SxImageRgbaBytes a = copyOf(flat), b = copyOf(flat), c = copyOf(flat);
        relief.apply(a, 5);
        relief.apply(b, 5);
        relief.apply(c, 6);
        EXPECT_TRUE(sameBytes(a, b));
        EXPECT_GT(countDiffering(a, flat), 96 * 64 / 2) << "the relief shades most of the picture";
        EXPECT_GT(countDiffering(a, c), 0) << "another seed picks other textures or another mix";
    }
}

TEST(PaintTextures, AMissingTextureLeavesTheImageUnchanged)
{
    const TestAppDelegate productNames("Tamsor");
    const SxImageRgbaBytes photo = noiseImage(40, 30, 3);
    // All run at full strength, so a partly applied effect would show. They cover a bundle that
    // does not exist and a known bundle without a matching texture name.
    const std::function<void(SxImageRgbaBytes&)> operations[] = {
        [](SxImageRgbaBytes& i) { reliefFromBundleTextures(i, 1, 1.0f, "No_Such_Bundle", "Gouche", 1.0f); },
        [](SxImageRgbaBytes& i) { reliefFromBundleTextures(i, 1, 1.0f, "Paint_Textures", "NoSuchPrefix", 1.0f); },
        [](SxImageRgbaBytes& i) { gouacheRelief(i, 1, 1.0f, 1.0f, "No_Such_Bundle", true, 1.0f); },
        [](SxImageRgbaBytes& i) { realismRelief(i, 1, 1.0f, 1.0f, "No_Such_Bundle"); },
    };
    for (const auto& operation : operations)
    {
        SxImageRgbaBytes image = copyOf(photo);
        operation(image);
        EXPECT_TRUE(sameBytes(image, photo));
    }
    SxImageAlphaByte mask = noiseMask(40, 30, 4);
    // The overlay works on the mask itself, so the comparison needs a copy taken beforehand.
    const SxImageAlphaByte before(mask);
    fibresOverlay(mask, "No_Such_Bundle", 0.5f);
    EXPECT_TRUE(sameBytes(mask, before));
}

TEST(PaintTextures, TwoScaleGrainKeepsTheFirstMaskOfASizeWhateverTheSeed)
{
    SxImageAlphaByte first(64, 48), second(64, 48), other(32, 48), again(64, 48);
    twoScaleGrainCached(first, 1, 1.0f);
    // Seed and scale both differ from the first call, yet the kept mask is returned, because it is
    // matched by size alone. A caller cannot get a new grain just by changing the seed.
    twoScaleGrainCached(second, 2, 3.0f);
    EXPECT_TRUE(sameBytes(first, second));
    // Marks every grey level that occurs, so that the sum of the marks is the number of distinct
    // levels.
    int levels[256] = {};
    for (int i = 0; i < 64 * 48; ++i)
        levels[first.data[i]] = 1;
    int distinct = 0;
    for (int v : levels)
        distinct += v;
    EXPECT_GT(distinct, 8) << "a grain, not a flat mask";

    // Another size makes a new mask; coming back to the first size makes it anew from its seed.
    twoScaleGrainCached(other, 2, 3.0f);
    // The request for 32 x 48 in between has replaced the kept mask. Without it this call would
    // read back the old mask and prove nothing about making it from the seed.
    twoScaleGrainCached(again, 1, 1.0f);
    EXPECT_TRUE(sameBytes(first, again));

    // The kept mask is locked: threads asking at once all get one mask.
    SxImageAlphaByte fromA(50, 50), fromB(50, 50);
    // The size of 50 x 50 has not been asked for before in this test, so neither thread finds a
    // fitting mask ready and both may try to make it. Each one writes to its own output.
    std::thread a([&] { twoScaleGrainCached(fromA, 7, 1.0f); });
    std::thread b([&] { twoScaleGrainCached(fromB, 7, 1.0f); });
    // Both threads must have ended before their masks are read or go out of scope.
    a.join();
    b.join();
    EXPECT_TRUE(sameBytes(fromA, fromB));
}

TEST(PaintTextures, FibreCurveAndFibreModulation)
{
    const struct
    {
        // The curve climbs to 193 at 20, falls to 128 at 50 and stays there. On the climb, 19 x
        // 193 / 20 = 183.35 is cut to 183.
        uint8_t in, out;
    } curve[] = {{0, 0}, {19, 183}, {20, 193}, {49, 130}, {50, 128}, {200, 128}, {255, 128}};
    for (const auto& c : curve)
    {
        SxImageAlphaByte mask = filledMask(1, 1, c.in);
        fibreCurve(mask);
        EXPECT_EQ(mask.data[0], c.out) << int(c.in);
    }

    // Inputs 20 (curve 193), 60 (128) and 10 (96) under fibres of 255, 128 and 128.
    SxImageAlphaByte mask(3, 1), fibres(3, 1);
    const uint8_t in[] = {20, 60, 10}, tex[] = {255, 128, 128};
    std::copy(in, in + 3, mask.data);
    std::copy(tex, tex + 3, fibres.data);
    applyFibres(mask, fibres, 1.0f);
    EXPECT_EQ(mask.data[0], 255) << "(193 - 128) / 128 * 255 + 128 = 257 clamps instead of wrapping to 1";
    EXPECT_EQ(mask.data[1], 128) << "128 is left by both steps";
    EXPECT_EQ(mask.data[2], 48);

    // The call above changed the mask in place, so the inputs are put back before the second
    // strength is tried.
    std::copy(in, in + 3, mask.data);
    // Doubling the strength doubles the earlier results and then clamps them: 128 becomes 256 and
    // so 255, while 48 becomes 96.
    applyFibres(mask, fibres, 2.0f);
    EXPECT_EQ(mask.data[0], 255);
    EXPECT_EQ(mask.data[1], 255);
    EXPECT_EQ(mask.data[2], 96);
}

TEST(PaintTextures, DisplacementPushesPixelsByTheTextureAndCopiesWithoutPush)
{
    const SxImageRgbaBytes source = noiseImage(20, 12, 9);
    const struct
    {
        const char* name;
        uint8_t textureValue;
        float distance;
    } copies[] = {{"distance 0", 200, 0.0f}, {"texture of zeros", 0, 30.0f}};
    // Either a distance of 0 or a texture value of 0 is enough to cancel the push, whatever the
    // other one holds.
    for (const auto& c : copies)
    {
        SxImageRgbaBytes destination(20, 12);
        displaceByTexture(source, destination, filledMask(8, 8, c.textureValue), 1.0f, c.distance);
        EXPECT_TRUE(sameBytes(destination, source)) << c.name;
    }

    // Value 64: c = 0.251, the angle just past a quarter turn: 2 to the right and a hair up, which
    // truncation makes a whole row (row 1 lands on row 0, after row 0 itself).
    SxImageRgbaBytes dot(20, 12), destination(20, 12);
    dot.setPixel(sxPackColour(255, 9, 8, 7), 3, 1);
    // The push is 0.251 x 8 = 2.008 pixels long, which takes column 3 to 5. Row order matters: the
    // blank pixel above the dot also lands on (5, 0), and the dot must be written after it.
    displaceByTexture(dot, destination, filledMask(8, 8, 64), 1.0f, 8.0f);
    EXPECT_EQ(destination.getPixel(5, 0).toPacked(), sxPackColour(255, 9, 8, 7));
}

TEST(PaintTextures, CompositingAtAPlaceClipsToTheDestination)
{
    SxImageRgbaBytes source(4, 4);
    source.fill(sxPackColour(255, 10, 20, 30));
    // Fully transparent but brightly coloured, so that colour leaking through an alpha of 0 would
    // be seen.
    source.setPixel(sxPackColour(0, 200, 200, 200), 0, 0);
    source.setPixel(sxPackColour(128, 255, 0, 0), 1, 0);
    const uint32_t white = sxPackColour(255, 255, 255, 255);

    SxImageRgbaBytes destination = filledImage(6, 5, white);
    // The last two arguments are the place, so source pixel (0, 0) lands on (1, 1) and (1, 0) on
    // (2, 1).
    compositeImageAt(destination, source, 4, 4, 1.0f, 1.0f);
    EXPECT_EQ(destination.getPixel(1, 1).toPacked(), white) << "alpha 0 leaves the destination";
    EXPECT_EQ(destination.getPixel(3, 2).toPacked(), sxPackColour(255, 10, 20, 30)) << "alpha 255 replaces it";
    const SxPixel half = destination.getPixel(2, 1);
    EXPECT_EQ(half.a, 255);
    EXPECT_EQ(half.r, 255);
    // White under red at alpha 128 keeps 255 x 127 / 255 = 127 of its green; the tolerance leaves
    // room for rounding.
    EXPECT_NEAR(half.g, 127, 1);

    // Hanging over every edge (the sanitizer catches a write outside).
    for (const auto& place : {std::pair<float, float>{-2.5f, -2.5f}, {4.0f, 3.0f}, {-10.0f, 0.0f}})
    {
        // A size of 8 x 8 is larger than the 6 x 5 picture. The places hang over the top left,
        // over the bottom right, and wholly outside, since -10 + 8 is still left of column 0.
        SxImageRgbaBytes edge = filledImage(6, 5, white);
        compositeImageAt(edge, source, 8, 8, place.first, place.second);
        fillColourThroughMaskAt(edge, filledMask(3, 3, 255), sxPackColour(255, 0, 0, 0), 8, 8, place.first,
                                place.second);
    }
    SxImageRgbaBytes corner = filledImage(6, 5, white);
    // Placed at (4, 3), only columns 4 and 5 of rows 3 and 4 are inside. The last pixel is filled
    // and the one just left of the area stays white.
    fillColourThroughMaskAt(corner, filledMask(4, 4, 255), sxPackColour(255, 0, 0, 0), 4, 4, 4.0f, 3.0f);
    EXPECT_EQ(corner.getPixel(5, 4).toPacked(), sxPackColour(255, 0, 0, 0));
    EXPECT_EQ(corner.getPixel(3, 4).toPacked(), white);
    fillColourThroughMaskAt(corner, filledMask(4, 4, 102), sxPackColour(255, 0, 0, 0), 4, 4, 0.0f, 0.0f);
    // Black at 102 / 255 = 0.4 leaves 255 x 0.6 = 153 of the white.
    EXPECT_NEAR(corner.getPixel(0, 0).r, 153, 1) << "alpha 255 / 255 * 102 over white";
}

TEST(PaintTextures, DabIndexOfAnAngle)
{
    // The angle is turned into whole degrees by cutting the fraction and then wrapped into 0 to
    // 359. So -0.001 is -0.06 degrees and gives 0, -0.02 is -1.1 degrees and gives 359, and 315
    // degrees falls just short in float and gives 314.
    const struct
    {
        float angle;
        int index;
    } cases[] = {{float(-M_PI / 2), 270},    {float(2 * M_PI), 0}, {float(M_PI), 180},
                 {float(7 * M_PI / 4), 314}, {-0.001f, 0},         {-0.02f, 359}};
    for (const auto& c : cases)
        EXPECT_EQ(dabIndexForAngle(c.angle), c.index) << c.angle;
}

TEST(PaintTextures, PaintDabPicksUpTheDestinationAndLaysTheLoad)
{
    TestDabBrush brush(filledMask(5, 5, 255));
    const SxRotatedDabs table(brush);
    SxImageRgbaBytes destination = filledImage(12, 12, sxPackColour(255, 255, 0, 0));
    SxImageRgbaBytes load = filledImage(6, 6, sxPackColour(255, 0, 0, 255));

    // The stamp holds plain pointers to the images, the brush and the table, so these must outlive
    // every call that uses it.
    SxPaintDab stamp;
    stamp.destination = &destination;
    stamp.paintLoad = &load;
    stamp.x = 6.0f;
    stamp.y = 6.0f;
    stamp.brush = &brush;
    stamp.opacity = 1.0f;
    // With full pickup the load first takes on the red beneath it, and what it lays down is
    // therefore red again, not blue.
    stamp.pickup = 1.0f;
    stamp.rotatedDabs = &table;
    stampPaintDabWithPickup(stamp);
    const SxPixel centre = destination.getPixel(6, 6), loaded = load.getPixel(2, 2);
    EXPECT_GT(loaded.r, 200) << "the load took up the red it was laid on";
    EXPECT_GT(centre.r, 200);
    EXPECT_EQ(destination.getPixel(0, 0).toPacked(), sxPackColour(255, 255, 0, 0)) << "outside the dab";

    // Without pickup the load stays blue and is laid on as it is.
    SxImageRgbaBytes clean = filledImage(12, 12, sxPackColour(255, 255, 0, 0));
    // The first stamp has stained the load, so it is made blue again to show that no pickup leaves
    // it unchanged.
    load.fill(sxPackColour(255, 0, 0, 255));
    stamp.destination = &clean;
    stamp.pickup = 0.0f;
    stamp.rotatedDabs = nullptr; // the brush turns the dab itself
    stampPaintDabWithPickup(stamp);
    EXPECT_EQ(load.getPixel(2, 2).toPacked(), sxPackColour(255, 0, 0, 255));
    EXPECT_GT(clean.getPixel(6, 6).b, 250);

    // A load smaller than the dab, and dabs hanging off the picture: the rest is skipped.
    SxImageRgbaBytes tiny = filledImage(2, 2, sxPackColour(255, 0, 255, 0));
    stamp.paintLoad = &tiny;
    // The later places run over the corners of the picture, and x = -3 puts the centre of the dab
    // outside it.
    for (const auto& at : {std::pair<float, float>{6, 6}, {0, 0}, {11.5f, 11.5f}, {-3, 5}})
    {
        stamp.x = at.first;
        stamp.y = at.second;
        stampPaintDabWithPickup(stamp);
    }
    // Neither the picture nor the blue load contains green, so any green here could only have come
    // from the tiny load.
    EXPECT_EQ(clean.getPixel(5, 5).g, 0) << "a dab pixel beyond the load lays nothing";
}

TEST(PaintTextures, ContrastPaperMaskIsLimitedAndPaintStrokeMaskHasTheImageSize)
{
    const SxImageAlphaByte source = noiseMask(40, 30, 5);
    SxImageAlphaByte limited(40, 30), open(40, 30);
    const SxImageAlphaByte none = filledMask(40, 30, 0);
    // A limiting mask of 0 everywhere must hold the whole output at 0. The same call without a
    // limit follows, to show that the source itself does give a texture.
    contrastPaperMask(source, limited, &none, 4.0f, 0, 0, 1.5f, 1.0f);
    contrastPaperMask(source, open, nullptr, 4.0f, 0, 0, 1.5f, 1.0f);
    EXPECT_TRUE(sameBytes(limited, none));
    EXPECT_FALSE(sameBytes(open, none));

    SxImageRgbaBytes grey(40, 30);
    contrastPaperImage(noiseImage(40, 30, 5), grey, nullptr, 4.0f, 0, 0, 1.5f, 0, 1.0f);
    EXPECT_EQ(grey.getPixel(3, 3).a, 255);
    // Equal red and blue are a spot check that the paper image is grey although its source is
    // coloured noise.
    EXPECT_EQ(grey.getPixel(3, 3).r, grey.getPixel(3, 3).b);

    SxImageRgbaBytes image = noiseImage(60, 40, 6);
    const SxImageRgbaBytes before = copyOf(image);
    // Passed by reference as null and set by the call to a mask it makes. The caller then owns
    // that mask and has to release it.
    SxImageAlphaByte* strokes = nullptr;
    preparePaintStrokeMask(image, strokes, filledMask(9, 9, 255), 0.5f, 0.5f, 0.5f, 2.0f, 0, false);
    // Stops the test here on null, because the lines below read through the pointer.
    ASSERT_NE(strokes, nullptr);
    EXPECT_EQ(strokes->width, 60);
    EXPECT_EQ(strokes->height, 40);
    EXPECT_FALSE(sameBytes(image, before)) << "the image is simplified in place";
    EXPECT_EQ(image.getPixel(10, 10).a, 255) << "flattened onto opaque grey";
    strokes->release();
}

TEST(PaintTextures, GrainTextureAndOilPaintFromTheirBundles)
{
    const TestAppDelegate productNames("Tamsor");
    SxImageAlphaByte grain(64, 48), again(64, 48), shifted(64, 48);
    applyGrainTexture(grain, 0, 0.5f);
    applyGrainTexture(again, 0, 0.5f);
    applyGrainTexture(shifted, 1, 0.5f);
    EXPECT_TRUE(sameBytes(grain, again));
    // The limits start at the wrong ends, so the first pixel sets both of them.
    int low = 255, high = 0;
    for (int i = 0; i < 64 * 48; ++i)
    {
        low = std::min(low, int(grain.data[i]));
        high = std::max(high, int(grain.data[i]));
    }
    EXPECT_GT(high - low, 60) << "the tiled grain, not a flat fill";
    EXPECT_FALSE(sameBytes(grain, shifted)) << "the scale moves the pattern by texture sizes";

    // The oil effect moves pixels about and smooths them, keeping the picture's colours.
    SxImageRgbaBytes halves(60, 40), oil(60, 40);
    halves.fill(sxPackColour(255, 200, 40, 40));
    halves.fillRect(SxRect(30, 0, 59, 39), sxPackColour(255, 40, 40, 200));
    oilPaintEffect(halves, oil, 6.0f);
    EXPECT_FALSE(sameBytes(oil, halves));
    // Columns 5 and 55 lie about 25 columns from the seam between the halves. Pixels moved or
    // smoothed there mix with others of the same colour, so the exact colour must survive.
    EXPECT_EQ(oil.getPixel(5, 20).toPacked(), sxPackColour(255, 200, 40, 40));
    EXPECT_EQ(oil.getPixel(55, 20).toPacked(), sxPackColour(255, 40, 40, 200));
}
