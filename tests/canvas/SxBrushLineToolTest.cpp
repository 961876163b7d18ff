// The brush line tool: dab positions and spacing along a stroke, the carried remainder, the
// one-point click stroke, pinches, immediate renders and strokes driven by code.
#include "canvas/SxBrushLineTool.h"
#include "tests/canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace canvas_test;

namespace
{
struct Dab
{
    float x, y, previousX, previousY;
};

struct LineOwner : SxBrushLineToolCallback
{
    void dabPainted(SxBrushLineTool*, float x, float y, float px, float py, SxBrush* brush, uint8_t m) override
    {
        dabs.push_back({x, y, px, py});
        lastBrush = brush;
        mode = m;
    }
    void strokeFinished(SxBrushLineTool*, PointList& points) override { strokes.push_back(points); }
    bool wantsImmediateRender() override { return immediate; }
    void paintToolOverlay(SxBrushLineTool*, juce::Graphics&, GenericAppDocument* document, const SxRect& r) override
    {
        overlayDocument = document;
        overlayRect = r;
    }
    std::vector<Dab> dabs;
    std::vector<PointList> strokes;
    SxBrush* lastBrush = nullptr;
    uint8_t mode = 9;
    bool immediate = true;
    GenericAppDocument* overlayDocument = nullptr;
    SxRect overlayRect;
};

struct LineFixture : ViewFixture
{
    LineFixture() : tool("lineTool", {}, {}, {}, 1), mouse(*view)
    {
        show(picture.get());
        tool.setLineCallback(&owner);
        view->activateTool(&tool);
    }
    ~LineFixture() { view->activateTool(nullptr); }

    ImageRef picture = makePicture(300, 200);
    LineOwner owner;
    SxBrushLineTool tool;
    Mouse mouse;
};
} // namespace

TEST(BrushLineTool, DragReportsEvenlySpacedDabsWithTheRemainderCarried)
{
    LineFixture f; // brush 40: dab width 40, spacing 40 / 5 = 8
    f.view->zoom = 2.0f;
    f.view->offsetX = 10;
    f.view->offsetY = 20;
    const auto onView = [&](float x, float y) { return f.view->imageToComponent(x, y); };

    f.mouse.down(onView(50, 60));
    ASSERT_EQ(f.owner.dabs.size(), 1u);
    EXPECT_FLOAT_EQ(f.owner.dabs[0].x, 50);
    EXPECT_FLOAT_EQ(f.owner.dabs[0].previousX, 50) << "the first dab is its own predecessor";
    EXPECT_EQ(f.owner.mode, 1);
    EXPECT_EQ(f.owner.lastBrush, &f.tool.getBrush());
    ASSERT_EQ(f.host.renders.size(), 1u);
    EXPECT_EQ(f.host.renders[0], SxRect(27, 37, 73, 83)) << "dab box: radius 40 / 2 + 3";

    f.mouse.drag(onView(150, 60)); // 100 picture pixels: 12 dabs 8 apart, 4 left over
    ASSERT_EQ(f.owner.dabs.size(), 13u);
    for (size_t i = 1; i < 13; ++i)
    {
        EXPECT_FLOAT_EQ(f.owner.dabs[i].x, 50 + 8.0f * (float)i) << i;
        EXPECT_FLOAT_EQ(f.owner.dabs[i].y, 60);
        EXPECT_FLOAT_EQ(f.owner.dabs[i].previousX, f.owner.dabs[i - 1].x);
    }
    EXPECT_FLOAT_EQ(f.tool.getLastImagePosition().x, 146);
    EXPECT_EQ(f.host.renders.back(), SxRect(35, 37, 173, 83)) << "from the first new dab to the pointer";

    f.mouse.drag(onView(152, 60)); // 6 from the last dab: nothing yet, but still a render
    EXPECT_EQ(f.owner.dabs.size(), 13u);
    EXPECT_EQ(f.host.renders.size(), 3u);
    f.mouse.drag(onView(154, 60)); // 8 from 146: the carried remainder completes a step
    ASSERT_EQ(f.owner.dabs.size(), 14u);
    EXPECT_FLOAT_EQ(f.owner.dabs[13].x, 154);

    f.mouse.up(onView(154, 60));
    ASSERT_EQ(f.owner.strokes.size(), 1u);
    const PointList& stroke = f.owner.strokes[0];
    ASSERT_EQ(stroke.size(), 14u) << "the release point is not a dab";
    EXPECT_FLOAT_EQ(stroke[13].x, 154);
    EXPECT_EQ(f.tool.getStrokeBounds(), SxRect(27, 37, 177, 83));
}

