#pragma once
// The placement tool: selects, moves, scales and rotates the items a layer places on the picture
// (the painted paper edge, the signature, stickers), singly or as a group, with the mouse and the
// keyboard, and reports every change to the layer that owns the items.
#include "canvas/SxTool.h"
#include "foundation/SxPlacement.h"
#include "foundation/SxPoint.h"
#include "foundation/SxRect.h"

#include <vector>

class SxPlacementTool;

/** What a press started (SxPlacementTool::getDragMode). */
enum SxPlacementDragMode : int
{
    SxDragCorner0 = 0, ///< corner handles 0-3: rotate and scale about the centre
    SxDragCorner1 = 1,
    SxDragCorner2 = 2,
    SxDragCorner3 = 3,
    SxDragMove = 5,
    SxDragIdle = 10,
    SxDragSticker = 12, ///< used by the sticker tools; idle here
    SxDragEdgeTop = 20,
    SxDragEdgeBottom = 21,
    SxDragEdgeRight = 22,
    SxDragEdgeLeft = 23,
    SxDragRubberBand = 50,
    SxDragEditButton = 100,
    SxDragCloseButton = 101,
    SxDragCloneButton = 102
};

using SxPlacementList = juce::Array<SxPlacement*>;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/** The owner of the placements (a layer). The tool keeps no list of its own: it asks for the list
    on every event and changes the placements in place. */
class SxPlacementToolCallback
{
public:
    /** After each drag step (`previous` the state at the last step, finished false) and at the end
        of a gesture (`previous` the state at the press, finished true). For a multi-selection
        `placement` is the tool's group box. */
    virtual void placementChanged(SxPlacementTool* tool, SxPlacement* placement, SxPlacement previous, bool finished) {}
    /** The placements in stacking order, bottom first. */
    virtual SxPlacementList getPlacements(SxPlacementTool* tool) = 0;
    /** The selection changed; the single selected placement, or null. */
    virtual void selectionChanged(SxPlacementTool* tool, SxPlacement* placement) {}
    /** True: drags and nudges render their region at once; false: they only repaint the view. */
    virtual bool shouldRenderWhileDragging(SxPlacementTool* tool) { return true; }
    /** Drawn last over the view. */
    virtual void paintPlacementOverlay(SxPlacementTool* tool, juce::Graphics& g, GenericAppDocument* document) {}
    /** Delete or Backspace. */
    virtual void deleteKeyPressed(SxPlacementTool* tool) {}
    virtual void editButtonClicked(SxPlacementTool* tool, SxPlacement* placement) {}
    /** Null when the close button of a group was pressed. */
    virtual void closeButtonClicked(SxPlacementTool* tool, SxPlacement* placement) {}
    virtual void cloneButtonClicked(SxPlacementTool* tool, SxPlacement* placement) {}
    /** The smallest size an edge-handle drag leaves, in picture pixels. */
    virtual SxPoint getMinimumSize() { return {50.0f, 50.0f}; }
};

/** Consulted after each change, in order; the first that answers true ends the chain (snapping,
    limits). */
class SxPlacementDragDelegate
{
public:
    SxPlacementTool* tool = nullptr; ///< set by SxPlacementTool::addDragDelegate

    /** A corner or edge handle changed one placement. */
    virtual bool placementResized(SxPlacement* placement, SxPlacement before) { return false; }
    /** The pointer or a nudge moved one placement. */
    virtual bool placementMoved(SxPlacement* placement, SxPlacement before) { return false; }
    /** A handle of the group box changed a multi-selection. */
    virtual bool groupResized(SxPlacementList selected, std::vector<SxPlacement> before, SxPlacement* group,
                              SxPlacement groupBefore)
    {
        return false;
    }
    /** A multi-selection was moved. */
    virtual bool groupMoved(SxPlacementList selected, std::vector<SxPlacement> before, SxPlacement* group,
                            SxPlacement groupBefore)
    {
        return false;
    }
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/** Distance between (x1, y1) and (x2, y2). */
float pointDistance(float x1, float y1, float x2, float y2);

/** Placements and dirty regions are in picture pixels; handle positions, hit radii and button
    offsets in view pixels. A point is near a handle when it lies closer than 15 view pixels.
    Message thread only. */
class SxPlacementTool : public SxTool
{
public:
    SxPlacementTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
                    const juce::Image& downImage);
    /** Placements and delegates belong to others and stay. */
    ~SxPlacementTool() override;

    // What the owner sets.
    bool showEditButton = false;                 ///< item button 1
    bool showCloseButton = false;                ///< item button 0
    bool showCloneButton = false;                ///< item button 2
    bool rubberBandEnabled = false;              ///< a press away from everything drags a selection rectangle
    bool multiSelectEnabled = true;              ///< Ctrl-click, rubber band and Ctrl+A select several
    bool groupAsFrame = false;                   ///< the group box is drawn and hit like one placement
    bool edgeHandlesEnabled = true;              ///< the four edge-midpoint handles
    bool hoverOutlineEnabled = false;            ///< outline the unselected placement under the pointer
    bool showMemberFrames = true;                ///< faint frames round the members of a multi-selection
    bool clickOutsideDeselects = false;          ///< a click on empty canvas toggles the selection
    SxPlacementToolCallback* callback = nullptr; ///< the owner; not owned

