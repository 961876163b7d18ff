// The placement tool: what a press hits, corner and edge drags with their limits, group moves,
// rubber-band selection, nudging with its delayed commit, the overlay and its item buttons.
#include "canvas/SxPlacementTool.h"
#include "tests/canvas/CanvasTestSupport.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace canvas_test;

namespace
{
// One call of placementChanged. The placement is kept as a pointer, so it shows the current state
// when read later, while previous is a copy frozen at the time of the report.
struct Change
{
    SxPlacement* placement;
    SxPlacement previous;
    bool finished;
};

/** A layer with placements; records what the tool tells it. */
struct PlacementOwner : SxPlacementToolCallback
{
    // Each item has its own allocation, so the returned pointer stays valid when the vector grows.
    // It dies when a test clears items, which some tests do on purpose.
    SxPlacement* add(float cx, float cy, float w, float h, bool selected = false)
    {
        items.push_back(std::make_unique<SxPlacement>(cx, cy, w, h));
        items.back()->isSelected = selected;
        return items.back().get();
    }
    // The list is built anew on each call, in the order of adding, so the tool sees removals at
    // its next query. A later item lies above an earlier one when a press hits both.
    SxPlacementList getPlacements(SxPlacementTool*) override
    {
        SxPlacementList list;
        for (auto& item : items)
            list.add(item.get());
        return list;
    }
    void placementChanged(SxPlacementTool*, SxPlacement* p, SxPlacement previous, bool finished) override
    {
        changes.push_back({p, previous, finished});
    }
    // Null is recorded as well; the tool sends it when the selection is not one single placement.
    void selectionChanged(SxPlacementTool*, SxPlacement* p) override { selections.push_back(p); }
    bool shouldRenderWhileDragging(SxPlacementTool*) override { return renderWhileDragging; }
    void paintPlacementOverlay(SxPlacementTool*, juce::Graphics&, GenericAppDocument*) override { ++overlays; }
    void deleteKeyPressed(SxPlacementTool*) override { ++deletes; }
    void editButtonClicked(SxPlacementTool*, SxPlacement* p) override { clicks.add("edit"); }
    // A null placement means the button of the group box was pressed, which is logged under its
    // own name.
    void closeButtonClicked(SxPlacementTool*, SxPlacement* p) override { clicks.add(p ? "close" : "close group"); }
    void cloneButtonClicked(SxPlacementTool*, SxPlacement* p) override { clicks.add("clone"); }

    // Counts the commits alone; the steps of a running gesture carry finished = false and add 0.
    int finishedChanges() const
    {
        int n = 0;
        for (const auto& c : changes)
            n += c.finished;
        return n;
    }

    std::vector<std::unique_ptr<SxPlacement>> items;
    std::vector<Change> changes;
    std::vector<SxPlacement*> selections;
    juce::StringArray clicks;
    bool renderWhileDragging = true;
    int overlays = 0, deletes = 0;
};

/** A 400 x 300 view showing a 300 x 200 picture at zoom 1, offsets (0, 0): view = picture
    coordinates. */
struct PlacementFixture : ViewFixture
{
    PlacementFixture() : tool("placementTool", {}, {}, {}), mouse(*view)
    {
        show(picture.get());
        tool.callback = &owner;
    }
    // The view belongs to the base class and outlives the tool, which is a member here. Letting go
    // of the tool first keeps the view from holding a pointer to a destroyed one.
    ~PlacementFixture() { view->activateTool(nullptr); }

    // Kept apart from the constructor so that a test can add placements and set the tool's
    // switches before the tool becomes active.
    void activate() { view->activateTool(&tool); }
    // Press and release at one point with no drag step between them.
    void click(juce::Point<float> at)
    {
        mouse.down(at);
        mouse.up(at);
    }
    void dragFromTo(juce::Point<float> from, juce::Point<float> to)
    {
        mouse.down(from);
        mouse.drag(to);
        mouse.up(to);
    }

    ImageRef picture = makePicture(300, 200);
    PlacementOwner owner;
    SxPlacementTool tool;
    Mouse mouse;
};

const juce::KeyPress rightArrow(juce::KeyPress::rightKey);
} // namespace

