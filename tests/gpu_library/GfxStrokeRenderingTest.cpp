// Strokes and sprites drawn onto pictures through the brush renderers: which strokes make stamps,
// where a stamp lands, regions, backgrounds, the kept renderers and the context's nesting count.
#include "gpu/library/GfxStrokeRendering.h"
#include "imaging/SxStroke.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
// Opaque in alpha, red, green, blue order. It differs from the stroke colours in every channel and
// from transparent black, so a changed pixel shows up when compared with it.
constexpr uint32_t paperWhite = sxPackColour(255, 246, 242, 232);
constexpr uint32_t red = sxPackColour(255, 220, 30, 20);

// An empty list gives a stroke without points, which one test needs. Fields not set here,
// strokeStyle among them, keep the defaults of SxStroke.
SxStroke strokeThrough(std::initializer_list<SxPoint> points, float diameter, float opacity, uint32_t colour = red)
{
    SxStroke stroke;
    for (const SxPoint& p : points)
        stroke.mLine.add(p);
    stroke.mDiameter = diameter;
    stroke.mOpacity = opacity;
    stroke.mColor = SxPixel::fromPacked(colour);
    return stroke;
}

ImagePtr filledImage(int width, int height, uint32_t colour)
{
    ImagePtr image(new SxImageRgbaBytes(width, height));
    image->fill(colour);
    return image;
}

/** (left, top, right, bottom) of the pixels that differ from the colour; -1s when none. */
std::array<int, 4> changedBounds(const SxImageRgbaBytes& image, uint32_t colour)
{
    // The -1s stay in place until a pixel differs, so callers need to look at the first element
    // alone to learn whether anything changed.
    std::array<int, 4> b{-1, -1, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.getPixel(x, y).toPacked() != colour)
            {
                // The first differing pixel has to seed the whole box: left at -1, the left and
                // top edges would win every std::min below. A first hit at (40, 30) gives {40, 30,
                // 40, 30}.
                if (b[0] < 0)
                    b = {x, y, x, y};
                // Right and bottom are the last changed pixels themselves, not one past them. A
                // later hit at (45, 31) widens the box above to {40, 30, 45, 31}.
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
            }
    return b;
}
} // namespace

TEST(GfxStrokeRendering, OnlyStrokesThatShowMakeStampsAndErasingDrawsLikePainting)
{
    struct Case
    {
        const char* what;
        SxStroke stroke;
        bool changes;
    };
    // Erasing is the same stroke with strokeStyle 1. It is kept outside the table because the
    // second half of the test compares it with painting.
    SxStroke erase = strokeThrough({{30, 20}}, 16, 0.8f);
    erase.strokeStyle = 1;
    // The two opacities bracket the limit below which a stroke is skipped. Rounding does not
    // explain the first case: 0.01 x (242 - 30) is still about two steps of green, so a stamp of
    // that opacity could show.
    const Case cases[] = {
        {"opacity 0.01", strokeThrough({{30, 20}}, 16, 0.01f), false},
        {"no points", strokeThrough({}, 16, 1.0f), false},
        {"opacity 0.02", strokeThrough({{30, 20}}, 16, 0.02f), true},
        {"erase", erase, true},
    };
    for (const Case& c : cases)
    {
        ImagePtr image = filledImage(60, 40, paperWhite);
        // A skipped stroke is not an error: the call succeeds for all four cases, and just the
        // picture tells them apart.
        ASSERT_TRUE(renderStrokesOnGpu(*image, {c.stroke}, true, nullptr).wasOk());
        EXPECT_EQ(changedBounds(*image, paperWhite)[0] >= 0, c.changes) << c.what;
    }

    ImagePtr painted = filledImage(60, 40, paperWhite), erased = filledImage(60, 40, paperWhite);
    // Copied from the erasing stroke, so that strokeStyle is the one difference between the two
    // drawings.
    SxStroke paint = erase;
    paint.strokeStyle = 0;
    ASSERT_TRUE(renderStrokesOnGpu(*painted, {paint}, true, nullptr).wasOk());
    ASSERT_TRUE(renderStrokesOnGpu(*erased, {erase}, true, nullptr).wasOk());
    // Compared byte for byte, since both strokes should take the same path through the renderer.
    EXPECT_TRUE(painted->equals(*erased));
}

