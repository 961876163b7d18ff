// The media effect base through the chalk layer: defaults, stored finish values, the brush and mask
// controls, the remembered tool, strokes across full-resolution swaps, the chalk panel's picture,
// and a render thread composing while the message thread paints.
#include "canvas/SxBrushLineTool.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxPropertySet.h"
#include "layers/ChalkEffect.h"
#include "layers/LayerRegistry.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/layers/EffectTestProgram.h"
#include "tests/layers/MediaTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "widgets/SxComponent.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace media_test;

namespace
{
// A minimal layer owner: it supplies the source image, counts undo snapshots and tracks the
// current tool. It deletes neither the image nor the tool, so both pointers belong to someone
// else.
class Owner : public LayerCallback
{
public:
    SxImageRgbaBytes* source = nullptr;
    SxKitTool* current = nullptr;
    int snapshots = 0;
    SxImageRgbaBytes* getSourceImage() override { return source; }
    void recordUndoSnapshot() override { ++snapshots; }
    // Choosing the current tool again does nothing. Otherwise the old tool is switched off while
    // it is still current, and the new one is switched on after it has become current, so a tool
    // asking getCurrentTool() from setActive(true) finds itself. A null tool, or one that is not
    // an SxTool, is stored without a setActive() call.
    void activateTool(SxKitTool* tool) override
    {
        if (tool == current)
            return;
        if (auto* old = dynamic_cast<SxTool*>(current))
            old->setActive(false);
        current = tool;
        if (auto* now = dynamic_cast<SxTool*>(tool))
            now->setActive(true);
    }
    SxKitTool* getCurrentTool() override { return current; }
    // Only drops the pointer; unlike activateTool(nullptr), it makes no call into the old tool.
    void forgetCurrentTool() override { current = nullptr; }
};

/** Puts the process-wide media values back to their starting state after a test. */
struct SharedValuesGuard
{
    // A copy by value, taken when the guard is made. Declare the guard before any layer: locals
    // are destroyed in reverse order, so the values are put back after the layers are gone, also
    // when an ASSERT leaves the test early.
    MediaEffectShared saved = StudioBaseEffect::shared();
    ~SharedValuesGuard() { StudioBaseEffect::shared() = saved; }
};

} // namespace

TEST(StudioBaseEffect, NewLayersStartWithARandomFinishAndFixedChalkDefaults)
{
    SharedValuesGuard guard;
    // With the link off each layer picks its own overlay; with it on, further down, a new layer
    // takes Artistic_01 instead.
    StudioBaseEffect::shared().artisticFinishLinked = false;
    juce::StringArray names;
    getBundleEntryNames(names, "Artistic_Overlay", false);
    ASSERT_GT(names.size(), 0);
    // The values are random, so one layer could land in range by luck; twenty make a wrong range
    // likely to show.
    for (int i = 0; i < 20; ++i)
    {
        ChalkEffect chalk;
        EXPECT_GE(chalk.saturation, 0.0f);
        EXPECT_LE(chalk.saturation, 0.35f);
        // The strength is either exactly 0 or between 0.2 and 0.5; a faint value such as 0.1 is
        // not allowed.
        EXPECT_TRUE(chalk.overlayStrength == 0.0f || (chalk.overlayStrength >= 0.2f && chalk.overlayStrength <= 0.5f));
        EXPECT_TRUE(names.contains(chalk.overlayTextureFileName)) << chalk.overlayTextureFileName;
        EXPECT_FLOAT_EQ(chalk.brushSize, 0.25f);
        EXPECT_FLOAT_EQ(chalk.backgroundStrength, 0.0f);
        EXPECT_FALSE(chalk.dependsOnLowerLayers);
        // The constructor leaves the background at 0; only this call raises it, to at least 0.65.
        chalk.randomizeDefaults();
        EXPECT_GE(chalk.backgroundStrength, 0.65f);
        EXPECT_GE(chalk.seed, 0.0f);
        EXPECT_LE(chalk.seed, 100.0f);
    }
    StudioBaseEffect::shared().artisticFinishLinked = true;
    ChalkEffect linked;
    EXPECT_EQ(linked.overlayTextureFileName, "Artistic_01");

    std::unique_ptr<Layer> made(createLayerByClassName("ChalkEffect"));
    if (made != nullptr) // registered by the application at start-up
    {
        EXPECT_EQ(made->getTypeName(), "Chalk");
    }
}

