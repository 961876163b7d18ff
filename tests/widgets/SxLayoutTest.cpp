// The stacking column: row positions and heights, expression rewriting, insertion, per-row
// settings, and the timeline of animated visibility changes in a real window.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"

#include <gtest/gtest.h>

#include <new>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestWindow;

namespace
{
// Returns a raw pointer on purpose: a row added to a column is left to it, and the tests delete by
// hand just those rows that were removed or never added.
SxComponent* makeRow(const juce::String& name, int height, int width = 100)
{
    auto* row = new SxComponent(name);
    row->setSize(width, height);
    return row;
}

// One column set-up with its expected result. Row indices count from 0 in the order of `heights`,
// and `expectedY` has one entry for each of those rows, also for a transparent one.
struct StackCase
{
    const char* what;
    std::vector<int> heights;
    int spacing;
    int topMargin;
    int transparentRow; // -1: none
    // An index of -1 means that the setter is not called at all; the pixel amount beside it is
    // then ignored.
    int extraBeforeRow, extraBefore;
    int extraAfterRow, extraAfter;
    std::vector<int> expectedY;
    int expectedContentHeight;
};

// Writes its name to a log shared by several rows, so one array shows both which rows were updated
// and in what order. The log is held by reference and has to outlive the row.
class CountingRow : public SxComponent
{
public:
    explicit CountingRow(juce::Array<juce::String>& log, const juce::String& name) : SxComponent(name), mLog(log) {}
    void update() override { mLog.add(getName()); }
    juce::Array<juce::String>& mLog;
};
} // namespace