TEST(GfxStrokeRendering, StampsSitAtThePointMinusHalfTheDiameterAndTheRegionCorner)
{
    // A 20-pixel stamp at (50, 40): inside (40, 30) .. (59, 49), centred on the point.
    ImagePtr whole = filledImage(100, 80, paperWhite);
    ASSERT_TRUE(renderStrokesOnGpu(*whole, {strokeThrough({{50, 40}}, 20, 1.0f)}, true, nullptr).wasOk());
    const auto b = changedBounds(*whole, paperWhite);
    // The limits are inclusive: 50 - 20 / 2 = 40 on the left and 40 + 20 - 1 = 59 on the right;
    // down the picture 40 - 10 = 30 and 30 + 19 = 49.
    EXPECT_GE(b[0], 40);
    EXPECT_GE(b[1], 30);
    EXPECT_LE(b[2], 59);
    EXPECT_LE(b[3], 49);
    // The stamp's edge may stop short of its square, but by the same distance on both sides. An
    // offset of one pixel would make the two gaps differ by two.
    EXPECT_EQ(b[0] - 40, 59 - b[2]) << "centred across";
    EXPECT_EQ(b[1] - 30, 49 - b[3]) << "centred down";
    // Keeps the limits above from passing with a mere dot: the changed area is at least 14 pixels
    // wide.
    EXPECT_GT(b[2] - b[0], 12);
    // Bare paper gives 255 - 242 = 13 here and full paint 255 - 30 = 225, so 150 asks for most of
    // the paint.
    EXPECT_GT(255 - whole->getPixel(50, 40).g, 150) << "the centre is painted";

    // Through a region the stamp lands at the same place of the image, and nothing outside the
    // region changes.
    ImagePtr region = filledImage(100, 80, paperWhite);
    // The left edge cuts through the stamp at x = 45 while the other three edges lie clear of it.
    // A mistake in subtracting the region's corner would therefore move the three uncut sides.
    const SxRect area{45.0f, 20.0f, 89.0f, 69.0f};
    ASSERT_TRUE(renderStrokesOnGpu(*region, {strokeThrough({{50, 40}}, 20, 1.0f)}, true, &area).wasOk());
    const auto r = changedBounds(*region, paperWhite);
    // The cut is exact: column 45 belongs to the region and is painted, column 44 is not touched.
    EXPECT_EQ(r[0], 45);
    EXPECT_EQ(r[1], b[1]);
    EXPECT_EQ(r[2], b[2]);
    EXPECT_EQ(r[3], b[3]);
    // Just the part of the stamp's square inside the region is compared, columns 45 to 59 and rows
    // 30 to 49. The two steps of tolerance allow for rounding when the stamp is drawn at another
    // offset.
    for (int y = 30; y < 50; ++y)
        for (int x = 45; x < 60; ++x)
            EXPECT_NEAR(region->getPixel(x, y).g, whole->getPixel(x, y).g, 2) << x << ", " << y;
}