TEST(StudioBaseEffect, StoredFinishValuesAndLinks)
{
    SharedValuesGuard guard;
    // A stored name may carry a file ending in either case, or none; the loaded name has none.
    struct Case
    {
        const char* stored;
        const char* loaded;
    } names[] = {
        {"Artistic_03.PNG", "Artistic_03"}, {"Artistic_02.jpg", "Artistic_02"}, {"Artistic_05", "Artistic_05"}};
    for (const Case& c : names)
    {
        SxPropertySet set;
        set.setString("overlayTextureFileName", c.stored);
        ChalkEffect chalk;
        chalk.loadFromPropertySet(set, {});
        EXPECT_EQ(chalk.overlayTextureFileName, c.loaded);
    }

    // The layer loaded last decides the process-wide links; a thumbnail render keeps them.
    SxPropertySet linked, unlinked;
    linked.setBool("colorEnhanceLinked", true);
    linked.setFloat("colorEnhanceStrengthGlobal", 0.2f);
    unlinked.setBool("colorEnhanceLinked", false);
    ChalkEffect a, b;
    // Two layers load opposite links in turn, so the shared flag must follow the second one and
    // not stay as the first left it.
    a.loadFromPropertySet(linked, {});
    b.loadFromPropertySet(unlinked, {});
    EXPECT_FALSE(StudioBaseEffect::shared().colorEnhanceLinked);
    b.loadFromPropertySet(linked, {});
    EXPECT_TRUE(StudioBaseEffect::shared().colorEnhanceLinked);
    // Layer a reads 0.2 through the shared strength, because the link is on again after b's second
    // load.
    EXPECT_FLOAT_EQ(a.getEffectiveColorEnhance(), 0.2f);

    LayerPersistOptions thumbnail;
    thumbnail.presetThumbnail = true;
    ChalkEffect preview;
    // The shared link is on here and the set says off, so a load that wrote it would be noticed.
    // The second load below tries the opposite direction.
    preview.loadFromPropertySet(unlinked, thumbnail);
    EXPECT_TRUE(StudioBaseEffect::shared().colorEnhanceLinked);
    StudioBaseEffect::shared().colorEnhanceLinked = false;
    preview.loadFromPropertySet(linked, thumbnail);
    EXPECT_FALSE(StudioBaseEffect::shared().colorEnhanceLinked);
    // Since a thumbnail may not touch the shared values, the linked strength of 0.2 ends up in the
    // layer's own saturation.
    EXPECT_FLOAT_EQ(preview.saturation, 0.2f);
}