TEST(BrushLineTool, ClickIsAOnePointStroke)
{
    LineFixture f;
    f.mouse.down({80, 90});
    f.mouse.up({80, 90});
    ASSERT_EQ(f.owner.dabs.size(), 1u);
    ASSERT_EQ(f.owner.strokes.size(), 1u);
    ASSERT_EQ(f.owner.strokes[0].size(), 1u);
    EXPECT_FLOAT_EQ(f.owner.strokes[0][0].x, 80);
    EXPECT_FLOAT_EQ(f.owner.strokes[0][0].y, 90);
    EXPECT_EQ(f.host.renders.size(), 2u);

    // A release that follows no press on the tool ends nothing.
    f.tool.canvasMouseUp(f.mouse.event({80, 90}, false));
    EXPECT_EQ(f.owner.strokes.size(), 1u);
}

TEST(BrushLineTool, NoRenderWhenTheOwnerDoesNotWantOne)
{
    LineFixture f;
    f.owner.immediate = false;
    f.mouse.down({10, 10});
    f.mouse.drag({60, 10});
    f.mouse.up({60, 10});
    EXPECT_TRUE(f.host.renders.empty());
    EXPECT_EQ(f.owner.strokes.size(), 1u);
}

TEST(BrushLineTool, ReleaseAfterAPinchEndsNoStroke)
{
    LineFixture f;
    f.mouse.down({100, 100});
    f.mouse.down({200, 100}); // a second finger: a pinch
    f.mouse.drag({50, 100});
    f.mouse.up({50, 100});
    ASSERT_EQ(f.owner.dabs.size(), 1u) << "only the first finger's press painted";
    EXPECT_TRUE(f.owner.strokes.empty());
}

TEST(BrushLineTool, StrokesDrivenByCode)
{
    LineFixture f;
    f.tool.setBrushSize(10.0f); // spacing 2
    f.tool.beginStroke(0, 0);
    f.tool.continueStroke(7, 0); // 3 dabs, at 2, 4 and 6
    f.tool.endStroke(7, 0);
    ASSERT_EQ(f.owner.strokes.size(), 1u);
    EXPECT_EQ(f.owner.strokes[0].size(), 4u);
    EXPECT_FLOAT_EQ(f.owner.strokes[0][3].x, 6);

    // A zero spacing from an owner cannot stall the stroke: one dab at the pointer.
    struct NoSpacing : LineOwner
    {
        float dabSpacing(float) override { return 0.0f; }
    } noSpacing;
    f.tool.setLineCallback(&noSpacing);
    f.tool.beginStroke(0, 0);
    f.tool.continueStroke(30, 0);
    f.tool.endStroke(30, 0);
    ASSERT_EQ(noSpacing.dabs.size(), 2u);
    EXPECT_FLOAT_EQ(noSpacing.dabs[1].x, 30);

    // No owner: strokes still record, nothing is called.
    f.tool.setLineCallback(nullptr);
    f.tool.beginStroke(0, 0);
    f.tool.continueStroke(20, 0); // dab width / 5 = 2: 10 dabs
    f.tool.endStroke(20, 0);
    EXPECT_EQ(f.tool.getPoints().size(), 11u);
}

TEST(BrushLineTool, OverlayGoesToTheOwnerThenTheCursor)
{
    LineFixture f;
    f.mouse.move({100, 100});
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(canvas);
        f.view->paintEntireComponent(g, false);
    }
    EXPECT_EQ(f.owner.overlayDocument, f.view.get());
    EXPECT_EQ(f.owner.overlayRect, SxRect(0, 0, 299, 199));
    // The ring cursor of a 40-pixel soft brush is shown 34 across at zoom 1 (made at 68).
    int brightest = 0;
    for (int x = 82; x <= 87; ++x)
        brightest = std::max(brightest, (int)(canvas.getPixelAt(x, 100).getBrightness() * 255));
    EXPECT_GE(brightest, 200);
}