TEST(GfxStrokeRendering, RegionsAreClippedAndAnEmptyOneDrawsNothing)
{
    // With a radius of 7 the stamps reach from about (3, 3) to (57, 37), so they lie inside the 60
    // x 40 image and any cut comes from the region.
    const SxStroke stroke = strokeThrough({{10, 10}, {30, 20}, {50, 30}}, 14, 1.0f);
    struct Case
    {
        const char* what;
        SxRect region;
        std::array<int, 4> changedWithin; // -1s: nothing changes
    };
    // The first region is clipped to the image's last row, 39, but keeps its own right edge, 25.
    // The others have no pixel in common with the image: one starts at x = 70, past the last
    // column 59, one is default-made and one has its left edge beyond its right.
    const Case cases[] = {
        {"partly outside", {-20.0f, -20.0f, 25.0f, 70.0f}, {0, 0, 25, 39}},
        {"wholly outside", {70.0f, 0.0f, 90.0f, 30.0f}, {-1, -1, -1, -1}},
        {"unset", SxRect{}, {-1, -1, -1, -1}},
        {"inverted", {40.0f, 30.0f, 10.0f, 5.0f}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        ImagePtr image = filledImage(60, 40, paperWhite);
        // An empty region counts as success, so callers need not test for it first.
        ASSERT_TRUE(renderStrokesOnGpu(*image, {stroke}, true, &c.region).wasOk()) << c.what;
        const auto changed = changedBounds(*image, paperWhite);
        if (c.changedWithin[0] < 0)
        {
            EXPECT_EQ(changed[0], -1) << c.what;
            continue;
        }
        EXPECT_GE(changed[0], c.changedWithin[0]) << c.what;
        EXPECT_GE(changed[1], c.changedWithin[1]) << c.what;
        EXPECT_LE(changed[2], c.changedWithin[2]) << c.what;
        EXPECT_LE(changed[3], c.changedWithin[3]) << c.what;
        // The stamp at (30, 20) spans columns 23 to 36, so the edge at 25 cuts through it and must
        // be met exactly. Were the right edge exclusive, the change would end at 24. The other
        // sides are limits, since the paint need not reach them.
        EXPECT_EQ(changed[2], c.changedWithin[2]) << c.what << ": the stroke reaches the region's edge";
    }
}

TEST(GfxStrokeRendering, WithoutBackgroundTheImageReceivesOnlyTheStamps)
{
    ImagePtr image = filledImage(40, 30, paperWhite);
    // With false for the background, the old content of the image is dropped instead of being
    // drawn under the strokes, even when there are no strokes.
    ASSERT_TRUE(renderStrokesOnGpu(*image, {}, false, nullptr).wasOk());
    EXPECT_EQ(changedBounds(*image, 0u)[0], -1) << "an empty list gives transparent black";

    // Filled again because the call above left the image transparent; without this the next check
    // could not show that the paper is discarded.
    image->fill(paperWhite);
    ASSERT_TRUE(renderStrokesOnGpu(*image, {strokeThrough({{20, 15}}, 10, 1.0f)}, false, nullptr).wasOk());
    // The stamp covers columns 15 to 24 and rows 10 to 19, so (2, 2) lies well outside it.
    EXPECT_EQ(image->getPixel(2, 2).toPacked(), 0u);
    EXPECT_NEAR(image->getPixel(20, 15).r, 220, 2);
    EXPECT_GT(image->getPixel(20, 15).a, 200);

    // As its own background an image with no strokes comes back unchanged.
    ImagePtr same = filledImage(40, 30, paperWhite);
    ASSERT_TRUE(renderStrokesOnGpu(*same, {}, true, nullptr).wasOk());
    EXPECT_EQ(changedBounds(*same, paperWhite)[0], -1);
}

TEST(GfxStrokeRendering, SourceCopyStrokesRevealTheSourceUnderTheirStamps)
{
    ImagePtr source(new SxImageRgbaBytes(80, 40));
    // A gradient makes each place recognisable: (20, 20) holds (60, 120, 90) and (60, 20) holds
    // (180, 120, 90). The largest values, 79 x 3 = 237 and 39 x 6 = 234, still fit a byte.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            source->setPixel(sxPackColour(255, uint8_t(x * 3), uint8_t(y * 6), 90), x, y);
    // Wide stamps: their centres are fully opaque, so the source shows there as it is.
    const SxStroke stroke = strokeThrough({{20, 20}, {60, 20}}, 40, 1.0f, sxPackColour(255, 0, 255, 0));
    // The stroke's own green of 255 differs from the source's 120 at both centres, so painting
    // with the stroke colour instead of the source would be seen at once.
    for (bool withRegion : {false, true})
    {
        ImagePtr target = filledImage(80, 40, paperWhite);
        // Cuts the outer parts of both stamps but keeps their centres, so the same pixels can be
        // checked with and without a region. It also shows whether the source is read at the right
        // offset.
        const SxRect area{10.0f, 5.0f, 69.0f, 34.0f};
        ASSERT_TRUE(renderStrokesSourceCopyOnGpu(*target, *source, {stroke}, withRegion ? &area : nullptr).wasOk());
        for (const auto& [x, y] : {std::pair{20, 20}, std::pair{60, 20}})
        {
            const SxPixel p = target->getPixel(x, y), s = source->getPixel(x, y);
            EXPECT_NEAR(p.r, s.r, 3) << x << (withRegion ? " region" : "");
            EXPECT_NEAR(p.g, s.g, 3) << x;
            EXPECT_NEAR(p.b, s.b, 3) << x;
        }
        // This point is about 27 pixels from either centre, beyond the radius of 20, so it stays
        // paper in both runs.
        EXPECT_EQ(target->getPixel(40, 2).toPacked(), paperWhite);
    }
}

TEST(GfxStrokeRendering, SpritesAreDrawnIntoTheRegionAndDeleted)
{
    // Two sheets, so that the second drawing has to switch to another sheet.
    auto sheet = makeTestSheet();
    auto other = makeTestSheet();
    ImagePtr image = filledImage(64, 48, paperWhite);
    SpriteList sprites;
    for (int i = 0; i < 3; ++i)
    {
        // Ownership goes to the renderer with the list: the call deletes the sprites and empties
        // the list, so a pointer kept from here must not be used afterwards.
        auto* s = new Sprite();
        s->setSheetIndex(*sheet, 0);
        s->setSize(8, 8);
        // The translation is the sprite's top left corner: the three sprites start at x = 4, 24
        // and 44 and cover rows 20 to 27.
        s->setTranslation(float(4 + i * 20), 20);
        s->setColour(red);
        sprites.push_back(s);
    }
    const SxRect area{-10.0f, 10.0f, 30.0f, 40.0f}; // clipped to (0, 10, 30, 40)
    ASSERT_TRUE(renderSpritesOnGpu(*image, sprites, *sheet, &area).wasOk());
    EXPECT_TRUE(sprites.empty());
    EXPECT_EQ(image->getPixel(6, 22).toPacked(), red);
    EXPECT_EQ(image->getPixel(26, 22).toPacked(), red);
    EXPECT_EQ(image->getPixel(46, 22).toPacked(), paperWhite) << "outside the region";
    // The second sprite spans columns 24 to 31 but the region's last column is 30, so its final
    // column is missing; the third lies wholly outside.
    EXPECT_EQ(changedBounds(*image, paperWhite), (std::array<int, 4>{4, 20, 30, 27}));

    // Another sheet is taken up; sprites outside the image region draw nothing there.
    auto* s = new Sprite();
    // The index refers to the sheet that is passed to the drawing call below, so the two must be
    // the same.
    s->setSheetIndex(*other, 0);
    s->setSize(6, 6);
    s->setTranslation(50, 5);
    s->setColour(red);
    sprites.push_back(s);
    ASSERT_TRUE(renderSpritesOnGpu(*image, sprites, *other, nullptr).wasOk());
    EXPECT_EQ(image->getPixel(52, 7).toPacked(), red);
    EXPECT_EQ(other->atlasTexture != 0, true);
}

TEST(GfxStrokeRendering, TakesTheLockAndLeavesTheNestingCountAsFound)
{
    ImagePtr image = filledImage(32, 32, paperWhite);
    auto sheet = makeTestSheet();
    const SxRect area{4.0f, 4.0f, 27.0f, 27.0f};
    // Runs all three entry points, so one call checks each of them both without and with a context
    // already in use. The sprite is made anew each time because drawing consumes it.
    const auto runAll = [&]
    {
        SpriteList sprites{new Sprite()};
        sprites[0]->setSheetIndex(*sheet, 0);
        sprites[0]->setSize(4, 4);
        EXPECT_TRUE(renderStrokesOnGpu(*image, {strokeThrough({{16, 16}}, 6, 1.0f)}, true, &area).wasOk());
        // The image serves as both target and source here.
        EXPECT_TRUE(renderStrokesSourceCopyOnGpu(*image, *image, {strokeThrough({{8, 8}}, 6, 1.0f)}, nullptr).wasOk());
        EXPECT_TRUE(renderSpritesOnGpu(*image, sprites, *sheet, &area).wasOk());
    };
    // The checks below compare with absolute counts, so a scope left open earlier would make them
    // meaningless.
    ASSERT_EQ(GfxOpenGLESContext::getNestingCount(), 0);
    runAll();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 0);
    {
        // The mutex must be recursive: the drawing calls take it again on this same thread. The
        // scope is declared after the lock, so it is left before the lock is released.
        std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
        const GfxContextScope scope;
        runAll();
        // The calls must return to the caller's count of 1. Going down to 0 would take the context
        // from a caller still using it.
        EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 1);
    }

    // Another thread waits for a caller that holds the lock.
    std::atomic<bool> done{false};
    // Declared outside the block so that it can be joined after the lock is gone; joining while
    // holding the lock would wait forever.
    std::thread worker;
    {
        std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
        worker = std::thread(
            [&]
            {
                ImagePtr own = filledImage(16, 16, paperWhite);
                renderStrokesOnGpu(*own, {strokeThrough({{8, 8}}, 6, 1.0f)}, true, nullptr);
                // An OpenGL context can be current on one thread at a time, so the worker gives it
                // up before it reports that it is done.
                GfxOpenGLESContext::releaseAll();
                done = true;
            });
        // Gives the worker time to reach the lock. A worker that starts late leaves done false as
        // well, so a slow machine does not fail this check.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done.load());
        // Must come before the lock is released at the end of the block: the worker then goes on
        // at once and needs a context that is not current here.
        GfxOpenGLESContext::releaseAll(); // hand the context over
    }
    worker.join();
    EXPECT_TRUE(done.load());
}