TEST(PlacementTool, PressPrecedence)
{
    // One selected item, all three buttons shown: corners (50, 20) (250, 20) (50, 180) (250, 180);
    // top edge middle (150, 20); close (174, 20), edit (126, 20), clone (150, 44).
    const struct
    {
        float x, y;
        int mode;
        const char* what;
    } cases[] = {
        {150, 100, SxDragMove, "centre"},
        {174, 20, SxDragCloseButton, "close button"},
        {51, 21, SxDragCorner0, "corner 0"},
        {249, 21, SxDragCorner2, "corner 2"},
        {249, 179, SxDragCorner3, "corner 3"},
        {51, 179, SxDragCorner1, "corner 1"},
        {150, 19, SxDragEdgeTop, "top edge"},
        {150, 180, SxDragEdgeBottom, "bottom edge"},
        {50, 100, SxDragEdgeLeft, "left edge"},
        {250, 100, SxDragEdgeRight, "right edge"},
        {126, 20, SxDragEditButton, "edit button"},
        {150, 44, SxDragCloneButton, "clone button"},
        {100, 60, SxDragMove, "inside, near nothing"},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case, so no selection, drag mode or button click carries over
        // from the press before.
        PlacementFixture f;
        f.owner.add(150, 100, 200, 160, true);
        f.tool.showCloseButton = f.tool.showEditButton = f.tool.showCloneButton = true;
        f.activate();
        f.mouse.down({c.x, c.y});
        EXPECT_EQ(f.tool.getDragMode(), c.mode) << c.what;
        f.mouse.up({c.x, c.y});
        EXPECT_EQ(f.tool.getDragMode(), SxDragIdle);
    }

    PlacementFixture f;
    // The press at (172, 80) is 2 pixels from the corner and 2 from the close button, so distance
    // cannot settle it and the order of the tests does. The press at (165, 80) is 5 from the
    // corner but 9 from the button, outside its 7.5.
    SxPlacement* small = f.owner.add(150, 100, 40, 40, true); // corner 2 at (170, 80), close at (174, 80)
    f.tool.showCloseButton = f.tool.showEditButton = f.tool.showCloneButton = true;
    f.activate();
    f.mouse.down({172, 80});
    EXPECT_EQ(f.tool.getDragMode(), SxDragCloseButton) << "within 7.5 of the close button beats the corner";
    f.mouse.up({172, 80});
    // Press and release together give exactly one click, and neither of the other two buttons
    // reports.
    EXPECT_EQ(f.owner.clicks.joinIntoString(","), "close");
    f.mouse.down({165, 80});
    EXPECT_EQ(f.tool.getDragMode(), SxDragCorner2) << "further from the button the corner wins";
    f.mouse.up({165, 80});
    small->width = small->height = 20; // corner 0 at (140, 90)
    // This point is about 7.1 pixels from both the centre (150, 100) and corner 0 (140, 90), so
    // again only the order of the tests decides.
    f.mouse.down({145, 95});
    EXPECT_EQ(f.tool.getDragMode(), SxDragMove) << "the centre is tested before the corners";
    f.mouse.up({145, 95});
}

TEST(PlacementTool, PressOnAnUnselectedItemSelectsWithoutMoving)
{
    PlacementFixture f;
    SxPlacement* lower = f.owner.add(100, 100, 80, 80);
    SxPlacement* upper = f.owner.add(120, 100, 80, 80);
    f.activate();
    // Both items cover this point: the lower spans x 60 to 140, the upper 80 to 160.
    f.mouse.down({110, 100});
    f.mouse.drag({150, 150});
    f.mouse.up({150, 150});
    EXPECT_TRUE(upper->isSelected) << "the topmost item under the press";
    EXPECT_FALSE(lower->isSelected);
    // The drag of (40, 50) had no effect, because this press was used up by selecting.
    EXPECT_FLOAT_EQ(upper->centreX, 120);
    ASSERT_EQ(f.owner.selections.size(), 1u);
    EXPECT_EQ(f.owner.selections[0], upper);
    EXPECT_TRUE(f.owner.changes.empty());

    // The next press moves it; every step reports against the previous one, the release once
    // against the press.
    f.mouse.down({110, 100});
    f.mouse.drag({120, 110});
    f.mouse.drag({130, 120});
    f.mouse.up({130, 120});
    // Two steps of 10 each take the centre from 120 through 130 to 140.
    EXPECT_FLOAT_EQ(upper->centreX, 140);
    EXPECT_FLOAT_EQ(upper->centreY, 120);
    ASSERT_EQ(f.owner.changes.size(), 3u);
    EXPECT_FALSE(f.owner.changes[0].finished);
    // The second step reports 130, where the first step left the item, while the release reports
    // 120, where the press found it. An owner that stores undo states can therefore use the
    // finished report alone.
    EXPECT_FLOAT_EQ(f.owner.changes[1].previous.centreX, 130);
    EXPECT_TRUE(f.owner.changes[2].finished);
    EXPECT_FLOAT_EQ(f.owner.changes[2].previous.centreX, 120);
    EXPECT_TRUE(f.host.flags.back() == false) << "the release renders as a commit";
    EXPECT_TRUE(f.host.flags[f.host.flags.size() - 2]) << "drag steps render as a gesture";

    // A press and release without moving commits nothing but still renders.
    const size_t renders = f.host.renders.size();
    // The item's centre is now (140, 120), so the click falls on the selected item and would start
    // a move if the pointer travelled.
    f.click({140, 120});
    EXPECT_EQ(f.owner.changes.size(), 3u);
    EXPECT_EQ(f.host.renders.size(), renders + 1);
}

