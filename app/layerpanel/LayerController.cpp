// The layer panel: building, buttons and pop-overs, selection, adding, removing, duplicating and
// rebuilding the rows. Mouse presses, drags and the reordering live in LayerControllerDrag.cpp.
#include "app/layerpanel/LayerController.h"

#include "foundation/SxPixel.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/SubLayer.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLabel.h"
#include "widgets/SxPopoverComboBox.h"
#include "widgets/SxScroller.h"

namespace
{

// The pressed picture is found by adding "_down" to the art's name, so "tool_M_add" needs a
// "tool_M_add_down" beside it; the normal picture also serves while the mouse is over the button.
// The button does not take its size from the picture, since buildPanel lays it out.
std::unique_ptr<juce::ImageButton> makeToolButton(const juce::String& name, const juce::String& image,
                                                  bool keepProportions, const juce::String& tooltip)
{
    auto button = std::make_unique<juce::ImageButton>(name);
    const auto normal = getInterfaceArt(image);
    const auto down = getInterfaceArt(image + "_down");
    button->setImages(false, true, keepProportions, normal, 1.0f, {}, normal, 1.0f, {}, down, 1.0f, {});
    button->setTooltip(tooltip);
    return button;
}

// An empty selection, or one of the paper layer alone, gives false, which greys out the entries of
// the duplicate list that need an effect layer.
bool anySelectedEffectLayer(const juce::Array<Layer*>& selection)
{
    for (auto* layer : selection)
        if (!layer->isPaperLayer())
            return true;
    return false;
}
} // namespace

// The limit is read once, here; a negative one, also used when there is no delegate, means that
// there is none. No child component exists until the first update().
LayerController::LayerController(LayerControllerDelegate* delegate, LayerManager* manager)
    : mDelegate(delegate), mLayerLimit(delegate != nullptr ? delegate->getMaxLayerCount() : -1), mManager(manager)
{
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setColour(sxPackColour(255, 0x41, 0x41, 0x41));
}

LayerController::~LayerController()
{
    // Timers and animations are stopped before anything is destroyed, as both work on the rows.
    for (int id : {reorderModeTimer, fadeInTimer, draggingTimer, rerenderAfterDragTimer})
        stopTimer(id);
    dropLayoutExpressions(*this);
    mAnimator.cancelAllAnimations(false);
    mPopover.reset();
    closeSubLayerList();
    mSubLayerEntries.clear();
    mSubLayerList.reset();
    mDragShadow.reset();
    mGroupDragComponent.reset();
    // The scroller would delete the rows with the container; they are ours.
    if (mScroller != nullptr)
        mScroller->setViewedComponent(nullptr, false);
    mRows.clear();
    mListContainer.reset();
    mScroller.reset();
}

//==================================================================================================
// Building