TEST(GfxStrokeRendering, PictureOfBrushStrokesAndSourceCopyOverPaper)
{
    // Curved strokes of round stamps in a few colours over paper, and the same strokes revealing a
    // photo-like picture: written to test-output/brush_strokes*.png and guarded by golden pictures.
    constexpr int width = 360, height = 240;
    ImagePtr paper(new SxImageRgbaBytes(width, height));
    // A fixed seed, and the remainder is taken by hand: the standard fixes the generator's numbers
    // but not those of its distributions, so the grain matches the golden picture on any platform.
    std::mt19937 random(12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Values run from 228 to 236, so subtracting 8 for the yellowish blue channel cannot
            // wrap.
            const uint8_t v = uint8_t(228 + int(random() % 9));
            paper->setPixel(sxPackColour(255, v, v, uint8_t(v - 8)), x, y);
        }
    ImagePtr source(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source->setPixel(sxPackColour(255, uint8_t(60 + x / 2), uint8_t(40 + y / 2), uint8_t(160 - x / 3)), x, y);

    std::vector<SxStroke> strokes;
    const uint32_t colours[] = {sxPackColour(255, 190, 60, 40), sxPackColour(255, 40, 90, 160),
                                sxPackColour(255, 60, 60, 64), sxPackColour(255, 230, 180, 60)};
    // Opacity rises from 0.25 to 0.88 and diameter from 8 to 36, and each colour is used twice, so
    // the picture covers thin faint strokes as well as broad dense ones.
    for (int s = 0; s < 8; ++s)
    {
        SxStroke stroke;
        stroke.mColor = SxPixel::fromPacked(colours[s % 4]);
        stroke.mOpacity = 0.25f + 0.09f * float(s);
        stroke.mDiameter = 8.0f + 4.0f * float(s);
        for (int k = 0; k <= 60; ++k)
        {
            // Steps of 320 / 60, about 5.3 pixels across, are shorter than the smallest diameter
            // of 8, so neighbouring stamps overlap into a line. The stroke's number also shifts
            // the wave's phase.
            const float t = float(k) / 60.0f;
            stroke.mLine.add(
                {20.0f + t * 320.0f, 30.0f + float(s) * 25.0f + std::sin(t * 6.2831853f + float(s)) * 18.0f});
        }
        strokes.push_back(stroke);
    }

    // Painted on a copy, because the untouched paper is needed again for the source copy.
    ImagePtr painted(paper->clone());
    ASSERT_TRUE(renderStrokesOnGpu(*painted, strokes, true, nullptr).wasOk());
    // Written before the comparison, so that the picture is there to look at when the golden check
    // fails.
    writePicturePng(*painted, juce::File(TAMSOR_TEST_OUTPUT_DIR).getChildFile("brush_strokes.png"), false);
    EXPECT_TRUE(test_support::matchesGolden(painted->createJuceImage(), "gpu_library/brush_strokes",
                                            test_support::golden::gpuRounding));

    ImagePtr revealed(paper->clone());
    ASSERT_TRUE(renderStrokesSourceCopyOnGpu(*revealed, *source, strokes, nullptr).wasOk());
    writePicturePng(*revealed, juce::File(TAMSOR_TEST_OUTPUT_DIR).getChildFile("brush_strokes_source_copy.png"), false);
    EXPECT_TRUE(test_support::matchesGolden(revealed->createJuceImage(), "gpu_library/brush_strokes_source_copy",
                                            test_support::golden::gpuRounding));
}
