// The document view in a real window under the test X server: mouse events sent through the
// window reach the active tool, and the view showing a photo at two zoom levels is saved for a
// person to look at.
#include "canvas/SxBrushLineTool.h"
#include "foundation/SxImageLoading.h"
#include "tests/canvas/CanvasTestSupport.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace canvas_test;

namespace
{
struct Recorder : SxBrushLineToolCallback
{
    void dabPainted(SxBrushLineTool*, float x, float y, float, float, SxBrush*, uint8_t) override
    {
        dabs.push_back({x, y});
    }
    void strokeFinished(SxBrushLineTool*, PointList& points) override { strokes.push_back(points); }
    std::vector<SxPoint> dabs;
    std::vector<PointList> strokes;
};

/** The repository's still life; null when it cannot be read. */
ImageRef loadSamplePhoto()
{
    return ImageRef(loadImageFile(juce::File(TAMSOR_PHOTOS_DIR).getChildFile("citrus.jpg")));
}
} // namespace

TEST(DocumentWindow, EventsThroughTheWindowReachTheActiveTool)
{
    ViewFixture f(400, 300);
    ImageRef picture = makePicture(300, 200);
    f.show(picture.get());
    f.view->offsetX = 50;
    f.view->offsetY = 40;
    Recorder owner;
    SxBrushLineTool tool("lineTool", {}, {}, {}, 0);
    tool.setLineCallback(&owner);
    f.view->activateTool(&tool);
    pump(50);

    // Window position (view at 0, 0 of the window): picture (x, y) is at (x + 50, y + 40).
    f.window.press({150, 140});
    f.window.drag({170, 140});
    f.window.drag({190, 140});
    f.window.release({190, 140});
    pump(50);

    ASSERT_FALSE(owner.dabs.empty());
    EXPECT_FLOAT_EQ(owner.dabs.front().x, 100);
    EXPECT_FLOAT_EQ(owner.dabs.front().y, 100);
    EXPECT_FLOAT_EQ(owner.dabs.back().x, 140) << "40 pixels at spacing 8: 5 dabs after the first";
    EXPECT_EQ(owner.dabs.size(), 6u);
    ASSERT_EQ(owner.strokes.size(), 1u);
    EXPECT_EQ(owner.strokes[0].size(), 6u);
    EXPECT_TRUE(f.view->getTouches().empty());
    EXPECT_FALSE(f.host.renders.empty());
    f.view->activateTool(nullptr);
}

TEST(DocumentWindow, PhotoAtTwoZoomLevels)
{
    ViewFixture f(640, 480);
    ImageRef photo = loadSamplePhoto();
    ASSERT_NE(photo, nullptr);
    ASSERT_GT(photo->width, 0);
    f.view->setDisplayImage(photo.get());
    SxBrushTool brush("brushTool", {}, {}, {}, 0);

    juce::Image sheet(juce::Image::RGB, 1300, 480, true);
    juce::Graphics sheetGraphics(sheet);
    sheetGraphics.fillAll(juce::Colour(0xff2e2e2e));

    // Fitted, then zoomed in twice about the centre, with the brush cursor over the picture.
    f.view->zoomToFit(false);
    const float fit = f.view->zoom;
    EXPECT_NEAR(fit, std::min(640 * 0.95f / (float)photo->width, 480 * 0.95f / (float)photo->height), 1e-5);
    const juce::Image fitted = f.window.root.createComponentSnapshot(f.window.root.getLocalBounds());
    // The picture's middle pixel is on screen where the mapping says.
    const auto middle = f.view->imageToComponent((float)photo->width / 2, (float)photo->height / 2);
    const uint32_t expected = photo->getPixel(photo->width / 2, photo->height / 2).toPacked();
    const juce::Colour shown = fitted.getPixelAt((int)middle.x, (int)middle.y);
    EXPECT_NEAR(shown.getRed(), (int)((expected >> 8) & 0xff), 24);
    EXPECT_NEAR(shown.getGreen(), (int)((expected >> 16) & 0xff), 24);
    // The drop shadow darkens the background just right of the picture.
    const SxRect screen = f.view->getImageBoundsOnScreen();
    const juce::Colour beside = fitted.getPixelAt((int)screen.right + 4, (int)(screen.top + screen.bottom) / 2);
    EXPECT_GT(beside.getAlpha(), 5);
    EXPECT_EQ(fitted.getPixelAt((int)screen.right + 12, (int)(screen.top + screen.bottom) / 2).getAlpha(), 0);

    f.view->zoomIn();
    f.view->zoomIn();
    f.view->activateTool(&brush);
    brush.setBrushSize(60);
    brush.canvasMouseMove(Mouse(*f.view).event({320, 240}, false));
    const juce::Image zoomed = f.window.root.createComponentSnapshot(f.window.root.getLocalBounds());
    EXPECT_GT(f.view->zoom, fit);
    sheetGraphics.drawImageAt(fitted, 0, 0);
    sheetGraphics.drawImageAt(zoomed, 660, 0);
    f.view->activateTool(nullptr);

    EXPECT_TRUE(test_support::writeSnapshot(sheet, "document_view_two_zooms.png"));
}

TEST(DocumentWindow, BrushStrokeOverAPhoto)
{
    struct MaskOwner : SxBrushToolCallback
    {
        explicit MaskOwner(int w, int h) : mask(new SxImageAlphaByte(w, h)) {}
        SxImageAlphaByte* getTargetMask() override { return mask.get(); }
        MaskRef mask;
    };
    ViewFixture f(640, 480);
    ImageRef photo = loadSamplePhoto();
    ASSERT_NE(photo, nullptr);
    f.view->setDisplayImage(photo.get());
    f.view->zoomToFit(false);
    MaskOwner owner(photo->width, photo->height);
    SxBrushTool brush("brushTool", {}, {}, {}, 0);
    brush.callback = &owner;
    brush.setBrushSize(120);
    brush.setBrushOpacity(0.8f);
    f.view->activateTool(&brush);
    pump(50);

    // A wavy stroke through the window, held down while the picture is taken.
    f.window.press({150, 200});
    for (int i = 1; i <= 40; ++i)
        f.window.drag({150.0f + (float)i * 9, 200.0f + 60.0f * std::sin((float)i / 6)});
    pump(50);
    const juce::Image during = f.window.root.createComponentSnapshot(f.window.root.getLocalBounds());
    f.window.release({510, 200});
    pump(50);

    // Painted under the stroke, untouched away from it; the preview tints the stroke red.
    const auto start = f.view->componentToImage(150, 200);
    EXPECT_GT(owner.mask->data[(int)start.y * owner.mask->width + (int)start.x], 100);
    EXPECT_EQ(owner.mask->data[10 * owner.mask->width + 10], 0);
    const juce::Colour tinted = during.getPixelAt(150, 200);
    EXPECT_GT(tinted.getRed(), 200);
    EXPECT_LT(tinted.getGreen(), 80);
    f.view->activateTool(nullptr);

    EXPECT_TRUE(test_support::writeSnapshot(during, "document_view_brush_stroke.png"));
}