void LayerController::buildPanel()
{
    mTitleBar = std::make_unique<SxColorComponent>();
    mTitleBar->setColour(sxPackColour(255, 0x41, 0x41, 0x41));
    // The layout texts below find the bar by this ID ("titleBar.bottom"); a change to one needs
    // the same change to the other.
    mTitleBar->setComponentID("titleBar");
    addAndMakeVisible(mTitleBar.get());
    sx::setBounds(*mTitleBar, "0,0,parent.width,30");

    mTitleLabel = std::make_unique<SxLabel>(juce::String(), "LAYERS");
    mTitleLabel->setFont(juce::Font(15.0f));
    mTitleLabel->setJustificationType(juce::Justification::centredLeft);
    mTitleLabel->setColour(juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible(mTitleLabel.get());
    sx::setBounds(*mTitleLabel, "4, 1, 95, top + 30");

    // Made but never shown: nothing offers sub-layers in this program.
    mAddSubLayerButton = makeToolButton("addSubLayerButton", "tool_M_layer_fx", false, {});
    mAddSubLayerButton->addListener(this);

    // controlChanged tells the buttons apart by the names given here, so renaming one cuts it off
    // from its action.
    mAddLayerButton =
        makeToolButton("addLayerButton", "tool_M_add", false, "Add a layer using one of the included layer styles");
    mAddLayerButton->addListener(this);
    addAndMakeVisible(mAddLayerButton.get());
    // The text reads left, top, right, bottom, and the right and bottom sides may refer to the
    // first two. In a panel 300 wide this button spans 185 to 220, the delete button 220 to 255
    // and the duplicate button 255 to 290.
    sx::setBounds(*mAddLayerButton, "parent.width - 115, -6, left + 35, top + 44");

    mRemoveLayerButton = makeToolButton("removeLayerButton", "tool_M_delete", true, "Delete the selected layer");
    mRemoveLayerButton->addListener(this);
    addAndMakeVisible(mRemoveLayerButton.get());
    sx::setBounds(*mRemoveLayerButton, "parent.width - 80, -6, left + 35, top + 44");

    mDuplicateLayerButton = makeToolButton("duplicateLayerButton", "tool_M_layer_duplicate", true,
                                           "Duplicate the chosen layer or reset layers to default");
    mDuplicateLayerButton->addListener(this);
    addAndMakeVisible(mDuplicateLayerButton.get());
    sx::setBounds(*mDuplicateLayerButton, "parent.width - 45, -6, left + 35, top + 44");

    mListBackground = std::make_unique<SxColorComponent>();
    mListBackground->setName("layerColorComponent");
    mListBackground->setColour(sxPackColour(255, 0x4d, 0x4d, 0x4d));
    // Added before the scroller, which has the same bounds, so that it lies behind the rows and
    // shows where they leave room.
    addAndMakeVisible(mListBackground.get());
    sx::setBounds(*mListBackground, "1, titleBar.bottom, parent.width-1, parent.height-1");

    mListContainer = std::make_unique<SxComponent>("layerContainer");
    mListContainer->setComponentID("layerContainer");
    // A provisional height; resized() sets the real one from the rows.
    mListContainer->setSize(getWidth(), 1000);

    mScroller = std::make_unique<SxScroller>("ImageListScroller");
    mScroller->setComponentID("scrollerComponent");
    addAndMakeVisible(mScroller.get());
    sx::setBounds(*mScroller, "1, titleBar.bottom, parent.width-1, parent.height-1");
    mScroller->setViewedComponent(mListContainer.get(), false);
    mScroller->setScrollBarsShown(true, false);
    mScroller->setScrollBarThickness(10);
    mScroller->mHorizontalDrag = false;
    mScroller->setInterceptsMouseClicks(true, true);
    // The second argument asks for the events of nested children as well, so presses on the rows
    // and on what they contain reach this panel too.
    mScroller->addMouseListener(this, true);
}

// Safe to call repeatedly: the fixed parts are built on the first call, while the rows are thrown
// away and made anew on each one. Any LayerItem pointer taken before the call is invalid after it.
void LayerController::update()
{
    if (!mBuilt)
    {
        mBuilt = true;
        buildPanel();
    }
    rebuildItems();
}

juce::Button* LayerController::getAddLayerButton() const
{
    // Null until the first update() has built the panel, as with the three getters that follow.
    return mAddLayerButton.get();
}

juce::Button* LayerController::getRemoveLayerButton() const
{
    return mRemoveLayerButton.get();
}

juce::Button* LayerController::getDuplicateLayerButton() const
{
    return mDuplicateLayerButton.get();
}

juce::Button* LayerController::getAddSubLayerButton() const
{
    return mAddSubLayerButton.get();
}

//==================================================================================================
// Rows

LayerItem* LayerController::getRow(int index) const
{
    // Row 0 is the lowest layer that has a row, not the top one on screen. An index outside the
    // rows gives null, which removeItemAt relies on.
    return juce::isPositiveAndBelow(index, (int)mRows.size()) ? mRows[(size_t)index].get() : nullptr;
}

int LayerController::indexOfRow(const LayerItem* row) const
{
    for (size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i].get() == row)
            return (int)i;
    return -1;
}

// Looks through the main rows and not their sub-rows, so selectLayer and removeLayer do nothing
// when given a sub-layer.
LayerItem* LayerController::findItem(Layer* layer) const
{
    for (const auto& row : mRows)
        if (&row->getLayer() == layer)
            return row.get();
    return nullptr;
}

// The panel's basic rule: row i shows stack layer i + 1, since the layer at index 0 gets no row. A
// stack of 4 has 3 rows, row 0 for layer 1 and row 2 for layer 3. Every insertion and removal must
// keep both lists in step; controlChanged rebuilds the rows when they are not.
bool LayerController::rowsMatchStack() const
{
    if (mManager == nullptr || (int)mRows.size() != juce::jmax(0, mManager->getNumLayers() - 1))
        return false;
    for (size_t i = 0; i < mRows.size(); ++i)
        if (&mRows[i]->getLayer() != mManager->getLayer((int)i + 1))
            return false;
    return true;
}

// Uses the row the layer makes for itself, or the standard one when it makes none. The row is
// already a visible child of the list on return but not yet in mRows: the caller owns it and must
// put it at the index that matches its layer.
LayerItemPtr LayerController::makeRow(Layer& layer, const juce::String& name, int y)
{
    auto row = layer.createLayerItem();
    if (row == nullptr)
        row = makeLayerItem(layer, !layer.alwaysRender());
    row->controller = this;
    row->setName(name);
    mListContainer->addAndMakeVisible(row.get());
    row->setBounds("0, " + juce::String(y) + ", left + parent.width, top + " + juce::String(row->getItemHeight()));
    // Comes last, when the row has its controller, its parent and its bounds.
    row->buildItem();
    return row;
}

// Takes a row out of mRows and gives it to the caller; its layer and the stack are not touched.
// The row stays a child of the list until the returned pointer lets it go. A row that is not a
// main row gives an empty pointer.
LayerItemPtr LayerController::takeRow(LayerItem* row)
{
    const int index = indexOfRow(row);
    if (index < 0)
        return {nullptr, nullptr};
    // The caller may destroy the row at once, so neither the pressed row, nor a running animation,
    // nor a layout text may still refer to it.
    if (mPressedRow == row)
        mPressedRow = nullptr;
    mAnimator.cancelAnimation(row, false);
    sx::setPositioner(*row, nullptr);
    auto owned = std::move(mRows[(size_t)index]);
    mRows.erase(mRows.begin() + index);
    return owned;
}

