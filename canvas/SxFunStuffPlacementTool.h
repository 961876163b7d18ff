#pragma once
// The fun-item tool: outlines an owner's placed pictures and speech bubbles, selects one with a
// click, moves it, turns and scales it by its corners, and offers the item buttons drawn on it
// (close, edit, lock, clone, reset). The keyboard handling is the placement tool's.
// Items are in picture pixels; button positions, hit radii and outlines in view pixels.
// Message thread only.
#include "canvas/SxFunItem.h"
#include "canvas/SxPlacementTool.h"

class SxFunStuffPlacementTool;

/** The items of one owner. The list owns them, bottom first; the tool appends clones to it and
    reorders it. */
using SxFunItemList = juce::OwnedArray<SxFunItem>;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/** The owner of fun items (a layer). */
class SxFunStuffPlacementToolCallback
{
public:
    /** After every drag step (finished false) and at the commit of a move, handle drag or clone
        (finished true); `before` is the item at the press, `region` the picture pixels touched. */
    virtual void itemChanged(SxFunStuffPlacementTool* tool, SxFunItem* item, SxPlacement before, const SxRect* region,
                             bool finished)
    {
    }
    /** The owner's own list. */
    virtual SxFunItemList& getItems(SxFunStuffPlacementTool* tool) = 0;
    /** The close button was released on the item: the owner removes it from its list. */
    virtual void deleteItem(SxFunItem* item) {}
    virtual void selectionChanged(SxFunStuffPlacementTool* tool, SxFunItem* item) {}
    /** The reset button was released on the item. */
    virtual void resetItem(SxFunItem* item) {}
    /** True: changes render their region at once; false: they only repaint the view. */
    virtual bool shouldRenderWhileDragging() { return true; }
    /** Drawn last over the view. */
    virtual void paintItemOverlay(SxFunStuffPlacementTool* tool, juce::Graphics& g, GenericAppDocument* view) {}
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/** Which item button a press landed on (FunItemHit::button). */
enum class SxFunItemButton
{
    none,
    close,
    edit,
    clone,
    lock,
    reset,
    /** The reset spot of a locked item: the press selects by hit test instead. */
    lockedReset
};

/** View distances from the pointer to the parts of one item. */
struct SxFunItemHit
{
    float corner[4] = {}; ///< to corners c0, c1, c2, c3
    float centre = 0;
    float rotate = 0; ///< to the rotate point below the bottom edge
    float edgeTop = 0, edgeBottom = 0, edgeLeft = 0, edgeRight = 0;
    float button[5] = {}; ///< to button positions 0 (close), 1 (edit or lock), 2 (clone), 4 (reset); [3] unused
    float diagonal = 0;   ///< view length from corner 0 to corner 3
    float topEdgeLength = 0;
};

/** View position of an item button: 0 close, 1 edit or lock, 2 clone, 4 reset (midpoint of the
    bottom edge); any other index the top edge's midpoint. The top row is centred on the top edge's
    midpoint moved `rowInset` view pixels into the item. */
SxPoint funItemButtonPosition(SxFunItem& item, const GenericAppDocument* view, float spacing, int index,
                              float rowInset = 0.0f);
/** Whether the item's top edge is at least 110 view pixels long (room for more than one button). */
bool isFunItemLargeEnough(SxFunItem& item, const GenericAppDocument* view);

class SxFunStuffPlacementTool : public SxPlacementTool
{
public:
    /** What a press started (getDragMode). */
    enum FunDragMode : int
    {
        funDragNone = 0,
        funDragMove = 1,
        funDragHandle = 2,
        funDragEdit = 10,
        funDragClone = 11,
        funDragReset = 12,
        funDragLock = 20,
        funDragClose = 666
    };

    static constexpr float buttonSpacing = 34.0f;
    static constexpr float largeEnoughLength = 110.0f;
    static constexpr float cloneOffset = 30.0f;
    /** A move shorter than this (picture pixels) that was a click counts as a click on the item. */
    static constexpr float clickMoveLimit = 10.0f;

    SxFunStuffPlacementTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
                            const juce::Image& downImage);