TEST(PlacementTool, CornerDragScalesAndRotatesWithinLimits)
{
    PlacementFixture f;
    SxPlacement* item = f.owner.add(150, 100, 100, 60, true); // corner 3 at (200, 130)
    f.activate();

    // Shift turns without scaling.
    f.mouse.keys = juce::ModifierKeys::shiftModifier;
    f.mouse.down({200, 130});
    ASSERT_EQ(f.tool.getDragMode(), SxDragCorner3);
    // The pointer goes from (50, 30) to (30, 50) relative to the centre. Both are 58.3 long, so
    // only the angle changes, by about 28 degrees.
    f.mouse.drag({150 + 30, 100 + 50}); // the same radius, turned
    f.mouse.up({180, 150});
    EXPECT_FLOAT_EQ(item->width, 100);
    EXPECT_NE(item->orientation, 0.0);
    f.mouse.keys = 0;
    item->orientation = 0;
    // The orientation was written directly, so the stored corners are still the turned ones.
    // Without this call the next press at (200, 130) would not be on corner 3.
    item->updateCorners();

    // Scaling follows the radius but stops before the larger side drops below 3 * 15 pixels.
    f.mouse.down({200, 130});
    f.mouse.drag({180, 118}); // radius 58.3 -> 35: ratio 0.6, 60 wide
    EXPECT_NEAR(item->width, 60, 0.1);
    EXPECT_NEAR(item->height, 36, 0.1);
    // The pointer is 23.3 from the centre against 35 at the last accepted step. A refused step
    // leaves the size alone, but the drag goes on and later steps still count.
    f.mouse.drag({170, 112}); // ratio 0.67 would leave 40 < 45: refused
    EXPECT_NEAR(item->width, 60, 0.1);
    f.mouse.drag({220, 142}); // growing is always allowed
    // Only growth is checked here, not an exact width after the refused step.
    EXPECT_GT(item->width, 60);
    f.mouse.up({220, 142});
    EXPECT_NEAR(item->orientation, 0.0, 1e-4) << "the drag stayed on the diagonal";

    // At zoom 2 the limit is 3 * int(15 / 2) = 21 picture pixels.
    f.view->zoom = 2.0f;
    item->width = 40;
    item->height = 24;
    item->updateCorners();
    // Mouse positions are in view coordinates, which equalled picture coordinates up to now. At
    // zoom 2 they differ, so both points are converted.
    const auto corner = f.view->imageToComponent(item->c3.x, item->c3.y); // (340, 224)
    const auto centre = f.view->imageToComponent(item->centreX, item->centreY);
    f.mouse.down(corner);
    // Scaling the pointer's distance from the centre by 0.75 scales the width alike: 40 * 0.75 =
    // 30, above 21. The next drag asks for 40 * 0.5 = 20, just below it.
    f.mouse.drag(centre + (corner - centre) * 0.75f); // 30 wide: allowed
    EXPECT_NEAR(item->width, 30, 0.01);
    f.mouse.drag(centre + (corner - centre) * 0.5f); // 20 wide: refused
    EXPECT_NEAR(item->width, 30, 0.01);
    f.mouse.up(centre);
}

TEST(PlacementTool, EdgeDragKeepsTheOppositeEdgeAndTheMinimumSize)
{
    PlacementFixture f;
    SxPlacement* item = f.owner.add(150, 100, 100, 60, true); // right edge middle at (200, 100)
    f.activate();
    f.dragFromTo({200, 100}, {230, 100});
    EXPECT_FLOAT_EQ(item->width, 130);
    // The width grew by 30 and the centre moved by half of that, so the left edge is still 165 -
    // 65 = 100.
    EXPECT_FLOAT_EQ(item->centreX, 165) << "the left edge stayed at 100";

    // The pointer passes beyond the left edge at 100. The width stops at its minimum instead of
    // reaching zero or turning negative.
    f.dragFromTo({230, 100}, {0, 100});
    EXPECT_FLOAT_EQ(item->width, 50) << "the owner's minimum size (50 x 50)";

    f.mouse.keys = juce::ModifierKeys::shiftModifier;
    // Read from the item, since the clamped drag has moved the centre. Half the width of 50 puts
    // the right handle 25 to its right.
    const float centre = item->centreX;
    f.dragFromTo({centre + 25, 100}, {centre + 45, 100});
    // The handle moves by 20 and the opposite edge mirrors it: 50 + 2 * 20 = 90, with the centre
    // unmoved.
    EXPECT_FLOAT_EQ(item->width, 90) << "with Shift both edges move";
    EXPECT_FLOAT_EQ(item->centreX, centre);
}