// Goes backwards so that row 0 ends up in front and each higher row lies behind the one below it.
// Keyboard focus stays where it is.
void LayerController::bringRowsToFront()
{
    for (auto it = mRows.rbegin(); it != mRows.rend(); ++it)
        (*it)->toFront(false);
}

// Counts one pixel of gap after each row: three rows of 40 make 123. It asks for the item heights
// and not the current bounds, so it also holds while the rows are still moving.
int LayerController::totalRowsHeight() const
{
    int total = 0;
    for (const auto& row : mRows)
        total += row->getItemHeight() + 1;
    return total;
}

void LayerController::rebuildItems()
{
    // These refer to rows that are about to go, so they are cleared first.
    mPressedRow = nullptr;
    mDragShadow.reset();
    mGroupDragComponent.reset();
    mAnimator.cancelAllAnimations(false);
    for (auto& row : mRows)
        sx::setPositioner(*row, nullptr);
    mRows.clear();
    // Comes after the owned rows are gone, so that it meets just what else is left in the list and
    // no row is released twice.
    if (mListContainer != nullptr)
        sx::deleteChildren(*mListContainer);
    if (mManager == nullptr || mScroller == nullptr)
        return;

    // Works from the top of the stack down, as the screen shows it. With 4 layers and rows 40
    // high, layer 3 lies at 0, layer 2 at 41 and layer 1 at 82. The reversal afterwards restores
    // the rule that row 0 is the lowest.
    int y = 0;
    for (int i = mManager->getNumLayers() - 1; i >= 1; --i)
    {
        auto row = makeRow(*mManager->getLayer(i), "Layer" + juce::String(i - 1), y);
        row->update();
        y += row->getHeight() + 1;
        mRows.push_back(std::move(row));
    }
    std::reverse(mRows.begin(), mRows.end());

    resized();

    // Stays true for an empty selection, which the test below lets through: the button is disabled
    // only when something is selected and all of it is paper.
    bool onlyPaperSelected = true;
    for (auto* layer : mManager->getSelectedLayers())
        if (!layer->isPaperLayer())
            onlyPaperSelected = false;
    if (mRemoveLayerButton != nullptr)
        mRemoveLayerButton->setEnabled(!onlyPaperSelected || mManager->getSelectedLayers().isEmpty());
    // Undo, redo and loads replace the stack behind the panel's back: the rows tell its size.
    updateAddButton();

    if (mManager->getNumLayers() >= 2)
        scrollToSelection();
    else
        mScroller->setViewPosition(0, 0);
}

void LayerController::resized()
{
    // A size can arrive before update() has built the panel.
    if (mScroller == nullptr || mListContainer == nullptr)
        return;
    const int total = totalRowsHeight();
    if (total < mScroller->getHeight())
    {
        // With few rows the list follows the scroller's height, so it fills the view even when the
        // panel grows.
        sx::setBounds(*mListContainer, "0, 0, left + parent.width, top + parent.height");
    }
    else
    {
        // The layout text has to go before the fixed size is set, or it could bring the list back
        // to the scroller's height and cut off the lower rows.
        sx::setPositioner(*mListContainer, nullptr);
        mListContainer->setSize(mScroller->getWidth(), total);
    }
}

// Moves the rows to the places their order in mRows calls for, and fades them in a little later. A
// new row has an alpha of 0 and becomes visible through that timer, so whoever adds one must call
// this. Another call within the 175 ms starts the wait again, so several additions share one fade.
void LayerController::layoutItems()
{
    for (auto& row : mRows)
        row->layoutSubItems();
    animateStackFromTop(mAnimator, mRows, 0, 1, nullptr, -1.0f);
    startTimer(fadeInTimer, 175);
}

// Leaves the view alone while the centre of the lowest selected row is within it, and otherwise
// brings that row near the middle. In a panel 400 high, a row at 600 that is 40 high has its
// centre at 620, and the view moves to 620 + 20 - 200 = 440. With no selected row both values stay
// 0, which aims at the top of the list.
void LayerController::scrollToSelection()
{
    if (mScroller == nullptr)
        return;
    int centre = 0, height = 0;
    for (const auto& row : mRows)
    {
        if (row->getLayer().isSelected())
        {
            height = row->getHeight();
            centre = row->getY() + height / 2;
            break;
        }
    }
    const int viewTop = mScroller->getViewPositionY();
    if (centre >= viewTop && centre <= viewTop + mScroller->getViewHeight())
        return;
    mScroller->setViewPosition(0, centre + height / 2 - getHeight() / 2);
}

// Without a limit the button is left as it is. With a limit of 8 it is enabled at 7 rows and
// disabled at 8.
void LayerController::updateAddButton()
{
    if (mLayerLimit < 0 || mAddLayerButton == nullptr || mDuplicateLayerButton == nullptr ||
        mRemoveLayerButton == nullptr)
        return;
    mAddLayerButton->setEnabled((int)mRows.size() < mLayerLimit);
}

//==================================================================================================
// Selection

void LayerController::addSelectionListener(LayerSelectionListener* listener)
{
    // Removed first, so a listener that is added twice is still told once per change.
    mSelectionListeners.removeAllInstancesOf(listener);
    mSelectionListeners.add(listener);
}

