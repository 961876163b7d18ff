// Reordering the layer panel by dragging rows: scrolling drags, the rest that turns a press into a
// reorder, the band at the top, the stack and the renders after a release, the paper layer's
// place, group drags and the nearest row index.
#include "tests/app/LayerPanelSupport.h"

using layer_panel_test::PanelScene;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
/** A press and its moves, in list-container coordinates. */
struct Gesture
{
    // Borrowed, so the scene has to outlive the gesture.
    PanelScene& scene;
    // The pointer's last place. A release happens here, so moveBy has to keep it current.
    juce::Point<int> at;

    juce::Point<float> inWindow() const
    {
        // Converted afresh for each event, because the list container's place in the window can
        // change between events.
        return scene.window.root.getLocalPoint(scene.panel->getListContainer(), at).toFloat();
    }
    void press(juce::Point<int> p)
    {
        at = p;
        scene.window.press(inWindow());
    }
    /** Moves by dy in `steps` events without running the message loop (a quick movement). */
    void moveBy(int dy, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            // Integer division drops any remainder: 45 in 3 steps moves 15 each time, but 10 in 3
            // steps would travel only 9. Pick a dy that divides evenly.
            at.y += dy / steps;
            scene.window.drag(inWindow());
        }
    }
    void release() { scene.window.release(inWindow()); }
    /** Holds still until the press turns into a reordering drag. */
    bool rest() const
    {
        // Reorder mode can only begin while the message loop runs, so this pumps. It returns false
        // if the mode never comes, so callers assert on the result before they move.
        return pumpUntil([this] { return scene.panel->isInReorderMode(); }, 60000);
    }
};

bool hasShadow(juce::Component& list)
{
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(list, all);
    for (auto* component : all)
        if (component->getComponentID() == "topBarShadow")
            return true;
    return false;
}
} // namespace

TEST(LayerPanelDrag, AQuickMoveScrollsAndChangesNothing)
{
    // Five rows 41 high with 1 pixel between them take 209 pixels, more than the panel's 150, so
    // the list has somewhere to scroll.
    PanelScene scene({"A", "B", "C", "D", "E"}, 150);
    auto* scroller = scene.panel->getScroller();
    ASSERT_EQ(scroller->getViewPositionY(), 0);
    Gesture gesture{scene, {}};
    // Row D, 20 pixels below its top edge: the rows start 42 pixels apart, with E at 0 and D at
    // 42.
    gesture.press({60, 62});
    gesture.moveBy(-40, 4);
    gesture.release();
    pump(100);

    EXPECT_GT(scroller->getViewPositionY(), 0) << "the list scrolled";
    EXPECT_FALSE(scene.panel->isInReorderMode());
    EXPECT_EQ(scene.stackNames(), juce::StringArray({"A", "B", "C", "D", "E"}));
    EXPECT_EQ(scene.selectedNames(), juce::StringArray{}) << "the release selects nothing";
    // Gives a delayed render or undo snapshot time to arrive; checked straight after the release,
    // the zeros below would prove little.
    pump(300);
    EXPECT_EQ(scene.delegate.undoSnapshots, 0);
    EXPECT_EQ(scene.listener.renders, 0);
}