TEST(PlacementTool, GroupMoveCommitsOnceForTheGroupBox)
{
    PlacementFixture f;
    SxPlacement* a = f.owner.add(80, 80, 40, 40, true);
    SxPlacement* b = f.owner.add(200, 120, 40, 40, true);
    f.activate();
    // Taken as a copy, because the tool's own group box changes with the drag below.
    const SxPlacement group = f.tool.getGroupPlacement();
    // The members span x 60 to 100 and 180 to 220, and y 60 to 100 and 100 to 140, hence 160 by 80
    // for the box around both.
    EXPECT_FLOAT_EQ(group.width, 160);
    EXPECT_FLOAT_EQ(group.height, 80);

    f.mouse.down({140, 100}); // inside the group box, between the two
    EXPECT_EQ(f.tool.getDragMode(), SxDragMove);
    f.mouse.drag({150, 110});
    // The steps (10, 10) and (10, -10) add up to (20, 0), so the members end 20 further right at
    // their old height.
    f.mouse.drag({160, 100});
    EXPECT_TRUE(f.owner.changes.empty()) << "no report during a group drag";
    f.mouse.up({160, 100});
    EXPECT_FLOAT_EQ(a->centreX, 100);
    EXPECT_FLOAT_EQ(b->centreX, 220);
    EXPECT_FLOAT_EQ(b->centreY, 120);
    ASSERT_EQ(f.owner.changes.size(), 1u);
    EXPECT_TRUE(f.owner.changes[0].finished);
    // The commit names the tool's own group box, compared by address, and no member. An owner has
    // to expect a pointer that is not in its own list.
    EXPECT_EQ(f.owner.changes[0].placement, &f.tool.getGroupPlacement());

    // Ctrl-click on a member leaves only the other selected; the group box is refitted.
    f.mouse.keys = juce::ModifierKeys::commandModifier;
    f.click({100, 80});
    // The mouse helper keeps its modifier keys until they are changed, so they are cleared before
    // anything else uses it.
    f.mouse.keys = 0;
    EXPECT_FALSE(a->isSelected);
    EXPECT_TRUE(b->isSelected);
    EXPECT_FLOAT_EQ(f.tool.getGroupPlacement().width, 40);
}

TEST(PlacementTool, RubberBandSelectsWhatItTouches)
{
    PlacementFixture f;
    SxPlacement* a = f.owner.add(50, 50, 20, 20);
    SxPlacement* b = f.owner.add(100, 50, 20, 20);
    SxPlacement* c = f.owner.add(250, 150, 20, 20, true);
    f.tool.rubberBandEnabled = true;
    f.activate();

    // No item lies here, so with the rubber band enabled the press starts a band rather than a
    // move.
    f.mouse.down({20, 20});
    EXPECT_EQ(f.tool.getDragMode(), SxDragRubberBand);
    // The band ends at x = 105 while b spans 90 to 110: covering part of an item is enough to
    // select it.
    f.mouse.drag({105, 70});
    f.mouse.up({105, 70});
    EXPECT_TRUE(a->isSelected);
    EXPECT_TRUE(b->isSelected);
    EXPECT_FALSE(c->isSelected) << "without Ctrl the band replaces the selection";
    EXPECT_EQ(f.owner.selections.back(), nullptr) << "two selected: no single placement";
    // The box is refitted on release, from a's left side at 40 to b's right side at 110.
    EXPECT_FLOAT_EQ(f.tool.getGroupPlacement().width, 70);

    // With Ctrl the band adds to the selection.
    f.tool.selectPlacement(c, false);
    f.mouse.keys = juce::ModifierKeys::commandModifier;
    f.mouse.down({20, 20});
    // Starting from c alone, this band reaches a, which spans 40 to 60, but stops short of b at
    // 90.
    f.mouse.drag({60, 60});
    f.mouse.up({60, 60});
    EXPECT_TRUE(a->isSelected);
    EXPECT_FALSE(b->isSelected);
    EXPECT_TRUE(c->isSelected);

    // A band over nothing clears the selection and reports null.
    f.mouse.keys = 0;
    // The keys are released and no item lies between the two points, so the band replaces the
    // selection with nothing.
    f.mouse.down({150, 190});
    f.mouse.drag({160, 195});
    f.mouse.up({160, 195});
    EXPECT_TRUE(f.tool.getSelectedPlacements().isEmpty());
}