TEST(SxLayoutController, StacksRowsByHeightSpacingMarginAndExtraSpace)
{
    // With extra space, row 1 starts at 10 + 34 + 7 + 10 + 5 = 66 and the content ends at 66 + 45
    // = 111. The transparent row is itself placed at 20 + 10 + 8 = 38, but neither its height nor
    // its extra 8 and 9 push the next row, which starts at 20 + 10 = 30 and ends at 70.
    const StackCase cases[] = {
        {"two rows", {34, 45}, 10, 10, -1, -1, 0, -1, 0, {10, 54}, 99},
        {"extra space around rows", {34, 45}, 10, 10, -1, 1, 5, 0, 7, {10, 66}, 111},
        {"extra after the last row is not counted", {20, 30}, 4, 0, -1, -1, 0, 1, 50, {0, 24}, 54},
        {"a row without height becomes 45 high", {0, 10}, 10, 0, -1, -1, 0, -1, 0, {0, 55}, 65},
        {"a transparent row takes no room", {20, 30, 40}, 10, 0, 1, 1, 8, 1, 9, {0, 38, 30}, 70},
        {"an empty column is its top margin", {}, 10, 10, -1, -1, 0, -1, 0, {}, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SxLayoutController column(c.spacing);
        column.setSize(240, 600);
        column.mTopMargin = c.topMargin;
        juce::Array<juce::Component*> rows;
        for (size_t i = 0; i < c.heights.size(); ++i)
        {
            // Rows start 100 wide, so the later check for 240 proves that the layout stretched
            // them.
            auto* row = makeRow("row" + juce::String((int)i), c.heights[i]);
            rows.add(row);
            column.addRow(row, false);
        }
        // Set after the row was added: transparency counts as it stands when `layoutRows` runs,
        // not as it was on adding.
        if (c.transparentRow >= 0)
            rows[c.transparentRow]->setAlpha(0.0f);
        if (c.extraBeforeRow >= 0)
            column.setExtraSpaceBefore(rows[c.extraBeforeRow], c.extraBefore);
        if (c.extraAfterRow >= 0)
            column.setExtraSpaceAfter(rows[c.extraAfterRow], c.extraAfter);

        // One call does the whole stack: it sets positions, widths and `mContentHeight`, and makes
        // the rows children of the column.
        column.layoutRows();
        EXPECT_EQ(column.mContentHeight, c.expectedContentHeight);
        for (size_t i = 0; i < c.expectedY.size(); ++i)
        {
            EXPECT_EQ(rows[(int)i]->getY(), c.expectedY[i]) << "row " << i;
            EXPECT_EQ(rows[(int)i]->getWidth(), 240) << "rows span the column";
            EXPECT_EQ(rows[(int)i]->getParentComponent(), &column);
        }
    }
}

// The two ways of stacking disagree on the content height by one spacing, while the rows land in
// the same places. Code that compares or reuses `mContentHeight` has to know which of them ran
// last.
TEST(SxLayoutController, AnimatedRestackCountsTheSpacingAfterTheLastRowToo)
{
    SxLayoutController column(10);
    column.setSize(240, 600);
    column.mTopMargin = 10;
    auto* first = makeRow("first", 34);
    auto* second = makeRow("second", 45);
    column.addRow(first, false);
    column.addRow(second, false);
    column.layoutRows();
    ASSERT_EQ(column.mContentHeight, 99);

    column.animateToLayout(0, 9);
    // 10 + 34 + 10 + 45 + 10 = 109, against 99 from `layoutRows`, which leaves out the final 10.
    EXPECT_EQ(column.mContentHeight, 109);
    EXPECT_EQ(second->getY(), 54);
}

// A row added with `true` keeps its own bounds expression. If that has four parts, the layout
// replaces just the second, the top, so that the left, right and bottom still follow from the
// row's own formulas.
TEST(SxLayoutController, KeepOwnRowsOnlyGetTheirTopRewritten)
{
    SxLayoutController column(10);
    column.setSize(240, 600);
    column.mTopMargin = 10;
    auto* above = makeRow("above", 34);
    auto* own = makeRow("own", 34);
    auto* five = makeRow("five", 20);
    column.addRow(above, false);
    column.addRow(own, true);
    column.addRow(five, true);
    own->setBounds("5, 10, left + parent.width - 5, top + 34");
    sx::setBounds(*five, "5, 10, 100, 30, 7");
    // Read back before the layout, so the later comparison is with the stored form of the
    // expression and not with the text typed above.
    const auto fiveExpression = sx::boundsExpression(*five);

    column.layoutRows();
    // The new top is 10 + 34 + 10 = 54. The text is compared literally, including the double
    // blanks before the last two parts.
    EXPECT_EQ(sx::boundsExpression(*own), "5, 54,  left + parent.width - 5,  top + 34");
    // The right edge is 5 + 240 - 5 = 240, which gives a width of 235; the bottom is 54 + 34 = 88.
    EXPECT_EQ(own->getBounds(), juce::Rectangle<int>(5, 54, 235, 34));
    // Any other number of parts: only moved.
    EXPECT_EQ(sx::boundsExpression(*five), fiveExpression);
    // 54 + 34 + 10 = 98. The x of 0 shows that the 5 in the expression plays no part in the move.
    EXPECT_EQ(five->getPosition(), juce::Point<int>(0, 98));
}

// Each insertion shifts the rows behind it, so the expected indices hold just at the point where
// they are checked: `before` goes in at 3 and is pushed on to 4 when `after` goes in at 2.
TEST(SxLayoutController, InsertsRowsAroundAnchorsAndAppendsWhenTheAnchorIsMissing)
{
    SxLayoutController column(10);
    juce::Array<juce::Component*> rows;
    for (int i = 0; i < 5; ++i)
    {
        rows.add(makeRow("row" + juce::String(i), 10));
        column.addRow(rows.getLast(), false);
    }
    auto* before = makeRow("before", 10);
    auto* after = makeRow("after", 10);
    auto* orphan = makeRow("orphan", 10);
    auto* stranger = makeRow("stranger", 10);
    auto* top = makeRow("top", 10);

    column.insertRowBefore(before, rows[3], false);
    EXPECT_EQ(column.mRows.indexOf(before), 3);
    EXPECT_EQ(column.mRows.indexOf(rows[3]), 4);
    // The last argument has the same meaning as in `addRow`: `true` lets the inserted row keep its
    // own expression.
    column.insertRowAfter(after, rows[1], true);
    EXPECT_EQ(column.mRows.indexOf(after), 2);
    EXPECT_TRUE(column.keepsOwnExpression(after));
    // `stranger` was never added, so there is no anchor to find; the new row goes to the end
    // instead of being dropped.
    column.insertRowBefore(orphan, stranger, false);
    EXPECT_EQ(column.mRows.getLast(), orphan);
    column.insertRowAtTop(top, false);
    EXPECT_EQ(column.mRows.getFirst(), top);

    // Removing takes the row off the list but does not delete it, which is why the test can still
    // use the pointer and has to free it at the end.
    column.removeRow(rows[0]);
    EXPECT_FALSE(column.mRows.contains(rows[0]));
    EXPECT_EQ(column.findRow("row4"), rows[4]);
    EXPECT_EQ(column.findRow("nobody"), nullptr);

    column.layoutRows(); // every row in the column becomes a child; the removed one does not
    EXPECT_EQ(rows[0]->getParentComponent(), nullptr);
    delete rows[0];
    delete stranger;
}

// Two rows share one entry in `mRows`: a holder that spans the column and is as high as the taller
// half, here 34 rather than 23.
TEST(SxLayoutController, PairRowsHoldTwoHalvesTenPixelsApart)
{
    SxLayoutController column(10);
    column.setSize(253, 400);
    auto* left = makeRow("left", 34);
    auto* right = makeRow("right", 23);
    column.addPairRow(left, right, false);

    auto* holder = column.mRows.getFirst();
    ASSERT_NE(dynamic_cast<SxLayoutControllerCombinedComponent*>(holder), nullptr);
    EXPECT_EQ(holder->getWidth(), 253);
    EXPECT_EQ(holder->getHeight(), 34);
    // Half of 253 is 126.5: each half covers the pixels it touches.
    EXPECT_EQ(left->getBounds(), juce::Rectangle<int>(0, 0, 122, 34));
    // The exact right half runs from 126.5 + 5 = 131.5 to 253 and is widened to start at 131; the
    // left one ends at 121.5 and is widened to 122. On whole pixels the gap is therefore 9, not
    // 10, when the column's width is odd.
    EXPECT_EQ(right->getBounds(), juce::Rectangle<int>(131, 0, 122, 23));

    // A second pass must keep the holder's height; it is measured like any other row.
    column.layoutRows();
    EXPECT_EQ(holder->getHeight(), 34);
}

// Both rows carry the same name. `findSlider` has to pass over the plain row in front, whereas
// `findRow` takes the first match of whatever type.
TEST(SxLayoutController, FindsSlidersByNameAmongTheRows)
{
    SxLayoutController column(10);
    auto* plain = makeRow("strength", 20);
    auto* slider = new SxSlider("strength", nullptr);
    column.addRow(plain, false);
    column.addRow(slider, false);
    EXPECT_EQ(column.findSlider("strength"), slider);
    EXPECT_EQ(column.findRow("strength"), plain);
    column.layoutRows();
}

// Per-row settings must end with `removeRow`. If they were kept under the row's address, a later
// row built at that address would inherit an extra 30 before, 40 after and the keep-own flag.
TEST(SxLayoutController, ANewRowAtAFreedAddressStartsWithoutTheOldRowsSettings)
{
    SxLayoutController column(10);
    column.setSize(200, 400);
    // A fixed buffer makes the address reuse certain, where the heap would leave it to chance.
    // Rows built in it have to be destroyed by an explicit destructor call, never by `delete`.
    alignas(SxComponent) unsigned char storage[sizeof(SxComponent)];

    auto* first = new (storage) SxComponent("first");
    first->setSize(100, 20);
    column.addRow(first, true);
    column.setExtraSpaceBefore(first, 30);
    column.setExtraSpaceAfter(first, 40);
    column.removeRow(first);
    first->~SxComponent();

    // Built where the first row was: the same address.
    auto* second = new (storage) SxComponent("second");
    second->setSize(100, 20);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    // Asked before `second` is added, so the answers can come just from what the column still
    // remembers about this address.
    EXPECT_EQ(column.getExtraSpaceBefore(second), 0);
    EXPECT_EQ(column.getExtraSpaceAfter(second), 0);
    EXPECT_FALSE(column.keepsOwnExpression(second));

    column.addRow(second, false);
    column.layoutRows();
    EXPECT_EQ(second->getY(), 0);
    // The row lives in a local buffer that the column must not free, so it is taken out and the
    // column restacked before the destructor runs.
    column.removeRow(second);
    column.layoutRows();
    second->~SxComponent();
}

// A request is compared with what the row shows now, and one that changes nothing adds no entry to
// `mPendingVisibility`. `mPendingHides` is filled without that test, so the two collections can
// differ in size.
TEST(SxLayoutController, QueuesOnlyChangesThatAlterTheScreen)
{
    SxLayoutController column(10);
    auto* shown = makeRow("shown", 20);
    auto* hidden = makeRow("hidden", 20);
    column.addRow(shown, false);
    column.addRow(hidden, false);
    column.layoutRows();
    // Alpha 0 alone makes the row count as hidden here; `setVisible` is not called on it.
    hidden->setAlpha(0.0f);

    column.queueVisibility(shown, true);
    column.queueVisibility(hidden, false);
    EXPECT_TRUE(column.mPendingVisibility.empty());
    EXPECT_TRUE(column.mPendingHides.contains(hidden)) << "a hide always enters the pending hides";

    // The same two rows with the requests swapped: now both alter the screen, hence two entries.
    column.queueVisibility(shown, false);
    column.queueVisibility(hidden, true);
    ASSERT_EQ(column.mPendingVisibility.size(), 2u);
    column.clearPendingVisibility();
    EXPECT_TRUE(column.mPendingVisibility.empty());
    EXPECT_TRUE(column.mPendingHides.isEmpty());
}

// Heights add up from the inside out: the margin of 10 is the column's content, and 5 more make
// the inner component 15 high. In the first layout the inner width is 256 - 8 = 248, and the
// column covers 248 - 13 = 235 of it from x = 5; in the second it takes the full 256.
TEST(SxLayoutComponent, AnEmptyColumnIsItsMarginAndTheInnerComponentFiveMore)
{
    SxLayoutComponent layout(false, true);
    layout.setSize(256, 300);
    layout.relayout();
    EXPECT_EQ(layout.getController()->mContentHeight, 10);
    EXPECT_EQ(layout.getInside()->getHeight(), 15);
    EXPECT_EQ(layout.getInside()->getWidth(), 256 - 8);
    EXPECT_EQ(layout.getController()->getBounds(), juce::Rectangle<int>(5, 0, 256 - 8 - 13, 15));

    SxLayoutComponent full(true, false);
    full.setSize(256, 300);
    full.relayout();
    EXPECT_EQ(full.getController()->getBounds(), juce::Rectangle<int>(0, 0, 256, 15));
    EXPECT_FALSE(full.getScroller()->mDragScrollEnabled);
}

// The queue is empty here, and still the call is not without effect: it measures the rows afresh,
// so the inner height goes from 10 + 40 + 5 = 55 to 10 + 60 + 5 = 75.
TEST(SxLayoutComponent, ApplyingNothingWithoutAnimationOnlyResizesTheInnerComponent)
{
    SxLayoutComponent layout(true, true);
    layout.setSize(256, 300);
    auto* row = makeRow("row", 40);
    layout.addRow(row, false);
    layout.relayout();
    ASSERT_EQ(layout.getInside()->getHeight(), 55);

    // The positioner is taken off first, so that no stored expression competes with the size set
    // by hand on the next line.
    sx::setPositioner(*row, nullptr);
    row->setSize(row->getWidth(), 60); // grown behind the column's back
    layout.applyVisibilityChanges(0, false);
    EXPECT_EQ(layout.getInside()->getHeight(), 75);
    EXPECT_EQ(row->getY(), 10);
    // Without a queued change and with a duration of 0, no later restack stage may be left
    // waiting.
    EXPECT_FALSE(layout.getController()->isTimerRunning(SxLayoutController::restackTimerId));
}

// Updates run in the order in which the rows were handed to the layout, not from top to bottom:
// `c` sits at the top of the column and is still updated third. The halves of a pair are reached
// too.
TEST(SxLayoutComponent, UpdateReachesTheRowsGivenToItInOrder)
{
    // Declared before the layout, so it is destroyed after it; the rows write to it by reference.
    juce::Array<juce::String> log;
    SxLayoutComponent layout(true, true);
    layout.setSize(256, 300);
    auto* a = new CountingRow(log, "a");
    auto* b = new CountingRow(log, "b");
    auto* c = new CountingRow(log, "c");
    auto* d = new CountingRow(log, "d");
    a->setSize(10, 20);
    b->setSize(10, 20);
    c->setSize(10, 20);
    d->setSize(10, 20);
    layout.addRow(a, false);
    layout.addSizedRow(b, false);
    layout.insertRowAtTop(c, false);
    layout.addPairRow(d, makeRow("plain", 20), false);
    layout.relayout();

    layout.update();
    EXPECT_EQ(log, juce::Array<juce::String>({"a", "b", "c", "d"}));

    log.clear();
    layout.removeRow(b);
    layout.update();
    EXPECT_EQ(log, juce::Array<juce::String>({"a", "c", "d"}));
    // Restacks without `b` before it is deleted, as the earlier `relayout` had already made it
    // part of the column.
    layout.relayout();
    delete b;
}

// An animated hide leaves two marks on a row, invisible and transparent. Showing it again with a
// duration of 0 has to undo both, or the row would take up room without being seen.
TEST(SxLayoutComponent, ARowShownAgainWithoutAnimationIsVisible)
{
    TestWindow window(300, 400);
    SxLayoutComponent layout(true, true);
    window.root.addAndMakeVisible(layout);
    layout.setBounds(0, 0, 256, 400);
    auto* first = makeRow("first", 30);
    auto* second = makeRow("second", 30);
    layout.addRow(first, false);
    layout.addRow(second, false);
    layout.relayout();

    // Faded out in an animation: hidden and transparent.
    layout.getController()->clearPendingVisibility();
    layout.getController()->queueVisibility(first, false);
    layout.applyVisibilityChanges(100, false);
    // Waits for both conditions, because clearing the queue and moving the rows are separate
    // stages and either may finish last.
    ASSERT_TRUE(pumpUntil([&] { return layout.getController()->mPendingVisibility.empty() && second->getY() == 10; }));
    ASSERT_FALSE(first->isVisible());

    layout.getController()->queueVisibility(first, true);
    layout.applyVisibilityChanges(0, false);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->getAlpha(), 1.0f);
    EXPECT_EQ(first->getY(), 10);
    // The first row has its room back: 10 + 30 + 10 = 50.
    EXPECT_EQ(second->getY(), 50);
}

