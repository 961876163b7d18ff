// The centre-resize placement tool: moves that keep the centre on the picture, corner drags about
// the centre (Shift scales only), the commit on every release, nudges and activation.
#include "canvas/SxCenterResizePlacementTool.h"
#include "tests/canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace canvas_test;

namespace
{
struct Owner : SxPlacementToolCallback
{
    SxPlacement* add(float cx, float cy, float w, float h, bool selected = false)
    {
        items.push_back(std::make_unique<SxPlacement>(cx, cy, w, h));
        items.back()->isSelected = selected;
        return items.back().get();
    }
    SxPlacementList getPlacements(SxPlacementTool*) override
    {
        SxPlacementList list;
        for (auto& item : items)
            list.add(item.get());
        return list;
    }
    void placementChanged(SxPlacementTool*, SxPlacement* p, SxPlacement previous, bool finished) override
    {
        previousCentres.push_back(previous.centreX);
        finishedFlags.push_back(finished);
    }
    std::vector<std::unique_ptr<SxPlacement>> items;
    std::vector<float> previousCentres;
    std::vector<bool> finishedFlags;
};

/** A 400 x 300 view showing a 300 x 200 picture at zoom 1, offsets (0, 0). */
struct Fixture : ViewFixture
{
    Fixture() : tool("placementTool", {}, {}, {}), mouse(*view)
    {
        show(picture.get());
        tool.callback = &owner;
    }
    ~Fixture() { view->activateTool(nullptr); }

    ImageRef picture = makePicture(300, 200);
    Owner owner;
    SxCenterResizePlacementTool tool;
    Mouse mouse;
};
} // namespace

TEST(CenterResizePlacementTool, MoveKeepsTheCentreOnThePicture)
{
    Fixture f;
    SxPlacement* item = f.owner.add(250, 100, 40, 40, true);
    f.view->activateTool(&f.tool);
    f.mouse.down({250, 110}); // inside: a move, 10 below the centre
    EXPECT_EQ(f.tool.getDragState(), 1);
    f.mouse.drag({290, 110});
    EXPECT_FLOAT_EQ(item->centreX, 290);
    f.mouse.drag({320, 110}); // the centre would leave the picture (300 wide): refused
    EXPECT_FLOAT_EQ(item->centreX, 290);
    f.mouse.drag({300, 110}); // exactly on the edge is still inside
    EXPECT_FLOAT_EQ(item->centreX, 300);
    f.mouse.drag({200, 120});
    EXPECT_FLOAT_EQ(item->centreX, 200) << "it follows again once the target is back inside";
    EXPECT_FLOAT_EQ(item->centreY, 110);
    f.mouse.up({200, 120});
    ASSERT_EQ(f.owner.finishedFlags.size(), 1u) << "no reports while dragging unless asked";
    EXPECT_TRUE(f.owner.finishedFlags[0]);
    EXPECT_FLOAT_EQ(f.owner.previousCentres[0], 250);
    EXPECT_EQ(f.host.renders.back(), SxRect(0, 0, 299, 199)) << "the release renders the whole picture";

    // A press and release without moving still commits.
    f.mouse.down({200, 110});
    f.mouse.up({200, 110});
    EXPECT_EQ(f.owner.finishedFlags.size(), 2u);
}

TEST(CenterResizePlacementTool, CornerDragScalesAboutTheCentreShiftOnlyScales)
{
    Fixture f;
    SxPlacement* item = f.owner.add(150, 100, 100, 60, true); // corner 3 at (200, 130)
    f.tool.notifyWhileDragging = true;
    f.view->activateTool(&f.tool);

    f.mouse.keys = juce::ModifierKeys::shiftModifier;
    f.mouse.down({200, 130});
    EXPECT_EQ(f.tool.getDragState(), 2);
    f.mouse.drag({150 + 30, 100 + 50}); // same radius, turned: Shift keeps the orientation
    EXPECT_DOUBLE_EQ(item->orientation, 0.0);
    f.mouse.drag({150 + 60, 100 + 100}); // twice the radius: twice the size, about the centre
    EXPECT_NEAR(item->width, 200, 0.01);
    EXPECT_FLOAT_EQ(item->centreX, 150);
    f.mouse.up({210, 200});
    EXPECT_EQ(f.owner.finishedFlags.size(), 3u) << "two steps reported, then the commit";

    f.mouse.keys = 0;
    item->width = 100;
    item->height = 60;
    item->updateCorners();
    f.mouse.down({200, 130});
    f.mouse.drag({180, 150});
    EXPECT_NE(item->orientation, 0.0) << "without Shift the corner turns the item";
    f.mouse.up({180, 150});
}