TEST(PlacementTool, ClickOutsideTogglesTheSelection)
{
    PlacementFixture f;
    f.owner.add(50, 50, 20, 20);
    SxPlacement* b = f.owner.add(100, 50, 20, 20);
    f.tool.clickOutsideDeselects = true;
    f.activate();
    // Selects b first, so that there is a selection to lose and to bring back. The two clicks
    // outside then go to the same empty spot and have opposite effects.
    f.click({100, 50});
    EXPECT_TRUE(b->isSelected);
    f.click({250, 150});
    EXPECT_TRUE(f.tool.getSelectedPlacements().isEmpty());
    // With nothing selected the current index is -1, so it must be checked before it is used as an
    // index.
    EXPECT_EQ(f.tool.getCurrentIndex(), -1);
    f.click({250, 150});
    EXPECT_TRUE(b->isSelected) << "the next click outside brings the last selection back";
}

TEST(PlacementTool, ArrowKeysNudgeAndCommitOnceAfterRelease)
{
    PlacementFixture f;
    SxPlacement* item = f.owner.add(100, 100, 40, 40, true);
    f.activate();

    // No key release comes between the presses, as when an arrow is held down and repeats.
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(f.tool.canvasKeyPressed(rightArrow));
    EXPECT_FLOAT_EQ(item->centreX, 100 + 20 * 1 + 5 * 5) << "steps of 5 after 20 presses without a release";
    ASSERT_EQ(f.owner.changes.size(), 25u);
    EXPECT_FALSE(f.owner.changes.back().finished);
    // This differs from a mouse drag, whose steps report against the step before: all nudges of
    // one run share the state from before the first, which is also what the commit reports.
    EXPECT_FLOAT_EQ(f.owner.changes.back().previous.centreX, 100) << "each nudge reports against the snapshot";
    EXPECT_TRUE(f.host.flags.back());

    // A release is consumed while a nudge waits for its commit. Without one it is not, as the tool
    // without an owner shows in the next test.
    EXPECT_TRUE(f.tool.canvasKeyStateChanged(false));
    // The commit waits for the tool's own timer, not for the release.
    EXPECT_EQ(f.tool.getTimerInterval(SxPlacementTool::nudgeTimerId), 1000);
    EXPECT_EQ(f.owner.finishedChanges(), 0);
    // The timer needs the message loop, so the test runs it until the nudge is over. The long
    // limit only matters if the commit never comes.
    ASSERT_TRUE(pumpUntil([&] { return !f.tool.isNudging(); }, 10000));
    ASSERT_EQ(f.owner.finishedChanges(), 1);
    EXPECT_EQ(f.owner.changes.back().placement, item);
    EXPECT_FLOAT_EQ(f.owner.changes.back().previous.centreX, 100);
    EXPECT_FALSE(f.host.flags.back());

    // The release reset the count: the next press moves by 1 again.
    f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::downKey));
    // Had the count of 25 presses been kept, this step would have been 5 and the result 105.
    EXPECT_FLOAT_EQ(item->centreY, 101);

    // Keys with modifiers are not nudges; without a selection an arrow is consumed and does nothing.
    EXPECT_FALSE(
        f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::leftKey, juce::ModifierKeys::altModifier, 0)));
    // The flag is cleared on the item without telling the tool, which must therefore look at the
    // current selection on each key press.
    item->isSelected = false;
    EXPECT_TRUE(f.tool.canvasKeyPressed(rightArrow));
    EXPECT_FLOAT_EQ(item->centreX, 145);
}

TEST(PlacementTool, NudgeCommitWithoutTargetOrOwnerDoesNothing)
{
    PlacementFixture f;
    f.owner.add(100, 100, 40, 40, true);
    f.activate();
    f.tool.canvasKeyPressed(rightArrow);
    // The owner removes the nudged item before the commit: nothing is reported about it.
    f.owner.items.clear();
    // Counted after the nudge's own report, so a difference could only come from the commit.
    const size_t reports = f.owner.changes.size();
    // Called directly instead of waiting for the timer. The nudged item is already destroyed, so
    // the tool must find it in the owner's current list before reading it.
    f.tool.timerCallback(SxPlacementTool::nudgeTimerId);
    EXPECT_EQ(f.owner.changes.size(), reports);
    // The nudge ends even though nothing could be committed; otherwise it would stay pending for
    // good.
    EXPECT_FALSE(f.tool.isNudging());

    // No owner at all.
    SxPlacementTool lonely("placementTool", {}, {}, {});
    // The timer function must cope with having no owner, no view and no nudge under way.
    lonely.timerCallback(SxPlacementTool::nudgeTimerId);
    EXPECT_TRUE(lonely.canvasKeyPressed(rightArrow)) << "an arrow with nothing selected is consumed";
    EXPECT_FALSE(lonely.canvasKeyStateChanged(false));
    EXPECT_FALSE(lonely.canvasKeyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0)));
}

