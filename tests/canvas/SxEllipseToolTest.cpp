// The ellipse tool: adding and removing, grabbing handles, the centre and the inside, turning and
// stretching with and without Shift, selection by click, hiding the outlines, and its overlay.
#include "canvas/SxEllipseTool.h"
#include "tests/canvas/CanvasTestSupport.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace canvas_test;

namespace
{
// Drives the ellipse tool with simulated mouse events and direct calls, and checks the ellipses,
// the drag mode, the number of change reports and the painted overlay. The ellipses belong to the
// owner, which hands the tool a reference to its vector, so edits by the tool are visible to the
// tests at once and tests can also set up selections behind its back. At zoom 1 the mouse
// coordinates equal picture pixels; the zoomed overlay test converts through the view instead.
struct EllipseOwner : SxEllipseToolCallback
{
    void ellipsesChanged() override { ++changes; }
    std::vector<SxEllipse>& getEllipses() override { return ellipses; }

    std::vector<SxEllipse> ellipses;
    int changes = 0;
};

// The ellipse starts unturned, with its handles straight above, right of, below and left of the
// centre.
SxEllipse makeEllipse(float cx, float cy, float rx, float ry, bool selected = false)
{
    SxEllipse e(cx, cy, rx, ry, 0.0, 0.2);
    e.selected = selected;
    return e;
}

/** A 400 x 300 view showing a 300 x 200 picture at zoom 1, offsets (0, 0): view = picture pixels. */
struct Fixture : ViewFixture
{
    // The callback is set before activation, so the tool has its owner from the first moment it is
    // active.
    Fixture() : tool("ellipseTool", {}, {}, {}), mouse(*view)
    {
        show(picture.get());
        tool.callback = &owner;
        view->activateTool(&tool);
    }
    // Runs before the members are destroyed, so the view lets go of the tool while the tool still
    // exists.
    ~Fixture() { view->activateTool(nullptr); }

    // Needs at least one ellipse, and the reference does not survive replacing or clearing the
    // vector.
    SxEllipse& first() { return owner.ellipses.front(); }
    // Passes through the midpoint, so the tool sees two drag events. A tool that added the whole
    // offset at each event would overshoot.
    void drag(juce::Point<float> from, juce::Point<float> to)
    {
        mouse.down(from);
        mouse.drag((from + to) * 0.5f);
        mouse.drag(to);
        mouse.up(to);
    }
    juce::Image paint()
    {
        // The canvas starts transparent and only the tool paints on it, not the view, so alpha 0
        // means that the overlay drew nothing there.
        juce::Image canvas(juce::Image::ARGB, 400, 300, true);
        juce::Graphics g(canvas);
        tool.paintOverlay(g, 0, 0, 299, 199);
        return canvas;
    }

    ImageRef picture = makePicture(300, 200);
    EllipseOwner owner;
    SxEllipseTool tool;
    Mouse mouse;
};
} // namespace

