// Reordering the layer panel's rows by dragging. A quick drag scrolls the list; a press that rests
// (or starts in the band at the top of the list) moves the pressed row, or the selected rows with
// it, through the list and the stack as the pointer moves. The release settles the stack in row
// order with the paper at the bottom and re-renders from the lowest layer that moved.
#include "app/layerpanel/LayerController.h"

#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxScroller.h"

namespace
{
// Must equal the 15 pixels that DragShadow's own expression reserves along its bottom edge.
// mouseDrag adds it to the row's height, so a row 40 high gets a strip 55 high and the shadow
// starts right below the row.
constexpr int shadowHeight = 15;
// Start value of mLowestMovedIndex, meant to lie above the row indices in use: juce::jmin then
// takes the first real index, and finding it unchanged at the release means that no row changed
// its slot.
constexpr int untouched = 1000;
/** A drag that starts here moves rows at once (list-container coordinates). */
const juce::Rectangle<int> reorderBand(88, 2, 163, 10);

/** The strip that follows the dragged row, its shadow along the bottom. */
class DragShadow : public juce::Component
{
public:
    // The strip lies over the list while the pointer is down, so neither it nor its shadow picture
    // may take mouse events meant for the rows.
    DragShadow()
    {
        setInterceptsMouseClicks(false, false);
        mShadow.setComponentID("topBarShadow");
        mShadow.setImage(getInterfaceArt("bar_top-shadow"), juce::RectanglePlacement::stretchToFit);
        mShadow.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(mShadow);
        sx::setBounds(mShadow, "0, parent.height - 15, left + parent.width, top + 15");
    }

private:
    SxImageComponent mShadow{juce::String()};
};
} // namespace

// A SubLayerItem is a LayerItem too, so a press inside a sub-row ends the climb there. A row that
// indexOfRow does not find gives null; the search does not go on to the parent row.
LayerItem* LayerController::findPressedRow(const juce::MouseEvent& e) const
{
    // The first row up from the pressed component: the row itself, or the row of its name item.
    for (auto* component = e.eventComponent; component != nullptr && component != mListContainer.get();
         component = component->getParentComponent())
        if (auto* row = dynamic_cast<LayerItem*>(component))
            return indexOfRow(row) >= 0 ? row : nullptr;
    return nullptr;
}

// Arms a drag without moving anything: it records which row was pressed and where, and mouseDrag
// later decides between scrolling and reordering.
void LayerController::mouseDown(const juce::MouseEvent& e)
{
    mDragShadow.reset();
    if (!hasPicture() || mListContainer == nullptr || mScroller == nullptr)
        return;
    // Later steps turn row indices into stack positions, which works only while rows and stack
    // agree.
    if (!rowsMatchStack())
    {
        rebuildItems();
        return;
    }
    mLowestMovedIndex = untouched;
    mPressedRow = findPressedRow(e);
    mPressPosition = {};
    mDragging = false;
    // The paper has to stay lowest, so its row cannot be picked up. With mPressedRow null,
    // mouseDrag returns before it scrolls or moves anything.
    if (mPressedRow == nullptr || mPressedRow->getLayer().isPaperLayer())
    {
        mPressedRow = nullptr;
        return;
    }
    mPressedRow->beingDragged = false;
    mReorderMode = false;
    // Kept in list-container coordinates, like the point in mouseDrag, so that their difference
    // stays right when the list scrolls beneath the pointer.
    mPressPosition = e.getEventRelativeTo(mListContainer.get()).getPosition();
    mPressedRowTop = mPressedRow->getY();
    mPressedRowHeight = mPressedRow->getHeight();
    startTimer(reorderModeTimer, reorderDelayMs);
    mScroller->mouseDown(e);
}