TEST(StudioBaseEffect, MaskButtonsLinksAndBrushSlidersActAsTheirControls)
{
    SharedValuesGuard guard;
    // Declared before the layer so that it outlives it; the layer is given only its address.
    Owner owner;
    ChalkEffect chalk;
    chalk.layerCallback = &owner;
    chalk.buildToolPanel();
    chalk.buildControlPanel();
    ASSERT_FALSE(chalk.tabPages.empty());

    // The size slider of one brush moves the others.
    chalk.brushSizeSliderOn->getSlider()->setValue(77.0, juce::dontSendNotification);
    chalk.controlChanged(chalk.brushSizeSliderOn->getSlider());
    EXPECT_FLOAT_EQ(StudioBaseEffect::shared().brushSize, 77.0f);
    for (auto* slider : {chalk.brushSizeSliderOff.getComponent(), chalk.smudgeSizeSliderOn.getComponent(),
                         chalk.smudgeSizeSliderOff.getComponent()})
        EXPECT_FLOAT_EQ(float(slider->getSlider()->getValue()), 77.0f);
    // The tool itself must change too, not just the sliders that show its size.
    EXPECT_FLOAT_EQ(chalk.brushOffTool->getBrushSize(), 77.0f);

    // Fill, then Invert: an empty mask with no strokes.
    juce::Component* fill = findById(*chalk.brushOnTool->getToolPanel(), "fillButton1");
    juce::Component* invert = findById(*chalk.brushOnTool->getToolPanel(), "invertButton1");
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(invert, nullptr);
    // One stroke and an unfilled start give Fill something to change in both fields.
    chalk.maskStrokes.push_back({});
    chalk.initialFill = false;
    chalk.controlChanged(fill);
    EXPECT_TRUE(chalk.initialFill);
    EXPECT_TRUE(chalk.maskStrokes.empty());
    // With no strokes left, inverting a filled mask only turns initialFill back to false.
    chalk.controlChanged(invert);
    EXPECT_FALSE(chalk.initialFill);
    EXPECT_TRUE(chalk.maskStrokes.empty());

    // Inverting twice restores every stroke.
    chalk.maskStrokes = {MaskStroke{{}, 10, 1, true}, MaskStroke{{}, 10, 1, false}};
    // The two strokes have opposite flags, so an inversion that gave every stroke the same flag
    // would be caught.
    chalk.invertMaskStrokes();
    chalk.invertMaskStrokes();
    EXPECT_TRUE(chalk.maskStrokes[0].shouldRemove);
    EXPECT_FALSE(chalk.maskStrokes[1].shouldRemove);

    // Linking colour enhance makes this layer's value the shared one; unlinking returns to its own.
    chalk.saturation = 0.2f;
    juce::Component* link = findById(*chalk.tabPages[0], "colorEnhanceLinkButton");
    ASSERT_NE(link, nullptr);
    // The button toggles. The first press shares this layer's 0.2, which the other layer then
    // reads in place of its own 0.05. The second press unlinks, and 0.05 comes back because the
    // other layer's own field was never overwritten.
    chalk.controlChanged(link);
    EXPECT_TRUE(StudioBaseEffect::shared().colorEnhanceLinked);
    ChalkEffect other;
    other.saturation = 0.05f;
    EXPECT_FLOAT_EQ(other.getEffectiveColorEnhance(), 0.2f);
    chalk.controlChanged(link);
    EXPECT_FLOAT_EQ(other.getEffectiveColorEnhance(), 0.05f);
    EXPECT_GT(owner.snapshots, 0);
    chalk.clearControls();
}

TEST(StudioBaseEffect, NextPanelStartsWithTheBrushLastInUse)
{
    SharedValuesGuard guard;
    Owner owner;
    {
        // This layer is gone before the second is made, so the choice of brush can only travel
        // through the shared values.
        ChalkEffect first;
        first.layerCallback = &owner;
        first.buildToolPanel();
        owner.activateTool(first.smudgeTool);
        first.clearControls();
        first.deleteTools();
    }
    EXPECT_TRUE(StudioBaseEffect::shared().lastSmudgeActive);
    ChalkEffect second;
    second.layerCallback = &owner;
    second.buildToolPanel();
    // The test never activates a tool for the second layer; buildToolPanel() does so from the
    // remembered flag.
    EXPECT_TRUE(second.smudgeTool->isActive());
    EXPECT_EQ(second.currentTool, second.smudgeTool);
    second.clearControls();
    second.deleteTools();
}