TEST(PlacementTool, SelectAllAndDelete)
{
    PlacementFixture f;
    SxPlacement* a = f.owner.add(50, 50, 20, 20);
    SxPlacement* b = f.owner.add(100, 50, 20, 20);
    f.activate();
    const juce::KeyPress selectAll('a', juce::ModifierKeys::commandModifier, 0);
    EXPECT_FALSE(f.tool.canvasKeyPressed(selectAll)) << "reported as not consumed";
    EXPECT_TRUE(a->isSelected && b->isSelected);
    // Selecting all makes the owner's first placement the hovered one, although the mouse has not
    // moved.
    EXPECT_EQ(f.tool.getHovered(), a);
    EXPECT_FLOAT_EQ(f.tool.getGroupPlacement().centreX, (40 + 109 - 1) / 2.0f);
    EXPECT_EQ(f.owner.selections.back(), nullptr);

    // With multiple selection switched off the same key must leave the flags alone, so they are
    // cleared by hand first.
    f.tool.multiSelectEnabled = false;
    a->isSelected = b->isSelected = false;
    f.tool.canvasKeyPressed(selectAll);
    EXPECT_FALSE(a->isSelected);

    // Both keys reach the owner through deleteKeyPressed, yet the tool answers that it did not
    // consume them.
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::backspaceKey)));
    EXPECT_EQ(f.owner.deletes, 2);
}

TEST(PlacementTool, SelectionToggleAndBounds)
{
    PlacementFixture f;
    SxPlacement* a = f.owner.add(50, 50, 20, 20, true);
    SxPlacement* b = f.owner.add(100, 50, 20, 20, true);
    f.activate();
    // The second argument asks for a toggle: a was selected and is taken out, and b stays. With
    // false, as below, the given placement replaces the selection, and null empties it.
    f.tool.selectPlacement(a, true);
    EXPECT_FALSE(a->isSelected);
    EXPECT_TRUE(b->isSelected);
    EXPECT_FLOAT_EQ(f.tool.getGroupPlacement().width, 20) << "refitted to the rest";
    EXPECT_EQ(f.tool.getPlacementsBounds({}), SxRect(0, 0, 0, 0));
    f.tool.selectPlacement(nullptr, false);
    EXPECT_TRUE(f.tool.getSelectedPlacements().isEmpty());
    f.tool.fitGroupToSelection();
    // Fitting to an empty selection leaves this negative width, so the group box is no usable size
    // until something is selected.
    EXPECT_FLOAT_EQ(f.tool.getGroupPlacement().width, -99999);
    // The rectangle's right and bottom are the last pixels, not one past them, so 300 by 200 ends
    // at (299, 199).
    EXPECT_EQ(f.host.renders.back(), SxRect(0, 0, 299, 199)) << "the whole picture";
    EXPECT_FLOAT_EQ(pointDistance(0, 0, 3, 4), 5);
}

TEST(PlacementTool, ButtonPositionsAndOverlay)
{
    PlacementFixture f;
    SxPlacement* item = f.owner.add(150, 100, 100, 60, true); // top edge middle (150, 70)
    f.tool.showCloseButton = f.tool.showEditButton = f.tool.showCloneButton = true;
    const struct
    {
        // The index picks the button: 0 is close, 1 is edit and 2 is clone.
        int index;
        float x, y;
    } all[] = {{0, 174, 70}, {1, 126, 70}, {2, 150, 94}};
    for (const auto& c : all)
    {
        // All positions are 24 pixels from the middle of the top edge at (150, 70): close to the
        // right, edit to the left, clone below. Once the other two are hidden, close moves to 24
        // above, at y = 46.
        const SxPoint at = f.tool.getButtonPosition(item, c.index);
        EXPECT_FLOAT_EQ(at.x, c.x) << c.index;
        EXPECT_FLOAT_EQ(at.y, c.y) << c.index;
    }
    f.tool.showEditButton = f.tool.showCloneButton = false;
    EXPECT_FLOAT_EQ(f.tool.getButtonPosition(item, 0).y, 46) << "alone, the close button sits outside the top edge";

    // Painting: frame, handles and the close icon; the owner's overlay last.
    f.activate();
    // The image starts out transparent, so opaque pixels found later were painted by the view or
    // the tool.
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(canvas);
        // The view paints the active tool as part of itself, so this also covers the path from
        // view to tool to owner.
        f.view->paintEntireComponent(g, false);
    }
    EXPECT_EQ(f.owner.overlays, 1);
    EXPECT_EQ(canvas.getPixelAt(100, 70), juce::Colours::white) << "corner disc";
    EXPECT_GT(canvas.getPixelAt(150, 46).getAlpha(), 200) << "close icon";

    // No placements: nothing at all, not even the owner's overlay.
    f.owner.items.clear();
    juce::Image empty(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(empty);
        f.tool.paintOverlay(g, 0, 0, 299, 199);
    }
    // The count still stands at 1 from the first painting.
    EXPECT_EQ(f.owner.overlays, 1);
    EXPECT_EQ(empty.getPixelAt(100, 70).getAlpha(), 0);
}

