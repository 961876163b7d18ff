// Mask strokes of the media effects: replay, merge, stored keys (with the old smudge keys that
// collided with restore/erase stroke 20 on) and the composition of a layer's output.
#include "layers/MediaMasks.h"
#include "canvas/SxBrush.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SxDab.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
MaskStroke makeStroke(std::initializer_list<SxPoint> points, float size, float opacity, bool remove,
                      float refWidth = 200.0f, float refHeight = 100.0f)
{
    MaskStroke stroke;
    stroke.points = PointList(refWidth, refHeight);
    for (const SxPoint& p : points)
        stroke.points.add(p);
    stroke.brushSize = size;
    stroke.brushOpacity = opacity;
    stroke.shouldRemove = remove;
    return stroke;
}

uint8_t at(const SxImageAlphaByte& mask, int x, int y)
{
    return mask.getLinePointer(y)[x];
}
} // namespace

TEST(MediaMasks, ReplayErasesAddsAndLeavesTheRestAlone)
{
    MaskRef mask(new SxImageAlphaByte(200, 100)), scratch(new SxImageAlphaByte(200, 100));

    replayMaskStrokes(*mask, true, {}, *scratch);
    EXPECT_EQ(at(*mask, 10, 10), 255);
    replayMaskStrokes(*mask, false, {}, *scratch);
    EXPECT_EQ(at(*mask, 10, 10), 0);

    // A full erase stroke clears the dab centres; outside the stroke's box nothing changes.
    replayMaskStrokes(*mask, true, {makeStroke({{50, 50}, {60, 50}}, 20, 1.0f, true)}, *scratch);
    EXPECT_EQ(at(*mask, 50, 50), 0);
    EXPECT_EQ(at(*mask, 60, 50), 0);
    EXPECT_EQ(at(*mask, 120, 50), 255);
    EXPECT_EQ(at(*mask, 50, 10), 255);

    // Half opacity halves the mask under the centre.
    replayMaskStrokes(*mask, true, {makeStroke({{50, 50}}, 20, 0.5f, true)}, *scratch);
    EXPECT_NEAR(at(*mask, 50, 50), 128, 1);

    // Adding onto an empty mask, then a stroke without points and one off the picture.
    replayMaskStrokes(*mask, false,
                      {makeStroke({{100, 50}}, 30, 1.0f, false), makeStroke({}, 30, 1.0f, true),
                       makeStroke({{-500, -500}}, 10, 1.0f, true)},
                      *scratch);
    EXPECT_EQ(at(*mask, 100, 50), 255);
    EXPECT_EQ(at(*mask, 10, 10), 0);
    // The scratch mask comes back empty.
    for (int i = 0; i < scratch->width * scratch->height; ++i)
        ASSERT_EQ(scratch->data[i], 0);
}

TEST(MediaMasks, MergedLiveStrokeAgreesWithItsReplay)
{
    // What the user sees when a stroke ends (live dabs merged) is what the next render rebuilds.
    const std::initializer_list<SxPoint> points = {{40, 40}, {46, 42}, {52, 44}, {58, 47}, {64, 50}};
    for (bool remove : {false, true})
    {
        MaskRef merged(new SxImageAlphaByte(120, 90)), live(new SxImageAlphaByte(120, 90));
        merged->fill(remove ? 255 : 0);
        SxBrush brush(24.0f, 1.0f, 1.0f);
        for (const SxPoint& p : points)
            stampDabPaint(*live, nullptr, p.x, p.y, 255, *brush.getScaledDab(1.0f));
        mergeLiveStroke(*merged, *live, 0.6f, remove);

        MaskRef replayed(new SxImageAlphaByte(120, 90)), scratch(new SxImageAlphaByte(120, 90));
        replayMaskStrokes(*replayed, remove, {makeStroke(points, 24.0f, 0.6f, remove)}, *scratch);
        for (int i = 0; i < 120 * 90; ++i)
            ASSERT_EQ(merged->data[i], replayed->data[i]) << "remove " << remove << " at " << i;
    }
}

