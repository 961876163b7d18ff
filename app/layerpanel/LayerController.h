#pragma once
// The layer panel of the right column: one row per layer above the image layer (the top of the
// stack first), selection (Ctrl adds), adding from the effect list, removing, duplicating,
// resetting, presets and defaults, and reordering by dragging rows. It changes the stack only
// through the LayerManager and the layers, and reaches the application through its delegate.
// Message thread only.
#include "app/layerpanel/LayerControllerDelegate.h"
#include "app/layerpanel/LayerItem.h"
#include "layers/LayerSelectionPanel.h"
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxColorComponents.h"

#include <memory>
#include <vector>

class LayerManager;
class SxCallOutBox;
class SxImageButton;
class SxImageComponent;
class SxLabel;
class SxPopoverComboBox;
class SxScroller;

class LayerController : public SxColorComponent,
                        public juce::Button::Listener,
                        public SxControlChangedCallback,
                        public juce::MultiTimer,
                        public SxPopoverComboBoxCallback,
                        public LayerSelectionPanel
{
public:
    enum TimerIds
    {
        reorderModeTimer = 100,
        fadeInTimer = 150,
        draggingTimer = 500,
        rerenderAfterDragTimer = 1000
    };

    /** Pixel rows a press must move before it scrolls or drags. */
    static constexpr int dragThreshold = 8;
    /** How long a press must rest before it moves rows instead of scrolling. */
    static constexpr int reorderDelayMs = 400;
    /** How long after a reordering drag the moved layers render again. */
    static constexpr int rerenderAfterDragMs = 160;

    /** Neither link is owned; both may be set later. The layer limit is read from the delegate
        now (none without a delegate). */
    LayerController(LayerControllerDelegate* delegate, LayerManager* manager);
    ~LayerController() override;

    void setDelegate(LayerControllerDelegate* delegate) { mDelegate = delegate; }
    void setLayerManager(LayerManager* manager) { mManager = manager; }
    LayerManager* getLayerManager() const { return mManager; }
    LayerControllerDelegate* getDelegate() const { return mDelegate; }
    int getLayerLimit() const { return mLayerLimit; }

    /** From the bottom up: the first row holding a selected sub-row (that sub-row), or whose own
        layer is selected; null when none. */
    virtual LayerItem* getSelectedItem() const;
    /** Adds the layer with its row: with index -1 directly above the selection (on top when none),
        otherwise on top. Selects it, fades it in and records an undo snapshot. The stack owns the
        layer; at the layer limit it is deleted and null returned. */
    virtual LayerItem* addLayer(Layer* layer, int index);
    virtual void selectAll();
    /** Selects the row of `layer` (null: nothing). */
    void selectLayer(Layer* layer, bool toggle) override;
    /** Makes the row's layer the selection (null: none); `toggle` adds or takes it out instead;
        `noScroll` keeps the list where it is. */
    virtual void selectItem(LayerItem* row, bool toggle, bool noScroll);
    /** Deletes the row and its layer (or sub-row and sub-layer) and selects a neighbour. */
    virtual void removeItem(LayerItem* row);
    /** removeItem for the row at `index`; nothing for an index out of range. */
    virtual void removeItemAt(int index);
    /** removeItem for the layer's row; nothing when it has none. */
    void removeLayer(Layer* layer) override;
    /** Animates every row to its place in the list. */
    virtual void layoutItems();
    virtual LayerItem* findItem(Layer* layer) const;
    /** "addLayerButton" is enabled exactly while the rows are below the layer limit. */
    virtual void updateAddButton();
    /** The row index whose place in the list is nearest to where `row` is now. */
    virtual int nearestItemIndex(LayerItem* row) const;
    virtual void addSelectionListener(LayerSelectionListener* listener);
    virtual void removeSelectionListener(LayerSelectionListener* listener);
    /** Scrolls so the lowest selected row is in view. */
    virtual void scrollToSelection();
    /** Makes every row again from the stack. */
    virtual void rebuildItems();
    /** Makes the title bar, buttons and the scrolling list (run by the first update). */
    virtual void buildPanel();

    /** The first call builds the panel; every call rebuilds the rows from the stack. */
    void update() override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void buttonClicked(juce::Button* button) override { controlChanged(button); }
    void controlChanged(juce::Component* control) override;
    void itemChosen(SxPopoverComboBox* popover, int index) override;
    void popoverDismissed(SxPopoverComboBox*) override {}
    void timerCallback(int timerId) override;

    /** Moves the dragged rows towards `targetIndex` in the list and the stack (during a drag). */
    void arrangeForDrag(int targetIndex, const juce::Array<LayerItem*>& draggedRows, LayerItem* pressedRow);

    // ---- what tests and the application look at -----------------------------------------------
    int getNumRows() const { return (int)mRows.size(); }
    /** Row `index` (0 shows stack layer 1); null out of range. */
    LayerItem* getRow(int index) const;
    int indexOfRow(const LayerItem* row) const;
    SxScroller* getScroller() const { return mScroller.get(); }
    SxComponent* getListContainer() const { return mListContainer.get(); }
    juce::Button* getAddLayerButton() const;
    juce::Button* getRemoveLayerButton() const;
    juce::Button* getDuplicateLayerButton() const;
    juce::Button* getAddSubLayerButton() const;
    /** The add-layer or duplicate pop-over last opened; null before. */
    SxPopoverComboBox* getPopover() const { return mPopover.get(); }
    bool isDragging() const { return mDragging; }
    bool isInReorderMode() const { return mReorderMode; }
    int getLowestMovedIndex() const { return mLowestMovedIndex; }
    EaseComponentAnimator& getAnimator() { return mAnimator; }

private:
    bool hasPicture() const;
    bool atLayerLimit() const;
    void recordUndo();
    void tellSelectionListeners(Layer* layer);
    /** A new row for the layer (the layer's own, else a plain one) in the list container at `y`,
        named and built. */
    LayerItemPtr makeRow(Layer& layer, const juce::String& name, int y);
    /** Whether row i shows stack layer i + 1 for every row. */
    bool rowsMatchStack() const;
    /** Puts the rows in this order (row 0 the lowest); `bottomUp` holds every row once. */
    void setRowOrder(const std::vector<LayerItem*>& bottomUp);
    /** Takes the row out of the list, forgetting every reference to it; the caller deletes it. */
    LayerItemPtr takeRow(LayerItem* row);
    void bringRowsToFront();
    void removeSelectedRows();
    void duplicateSelection();
    void openAddLayerList();
    void openDuplicateList();
    void openSubLayerList();
    void closeSubLayerList();
    void addChosenSubLayer(int registryIndex);
    void showResetQuestion();
    /** After a reordering drag: the stack in row order, the paper back at the bottom, the
        re-render timer started and the rows laid out. */
    void settleAfterDrag(const juce::MouseEvent& e);
    /** The stack above the image layer made again in row order. */
    void restackInRowOrder();
    /** Reorders a group drag: unselected rows above the group, the selected rows, the rest. */
    void gatherDraggedGroup(LayerItem* pressedRow);
    /** The row under a press: the event component or its parent row (a name item's row); only
        rows of the list count. */
    LayerItem* findPressedRow(const juce::MouseEvent& e) const;
    int totalRowsHeight() const;

    EaseComponentAnimator mAnimator;
    std::unique_ptr<juce::Component> mDragShadow;
    std::unique_ptr<juce::Component> mGroupDragComponent;
    LayerControllerDelegate* mDelegate;
    int mLayerLimit;
    LayerManager* mManager;
    // The list container is declared before the rows: the rows go first and leave it.
    std::unique_ptr<SxComponent> mListContainer;
    std::vector<LayerItemPtr> mRows;
    juce::Array<LayerSelectionListener*> mSelectionListeners;
    /** One entry of the sub-layer list: its button, caption and separator. */
    struct SubLayerEntry
    {
        std::unique_ptr<SxImageButton> button;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<SxImageComponent> breaker;
    };
    std::unique_ptr<SxComponent> mSubLayerList;
    std::vector<SubLayerEntry> mSubLayerEntries;
    std::unique_ptr<SxCallOutBox> mSubLayerPopup;
    std::unique_ptr<juce::ImageButton> mAddSubLayerButton, mAddLayerButton;
    bool mDragging = false;
    bool mReorderMode = false;
    juce::Point<int> mPressPosition;
    int mPressedRowTop = 0, mPressedRowHeight = 0;
    LayerItem* mPressedRow = nullptr;
    int mLowestMovedIndex = -1;
    std::unique_ptr<juce::ImageButton> mDuplicateLayerButton, mRemoveLayerButton;
    std::unique_ptr<SxScroller> mScroller;

    bool mBuilt = false;
    std::unique_ptr<SxColorComponent> mTitleBar;
    std::unique_ptr<SxLabel> mTitleLabel;
    std::unique_ptr<SxColorComponent> mListBackground;
    std::unique_ptr<SxPopoverComboBox> mPopover;
};