// Runs for each pointer step: choose scrolling or reordering, collect the rows to move, shift the
// pressed row by the pointer's travel, then let arrangeForDrag close up the others and update the
// stack.
void LayerController::mouseDrag(const juce::MouseEvent& e)
{
    if (!hasPicture() || mListContainer == nullptr || mScroller == nullptr)
        return;
    const auto p = e.getEventRelativeTo(mListContainer.get()).getPosition();
    bool inBand = false;
    // The band is tested only until one of the two modes is on. It covers x 88 to 250 and y 2 to
    // 11, so a point at (100, 5) starts reordering at once and one at (100, 12) does not.
    if (!mDragging && !mReorderMode)
        inBand = mReorderMode = reorderBand.contains(p);
    // Without a movable row under the press there is nothing to scroll or move.
    if (mPressedRow == nullptr)
        return;
    // The threshold holds back small jitters of a click. Once rows are moving it no longer
    // applies, so a row can be brought back close to where it was pressed.
    if (!(e.getDistanceFromDragStart() > dragThreshold || mDragging || inBand))
        return;
    stopTimer(reorderModeTimer);
    // Restarting at each step means that the delay runs out only after the pointer has rested for
    // its full length.
    startTimer(reorderModeTimer, reorderDelayMs);

    if (!mReorderMode)
    {
        // The rows' mouseUp handlers skip selection while this flag is set, which lets them tell
        // the end of a scroll from a click.
        mPressedRow->beingDragged = true;
        mScroller->mouseDrag(e);
        return;
    }

    // The pressed row moves with the selection when it belongs to it, else alone.
    juce::Array<LayerItem*> dragged;
    if (mPressedRow->getLayer().isSelected())
    {
        // mRows runs from the bottom up, so walking it backwards lists the dragged rows from the
        // top down. With rows 1 and 3 selected the result is 3, 1, and getLast() below gives row
        // 1.
        for (auto it = mRows.rbegin(); it != mRows.rend(); ++it)
            if ((*it)->getLayer().isSelected())
                dragged.add(it->get());
    }
    else
    {
        dragged.add(mPressedRow);
    }
    for (auto* row : dragged)
        row->beingDragged = true;

    if (mDragShadow == nullptr)
    {
        mDragShadow = std::make_unique<DragShadow>();
        mDragShadow->setSize(mPressedRow->getWidth(), mPressedRow->getHeight() + shadowHeight);
        mListContainer->addAndMakeVisible(mDragShadow.get());
    }
    mDragging = true;
    const int dy = p.y - mPressPosition.y;

    // A running animation or a layout expression would put the row back in its old place, so both
    // are dropped before it is moved by hand. Only y changes.
    auto movePressedRow = [this, dy]
    {
        mAnimator.cancelAnimation(mPressedRow, false);
        sx::setPositioner(*mPressedRow, nullptr);
        mPressedRow->setTopLeftPosition(mPressedRow->getX(), mPressedRow->getY() + dy);
    };

    LayerItem* reference = mPressedRow;
    if (dragged.size() == 1)
    {
        movePressedRow();
        // The order matters: the strip goes above the other rows first, then the pressed row goes
        // above the strip.
        mDragShadow->toFront(false);
        mPressedRow->toFront(false);
        mDragShadow->setTopLeftPosition(mPressedRow->getPosition());
    }
    else
    {
        if (mGroupDragComponent == nullptr)
        {
            mGroupDragComponent = std::make_unique<juce::Component>("layerDragComponent");
            mGroupDragComponent->setInterceptsMouseClicks(false, false);
            mListContainer->addChildComponent(mGroupDragComponent.get());
            // Each row counts with its one-pixel gap: three dragged rows 40 high give 3 * 41 =
            // 123.
            sx::setBounds(*mGroupDragComponent,
                          "0, 0, left + parent.width, top + " +
                              juce::String(dragged.size() * (dragged.getFirst()->getHeight() + 1)));
            // It only marks the group's extent: placed once, it need not follow the list.
            sx::setPositioner(*mGroupDragComponent, nullptr);
        }
        for (auto* row : dragged)
            row->toFront(false);
        movePressedRow();
        mDragShadow->setTopLeftPosition(mPressedRow->getPosition());
        reference = dragged.getLast();
    }

    const int target = nearestItemIndex(reference);
    const int current = indexOfRow(reference);
    // Keeps the lowest index touched during the whole drag: going from 4 to 2 and back to 3 leaves
    // 2, because the layers from there up were affected.
    if (target != current)
        mLowestMovedIndex = juce::jmin(mLowestMovedIndex, target, current);
    // The next step must add only the new travel. After a press at 100, moves to 110 and 115 shift
    // the row by 10 and then 5; without this line the second shift would be 15.
    mPressPosition.y = p.y;
    arrangeForDrag(target, dragged, mPressedRow);

    const auto inScroller = e.getEventRelativeTo(mScroller.get()).getPosition();
    // JUCE then repeats mouseDrag about every 50 ms with the pointer held still, so scrolling at
    // the list's edge goes on and the dragged row keeps up.
    if (mScroller->autoScroll(inScroller.x, inScroller.y, 15, 30))
        juce::Component::beginDragAutoRepeat(50);
}