void LayerController::removeSelectionListener(LayerSelectionListener* listener)
{
    mSelectionListeners.removeAllInstancesOf(listener);
}

void LayerController::tellSelectionListeners(Layer* layer)
{
    for (auto* listener : mSelectionListeners)
        listener->currentLayerChanged(layer);
}

// Sub-rows are tried before the row that holds them, so a selected sub-layer wins over its
// selected parent. With several rows selected, the answer is the lowest.
LayerItem* LayerController::getSelectedItem() const
{
    for (const auto& row : mRows)
    {
        for (const auto& sub : row->getSubItems())
            if (sub->getLayer().isSelected())
                return sub.get();
        if (row->getLayer().isSelected())
            return row.get();
    }
    return nullptr;
}

// Null clears the selection. A layer without a main row changes nothing.
void LayerController::selectLayer(Layer* layer, bool toggle)
{
    if (layer == nullptr)
    {
        selectItem(nullptr, toggle, false);
        return;
    }
    if (auto* row = findItem(layer))
        selectItem(row, toggle, false);
}

void LayerController::selectItem(LayerItem* row, bool toggle, bool noScroll)
{
    if (mManager == nullptr)
        return;
    // All rows are refreshed, not just the chosen one, since those that lose the selection must
    // show it too.
    auto refreshRows = [this]
    {
        for (auto& each : mRows)
            each->update();
    };
    if (row == nullptr)
    {
        // Clearing the selection tells the delegate but not the selection listeners; callers such
        // as removeItem tell them on their own.
        mManager->selectLayer(nullptr, true);
        if (mDelegate != nullptr)
            mDelegate->layerSelected(nullptr);
        refreshRows();
        return;
    }

    Layer* layer = &row->getLayer();
    if (toggle)
    {
        if (layer->isSelected())
            mManager->deselectLayer(layer, false);
        else
            mManager->selectLayer(layer, false);
        // The delegate deals with one current layer, so it gets null unless exactly one is left
        // selected. With A selected, adding B reports null; taking A away again reports B.
        const auto selection = mManager->getSelectedLayers();
        if (mDelegate != nullptr)
            mDelegate->layerSelected(selection.size() == 1 ? selection.getFirst() : nullptr);
        refreshRows();
    }
    else
    {
        const auto selection = mManager->getSelectedLayers();
        // The row is already the whole selection: nothing is reported, redrawn or scrolled, so
        // choosing it again has no effect.
        if (selection.size() == 1 && selection.getFirst() == layer)
            return;
        mManager->selectLayer(layer, true);
        if (mDelegate != nullptr)
            mDelegate->layerSelected(layer);
        refreshRows();
        if (mRemoveLayerButton != nullptr)
            mRemoveLayerButton->setEnabled(!row->isPaperRow());
    }
    tellSelectionListeners(layer);
    if (!noScroll)
        scrollToSelection();
}

// Adds the rows' layers to the selection one by one. The delegate is told null, as there is no
// single current layer, while the listeners get the lowest row's layer once at the end.
void LayerController::selectAll()
{
    if (mManager == nullptr)
        return;
    for (auto& row : mRows)
    {
        mManager->selectLayer(&row->getLayer(), false);
        if (mDelegate != nullptr)
            mDelegate->layerSelected(nullptr);
        row->update();
    }
    if (!mRows.empty())
        tellSelectionListeners(&mRows.front()->getLayer());
}

//==================================================================================================
// Adding, removing, duplicating

bool LayerController::hasPicture() const
{
    return mDelegate != nullptr && mDelegate->hasWorkingImage();
}

// Counts main rows, so neither sub-layers nor the layer without a row use up the limit. A limit of
// 0 allows no rows at all.
bool LayerController::atLayerLimit() const
{
    return mLayerLimit >= 0 && (int)mRows.size() >= mLayerLimit;
}

// Called once a change is complete, as the snapshot is to hold the state after it.
void LayerController::recordUndo()
{
    if (mDelegate != nullptr)
        mDelegate->recordUndoSnapshot();
}