TEST(CenterResizePlacementTool, LowerSelectedItemWinsAndActivationSelectsTheFirst)
{
    Fixture f;
    SxPlacement* lower = f.owner.add(100, 100, 60, 60);
    SxPlacement* upper = f.owner.add(110, 100, 60, 60);
    f.view->activateTool(&f.tool);
    EXPECT_TRUE(lower->isSelected) << "activation selects the first item";
    EXPECT_EQ(f.tool.getCurrentPlacement(), lower);
    upper->isSelected = true;
    f.tool.multiSelectEnabled = false;
    f.mouse.down({105, 100});
    f.mouse.drag({125, 100});
    f.mouse.up({125, 100});
    EXPECT_FLOAT_EQ(lower->centreX, 120) << "bottom first among the selected";
    EXPECT_FLOAT_EQ(upper->centreX, 110);

    f.view->activateTool(nullptr);
    lower->isSelected = false;
    f.tool.setActive(false);
    EXPECT_TRUE(lower->isSelected) << "deactivating selects the first item too";
}

TEST(CenterResizePlacementTool, NudgesCommitAfter1500Milliseconds)
{
    Fixture f;
    SxPlacement* item = f.owner.add(100, 100, 40, 40, true);
    f.tool.notifyWhileDragging = true;
    f.view->activateTool(&f.tool);
    for (int i = 0; i < 22; ++i)
        EXPECT_TRUE(f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_FLOAT_EQ(item->centreX, 100 - 20 - 2 * 5);
    ASSERT_EQ(f.owner.finishedFlags.size(), 22u);
    EXPECT_FLOAT_EQ(f.owner.previousCentres.back(), 75) << "each step against the step before";

    EXPECT_TRUE(f.tool.canvasKeyStateChanged(false));
    // The commit waits for the tool's own timer, not for the release.
    EXPECT_EQ(f.tool.getTimerInterval(SxPlacementTool::nudgeTimerId), 1500);
    EXPECT_FALSE(f.owner.finishedFlags.back());
    ASSERT_TRUE(pumpUntil([&] { return f.owner.finishedFlags.back(); }, 10000));
    EXPECT_FLOAT_EQ(f.owner.previousCentres.back(), 70) << "the commit compares with the last step";

    // Ctrl+A is not this tool's; without a current item no key is taken.
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0)));
    f.owner.items.clear();
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    f.tool.timerCallback(SxPlacementTool::nudgeTimerId); // the item is gone: nothing to commit
    EXPECT_EQ(f.owner.finishedFlags.size(), 23u);
}

TEST(CenterResizePlacementTool, MultiSelectionUsesThePlacementToolGestures)
{
    Fixture f;
    SxPlacement* a = f.owner.add(80, 80, 40, 40, true);
    SxPlacement* b = f.owner.add(200, 120, 40, 40, true);
    f.view->activateTool(&f.tool);
    b->isSelected = true; // activation selected only the first
    f.tool.fitGroupToSelection();
    f.mouse.down({140, 100});
    f.mouse.drag({150, 100});
    f.mouse.up({150, 100});
    EXPECT_FLOAT_EQ(a->centreX, 90);
    EXPECT_FLOAT_EQ(b->centreX, 210);
    EXPECT_EQ(f.tool.getDragState(), 0);
}