namespace
{
// A column of four rows in a window; the last starts hidden (alpha 0) as panels set it up.
struct VisibilityScene
{
    VisibilityScene()
    {
        window.root.addAndMakeVisible(layout);
        layout.setBounds(0, 0, 256, 500);
        for (auto* row : {a, b, c, d})
            layout.addRow(row, false);
        // Rows get their places before `d` is hidden. Duration 0 then applies the hide at once,
        // and the final clear gives each test an empty queue to start from.
        layout.relayout();
        layout.getController()->clearPendingVisibility();
        layout.getController()->queueVisibility(d, false);
        layout.applyVisibilityChanges(0, false);
        layout.getController()->clearPendingVisibility();
    }

    // Declared before `layout`, so that the layout, a child of the window's root, is destroyed
    // first.
    TestWindow window{300, 520};
    SxLayoutComponent layout{true, true};
    SxComponent* a = makeRow("a", 34);
    SxComponent* b = makeRow("b", 45);
    SxComponent* c = makeRow("c", 34);
    SxComponent* d = makeRow("d", 34);
};

/** Checks that the column waits `ms` on timer `id` for its next stage, then runs that stage now: the
    test keeps the column's clock, so a slow or early framework timer changes nothing. */
void expectStageAfter(SxLayoutController& column, int id, int ms)
{
    // The interval counts from the previous stage, not from the start of the change.
    EXPECT_EQ(column.getTimerInterval(id), ms);
    // Stopped before the callback is run by hand; otherwise the real timer could run the same
    // stage a second time. The callback itself starts the timer for the next stage, which the next
    // call here checks.
    column.stopTimer(id);
    column.timerCallback(id);
}
} // namespace