TEST(StudioBaseEffect, StrokesFollowFullResolutionSwapsAndANewPhotoDropsThem)
{
    // The full image is 4 times the preview on each side, so x goes from 100 to 400 and the brush
    // size from 20 to 80.
    ImageRef preview(new SxImageRgbaBytes(400, 300)), full(new SxImageRgbaBytes(1600, 1200));
    ChalkEffect chalk;
    MaskStroke stroke;
    stroke.points = PointList(400, 300);
    stroke.points.add({100, 150});
    stroke.brushSize = 20;
    chalk.maskStrokes.push_back(stroke);
    chalk.smudgeStrokes.push_back(stroke);
    chalk.sourceImagesSwapped(preview.get(), full.get());
    EXPECT_FLOAT_EQ(chalk.maskStrokes[0].points[0].x, 400.0f);
    EXPECT_FLOAT_EQ(chalk.smudgeStrokes[0].brushSize, 80.0f);
    // The arguments keep the order of the swap, preview first, though the scaling now runs the
    // other way: y returns from 600 to 150. The comparison allows for float rounding.
    chalk.sourceImagesRestored(preview.get(), full.get());
    EXPECT_NEAR(chalk.maskStrokes[0].points[0].y, 150.0f, 1e-3f);
    EXPECT_NEAR(chalk.maskStrokes[0].brushSize, 20.0f, 1e-4f);
    // A changed source drops the strokes instead of scaling them, since they belong to the
    // previous photo.
    chalk.sourceImageChanged(full.get(), 0);
    EXPECT_TRUE(chalk.maskStrokes.empty());
    EXPECT_TRUE(chalk.smudgeStrokes.empty());
}

TEST(StudioBaseEffect, ChalkPanelPicture)
{
    Owner owner;
    ChalkEffect chalk;
    chalk.layerCallback = &owner;
    // Fixed finish values: a new layer starts with random ones.
    chalk.saturation = 0.2f;
    chalk.overlayStrength = 0.3f;
    chalk.overlayTextureFileName = "Artistic_01";
    chalk.buildControlPanel();
    ASSERT_FALSE(chalk.tabPages.empty());
    SxMainTabComponent& page = *chalk.tabPages[0];
    // The stored golden picture depends on this size, so a different width or height needs a new
    // golden.
    page.setBounds(0, 0, 256, 760);
    page.resizeParts();
    const juce::Image picture = paintPanelPage(page, 760);
    // The snapshot is written before the comparison, so there is a picture to look at when the
    // match fails.
    EXPECT_TRUE(test_support::writeSnapshot(picture, "chalk_panel.png"));
    EXPECT_TRUE(test_support::matchesGolden(picture, "layers/chalk_panel", test_support::golden::textRendering));
    for (const char* id : {"layerOpacitySlider", "drawTypeSegmentController", "brushSizeSlider", "seedSlider",
                           "spillSlider", "colorEnhanceSlider", "strokeColorVariationSlider", "bristleStrengthSlider",
                           "backgroundStrengthSlider", "artisticFinishStrengthSlider"})
        EXPECT_NE(findById(page, id), nullptr) << id;
    EXPECT_EQ(chalk.mediaColorPicker, nullptr); // many colours: no stroke colour to pick
    // The overlay chooser shows the layer's overlay and hands a choice to the layer.
    ASSERT_NE(chalk.artisticFinishImageList, nullptr);
    const juce::StringArray overlays = chalk.artisticFinishImageList->getEntryNames();
    ASSERT_GT(overlays.size(), 1);
    // Index 1 is the second entry, which is why more than one overlay is required above.
    chalk.imageChosen(chalk.artisticFinishImageList, 1);
    // The layer's name only has to begin the entry's name, so an entry that still carries a file
    // ending matches too.
    EXPECT_TRUE(overlays[1].startsWithIgnoreCase(chalk.overlayTextureFileName)) << overlays[1];
    // The outline size shows only for the Detail style.
    EXPECT_TRUE(!chalk.outlineSizeSlider->isVisible() || chalk.outlineSizeSlider->getAlpha() == 0.0f);
    chalk.drawType = 1;
    // Writing drawType directly tells nobody, so the panel has to be refreshed by hand.
    chalk.updateControls();
    // The row does not appear at once; messages are pumped until it is visible and the layout has
    // come to rest, and running out of time fails the test.
    EXPECT_TRUE(widgets_test::pumpUntil(
        [&]
        {
            return chalk.outlineSizeSlider->isVisible() && chalk.outlineSizeSlider->getAlpha() > 0.0f &&
                   widgets_test::layoutSettled(page);
        },
        10000));
    chalk.clearControls();

    // The single-colour look puts the stroke colour beside the style choice.
    ChalkEffect single;
    single.layerCallback = &owner;
    // Set before the panel is built, because the colour picker is made only for the single-colour
    // look.
    single.effectStyleType = 1;
    single.buildControlPanel();
    SxMainTabComponent& singlePage = *single.tabPages[0];
    singlePage.setBounds(0, 0, 256, 760);
    singlePage.resizeParts();
    ASSERT_NE(single.mediaColorPicker, nullptr);
    EXPECT_TRUE(single.mediaColorPicker->isVisible());
    // The picker's right edge meets its parent's, so it sits flush at the end of the row.
    EXPECT_EQ(single.mediaColorPicker->getRight(), single.mediaColorPicker->getParentWidth());
    const juce::Image singlePicture = paintPanelPage(singlePage, 400);
    EXPECT_TRUE(test_support::writeSnapshot(singlePicture, "chalk_panel_single_colour.png"));
    single.clearControls();
}