// Takes over the layer: the stack holds it on success, and it is deleted when the limit is
// reached, so the caller must not use it after a null answer in that case. The index has two
// meanings: -1 places the layer above the selected one, and any other value puts it on top. The
// returned row belongs to mRows.
LayerItem* LayerController::addLayer(Layer* layer, int index)
{
    if (layer == nullptr || mManager == nullptr || mListContainer == nullptr)
        return nullptr;
    if (atLayerLimit())
    {
        // Handed over to the stack, which has no room for it.
        delete layer;
        updateAddButton();
        return nullptr;
    }
    auto owned = makeRow(*layer, "Layer" + juce::String((int)mRows.size() - 1), 1);
    LayerItem* row = owned.get();
    // Invisible for now; the fade timer that layoutItems starts brings it up.
    row->setAlpha(0.0f);

    if (index == -1)
    {
        mManager->addLayer(layer);
        // The stack puts the layer above the selected layer, or above the parent of a selected
        // sub-layer: the row goes to the same place.
        int anchor = -1;
        // The new row is not in mRows yet, so it cannot be taken for its own anchor. With rows A,
        // B, C and B selected the anchor is 1 and the row goes in at 2: A, B, new, C.
        for (size_t i = 0; i < mRows.size() && anchor < 0; ++i)
            if (mRows[i]->getLayer().isSelected() || mRows[i]->hasSelectedSubItem())
                anchor = (int)i;
        if (anchor >= 0)
        {
            // Starts at the anchor's place, from where layoutItems moves it to its own.
            row->setBounds(juce::String::formatted("0, %d, left + parent.width, top + %d",
                                                   mRows[(size_t)anchor]->getY(), row->getItemHeight()));
            mRows.insert(mRows.begin() + anchor + 1, std::move(owned));
        }
        else
        {
            mRows.push_back(std::move(owned));
        }
    }
    else
    {
        mManager->appendLayer(layer);
        mRows.push_back(std::move(owned));
    }

    // makeRow put the new row in front of the others; this sets it behind the row below it, so
    // that it slides out from under its anchor.
    bringRowsToFront();
    layoutItems();
    selectItem(row, false, false);
    resized();
    tellSelectionListeners(layer);
    if (atLayerLimit() && mAddLayerButton != nullptr)
        mAddLayerButton->setEnabled(false);
    recordUndo();
    return row;
}

// Removes one row and its layer, for a main row or a sub-row. It records no undo step, which is
// left to the caller, and it ends in update(), so every LayerItem pointer held outside is invalid
// afterwards.
void LayerController::removeItem(LayerItem* row)
{
    if (row == nullptr || mManager == nullptr)
        return;
    if (auto* subRow = dynamic_cast<SubLayerItem*>(row))
    {
        // A sub-row whose parent is no longer in the panel is ignored.
        LayerItem& parent = subRow->getParentRow();
        if (indexOfRow(&parent) < 0)
            return;
        int index = 0;
        for (const auto& sub : parent.getSubItems())
        {
            if (sub.get() == subRow)
                break;
            ++index;
        }
        if (mDelegate != nullptr)
            mDelegate->prepareStackChange(true);
        auto owned = parent.releaseSubItem(subRow);
        if (owned == nullptr)
            return;
        // The sub-row that moved into the gap is selected, or the last one if there was none after
        // it: of a, b, c, removing b selects c and removing c selects b. When none is left the
        // parent is selected. This happens while the removed sub-layer still exists, so the
        // selection moves off it before it is deleted.
        const auto& remaining = parent.getSubItems();
        if (!remaining.empty())
            selectItem(remaining[(size_t)juce::jmin(index, (int)remaining.size() - 1)].get(), false, false);
        else
            selectItem(&parent, false, false);
        // The parent lists its sub-layers without owning them; once out of the list, nobody
        // else would delete this one.
        std::unique_ptr<Layer> subLayer(&owned->getLayer());
        parent.getLayer().removeSubLayer(subLayer.get());
        owned.reset();
        subLayer.reset();
        mManager->invalidateFrom(&parent.getLayer(), true);
    }
    else
    {
        const int index = indexOfRow(row);
        if (index < 0)
            return;
        if (mDelegate != nullptr)
            mDelegate->prepareStackChange(true);
        Layer* layer = &row->getLayer();
        layer->clearControls();
        // The row goes before its layer, so nothing can reach the layer through it.
        takeRow(row).reset();
        mManager->removeAndDeleteLayer(layer);
        // Selects the row below the removed one, or the new lowest row when the lowest was
        // removed: of rows 0 to 3, removing 2 selects 1. With no rows left it stays null, which
        // clears the selection.
        LayerItem* neighbour = nullptr;
        if (!mRows.empty())
            neighbour =
                index > 0 ? mRows[(size_t)juce::jmin(index - 1, (int)mRows.size() - 1)].get() : mRows.front().get();
        selectItem(neighbour, false, false);
        mManager->notifyListener(nullptr);
    }
    // Rebuilds the rows from the stack, so `row` and `neighbour` must not be used from here on.
    // The selection survives because the layers hold it, not the rows.
    update();
    tellSelectionListeners(nullptr);
}

void LayerController::removeItemAt(int index)
{
    if (auto* row = getRow(index))
        removeItem(row);
}

void LayerController::removeLayer(Layer* layer)
{
    if (layer == nullptr)
        return;
    if (auto* row = findItem(layer))
        removeItem(row);
}