TEST(PlacementTool, HoverOutlineFollowsThePointer)
{
    PlacementFixture f;
    SxPlacement* a = f.owner.add(50, 50, 20, 20);
    f.tool.hoverOutlineEnabled = true;
    f.activate();
    f.mouse.move({50, 50});
    EXPECT_EQ(f.tool.getHovered(), a);
    f.mouse.move({200, 150});
    EXPECT_EQ(f.tool.getHovered(), nullptr);
    f.mouse.move({50, 50});
    // The item is destroyed while the tool still remembers it as hovered.
    f.owner.items.clear();
    f.mouse.move({50, 50}); // the hovered item is gone: forgotten, never read
    EXPECT_EQ(f.tool.getHovered(), nullptr);
}

TEST(PlacementTool, DragDelegatesAreAskedInOrder)
{
    struct Snap : SxPlacementDragDelegate
    {
        explicit Snap(bool answer) : answer(answer) {}
        // The delegate changes the live placement after the tool has moved it. Answering true
        // means the move is settled and no later delegate is asked.
        bool placementMoved(SxPlacement* p, SxPlacement) override
        {
            ++calls;
            if (answer)
                p->centreX = (float)(int)(p->centreX / 10) * 10;
            // For the drag below the centre comes in as 117. Divided by 10 and cut to a whole
            // number it is 11, so 110 goes back.
            return answer;
        }
        bool answer;
        int calls = 0;
    } first(true), second(false);
    // Declared after both delegates and so destroyed before them; the tool never holds a pointer
    // to a delegate that is gone.
    PlacementFixture f;
    SxPlacement* item = f.owner.add(100, 100, 40, 40, true);
    f.tool.addDragDelegate(&first);
    f.tool.addDragDelegate(&second);
    // Adding a delegate also sets its tool pointer, so it can reach the tool it serves.
    EXPECT_EQ(first.tool, &f.tool);
    f.activate();
    f.dragFromTo({100, 100}, {117, 100});
    EXPECT_FLOAT_EQ(item->centreX, 110) << "the first delegate snapped the move";
    // There was one drag step and one call: the release does not ask the delegates again.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0) << "a true answer ends the chain";
}

TEST(PlacementTool, OverlayPicture)
{
    PlacementFixture f;
    f.owner.add(110, 90, 120, 80, true)->orientation = 0.3;
    f.owner.add(230, 140, 60, 40);
    f.tool.showCloseButton = f.tool.showEditButton = f.tool.showCloneButton = true;
    f.activate();
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(canvas);
        f.view->paintEntireComponent(g, false);
        // The rotate handle is drawn by its own call, for one given placement, on top of the
        // finished painting.
        f.tool.paintRotateHandle(g, 0, 0, 299, 199, f.owner.items[0].get());
    }
    // Then a multi-selection with its group box.
    f.owner.items[1]->isSelected = true;
    // The flag was set past the tool, so the group box has to be fitted by hand before it can be
    // painted around both items.
    f.tool.fitGroupToSelection();
    juce::Image group(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(group);
        f.view->paintEntireComponent(g, false);
    }
    // At zoom 1 with no offset the box's corner in picture coordinates is also its pixel in the
    // image, where a corner disc is expected.
    EXPECT_EQ(group.getPixelAt((int)f.tool.getGroupPlacement().c0.x, (int)f.tool.getGroupPlacement().c0.y),
              juce::Colours::white);

    juce::Image sheet(juce::Image::ARGB, 800, 300, true);
    {
        juce::Graphics g(sheet);
        g.drawImageAt(canvas, 0, 0);
        g.drawImageAt(group, 400, 0);
    }
    EXPECT_TRUE(test_support::writeSnapshot(sheet, "placement_tool_overlay.png"));
}