TEST(MediaMasks, SmudgeKeysNoLongerCollideWithStrokeTwentyOn)
{
    MaskStrokeList restore, smudge;
    for (int i = 0; i < 25; ++i)
        restore.push_back(makeStroke({{float(i), 1.0f}}, float(10 + i), 0.5f, i % 2 == 0));
    smudge.push_back(makeStroke({{150, 60}}, 77, 0.9f, false));
    smudge.push_back(makeStroke({{160, 70}}, 88, 0.8f, true));

    SxPropertySet set;
    saveMaskStrokes(set, restore, MaskStrokeKeys::restoreErase);
    saveMaskStrokes(set, smudge, MaskStrokeKeys::smudge);
    EXPECT_EQ(set.getIntValue("pointMaskListCount", 0), 25);
    EXPECT_EQ(set.getIntValue("pointMaskListCount2", 0), 2);
    EXPECT_TRUE(set.containsKey("smudgePointList1"));

    const auto loadedRestore = loadMaskStrokes(set, MaskStrokeKeys::restoreErase, 200, 100, 200, 100, false);
    const auto loadedSmudge = loadMaskStrokes(set, MaskStrokeKeys::smudge, 200, 100, 200, 100, true);
    ASSERT_EQ(loadedRestore.size(), 25u);
    for (int i = 0; i < 25; ++i)
    {
        EXPECT_FLOAT_EQ(loadedRestore[size_t(i)].brushSize, float(10 + i));
        EXPECT_EQ(loadedRestore[size_t(i)].shouldRemove, i % 2 == 0);
        EXPECT_FLOAT_EQ(loadedRestore[size_t(i)].points[0].x, float(i));
    }
    ASSERT_EQ(loadedSmudge.size(), 2u);
    EXPECT_FLOAT_EQ(loadedSmudge[1].brushSize, 88.0f);
    EXPECT_TRUE(loadedSmudge[1].shouldRemove);
}

TEST(MediaMasks, OldFilesLoadWhereTheirKeysAreUnambiguous)
{
    // An old file: 22 restore/erase strokes, then one smudge stroke under "pointList2" + 0, which
    // overwrote restore/erase stroke 20.
    SxPropertySet set;
    MaskStrokeList restore;
    for (int i = 0; i < 22; ++i)
        restore.push_back(makeStroke({{float(i), 2.0f}}, float(10 + i), 0.5f, false));
    saveMaskStrokes(set, restore, MaskStrokeKeys::restoreErase);
    set.setInt("pointMaskListCount2", 1);
    makeStroke({{150, 60}}, 77, 0.9f, true).points.saveToPropertySet(set, "pointList20");
    set.setInt("shouldRemove20", 1);
    set.setFloat("brushSize20", 77.0f);
    set.setFloat("brushOpacity20", 0.9f);

    const auto loadedRestore = loadMaskStrokes(set, MaskStrokeKeys::restoreErase, 200, 100, 200, 100, false);
    const auto loadedSmudge = loadMaskStrokes(set, MaskStrokeKeys::smudge, 200, 100, 200, 100, true);
    ASSERT_EQ(loadedRestore.size(), 21u); // stroke 20 was lost in that file; it is not misread
    for (const MaskStroke& s : loadedRestore)
        EXPECT_NE(s.brushSize, 77.0f);
    EXPECT_FLOAT_EQ(loadedRestore[20].brushSize, 31.0f); // stroke 21 follows stroke 19
    ASSERT_EQ(loadedSmudge.size(), 1u);
    EXPECT_FLOAT_EQ(loadedSmudge[0].brushSize, 77.0f);
    EXPECT_TRUE(loadedSmudge[0].shouldRemove);

    // With fewer than 21 restore/erase strokes nothing collided: all load.
    SxPropertySet small;
    saveMaskStrokes(small, MaskStrokeList(restore.begin(), restore.begin() + 5), MaskStrokeKeys::restoreErase);
    small.setInt("pointMaskListCount2", 1);
    small.setFloat("brushSize20", 77.0f);
    EXPECT_EQ(loadMaskStrokes(small, MaskStrokeKeys::restoreErase, 200, 100, 200, 100, false).size(), 5u);
}

TEST(MediaMasks, ADamagedStrokeCountLoadsNoMoreThanTheFileHolds)
{
    MaskStrokeList restore;
    for (int i = 0; i < 3; ++i)
        restore.push_back(makeStroke({{float(i), 1.0f}}, float(10 + i), 0.5f, false));
    for (const int damaged : {INT_MAX, 1 << 20, 5000})
    {
        SxPropertySet set;
        saveMaskStrokes(set, restore, MaskStrokeKeys::restoreErase);
        saveMaskStrokes(set, restore, MaskStrokeKeys::smudge);
        set.setInt("pointMaskListCount", damaged);
        set.setInt("pointMaskListCount2", damaged);
        for (const auto keys : {MaskStrokeKeys::restoreErase, MaskStrokeKeys::smudge})
        {
            // Not one empty stroke per counted one: that took minutes for a count in the millions.
            const auto loaded = loadMaskStrokes(set, keys, 200, 100, 200, 100, false);
            ASSERT_GE(loaded.size(), 3u) << damaged;
            EXPECT_LE(loaded.size(), size_t(set.getNumPairs())) << damaged;
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(loaded[size_t(i)].brushSize, float(10 + i)) << damaged;
        }
    }
}