// A selected sub-row takes precedence: the search stops at the first one and it alone is removed.
// Otherwise the selected main rows go, except a paper layer, which is never collected.
void LayerController::removeSelectedRows()
{
    juce::Array<LayerItem*> collected;
    LayerItem* selectedSubRow = nullptr;
    for (const auto& row : mRows)
    {
        for (const auto& sub : row->getSubItems())
            if (selectedSubRow == nullptr && sub->getLayer().isSelected())
                selectedSubRow = sub.get();
        if (selectedSubRow != nullptr)
            break;
        if (row->getLayer().isSelected() && !row->getLayer().isPaperLayer())
            collected.add(row.get());
    }

    if (selectedSubRow != nullptr)
    {
        removeItem(selectedSubRow);
    }
    else if (collected.size() >= 2)
    {
        // Done once for the whole batch. The loop below does not use removeItem, because its
        // update() would destroy the rows still waiting in `collected`.
        if (mDelegate != nullptr)
            mDelegate->prepareStackChange(true);
        for (auto* row : collected)
        {
            // Read before the row goes, as the row is the way to its layer.
            Layer* layer = &row->getLayer();
            layer->clearControls();
            takeRow(row).reset();
            mManager->removeAndDeleteLayer(layer);
        }
        // After a batch the topmost remaining row is selected, since the removed ones have no
        // common neighbour.
        selectItem(mRows.empty() ? nullptr : mRows.back().get(), false, false);
        mManager->notifyListener(nullptr);
        update();
        tellSelectionListeners(nullptr);
    }
    else if (collected.size() == 1)
    {
        removeItem(collected.getFirst());
    }

    resized();
    // Rows have gone, so an add button that was disabled at the limit may be used again.
    if (mLayerLimit >= 0 && (int)mRows.size() < mLayerLimit && mAddLayerButton != nullptr)
        mAddLayerButton->setEnabled(true);
    recordUndo();
}

void LayerController::duplicateSelection()
{
    if (mManager == nullptr || mListContainer == nullptr)
        return;
    const auto selection = mManager->getSelectedLayers();
    if (selection.size() <= 1)
    {
        LayerItem* selected = getSelectedItem();
        // Nothing is copied for a paper row or at the limit. A sub-row passes this test but is
        // turned away below, where the search looks for a selected main row.
        if (selected == nullptr || selected->isPaperRow() || atLayerLimit())
            return;
        int index = -1;
        for (size_t i = 0; i < mRows.size() && index < 0; ++i)
            if (mRows[i]->getLayer().isSelected())
                index = (int)i;
        if (index < 0)
            return;
        Layer* original = &mRows[(size_t)index]->getLayer();
        Layer* copy = original->createInstance();
        copy->copyFrom(original);
        copy->name = original->getLayerName() + " copy";
        // The copy goes directly above its original in the stack, and its row must do the same. An
        // original in row 1 is stack layer 2, so the copy is to be layer 3 and its row goes in at
        // 2.
        mManager->insertLayerAfterIndex(copy, mManager->findLayer(original));

        auto row = makeRow(*copy, "Layer" + juce::String((int)mRows.size() - 1), 1);
        row->setAlpha(0.0f);
        LayerItem* added = row.get();
        mRows.insert(mRows.begin() + index + 1, std::move(row));
        bringRowsToFront();
        layoutItems();
        selectItem(added, false, false);
        resized();
        copy->invalidate(nullptr);
    }
    else
    {
        // Collected from the lowest row up and before the selection is cleared, as the selection
        // is the record of what to copy.
        juce::Array<Layer*> originals;
        for (const auto& row : mRows)
            if (row->getLayer().isSelected() && !row->getLayer().isPaperLayer())
                originals.add(&row->getLayer());
        // The copies must fit under the limit as a whole: add none rather than some.
        if (mLayerLimit >= 0 && (int)mRows.size() + originals.size() > mLayerLimit)
        {
            SxAlertComponent::show("ExceededLayers", "Too Many Layers",
                                   "Cannot add this as it will exceed the maximum number of layers.", nullptr);
            return;
        }
        // addLayer places a layer above the selected one and then selects it. With nothing
        // selected the first copy goes on top, and each later copy goes above the one before. Rows
        // A, B, C with A and C selected become A, B, C, A copy, C copy.
        for (auto* layer : originals)
            mManager->deselectLayer(layer, false);
        for (auto* original : originals)
        {
            Layer* copy = original->createInstance();
            copy->copyFrom(original);
            copy->name = original->getLayerName() + " copy";
            addLayer(copy, -1);
        }
        // The first original is the lowest one, as they were collected from the bottom up.
        if (!originals.isEmpty())
            mManager->invalidateAbove(originals.getFirst(), true);
        layoutItems();
        resized();
    }

    if (atLayerLimit() && mAddLayerButton != nullptr)
        mAddLayerButton->setEnabled(false);
    recordUndo();
    if (mDelegate != nullptr)
        mDelegate->focusDocumentView();
}

//==================================================================================================
// Buttons and pop-overs

void LayerController::controlChanged(juce::Component* control)
{
    if (control == nullptr)
        return;
    // The sub-layer box reports itself here when it is to close.
    if (mSubLayerPopup != nullptr && control == mSubLayerPopup.get())
    {
        closeSubLayerList();
        return;
    }
    const auto name = control->getName();
    // Handled before the picture test, as it concerns the open list and not the panel's buttons.
    // "gSubLayerEffectRegistry3" gives index 3, while "gSubLayerEffectRegistryLabel3" leaves text
    // that is not all digits and is ignored. The length bound keeps the number well within an int.
    if (name.startsWith("gSubLayerEffectRegistry"))
    {
        // Only a name ending in a plain index is an entry of the list.
        const auto index = name.fromFirstOccurrenceOf("gSubLayerEffectRegistry", false, false);
        if (index.isNotEmpty() && index.containsOnly("0123456789") && index.length() < 6)
            addChosenSubLayer(index.getIntValue());
        return;
    }
    if (!hasPicture())
        return;
    // A stack replaced behind the panel's back is shown again before any row is used.
    if (!rowsMatchStack())
        rebuildItems();
    if (name == "addLayerButton")
    {
        // Asked again here, since the rebuild just above may have changed the number of rows after
        // the button was drawn as enabled.
        if (!atLayerLimit())
            openAddLayerList();
    }
    else if (name == "removeLayerButton")
        removeSelectedRows();
    else if (name == "duplicateLayerButton")
        openDuplicateList();
    else if (name == "addSubLayerButton")
        openSubLayerList();
}