TEST(StudioBaseEffect, ChalkStyleChoiceSwitchesTheDrawTypeAndItsControls)
{
    // A chalk subclass whose panel adds the shade rows, as the shading media do.
    class ShadingChalk : public ChalkEffect
    {
    public:
        // A SafePointer turns null when its component is deleted, which lets the end of the test
        // see that the rows went with the page.
        juce::Component::SafePointer<juce::Component> styleRow, directionRow;

        void buildControlPanel() override
        {
            // The base must run first, since it creates the page that the extra rows are added to.
            ChalkEffect::buildControlPanel();
            SxMainTabComponent& page = *tabPages[0];
            for (auto* row : {&styleRow, &directionRow})
            {
                *row = new SxComponent(); // the page owns its rows
                (*row)->setSize(page.getWidth(), 40);
                page.addSizedRow(row->getComponent(), false);
            }
            // The base shows and hides the shade rows through these two pointers, so they are set
            // before updateControls() puts the rows in their starting state.
            shadeStyleControl = styleRow;
            shadeDirectionControl = directionRow;
            page.relayout();
            updateControls();
        }
    };
    // Both conditions are needed, because a row that has faded out can still count as visible.
    auto shown = [](juce::Component* c) { return c->isVisible() && c->getAlpha() > 0.0f; };

    Owner owner;
    ShadingChalk chalk;
    chalk.layerCallback = &owner;
    chalk.buildControlPanel();
    ASSERT_FALSE(chalk.tabPages.empty());
    // Lets the first layout finish, so the waits in the loop see only the changes made by a
    // choice.
    widgets_test::pumpUntil([&] { return widgets_test::layoutSettled(*chalk.tabPages[0]); }, 10000);
    ASSERT_NE(chalk.drawTypeSegmentController, nullptr);
    struct Case
    {
        // Style 1 shows the outline size, style 2 the shade rows and style 0 neither. The order
        // reaches style 2 from both 1 and 0 and leaves it for both, so rows are tested appearing
        // as well as disappearing.
        int drawType;
        bool outline, shade;
    } cases[] = {{1, true, false}, {2, false, true}, {0, false, false}, {2, false, true}, {1, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drawType);
        // Cleared on each round, so a set flag afterwards can only come from this choice.
        chalk.dirty = false;
        // What a click on a segment does: write the field, then tell the layer.
        chalk.drawTypeSegmentController->segmentChanged(c.drawType,
                                                        chalk.drawTypeSegmentController->getSegmentController());
        // The rows fade in and out; on a loaded machine the fade can take longer than it says.
        widgets_test::pumpUntil(
            [&]
            {
                return shown(chalk.outlineSizeSlider.getComponent()) == c.outline &&
                       shown(chalk.styleRow.getComponent()) == c.shade &&
                       shown(chalk.directionRow.getComponent()) == c.shade &&
                       widgets_test::layoutSettled(*chalk.tabPages[0]);
            },
            10000);
        // The result of the wait is not checked; if it timed out, the expectations here say which
        // row is in the wrong state.
        EXPECT_EQ(chalk.drawType, c.drawType);
        EXPECT_TRUE(chalk.isDirty()); // the drawing is made again with the chosen generator
        EXPECT_EQ(shown(chalk.outlineSizeSlider.getComponent()), c.outline);
        EXPECT_EQ(shown(chalk.styleRow.getComponent()), c.shade);
        EXPECT_EQ(shown(chalk.directionRow.getComponent()), c.shade);
    }
    chalk.clearControls();
    // Clearing the controls must also reset the base's pointers, or a later updateControls() would
    // reach for deleted rows.
    EXPECT_EQ(chalk.shadeDirectionControl, nullptr);
    EXPECT_EQ(chalk.directionRow, nullptr); // gone with the page
}