// Steps through a change that both hides and shows rows. The waits of 350, 150 and 150 ms put the
// restack at 350, the fade-in at 500 and the clearing at 650, and each stage is checked for what
// must not have happened yet.
TEST(SxLayoutComponent, HidingAndShowingRowsRunFadeRestackFadeInAndClearInOrder)
{
    VisibilityScene scene;
    auto& column = *scene.layout.getController();
    ASSERT_EQ(scene.c->getY(), 109);
    ASSERT_EQ(scene.d->getAlpha(), 0.0f);

    column.queueVisibility(scene.b, false);
    column.queueVisibility(scene.d, true);
    scene.layout.applyVisibilityChanges(400, false);

    // The hidden row leaves the screen at once (a picture of it fades in its place).
    EXPECT_FALSE(scene.b->isVisible());
    EXPECT_EQ(scene.c->getY(), 109);
    EXPECT_FALSE(column.mAnimator.isAnimating(scene.c));

    // The column restacks at 350 ms.
    expectStageAfter(column, SxLayoutController::restackShowingTimerId, 350);
    EXPECT_TRUE(column.mAnimator.isAnimating(scene.c));
    EXPECT_FALSE(scene.d->isVisible() && scene.d->getAlpha() > 0.0f) << "the shown row fades in after the restack";

    // The shown row fades in from 500 ms. The test moves the fade on by a quarter itself: running the
    // message loop here would let the clear stage's own timer run before the test steps it.
    expectStageAfter(column, SxLayoutController::fadeInTimerId, 150);
    EXPECT_TRUE(scene.d->isVisible());
    EXPECT_TRUE(column.mAnimator.isAnimating(scene.d));
    // 100 ms of the 400 ms passed above, so the alpha must lie strictly between its two ends.
    column.mAnimator.advanceBy(100);
    EXPECT_GT(scene.d->getAlpha(), 0.0f);
    EXPECT_LT(scene.d->getAlpha(), 1.0f);

    // The queue is cleared at 650 ms.
    EXPECT_FALSE(column.mPendingVisibility.empty());
    expectStageAfter(column, SxLayoutController::clearTimerId, 150);
    EXPECT_TRUE(column.mPendingVisibility.empty());

    // Two animators have to come to rest: the column's moves and fades the rows, the layout's
    // resizes the inner component.
    ASSERT_TRUE(pumpUntil([&] { return !column.mAnimator.isAnimating() && !scene.layout.mAnimator.isAnimating(); }));
    // With `b` gone, `c` moves up to 10 + 34 + 10 = 54 and `d` follows at 54 + 34 + 10 = 98.
    EXPECT_EQ(scene.c->getY(), 54);
    EXPECT_EQ(scene.d->getY(), 98);
    EXPECT_EQ(scene.d->getAlpha(), 1.0f);
    EXPECT_EQ(scene.b->getAlpha(), 0.0f);
    // Measured without the hidden row: a, c, d with two spacings, plus 5.
    EXPECT_EQ(scene.layout.getInside()->getHeight(), 10 + 34 + 10 + 34 + 10 + 34 + 5);
}