void LayerController::openAddLayerList()
{
    // Replaces and destroys an earlier pop-over. Its name is what itemChosen goes by to tell the
    // two lists apart, and its entries come from the delegate, which also gets the choice.
    mPopover = std::make_unique<SxPopoverComboBox>("addLayerButtonComboBox", 125, 500, true);
    mPopover->setOwner(this);
    if (mDelegate != nullptr)
        mDelegate->fillAddLayerList(*mPopover);
    mPopover->show(mAddLayerButton.get());
}

void LayerController::openDuplicateList()
{
    mPopover = std::make_unique<SxPopoverComboBox>("duplicateLayerPopoverBox", 150, 150, false);
    mPopover->setOwner(this);
    // itemChosen acts on the position of an entry, so the order here must match its cases 0 to 3.
    // The optional entry comes last, so that leaving it out does not shift the others.
    mPopover->addItem("Duplicate Layer");
    mPopover->addItem("Reset Layers");
    mPopover->addItem("Save Layer Preset");
    if (mDelegate != nullptr && mDelegate->supportsDefaultSettings())
        mPopover->addItem("Save Layers as Defaults");
    // Duplicating needs room under the limit as well as an effect layer; saving a preset needs
    // just the layer.
    const bool anyEffect = mManager != nullptr && anySelectedEffectLayer(mManager->getSelectedLayers());
    mPopover->setItemEnabled("Duplicate Layer", anyEffect && !atLayerLimit());
    mPopover->setItemEnabled("Save Layer Preset", anyEffect);
    mPopover->show(mDuplicateLayerButton.get());
}

void LayerController::itemChosen(SxPopoverComboBox* popover, int index)
{
    if (popover == nullptr || mDelegate == nullptr)
        return;
    const auto name = popover->getName();
    if (name == "addLayerButtonComboBox")
    {
        mDelegate->addLayerChosen(*popover, index);
        return;
    }
    if (name != "duplicateLayerPopoverBox")
        return;
    switch (index)
    {
    case 0:
        duplicateSelection();
        break;
    case 1:
        showResetQuestion();
        break;
    case 2:
        mDelegate->saveSelectedLayersAsPreset();
        break;
    case 3:
        mDelegate->saveStartupLayerSettings();
        break;
    default:
        break;
    }
}

void LayerController::showResetQuestion()
{
    // The answer arrives after this method has returned, when the panel may already be gone; the
    // safe pointer then reads as null. The hold from the host is captured by the callback and so
    // lasts as long as the callback does.
    juce::Component::SafePointer<LayerController> self(this);
    auto* host = SxAppHost::getInstance();
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Reset Layers?",
        "This will clear your layers and set them to the defaults", "OK", "Cancel", this,
        juce::ModalCallbackFunction::create(
            [self, hold = host != nullptr ? host->holdDocumentWhileAsking() : nullptr](int result)
            {
                // 0 is the answer for Cancel.
                if (result == 0 || self == nullptr || self->mDelegate == nullptr)
                    return;
                self->mDelegate->resetLayers();
                // The stack was replaced: its rows go before anything uses them.
                self->update();
            }));
}

//==================================================================================================
// The sub-layer list

void LayerController::closeSubLayerList()
{
    if (mSubLayerPopup == nullptr)
        return;
    // With false, a box that lies beneath another modal component counts too, so it is taken out
    // of the host's modal slot before it is destroyed.
    if (mSubLayerPopup->isCurrentlyModal(false))
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(mSubLayerPopup.get());
    // The list stays (a chosen entry may still be handling its click); the box goes.
    if (mSubLayerList != nullptr)
        mSubLayerPopup->removeChildComponent(mSubLayerList.get());
    mSubLayerPopup.reset();
}