// Several dragged rows are gathered around the pressed one at each step, and targetIndex is not
// used. A single row changes rows and stack only when its slot differs from targetIndex.
void LayerController::arrangeForDrag(int targetIndex, const juce::Array<LayerItem*>& draggedRows, LayerItem* pressedRow)
{
    if (mManager == nullptr || pressedRow == nullptr || indexOfRow(pressedRow) < 0)
        return;
    if (draggedRows.size() > 1)
    {
        // The expressions below find the pressed row by this id, so no other row may still carry
        // it.
        for (auto& row : mRows)
            row->setComponentID({});
        pressedRow->setComponentID("draggingLayer");
        gatherDraggedGroup(pressedRow);

        // Read after gatherDraggedGroup, which reorders mRows and so can change the index.
        const int pressedIndex = indexOfRow(pressedRow);
        int selectedAbove = 0;
        for (int i = pressedIndex + 1; i < (int)mRows.size(); ++i)
            if (mRows[(size_t)i]->getLayer().isSelected())
                ++selectedAbove;

        int y = 0;
        // Distance from the pressed row's top up to the topmost selected row. With two selected
        // above and a height of 40 it starts at 82; the rows go to -82 and -41, and the first
        // selected row below goes to +41.
        int above = selectedAbove * (pressedRow->getItemHeight() + 1);
        int below = 0;
        for (int i = (int)mRows.size() - 1; i >= 0; --i)
        {
            auto& row = *mRows[(size_t)i];
            const int height = row.getItemHeight();
            if (!row.getLayer().isSelected())
            {
                mAnimator.animateComponent(&row, {0, y, row.getWidth(), height}, 1.0f, layerPanelAnimationMs, false,
                                           0.0, 0.0, 0);
            }
            else if (i > pressedIndex)
            {
                mAnimator.cancelAnimation(&row, false);
                // Placed relative to the pressed row, these rows follow it whenever it moves.
                row.setBounds("0, draggingLayer.top - " + juce::String(above) + ", left + parent.width, top + " +
                              juce::String(height));
                above -= height + 1;
            }
            else if (i < pressedIndex)
            {
                below += height + 1;
                mAnimator.cancelAnimation(&row, false);
                row.setBounds("0, draggingLayer.top + " + juce::String(below) + ", left + parent.width, top + " +
                              juce::String(height));
            }
            // Selected rows advance y as well, which leaves a gap for the group among the
            // unselected rows.
            y += height + 1;
        }
        return;
    }

    const int current = indexOfRow(pressedRow);
    if (targetIndex != current && juce::isPositiveAndBelow(targetIndex, (int)mRows.size()))
    {
        if (mDelegate != nullptr)
            mDelegate->prepareStackChange(false);
        std::vector<LayerItem*> order;
        for (auto& row : mRows)
            if (row.get() != pressedRow)
                order.push_back(row.get());
        // The pressed row is already out of `order`, so targetIndex is its final index in either
        // direction. From the bottom up, moving B in A B C D to index 2 gives A C B D.
        order.insert(order.begin() + targetIndex, pressedRow);
        setRowOrder(order);

        Layer* layer = &pressedRow->getLayer();
        mManager->detachLayer(layer);
        // mRows already has its new order, so the neighbour above is at targetIndex + 1; the top
        // slot has none and is appended.
        if (targetIndex == (int)mRows.size() - 1)
            mManager->appendLayer(layer);
        else
            mManager->insertLayerBefore(layer, &mRows[(size_t)targetIndex + 1]->getLayer());
        // A stack out of step with the rows must not lose the layer.
        if (mManager->findLayer(layer) >= mManager->getNumLayers())
            mManager->appendLayer(layer);
    }
    animateStackFromTop(mAnimator, mRows, 0, 1, pressedRow, 1.0f);
}

// Rearranges the owning pointers without creating or deleting a row, so raw row pointers such as
// mPressedRow stay valid. A list of the wrong length changes nothing.
void LayerController::setRowOrder(const std::vector<LayerItem*>& bottomUp)
{
    if (bottomUp.size() != mRows.size())
        return;
    std::vector<LayerItemPtr> reordered;
    reordered.reserve(mRows.size());
    for (auto* wanted : bottomUp)
    {
        for (auto& owned : mRows)
        {
            if (owned.get() == wanted)
            {
                reordered.push_back(std::move(owned));
                break;
            }
        }
    }
    // For rows A, B, C and the request A, A, C the second A finds nothing, and B is added at the
    // end: A, C, B.
    if (reordered.size() != bottomUp.size())
    {
        // A row given twice or not at all: keep every row, in the order they came.
        for (auto& owned : mRows)
            if (owned != nullptr)
                reordered.push_back(std::move(owned));
    }
    mRows = std::move(reordered);
}