TEST(PlacementTool, GroupCornerScalesAndEdgeStretchesTheMembers)
{
    PlacementFixture f;
    SxPlacement* a = f.owner.add(80, 80, 40, 40, true);
    SxPlacement* b = f.owner.add(200, 120, 40, 40, true);
    f.activate(); // group box (59.5, 59.5) to (219.5, 139.5), centre (139.5, 99.5)

    f.mouse.down({219, 139});
    EXPECT_EQ(f.tool.getDragMode(), SxDragCorner3);
    // From the centre the press is at (79.5, 39.5), 88.8 away, and this point at (119.5, 59.5),
    // 133.5 away. The ratio is about 1.504, not exactly 1.5, because the press is half a pixel
    // inside the corner.
    f.mouse.drag({259, 159}); // half as far again from the centre
    f.mouse.up({259, 159});
    const float ratio = std::sqrt(119.5f * 119.5f + 59.5f * 59.5f) / std::sqrt(79.5f * 79.5f + 39.5f * 39.5f);
    // Both members scale by the group's ratio: 40 * 1.504 is about 60.2.
    EXPECT_NEAR(a->width, 40 * ratio, 0.01);
    EXPECT_NEAR(b->height, 40 * ratio, 0.01);
    // A member's offset from the group's centre scales too: a lay 59.5 to the left and is now
    // about 89.5 away, near x = 50.
    EXPECT_NEAR(a->centreX, 139.5f - 59.5f * ratio, 0.5) << "members keep their place in the box";
    EXPECT_NEAR(b->centreY, 99.5f + 20.5f * ratio, 0.5);
    // Two members changed, but the owner hears of one commit, for the group.
    EXPECT_EQ(f.owner.finishedChanges(), 1);

    // With the group drawn as one frame, its edge handles stretch the members along that axis.
    PlacementFixture g;
    SxPlacement* c = g.owner.add(80, 80, 40, 40, true);
    SxPlacement* d = g.owner.add(200, 120, 40, 40, true);
    g.tool.groupAsFrame = true;
    g.activate();
    g.mouse.down({219, 99});
    EXPECT_EQ(g.tool.getDragMode(), SxDragEdgeRight);
    g.mouse.drag({259, 99});
    g.mouse.up({259, 99});
    // The right edge moved by 40 and the left stayed at 59.5, so the width goes from 160 to 200, a
    // factor of 1.25.
    EXPECT_NEAR(g.tool.getGroupPlacement().width, 200, 0.5);
    EXPECT_NEAR(c->width, 50, 0.5);
    // Stretching along x leaves the height alone, unlike the corner drag above.
    EXPECT_NEAR(c->height, 40, 0.5);
    EXPECT_NEAR(c->centreX, 59.5f + 20.5f * 1.25f, 0.5);
    // Distances are measured from the fixed left edge: 140.5 * 1.25 is about 175.6, which puts d
    // near x = 235.
    EXPECT_NEAR(d->centreX, 59.5f + 140.5f * 1.25f, 0.5);
}

TEST(PlacementTool, SmallGroupMovesFromItsMiddleAndHasOnlyACloseButton)
{
    PlacementFixture f;
    // The two items span x 95 to 105 and 110 to 120, which makes a box of 25 by 10 with a diagonal
    // of about 27.
    f.owner.add(100, 100, 10, 10, true);
    f.owner.add(115, 100, 10, 10, true);
    f.tool.showCloseButton = f.tool.showEditButton = f.tool.showCloneButton = true;
    f.activate(); // group box (94.5, 94.5) to (119.5, 104.5): diagonal under 50
    f.mouse.down({107, 99});
    EXPECT_EQ(f.tool.getDragMode(), SxDragMove) << "nearer the centre than every corner";
    f.mouse.up({107, 99});
    // Less than one pixel from corner 0 and about 13 from the centre, so even in a box this small
    // the corners can still be reached.
    f.mouse.down({95, 95});
    EXPECT_EQ(f.tool.getDragMode(), SxDragCorner0);
    f.mouse.up({95, 95});

    // The group's close button reports without a placement.
    const SxPoint close = f.tool.getButtonPosition(const_cast<SxPlacement*>(&f.tool.getGroupPlacement()), 0);
    // The position comes from the tool itself, so the press follows the button wherever it is laid
    // out for a group.
    f.mouse.down({close.x, close.y});
    EXPECT_EQ(f.tool.getDragMode(), SxDragCloseButton);
    f.mouse.up({close.x, close.y});
    EXPECT_EQ(f.owner.clicks.joinIntoString(","), "close group");
}