TEST(StudioBaseEffect, PaintingWhileTheRenderThreadComposesIsSafe)
{
    // The message thread paints dabs (creating and writing the live mask and the layer mask) while
    // a render thread rebuilds and composes the same layer; under the sanitizers any unguarded
    // free or write shows.
    ImageRef photo(new SxImageRgbaBytes(160, 120));
    photo->fill(sxPackColour(255, 120, 110, 100));
    Owner owner;
    owner.source = photo.get();
    ChalkEffect chalk;
    chalk.layerCallback = &owner;
    chalk.buildToolPanel();
    owner.activateTool(chalk.brushOffTool);
    RenderContext context;
    context.inputImage = photo.get();
    context.baseImage = photo.get();
    // One complete render on this thread first, so painting and composing both start from a layer
    // that has been rendered.
    chalk.renderIfNeeded(&context);

    // Atomic because one thread writes it while the other reads it; it ends the render loop early
    // once painting is done.
    std::atomic<bool> stop{false};
    std::thread renderThread(
        [&]
        {
            // The thread works on its own copy, so changing lowMemory does not race with the outer
            // context. The images it points to are still shared.
            RenderContext c = context;
            for (int i = 0; i < 30 && !stop; ++i)
            {
                // Rounds 0, 3, 6 and so on run in low memory, so both modes alternate while dabs
                // arrive.
                c.lowMemory = (i % 3) == 0;
                // The qualified name skips virtual dispatch and runs the base class's render()
                // directly, whatever a subclass overrides.
                chalk.StudioBaseEffect::render(&c);
                chalk.composeOutput(&c, nullptr);
            }
        });
    PointList points(160, 120);
    for (int i = 0; i < 400; ++i)
    {
        // Wraps from 159 back to 0, so 400 dabs cross the row two and a half times and paint over
        // pixels already touched.
        const float x = float(i % 160);
        points.add({x, 60});
        chalk.dabPainted(chalk.brushOffTool, x, 60, x, 60, nullptr, 1);
        if (i % 100 == 99)
            chalk.strokeFinished(chalk.brushOffTool, points);
    }
    // The thread uses this function's locals by reference, so it must be joined before they go,
    // and before the strokes are counted and the controls cleared.
    stop = true;
    renderThread.join();
    // A stroke ends at i = 99, 199, 299 and 399, which makes 4.
    EXPECT_EQ(chalk.maskStrokes.size(), 4u);
    chalk.clearControls();
}
