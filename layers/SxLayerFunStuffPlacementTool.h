#pragma once
// The fun-item tool of the layer stack: every layer above the image layer that owns fun items
// (an SxFunStuffPlacementToolCallback) contributes them, and an item is selected when its layer
// is. Selecting items selects their layers through the layer panel; several selected items get a
// group box that moves, turns and scales them together; arrow keys nudge them and Delete removes
// their layers. Message thread only.
#include "canvas/SxFunStuffPlacementTool.h"

#include <vector>

class Layer;
class LayerManager;
class LayerSelectionPanel;

/** Told by the tool's owner when the layer stack or its selection changed. */
class LayerChangedDelegate
{
public:
    virtual ~LayerChangedDelegate() = default;
    virtual void layerChanged() = 0;
};

class SxLayerFunStuffPlacementTool : public SxFunStuffPlacementTool, public LayerChangedDelegate
{
public:
    /** The rubber band is on; the inherited provider stays null (each item's layer is asked). */
    SxLayerFunStuffPlacementTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
                                 const juce::Image& downImage);
    ~SxLayerFunStuffPlacementTool() override;

    SxFunItem* layerPressedItem = nullptr;          ///< item under edit since the press
    LayerManager* layerManager = nullptr;           ///< stack holding the items; not owned
    LayerSelectionPanel* layerController = nullptr; ///< the layer panel; without it no items
    bool layerOutlineAll = false;                   ///< outline the items of unselected layers
    bool layerHoverOutline = true;                  ///< outline the hovered item
    SxFunItem* layerHoveredItem = nullptr;
    bool layerPaintDuringFullRender = true;
    std::vector<SxPlacement> layerPressSnapshots; ///< the selected items at the press, in order
    bool layerNudging = false;                    ///< nudges await their commit
    int layerNudgeRepeatCount = 0;                ///< arrow presses since the last key release
    std::vector<SxPlacement> layerNudgeSnapshots; ///< the nudged items before the first nudge
    juce::Array<SxFunItem*> layerNudgeItems;
    int layerAxisLock = 0; ///< Shift-move axis: 0 undecided, 1 horizontal, 2 vertical
    SxPlacement layerGroupBox, layerGroupPrevious;
    bool layerGestureActive = false;
    SxPoint layerGrabPoint;  ///< pointer in picture pixels; a single move's press offset
    SxPoint layerBandAnchor; ///< press point: rubber-band anchor, origin of a group move
    float layerDragRadius = 0.0f, layerDragOrientation = 0.0f, layerDragAngle = 0.0f;

    /** Press modes of the lock and reset buttons (the others are SxPlacementDragMode's). */
    static constexpr int lockButtonMode = 103;
    static constexpr int resetButtonMode = 104;
    /** Nudge steps: 1 picture pixel, 5 after this many repeats. */
    static constexpr int fastNudgeAfter = 20;
    static constexpr float fastNudgeStep = 5.0f;
    /** Edge drags never leave a free-form item smaller than this (picture pixels). */
    static constexpr float smallestEdgeDragSize = 50.0f;

    /** On activation with two or more selected items the group box is fitted to them. */
    void setActive(bool active) override;
    void paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom) override;
    /** Arrows nudge the selected items (committed 1000 ms after the last release); Delete or
        Backspace has the layer panel remove the selected layers and reports the key unused. */
    bool canvasKeyPressed(const juce::KeyPress& key) override;
    bool canvasKeyStateChanged(bool isKeyDown) override;
    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseMove(const juce::MouseEvent& e) override;
    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;
    void canvasMouseEnter(const juce::MouseEvent& e) override;
    void canvasMouseExit(const juce::MouseEvent& e) override;
    /** Grey discs of 12 and white discs of 10 on the four edge midpoints. */
    void paintEdgeHandles(juce::Graphics& g, float left, float top, float right, float bottom, SxPlacement* p) override;
    bool isOverPlacementOrHandle(SxPoint imagePoint) override;
    /** The order of the items is their layers' order: nothing here. */
    void bringToFront() override {}
    void sendToBack() override {}
    /** "resetToolButton" resets the selected items; anything else as the placement tool. */
    void buttonClicked(juce::Button* button) override;
    /** Timer 10081 commits a nudge sequence. */
    void timerCallback(int timerId) override;
    /** Repaints, shows the tool's panel only for a single selected item and fits the group box. */
    void layerChanged() override;

    /** Button position like funItemButtonPosition, the top row moved `spacing` into the item. */
    virtual SxPoint layerItemButtonPosition(SxFunItem& item, float spacing, int index);
    virtual bool isLayerItemLargeEnough(SxFunItem& item);
    /** Union of the items' bounding boxes; (0, 0, 0, 0) for none. */
    virtual SxRect unionBounds(const juce::Array<SxFunItem*>& items);
    /** The first layer above layer 0 that owns fun items and lists the item; null without a panel. */
    virtual Layer* findItemLayer(SxFunItem* item);
    virtual SxFunStuffPlacementToolCallback* findItemCallback(SxFunItem* item);
    virtual bool isItemLayerSelected(SxFunItem* item);
    /** The items of every such layer, bottom layer first; empty without a panel. */
    virtual juce::Array<SxFunItem*> getAllItems();
    /** The item's frame on the view; with handles: discs on corners and centre (and edge
        midpoints with `edgeHandles`). Nothing for null. */
    virtual void paintItemFrame(juce::Graphics& g, SxFunItem* item, bool handles, bool edgeHandles, bool locked,
                                float alpha);
    /** Selects the item's layer through the panel (null clears the selection; `add` toggles it
        into or out of the selection), then fits the group box. */
    virtual void selectItemLayer(SxFunItem* item, bool add);
    virtual void removeSelectedLayers();
    virtual void resetSelectedItems();
    /** Tells each selected item's layer of its change since the press; finished records an undo
        snapshot. */
    virtual void commitSelectedItems(bool finished);
    virtual void notifySingleSelection();
    virtual void commitNudgedItems(bool finished);
    /** The items of getAllItems whose layer is selected, in that order. */
    juce::Array<SxFunItem*> getSelectedItems();

private:
    /** Resets the group box, then with two or more selected items fits it to their union. */
    void fitGroupBox();
    /** Shows the tool panel for exactly one selected item and rebuilds the tool strip to match. */
    void showPanelForSelection();
    bool isItemLayerVisible(SxFunItem* item);
    /** The margin that grows dirty regions: 95 for groups and free-form items, else 25. */
    float dirtyMargin(const juce::Array<SxFunItem*>& items) const;
    void commitItems(const juce::Array<SxFunItem*>& items, const std::vector<SxPlacement>& before, bool finished);
    void pressSingle(SxFunItem& item, SxPoint p, juce::Point<float> pointer, bool& toSelection);
    void pressGroup(SxPoint p, juce::Point<float> pointer, bool& toSelection);
    void dragGroupCorner(const juce::Array<SxFunItem*>& selected, SxPoint p, bool shift, const SxRect& before);
    void moveItems(const juce::Array<SxFunItem*>& selected, SxPoint p, bool shift);
    SxRect bandRectangle() const;

    bool pointerInView = false;
};