void LayerController::openSubLayerList()
{
    closeSubLayerList();
    // Without a row there is no layer that could take a sub-layer.
    if (mRows.empty())
        return;

    const auto& prototypes = getSubLayerPrototypes();
    const int count = (int)prototypes.size();
    // The entries own the buttons, labels and breakers inside the old list, so they go before the
    // list is replaced.
    mSubLayerEntries.clear();
    mSubLayerList = std::make_unique<SxComponent>();
    mSubLayerList->setSize(150, juce::jmax(35 * count, 50));
    const auto highlight = getInterfaceArt("ShareTableButton_Down");
    const auto breaker = getInterfaceArt("breaker-bar_share");
    for (int i = 0; i < count; ++i)
    {
        SubLayerEntry entry;
        entry.button = std::make_unique<SxImageButton>("gSubLayerEffectRegistry" + juce::String(i));
        // The number at the end is the entry's position among the prototypes; controlChanged reads
        // it back from the name when the button is clicked.
        entry.button->setName("gSubLayerEffectRegistry" + juce::String(i));
        entry.button->setImages(false, true, false, highlight, 1.0f, {}, highlight, 1.0f, {}, highlight, 1.0f, {});
        entry.button->addListener(this);
        mSubLayerList->addAndMakeVisible(entry.button.get());
        entry.button->setBounds(0, 37 * i, 150, 35);

        entry.label = std::make_unique<juce::Label>("gSubLayerEffectRegistryLabel" + juce::String(i),
                                                    prototypes[(size_t)i]->getTypeName());
        entry.label->setFont(juce::Font(14.0f));
        entry.label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
        entry.label->setJustificationType(juce::Justification::centred);
        // The label covers the whole button, so it must let clicks through to it.
        entry.label->setInterceptsMouseClicks(false, false);
        entry.button->addAndMakeVisible(entry.label.get());
        entry.label->setBounds(entry.button->getLocalBounds());

        entry.breaker = std::make_unique<SxImageComponent>(juce::String());
        entry.breaker->setImage(breaker, juce::RectanglePlacement::stretchToFit);
        entry.breaker->setInterceptsMouseClicks(false, false);
        mSubLayerList->addAndMakeVisible(entry.breaker.get());
        entry.breaker->setBounds(3, 37 * i + 35, 144, 1);
        mSubLayerEntries.push_back(std::move(entry));
    }

    auto* host = SxAppHost::getInstance();
    // The box is placed in the window's coordinates; without a host, the panel's own top-level
    // component stands in for the main window.
    juce::Component* window = host != nullptr ? host->getMainWindow() : getTopLevelComponent();
    if (window == nullptr)
        return;
    // The button itself is never shown: the box points at the place it would have.
    const juce::Rectangle<int> buttonArea(getWidth() - 150, -6, 35, 44);
    mSubLayerPopup =
        std::make_unique<SxCallOutBox>(*mSubLayerList, window->getLocalArea(this, buttonArea), window, false);
    mSubLayerPopup->setOwner(this);
    if (host != nullptr)
        host->showModalChild(*mSubLayerPopup, 0);
    resized();
}

void LayerController::addChosenSubLayer(int registryIndex)
{
    closeSubLayerList();
    const auto& prototypes = getSubLayerPrototypes();
    if (mManager == nullptr || !juce::isPositiveAndBelow(registryIndex, (int)prototypes.size()))
        return;
    // Held by a smart pointer so that the early returns below, for a wrong type or for no target
    // row, delete it again.
    std::unique_ptr<Layer> made(prototypes[(size_t)registryIndex]->createInstance());
    if (dynamic_cast<SubLayer*>(made.get()) == nullptr)
        return;

    // The lowest row that is selected, or that has a selected sub-row, receives the sub-layer. So
    // adding while a sub-layer is selected puts the new one beside it.
    LayerItem* target = nullptr;
    for (const auto& row : mRows)
    {
        if (row->getLayer().isSelected() || row->hasSelectedSubItem())
        {
            target = row.get();
            break;
        }
    }
    if (target == nullptr)
        return;

    // Let go after the last early return. The parent does not own its sub-layers, so this one
    // lives until removeItem deletes it or its owner otherwise disposes of it.
    Layer* subLayer = made.release();
    Layer& parent = target->getLayer();
    // The links to parent, manager and callback are set before the row is made, so that the row
    // finds a connected layer.
    subLayer->parentLayer = &parent;
    subLayer->manager = mManager;
    subLayer->layerCallback = parent.layerCallback;
    target->addSubItem(subLayer, -1);
    // The new row is found by its layer, in order to select it.
    for (const auto& sub : target->getSubItems())
        if (&sub->getLayer() == subLayer)
            selectItem(sub.get(), false, false);
    target->update();
    resized();
    recordUndo();
}

//==================================================================================================
// Timers

void LayerController::timerCallback(int timerId)
{
    // Stopped first, which makes every timer here fire once per start.
    stopTimer(timerId);
    switch (timerId)
    {
    case fadeInTimer:
        // Goes over all rows because the timer does not know which are new; a row that is already
        // fully visible is not changed by it.
        for (auto& row : mRows)
            mAnimator.fadeIn(row.get(), layerPanelAnimationMs);
        break;
    case reorderModeTimer:
        mReorderMode = true;
        break;
    case draggingTimer:
        mDragging = true;
        break;
    case rerenderAfterDragTimer:
        if (mManager == nullptr)
            break;
        // The index counts rows, so the matching stack layer is one higher: a lowest moved row of
        // 2 means that layer 3 and what follows it must be drawn again. When row 0 moved,
        // everything is marked. The undo step is recorded once this is done.
        if (mLowestMovedIndex == 0)
        {
            mManager->markAllDirty();
            mManager->notifyListener(nullptr);
        }
        else if (auto* layer = mManager->getLayer(mLowestMovedIndex + 1))
        {
            mManager->invalidateFrom(layer, true);
        }
        recordUndo();
        break;
    default:
        break;
    }
}