TEST(EllipseTool, AddingAndRemoving)
{
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.tool.addEllipse(makeEllipse(50.0f + 40.0f * i, 100, 15, 10));
    // The fifth call is refused without a report, which is why the change count below is also
    // four, and the fourth ellipse keeps the selection.
    ASSERT_EQ(f.owner.ellipses.size(), 4u) << "no more than four";
    EXPECT_EQ(f.owner.changes, 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(f.owner.ellipses[i].selected, i == 3) << "the added one is the only selected one";

    struct Case
    {
        const char* name;
        std::vector<bool> selected;
        bool force;
        std::vector<float> centresAfter;
        std::vector<bool> selectedAfter;
        bool told;
    };
    // The centres start at 50, 90, 130 and so on. In the last row the second and fourth are
    // selected, so 90 and 170 go, 50 and 130 stay, and the selection passes to 50. Force matters
    // only where the list would end up empty.
    const Case cases[] = {
        {"empty list", {}, true, {}, {}, false},
        {"the last one stays without force", {true}, false, {50}, {true}, false},
        {"the last one goes with force", {true}, true, {}, {}, true},
        {"the selected ones go, the first left is selected",
         {false, true, false, true},
         false,
         {50, 130},
         {true, false},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        f.owner.ellipses.clear();
        f.owner.changes = 0;
        // Filled directly instead of through addEllipse, which would change the selection and
        // raise the change count.
        for (size_t i = 0; i < c.selected.size(); ++i)
            f.owner.ellipses.push_back(makeEllipse(50.0f + 40.0f * (float)i, 100, 15, 10, c.selected[i]));
        f.tool.removeSelectedEllipses(c.force);
        ASSERT_EQ(f.owner.ellipses.size(), c.centresAfter.size());
        for (size_t i = 0; i < c.centresAfter.size(); ++i)
        {
            EXPECT_FLOAT_EQ(f.owner.ellipses[i].centreX, c.centresAfter[i]);
            EXPECT_EQ(f.owner.ellipses[i].selected, c.selectedAfter[i]);
        }
        EXPECT_EQ(f.owner.changes, c.told ? 1 : 0);
    }
    // The differences are 3 and 4, so the distance is exactly 5.
    EXPECT_FLOAT_EQ(SxEllipseTool::pointDistance(1, 2, 4, 6), 5.0f);
}

TEST(EllipseTool, HandlesTurnAndStretchOneRadius)
{
    const double pi = juce::MathConstants<double>::pi;
    struct Case
    {
        const char* name;
        juce::Point<float> press, to;
        bool shift;
        int mode;
        double rotation;
        float radiusX, radiusY;
    };
    // The ellipse: centre (150, 100), radii 60 and 30; handles 0 (150, 70), 1 (210, 100),
    // 2 (150, 130), 3 (90, 100).
    const Case cases[] = {
        {"handle 1 pulled out along its axis", {210, 100}, {230, 100}, false, 1, 0.0, 80, 30},
        {"handle 1 with Shift keeps the aspect", {210, 100}, {270, 100}, true, 1, 0.0, 120, 60},
        {"handle 3 pulled upwards turns a quarter", {90, 100}, {150, 40}, false, 3, pi / 2 - pi + pi, 60, 30},
        {"handle 0 pushed to the right", {150, 70}, {190, 100}, false, 0, -pi / 2, 60, 40},
        {"handle 2 with Shift", {150, 130}, {150, 160}, true, 2, pi, 120, 60},
        {"near the centre it only turns", {210, 100}, {150, 115}, false, 1, pi / 2 - 0.0, 60, 30},
        {"near the centre with Shift it only turns too", {150, 130}, {160, 100}, true, 2, -pi / 2 + pi, 60, 30},
    };
    // The new radius is the pointer's distance from the centre (150, 100). Handle 1 dragged to
    // (230, 100) gives 80 and leaves the other radius at 30; with Shift, (270, 100) gives 120,
    // twice the old 60, so the 30 doubles too. At distances of 15 and 10 the radii stay as they
    // were and only the angle follows.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so that radii, rotation and change count don't carry over.
        Fixture f;
        f.owner.ellipses.push_back(makeEllipse(150, 100, 60, 30, true));
        f.mouse.keys = c.shift ? juce::ModifierKeys::shiftModifier : 0;
        f.mouse.down(c.press);
        // For a grabbed handle the drag mode is the handle's own number, 0 to 3.
        EXPECT_EQ(f.tool.getDragMode(), c.mode);
        f.mouse.drag(c.to);
        f.mouse.up(c.to);
        // Angles a full turn apart are the same position. The remainder folds the difference into
        // the range from -pi to pi, so -3 pi / 2 matches pi / 2.
        const double turned = std::remainder(f.first().rotation - c.rotation, 2 * pi);
        EXPECT_NEAR(turned, 0.0, 1e-5) << f.first().rotation;
        EXPECT_NEAR(f.first().radiusX, c.radiusX, 1e-3);
        EXPECT_NEAR(f.first().radiusY, c.radiusY, 1e-3);
        EXPECT_FLOAT_EQ(f.first().centreX, 150);
        EXPECT_EQ(f.owner.changes, 1) << "told once, at the release";
    }
}

TEST(EllipseTool, MovingSelectingAndHidingTheOutlines)
{
    Fixture f;
    f.owner.ellipses = {makeEllipse(80, 100, 50, 40, true), makeEllipse(230, 100, 40, 40)};

    // Near the centre: a move by the pointer's offset, told once.
    f.drag({90, 110}, {120, 140});
    // The press was 10 right of and 10 below the centre, and that offset is kept: the pointer ends
    // at (120, 140) and the centre at (110, 130), without jumping to the pointer.
    EXPECT_FLOAT_EQ(f.first().centreX, 110);
    EXPECT_FLOAT_EQ(f.first().centreY, 130);
    EXPECT_EQ(f.owner.changes, 1);

    // A click without movement tells nobody.
    f.mouse.down({110, 130});
    EXPECT_EQ(f.tool.getDragMode(), SxEllipseTool::dragMove) << "the centre handle";
    f.mouse.up({110, 130});
    EXPECT_EQ(f.owner.changes, 1);

    // A press in the other ellipse selects it alone; dragging on does not move it.
    f.drag({250, 110}, {270, 130});
    EXPECT_FALSE(f.owner.ellipses[0].selected);
    EXPECT_TRUE(f.owner.ellipses[1].selected);
    EXPECT_FLOAT_EQ(f.owner.ellipses[1].centreX, 230);
    // A change of selection alone is not reported, so the count still stands at the one move.
    EXPECT_EQ(f.owner.changes, 1);

    // Clicks on empty canvas hide the outlines, then show them again; a drag there shows them.
    const auto handle = f.paint().getPixelAt(230, 60);
    // The top handle lies at the centre's y of 100 minus the radius of 40.
    EXPECT_EQ(handle, juce::Colour(juce::Colours::white)) << "a handle of the selected ellipse";
    f.mouse.down({20, 20});
    f.mouse.up({20, 20});
    EXPECT_TRUE(f.tool.isOverlayHidden());
    EXPECT_EQ(f.paint().getPixelAt(230, 60).getAlpha(), 0);
    f.mouse.down({20, 20});
    f.mouse.up({20, 20});
    EXPECT_FALSE(f.tool.isOverlayHidden());
    f.mouse.down({20, 20});
    f.mouse.up({20, 20});
    f.drag({20, 20}, {40, 30});
    EXPECT_FALSE(f.tool.isOverlayHidden());
    f.mouse.down({20, 20});
    f.mouse.up({20, 20});
    // The click just before hid the outlines, so this really checks that deactivation brings them
    // back.
    f.tool.setActive(false);
    EXPECT_FALSE(f.tool.isOverlayHidden()) << "switching the tool shows them";

    // With nothing selected a press grabs nothing, even right after a move: a click on empty
    // canvas hides the outlines as always.
    f.view->activateTool(&f.tool);
    // Leaves a move as the latest gesture. The press after the deselection must not find that mode
    // still set, or the click would not count as one on empty canvas.
    f.drag({230, 100}, {240, 100});
    EXPECT_FLOAT_EQ(f.owner.ellipses[1].centreX, 240);
    for (auto& e : f.owner.ellipses)
        e.selected = false;
    f.mouse.down({20, 180});
    EXPECT_EQ(f.tool.getDragMode(), SxEllipseTool::dragIdle);
    f.mouse.up({20, 180});
    EXPECT_TRUE(f.tool.isOverlayHidden());
}

TEST(EllipseTool, OverlayFollowsTheTurnedEllipseAndTheZoom)
{
    Fixture f;
    f.view->zoom = 2.0f;
    f.view->offsetX = -100.0f;
    f.view->offsetY = -50.0f;
    SxEllipse turned = makeEllipse(120, 80, 40, 20, true);
    turned.rotation = juce::MathConstants<double>::pi / 6;
    // The rotation is assigned directly, so the cached values are renewed by hand before handle
    // and outline positions are taken from this ellipse.
    turned.updateTrigCache();
    f.owner.ellipses = {turned, makeEllipse(60, 60, 10, 10)};
    const juce::Image canvas = f.paint();

    // Every handle of the selected ellipse and its centre are white discs at their view places.
    for (int handle = 0; handle < 5; ++handle)
    {
        // Handles are numbered 0 to 3; index 4 stands for the centre in this loop only.
        const SxPoint at = handle < 4 ? turned.getHandlePosition(handle) : SxPoint(turned.centreX, turned.centreY);
        const auto view = f.view->imageToComponent(at.x, at.y);
        EXPECT_EQ(canvas.getPixelAt((int)std::lround(view.x), (int)std::lround(view.y)),
                  juce::Colour(juce::Colours::white))
            << handle;
    }
    // The outline passes the turned ends of both axes; the unselected ellipse has an outline but no
    // handles.
    for (double t : {0.125, 0.375, 0.625})
    {
        // Odd eighths of a turn lie between the handles, which sit at the quarters, so a painted
        // pixel here comes from the outline and not from a handle disc.
        const SxPoint on = turned.pointAtAngle(t * juce::MathConstants<double>::twoPi);
        const auto view = f.view->imageToComponent(on.x, on.y);
        EXPECT_GT(canvas.getPixelAt((int)std::lround(view.x), (int)std::lround(view.y)).getAlpha(), 100) << t;
    }
    const auto small = f.view->imageToComponent(60, 60);
    EXPECT_EQ(canvas.getPixelAt((int)small.x, (int)small.y).getAlpha(), 0) << "no centre disc";
    EXPECT_GT(canvas.getPixelAt((int)small.x + 20, (int)small.y).getAlpha(), 100) << "its outline, radius 10 x 2";
}

TEST(EllipseTool, OverlayPicture)
{
    Fixture f;
    SxEllipse turned = makeEllipse(110, 90, 70, 40, true);
    turned.rotation = 0.4;
    f.owner.ellipses = {turned, makeEllipse(240, 130, 35, 35)};
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    {
        // The inner block ends the graphics context before the canvas is written out.
        juce::Graphics g(canvas);
        // Paints the whole view and not just the tool, so the snapshot shows the outlines over the
        // picture. The test checks only that the snapshot is written, not how it looks.
        f.view->paintEntireComponent(g, false);
    }
    EXPECT_TRUE(test_support::writeSnapshot(canvas, "ellipse_tool_overlay.png"));
}