TEST(MediaMasks, StrokesFollowThePictureSize)
{
    SxPropertySet set;
    saveMaskStrokes(set, {makeStroke({{100, 80}, {500, 400}}, 30, 1.0f, false, 1000, 800)},
                    MaskStrokeKeys::restoreErase);
    auto doubled = loadMaskStrokes(set, MaskStrokeKeys::restoreErase, 1000, 800, 2000, 1600, false);
    ASSERT_EQ(doubled.size(), 1u);
    EXPECT_FLOAT_EQ(doubled[0].points[1].x, 1000.0f);
    EXPECT_FLOAT_EQ(doubled[0].points[1].y, 800.0f);
    EXPECT_FLOAT_EQ(doubled[0].brushSize, 60.0f);
    EXPECT_FLOAT_EQ(doubled[0].points.refWidth, 2000.0f);

    // A missing document size leaves the strokes as stored instead of dividing by zero.
    auto kept = loadMaskStrokes(set, MaskStrokeKeys::restoreErase, 0, 0, 2000, 1600, false);
    EXPECT_FLOAT_EQ(kept[0].points[1].x, 500.0f);
    EXPECT_FLOAT_EQ(kept[0].brushSize, 30.0f);

    // Swapping to the full-resolution picture and back returns every stroke.
    rescaleMaskStrokes(doubled, 2000, 1600, 5000, 4000);
    EXPECT_FLOAT_EQ(doubled[0].brushSize, 150.0f);
    rescaleMaskStrokes(doubled, 5000, 4000, 2000, 1600);
    EXPECT_NEAR(doubled[0].points[1].x, 1000.0f, 1e-3f);
    EXPECT_NEAR(doubled[0].brushSize, 60.0f, 1e-4f);
}

TEST(MediaMasks, ComposeShowsBackgroundEffectAndLiveStroke)
{
    const int w = 40, h = 20;
    ImageRef output(new SxImageRgbaBytes(w, h)), input(new SxImageRgbaBytes(w, h)), effect(new SxImageRgbaBytes(w, h));
    input->fill(sxPackColour(255, 10, 20, 30));
    effect->fill(sxPackColour(255, 200, 100, 50));
    MaskRef mask(new SxImageAlphaByte(w, h)), live(new SxImageAlphaByte(w, h));
    const SxRect all(0, 0, w - 1, h - 1);

    MediaComposition c;
    c.inputImage = input.get();
    c.effectImage = effect.get();
    c.layerMask = mask.get();

    // Empty mask: the background alone; directly on the image layer it is transparent.
    composeMediaOutput(*output, c, all);
    EXPECT_EQ(output->getPixel(5, 5).toPacked(), input->getPixel(5, 5).toPacked());
    c.inputIsBaseImage = true;
    composeMediaOutput(*output, c, all);
    EXPECT_EQ(output->getPixel(5, 5).toPacked(), 0u);

    // Full mask: the effect at the layer's opacity.
    mask->fill(255);
    c.inputIsBaseImage = false;
    c.opacity = 1.0f;
    composeMediaOutput(*output, c, all);
    EXPECT_EQ(output->getPixel(5, 5).toPacked(), effect->getPixel(5, 5).toPacked());

    // A live erase stroke on the left half hides the effect there before it is merged.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            live->getLinePointer(y)[x] = 255;
    c.live = true;
    c.liveStroke = live.get();
    c.liveTool = LiveMaskTool::erase;
    c.paintOffOpacity = 1.0f;
    composeMediaOutput(*output, c, all);
    EXPECT_EQ(output->getPixel(5, 5).toPacked(), input->getPixel(5, 5).toPacked());
    EXPECT_EQ(output->getPixel(30, 5).toPacked(), effect->getPixel(30, 5).toPacked());

    // A smudge stroke mixes toward the smudged image only where the drawing is shown.
    ImageRef smudged(new SxImageRgbaBytes(w, h));
    smudged->fill(sxPackColour(255, 0, 0, 0));
    MaskRef smudgeMask(new SxImageAlphaByte(w, h));
    smudgeMask->fill(255);
    c.live = false;
    c.smudgedImage = smudged.get();
    c.smudgeMask = smudgeMask.get();
    c.hasSmudgeStrokes = true;
    mask->fillRect(0, 0, w / 2 - 1, h - 1, 0);
    composeMediaOutput(*output, c, all);
    EXPECT_EQ(output->getPixel(30, 5).toPacked(), smudged->getPixel(30, 5).toPacked());
    EXPECT_EQ(output->getPixel(5, 5).toPacked(), input->getPixel(5, 5).toPacked());

    // Without smudge strokes the smudged image is ignored.
    c.hasSmudgeStrokes = false;
    composeMediaOutput(*output, c, all);
    EXPECT_EQ(output->getPixel(30, 5).toPacked(), effect->getPixel(30, 5).toPacked());
}