    /** Sets the group box from the selection and asks for a render of the whole picture. */
    virtual void fitGroupToSelection();
    /** Frame of `p` (when selected), with handle discs when `showHandles`. */
    virtual void paintHandles(juce::Graphics& g, float left, float top, float right, float bottom, SxPlacement* p,
                              bool showHandles, float alpha);
    virtual void paintEdgeHandles(juce::Graphics& g, float left, float top, float right, float bottom, SxPlacement* p);
    /** The rotate handle 25 view pixels beyond the bottom edge, with its stem from the centre. */
    virtual void paintRotateHandle(juce::Graphics& g, float left, float top, float right, float bottom, SxPlacement* p);
    /** The close, edit and clone icons that are shown. */
    virtual void paintItemButtons(juce::Graphics& g, float left, float top, float right, float bottom, SxPlacement* p);
    /** View position of item button 0 (close), 1 (edit) or 2 (clone). */
    virtual SxPoint getButtonPosition(SxPlacement* p, int index);
    /** Null clears the selection; toggle inverts p's flag, else p becomes the only selection. */
    virtual void selectPlacement(SxPlacement* p, bool toggle);
    /** The owner's selected placements in list order; empty without an owner. */
    virtual SxPlacementList getSelectedPlacements();
    /** Union of their bounding boxes; (0, 0, 0, 0) for none. */
    virtual SxRect getPlacementsBounds(const SxPlacementList& placements);
    /** Whether a press at this picture point (view position: the last press) would hit a
        placement, a handle or a button. */
    virtual bool isOverPlacementOrHandle(SxPoint imagePoint);
    /** Appends the delegate (not owned) and tells it its tool. */
    virtual void addDragDelegate(SxPlacementDragDelegate* delegate);

    /** On activation the group box is fitted to the selection (no render). */
    void setActive(bool active) override;
    void paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom) override;
    /** Delete / Backspace go to the owner; Ctrl+A selects all; arrows nudge the selection. */
    bool canvasKeyPressed(const juce::KeyPress& key) override;
    /** A key release while nudging starts the commit timer. */
    bool canvasKeyStateChanged(bool isKeyDown) override;
    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseMove(const juce::MouseEvent& e) override;
    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;
    void canvasMouseEnter(const juce::MouseEvent& e) override {}
    void canvasMouseExit(const juce::MouseEvent& e) override {}
    /** Timer nudgeTimerId commits a nudge sequence. */
    void timerCallback(int timerId) override;

    static constexpr int nudgeTimerId = 10081;
    static constexpr int nudgeCommitMs = 1000;
    static constexpr float nearDistance = 15.0f;

    int getDragMode() const { return dragMode; }
    int getCurrentIndex() const { return currentIndex; }
    const SxPlacement& getGroupPlacement() const { return groupPlacement; }
    SxPlacement* getHovered() const { return hovered; }
    bool isNudging() const { return nudging; }

protected:
    /** The owner's placements; empty without an owner. */
    SxPlacementList placementList();
    juce::Point<float> toView(float x, float y) const;
    juce::Point<float> toView(const SxPoint& p) const { return toView(p.x, p.y); }
    SxPoint toImage(juce::Point<float> viewPoint) const;
    float viewZoom() const;
    /** Sets the group box to the bounds of the placements (orientation 0). The Ctrl+A form puts
        the centre half a pixel up and left. */
    void fitGroupTo(const SxPlacementList& placements, bool selectAllCentre = false);
    /** Repaints the view over a picture region. */
    void repaintRegion(const SxRect& region);
    void renderNow(const SxRect& region, bool duringGesture);
    bool inList(const SxPlacementList& list, const SxPlacement* p) const;
    static bool differs(const SxPlacement& a, const SxPlacement& b);
    void callPlacementMoved(SxPlacement* p, const SxPlacement& before);
    void callPlacementResized(SxPlacement* p, const SxPlacement& before);
    void callGroup(bool resized, const SxPlacementList& selected, const std::vector<SxPlacement>& before,
                   const SxPlacement& groupBefore);
    /** Delete or Backspace without modifiers. */
    static bool isDeleteKey(const juce::KeyPress& key);
    /** The nudge of an arrow key without modifiers, or (0, 0). */
    static juce::Point<float> arrowDirection(const juce::KeyPress& key);
    /** The touch bookkeeping of every button handler: true when the placement logic should run. */
    bool singleTouchPress(const juce::MouseEvent& e);
    bool singleTouchDrag(const juce::MouseEvent& e);
    bool noTouchRelease(const juce::MouseEvent& e);

    SxPoint rubberBandCorner;
    SxPlacement groupPlacement, groupPrevious, groupAtPress;
    SxPlacement* hovered = nullptr;
    int currentIndex = 0;
    SxPoint pressImagePoint;
    SxPoint lastPointer;
    SxPoint rubberBandAnchor;
    SxPoint moveOffset;
    float lastRadius = 0.0f;
    float pressOrientation = 0.0f;
    float pressAngle = 0.0f;
    int dragMode = SxDragIdle;
    bool touchGestureActive = false;
    SxPlacement itemAtPress, itemPrevious;
    std::vector<SxTransform> pressTransforms;
    bool nudging = false;
    int nudgeRepeatCount = 0;
    std::vector<SxPlacement> nudgeSnapshots;
    SxPlacementList nudgeTargets;
    juce::Array<SxPlacementDragDelegate*> dragDelegates;

private:
    void pressSingle(const SxPlacementList& list, SxPoint p0, const juce::MouseEvent& e, bool& done);
    void pressGroup(const SxPlacementList& list, SxPoint p0, const juce::MouseEvent& e);
    void clickOnItems(const SxPlacementList& list, SxPoint p0, bool ctrl);
    void dragSingle(const SxPlacementList& list, SxPoint p, const juce::MouseEvent& e);
    void dragGroup(const SxPlacementList& selected, SxPoint p, const juce::MouseEvent& e);
    void paintGroupBox(juce::Graphics& g);
    void paintRubberBand(juce::Graphics& g);
    /** Drops nudge targets the owner no longer lists, with their snapshots. */
    void forgetVanishedNudgeTargets();
};