    SxFunItem* currentItem = nullptr;  ///< pressed or selected last
    bool bringToFrontOnSelect = false; ///< selectItem also brings the item to the front
    bool itemHoverOutline = true;      ///< outline the item under the pointer (without outlineAllItems)
    bool outlineAllItems = true;       ///< outline every unselected item
    SxFunItem* hoveredItem = nullptr;  ///< topmost item under the pointer
    bool paintDuringFullRender = true; ///< false: no overlay during a full-resolution render
    /** Corner drags turn and scale about the centre (no rotate handle); false: corners resize and
        a rotate handle turns the item. */
    bool rotateScaleCorners = true;
    bool notifyWhileNudging = false;                     ///< the layer tool reports every nudge step
    SxFunStuffPlacementToolCallback* provider = nullptr; ///< owner of the items; not owned
    int dragHandle = 0;                                  ///< 0-3 corner, 4 rotate handle
    bool itemTouchGestureActive = false;
    SxPoint grabPoint;       ///< picture point; during a move the press point minus the centre
    float dragRadius = 0.0f; ///< distance from the centre at the last turn-and-scale step
    float dragOrientation = 0.0f;
    float dragAngle = 0.0f; ///< atan2(dx, dy) of the press point about the centre

    /** On activation with items: reports the selected item, or selects the first. */
    void setActive(bool active) override;
    void paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom) override;
    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseMove(const juce::MouseEvent& e) override;
    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;
    void canvasMouseEnter(const juce::MouseEvent& e) override {}
    void canvasMouseExit(const juce::MouseEvent& e) override {}

    /** Moves the item at currentIndex to the top of the list (with two items or more). */
    virtual void bringToFront();
    /** Moves it to the bottom. */
    virtual void sendToBack();
    /** Deselects all, selects `item` (null: none), then tells the owner. */
    virtual void selectItem(SxFunItem* item);

    /** currentItem = the first selected item (null when none). */
    SxFunItem* findSelectedItem();
    /** The owner's items, bottom first; empty without an owner. */
    juce::Array<SxFunItem*> getItemPointers();

protected:
    /** Distances from the view point `pointer` to the item's parts, with the given button
        positions (spacing 34). */
    SxFunItemHit measureItem(SxFunItem& item, juce::Point<float> pointer, float rowInset);
    /** The button a press hit, first match winning: close, edit, clone, lock, reset. `nearest` is
        the smallest distance the press considered. */
    SxFunItemButton pressedButton(SxFunItem& item, const SxFunItemHit& hit, float nearest);
    /** The item's buttons at their places: close always, clone, lock or edit when large enough,
        reset always. */
    void paintItemButtons(juce::Graphics& g, SxFunItem& item, float rowInset);
    /** The edges corner 0 to 2 to 3 to 1 to 0, on the view. */
    void strokeItemEdges(juce::Graphics& g, SxFunItem& item, float thickness, juce::Colour colour);
    /** The topmost item containing the picture point: unlocked first, else locked; null. */
    SxFunItem* topmostItemAt(const juce::Array<SxFunItem*>& items, SxPoint p,
                             const std::function<bool(SxFunItem*)>& counts = nullptr);
    /** Repaints the union of the two items' boxes grown by 5 x zoom (either may be null). */
    void repaintHoverChange(SxFunItem* before, SxFunItem* after);
    /** Turns and scales `item` about its centre towards picture point `p`; with `keepSize` only
        turns. Never lets the larger side shrink below 3 x int(15 / zoom). */
    void rotateScaleTowards(SxPlacement& item, SxPoint p, float& radius, float pressAngle, float pressOrientation,
                            bool keepSize, bool keepOrientation);
    /** Whether the owner (or, without one, always) wants drags rendered at once. */
    bool rendersWhileDragging();
    /** Renders R at once or repaints it on the view. */
    void renderOrRepaint(const SxRect& region);
    /** The picture's size on the view's document; (0, 0) without one. */
    SxPoint pictureSize() const;
    void recordUndoSnapshot();
};

/** The union of two boxes (either may be unset). */
SxRect unionOfBoxes(const SxRect& a, const SxRect& b);