// With no row to show, the fade-in stage drops out and the restack comes sooner: 155 ms, then 150
// more until the queue is cleared at 305.
TEST(SxLayoutComponent, HidingOnlyRestacksFromAbout155AndClearsAt305)
{
    VisibilityScene scene;
    auto& column = *scene.layout.getController();
    const int innerBefore = scene.layout.getInside()->getHeight();

    column.queueVisibility(scene.a, false);
    scene.layout.applyVisibilityChanges(400, false);

    EXPECT_FALSE(column.mAnimator.isAnimating(scene.b));
    expectStageAfter(column, SxLayoutController::restackTimerId, 155);
    EXPECT_TRUE(column.mAnimator.isAnimating(scene.b));
    EXPECT_FALSE(column.mPendingVisibility.empty());
    expectStageAfter(column, SxLayoutController::clearTimerId, 150);
    EXPECT_TRUE(column.mPendingVisibility.empty());

    // The inner component shrinks in its own animation, to the new column height.
    ASSERT_TRUE(pumpUntil([&] { return !scene.layout.mAnimator.isAnimating() && !column.mAnimator.isAnimating(); }));
    // `b` takes the place of the hidden first row at the margin, and `c` follows at 10 + 45 + 10 =
    // 65.
    EXPECT_EQ(scene.b->getY(), 10);
    EXPECT_EQ(scene.c->getY(), 65);
    EXPECT_LT(scene.layout.getInside()->getHeight(), innerBefore);
    // The transparent last row still counts in the measure; only the hidden one is left out.
    EXPECT_EQ(scene.layout.getInside()->getHeight(), 10 + 45 + 10 + 34 + 10 + 34 + 5);
}