// Makes the selected rows neighbours in both rows and stack, keeping their order among themselves,
// at the place where the group is now seen.
void LayerController::gatherDraggedGroup(LayerItem* pressedRow)
{
    const int pressedIndex = indexOfRow(pressedRow);
    const int height = pressedRow->getItemHeight();
    int selectedAbove = 0;
    int topmostHeight = 0;
    for (int i = (int)mRows.size() - 1; i > pressedIndex; --i)
    {
        if (!mRows[(size_t)i]->getLayer().isSelected())
            continue;
        if (selectedAbove == 0)
            topmostHeight = mRows[(size_t)i]->getItemHeight();
        ++selectedAbove;
    }
    const int groupTop = pressedRow->getY() - selectedAbove * topmostHeight;
    // Half a row is added so that the cut rounds to the nearest slot. With a height of 40 and a
    // group top of 90, (90 + 20) / 40 is 2.75, so two unselected rows stay above; jlimit below
    // catches negative and too large results.
    const int unselectedFirst = height > 0 ? (int)((double)(groupTop + height / 2) / (double)height) : 0;

    // From the top of the list down: k unselected rows, the selection, the other unselected rows.
    std::vector<LayerItem*> unselected, selected;
    for (auto it = mRows.rbegin(); it != mRows.rend(); ++it)
        ((*it)->getLayer().isSelected() ? selected : unselected).push_back(it->get());
    const size_t leading = (size_t)juce::jlimit(0, (int)unselected.size(), unselectedFirst);
    std::vector<LayerItem*> topDown(unselected.begin(), unselected.begin() + (long)leading);
    topDown.insert(topDown.end(), selected.begin(), selected.end());
    topDown.insert(topDown.end(), unselected.begin() + (long)leading, unselected.end());
    // The list was put together from the top down, while mRows runs from the bottom up.
    setRowOrder(std::vector<LayerItem*>(topDown.rbegin(), topDown.rend()));

    if (mDelegate != nullptr)
        mDelegate->prepareStackChange(false);
    restackInRowOrder();
}

// Row 0 is appended first and becomes the lowest layer. The layers have to outlive the removal,
// since the rows refer to them; callers stop a running render beforehand.
void LayerController::restackInRowOrder()
{
    if (mManager == nullptr)
        return;
    mManager->removeAllLayers(false, false);
    for (auto& row : mRows)
        mManager->appendLayer(&row->getLayer());
}

void LayerController::mouseUp(const juce::MouseEvent& e)
{
    mGroupDragComponent.reset();
    mDragShadow.reset();
    stopTimer(reorderModeTimer);
    if (mScroller == nullptr || !hasPicture())
        return;
    for (auto& row : mRows)
        row->beingDragged = false;
    mScroller->mouseUp(e);
    // mDragging is set only by reordering, so a click or a scroll leaves the stack alone.
    if (mDragging && mPressedRow != nullptr && mManager != nullptr)
        settleAfterDrag(e);

    // A sub-row's pictures take the clicks meant for the sub-row.
    if (auto* image = dynamic_cast<juce::ImageComponent*>(e.eventComponent))
        if (auto* subRow = dynamic_cast<SubLayerItem*>(image->getParentComponent()))
            subRow->mouseUp(e.getEventRelativeTo(subRow));
}

void LayerController::settleAfterDrag(const juce::MouseEvent& e)
{
    if (mDelegate != nullptr)
        mDelegate->prepareStackChange(false);
    restackInRowOrder();
    if (auto* paper = mManager->findPaperLayer(); paper != nullptr && paper != mManager->firstEffectLayer())
    {
        mManager->movePaperLayerToBottom();
        // With the paper back at index 0, the layers that lay below it have moved up, so rendering
        // starts right above it. The value also lets the timer below start.
        mLowestMovedIndex = 1;
        if (auto* paperRow = findItem(paper))
        {
            std::vector<LayerItem*> order{paperRow};
            for (auto& row : mRows)
                if (row.get() != paperRow)
                    order.push_back(row.get());
            setRowOrder(order);
        }
    }
    if (mLowestMovedIndex < untouched)
        startTimer(rerenderAfterDragTimer, rerenderAfterDragMs);
    for (auto& row : mRows)
        row->setComponentID({});

    if (auto* subRow = dynamic_cast<SubLayerItem*>(e.eventComponent))
        subRow->getParentRow().layoutSubItems();
    else
        layoutItems();
}

// Falls back to the row's own index when no slot is found, so the caller sees no move. The gap of
// 1 matches the spacing used in arrangeForDrag.
int LayerController::nearestItemIndex(LayerItem* row) const
{
    if (row == nullptr)
        return -1;
    std::vector<int> heights;
    for (const auto& each : mRows)
        heights.push_back(each->getItemHeight());
    const int best = nearestSlotIndex(heights, 1, *row);
    return best >= 0 ? best : indexOfRow(row);
}