TEST(LayerPanelDrag, MovingARowReordersTheStack)
{
    const struct
    {
        const char* what;
        juce::StringArray layers;
        juce::Point<int> pressAt; // on the top row
        bool restFirst;
        // Total travel downwards, including the first 3 pixels. 45 is just over one row step of
        // 42, so the top row passes one neighbour; 12 is too short to pass any.
        int moveBy;
        juce::StringArray stackAfter;
        bool rendersAfter;
    } cases[] = {
        {"a rest, then a move", {"A", "B", "C"}, {60, 20}, true, 45, {"A", "C", "B"}, true},
        {"a press in the top band moves at once", {"A", "B", "C"}, {100, 5}, false, 45, {"A", "C", "B"}, true},
        {"the paper returns to layer 1", {"Paper", "A"}, {60, 20}, true, 45, {"Paper", "A"}, true},
        {"a move that changes no place", {"A", "B", "C"}, {60, 20}, true, 12, {"A", "B", "C"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PanelScene scene(c.layers);
        Gesture gesture{scene, {}};
        gesture.press(c.pressAt);
        if (c.restFirst)
        {
            ASSERT_TRUE(gesture.rest());
        }
        // One small move ahead of the rest, so that the band case is checked before the message
        // loop has run since the press.
        gesture.moveBy(3, 1);
        if (!c.restFirst)
        {
            EXPECT_TRUE(scene.panel->isInReorderMode()) << "the band reorders without a rest";
        }
        // The remainder in equal whole steps: 42 as three of 14, or 9 as three of 3.
        gesture.moveBy(c.moveBy - 3, 3);
        EXPECT_TRUE(scene.panel->isDragging());
        EXPECT_TRUE(hasShadow(*scene.panel->getListContainer())) << "a shadow follows the dragged row";
        gesture.release();
        EXPECT_FALSE(hasShadow(*scene.panel->getListContainer()));
        EXPECT_EQ(scene.listener.renders, 0) << "the render waits for its timer";

        EXPECT_EQ(scene.stackNames(), c.stackAfter);
        EXPECT_EQ(scene.rowNames(), c.stackAfter) << "the rows follow the stack";
        EXPECT_EQ(scene.selectedNames(), juce::StringArray{}) << "the drag's release selects nothing";
        if (c.rendersAfter)
        {
            ASSERT_TRUE(pumpUntil([&] { return scene.listener.renders > 0; }));
            EXPECT_EQ(scene.listener.renders, 1);
            EXPECT_EQ(scene.delegate.undoSnapshots, 1);
        }
        else
        {
            // With no event to wait for, a fixed pause lets a wrongly started render show up. The
            // 1000 below is what the panel reports when no row has changed place.
            pump(400);
            EXPECT_EQ(scene.panel->getLowestMovedIndex(), 1000);
            EXPECT_EQ(scene.listener.renders, 0);
            EXPECT_EQ(scene.delegate.undoSnapshots, 0);
        }
        // Rows may still be gliding after the release, and positions read now could be halfway.
        scene.settle();
        // Row 0 is the bottom one, so row i + 1 has the smaller y. 42 is the row height of 41 plus
        // the gap of 1.
        for (int i = 0; i + 1 < scene.panel->getNumRows(); ++i)
            EXPECT_EQ(scene.row(i).getY() - scene.row(i + 1).getY(), 42) << "the rows settle in order";
        // Without this, the next check would also pass if the panel had never announced a change.
        ASSERT_FALSE(scene.delegate.stackSizesBeforeChange.isEmpty());
        EXPECT_FALSE(scene.delegate.deletingChanges.contains(true)) << "a drag only detaches layers";
    }
}

TEST(LayerPanelDrag, DraggingTheLowerOfTwoRendersFromTheBottom)
{
    PanelScene scene({"A", "B"});
    // Building the scene has already rendered the stack, so only the increase counts. Stack index
    // 0 is the image layer; A is 1 and B is 2 until the drag swaps them.
    const int aBefore = scene.rendersOf(1), bBefore = scene.rendersOf(2);
    Gesture gesture{scene, {}};
    gesture.press({60, 20});
    ASSERT_TRUE(gesture.rest());
    gesture.moveBy(45, 3);
    gesture.release();
    ASSERT_EQ(scene.stackNames(), juce::StringArray({"B", "A"}));
    // A row index, not a stack index: both rows changed place, and the lower of them is row 0.
    EXPECT_EQ(scene.panel->getLowestMovedIndex(), 0);
    // The render waits for the panel's own timer, not for the release.
    EXPECT_EQ(scene.panel->getTimerInterval(LayerController::rerenderAfterDragTimer),
              LayerController::rerenderAfterDragMs);
    EXPECT_EQ(scene.listener.renders, 0);
    ASSERT_TRUE(pumpUntil([&] { return scene.listener.renders > 0; }));
    EXPECT_EQ(scene.layer(1).renders, bBefore + 1) << "B, now layer 1, renders again";
    EXPECT_EQ(scene.layer(2).renders, aBefore + 1) << "and A above it";
    EXPECT_EQ(scene.delegate.undoSnapshots, 1);
}

TEST(LayerPanelDrag, PaperRowCannotBeDragged)
{
    PanelScene scene({"Paper", "A"});
    Gesture gesture{scene, {}};
    gesture.press({60, 62}); // the paper row, under A
    // A fixed wait instead of rest(), which would run to its full time limit because reorder mode
    // is not expected here.
    pump(600);
    gesture.moveBy(-45, 3);
    gesture.release();
    EXPECT_FALSE(scene.panel->isDragging());
    EXPECT_EQ(scene.stackNames(), juce::StringArray({"Paper", "A"}));
}

TEST(LayerPanelDrag, AGroupDragKeepsTheSelectionTogether)
{
    PanelScene scene({"A", "B", "C", "D", "E"});
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    // Row indices are one below stack indices, so rows 1 and 3 are B and D.
    scene.window.click(scene.onRow(1), ctrl);
    scene.window.click(scene.onRow(3), ctrl);
    ASSERT_EQ(scene.selectedNames(), juce::StringArray({"B", "D"}));

    Gesture gesture{scene, {}};
    gesture.press({60, 62}); // D, second from the top
    ASSERT_TRUE(gesture.rest());
    gesture.moveBy(14, 1);
    EXPECT_EQ(scene.rowNames(), juce::StringArray({"A", "C", "B", "D", "E"})) << "the group gathers at once";
    // With the first 14 this makes 84, two row steps: D goes from 42 to 126, the place of row 1,
    // and B stays just beneath it in row 0.
    gesture.moveBy(70, 5);
    gesture.release();

    EXPECT_EQ(scene.stackNames(), juce::StringArray({"B", "D", "A", "C", "E"}));
    EXPECT_EQ(scene.rowNames(), scene.stackNames());
    EXPECT_EQ(scene.selectedNames(), juce::StringArray({"B", "D"}));
    ASSERT_TRUE(pumpUntil([&] { return scene.delegate.undoSnapshots == 1; }));
    scene.settle();
    for (int i = 0; i + 1 < scene.panel->getNumRows(); ++i)
        EXPECT_EQ(scene.row(i).getY() - scene.row(i + 1).getY(), 42);
}

TEST(LayerPanelDrag, AnUnselectedRowMovesAlonePastTheSelection)
{
    PanelScene scene({"A", "B", "C"});
    // Selects A, the bottom row, so that the row pressed next lies outside the selection.
    scene.window.click(scene.onRow(0));
    Gesture gesture{scene, {}};
    gesture.press({60, 20}); // C, the top row, not selected
    ASSERT_TRUE(gesture.rest());
    gesture.moveBy(45, 3);
    gesture.release();
    EXPECT_EQ(scene.stackNames(), juce::StringArray({"A", "C", "B"}));
    EXPECT_EQ(scene.selectedNames(), juce::StringArray{"A"}) << "the selection neither moved nor changed";
}

TEST(LayerPanelDrag, TargetsOutsideTheRowsChangeNothing)
{
    PanelScene scene({"A", "B", "C"});
    // Three rows give valid targets 0 to 2: one below the range, one just past it and one far
    // beyond.
    for (int target : {-1, 3, 1000})
    {
        scene.panel->arrangeForDrag(target, {&scene.row(2)}, &scene.row(2));
        EXPECT_EQ(scene.stackNames(), juce::StringArray({"A", "B", "C"})) << target;
        EXPECT_EQ(scene.rowNames(), scene.stackNames());
    }
    // Declared before its row, so that the layer is destroyed after the row that refers to it.
    layer_panel_test::NamedLayer stranger("X");
    LayerItem strangerRow(stranger, true);
    scene.panel->arrangeForDrag(0, {&strangerRow}, &strangerRow);
    EXPECT_EQ(scene.stackNames(), juce::StringArray({"A", "B", "C"})) << "a row not in the list is ignored";
}

TEST(LayerPanelDrag, NearestItemIndex)
{
    // Rows 41 high, one pixel apart: the top row (index 3) at 0, then 42, 84 and 126.
    PanelScene scene({"A", "B", "C", "D"});
    auto& moved = scene.row(3);
    // The loop below places this row by hand, so its positioner is taken off first.
    sx::setPositioner(moved, nullptr);
    const struct
    {
        int top, index;
    } cases[] = {{0, 3}, {-300, 3}, {42, 2}, {63, 2}, {64, 2}, {65, 1}, {126, 0}, {500, 0}};
    // Places beyond either end give the end row: -300 gives 3 and 500 gives 0. Between rows 2 and
    // 1, at 42 and 84, the change comes from 64 to 65, slightly past the midpoint of 63.
    for (const auto& c : cases)
    {
        moved.setTopLeftPosition(0, c.top);
        EXPECT_EQ(scene.panel->nearestItemIndex(&moved), c.index) << "top " << c.top;
    }
    EXPECT_EQ(scene.panel->nearestItemIndex(nullptr), -1);
}
