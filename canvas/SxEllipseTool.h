#pragma once
// The ellipse tool: edits up to four ellipses that an owner keeps, drawn over the picture with a
// handle on each side and one in the centre.
#include "canvas/SxTool.h"
#include "foundation/SxEllipse.h"

#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/** The owner of the ellipses. */
class SxEllipseToolCallback
{
public:
    /** An ellipse was added, removed or edited. */
    virtual void ellipsesChanged() = 0;
    /** The owner's list; the tool edits it in place. */
    virtual std::vector<SxEllipse>& getEllipses() = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/** A press selects the ellipse under it, or grabs a handle (0 to 3 turn and stretch one radius,
    the centre or the inside moves); the owner hears of every change at the release. A click on
    empty canvas hides the outlines until the next one. Message thread only. */
class SxEllipseTool : public SxTool
{
public:
    SxEllipseTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
                  const juce::Image& downImage);

    SxEllipseToolCallback* callback = nullptr; ///< not owned
    int maxEllipses = 4;

    /** What the current press grabbed. */
    enum DragMode
    {
        dragHandle0 = 0,
        dragHandle1 = 1,
        dragHandle2 = 2,
        dragHandle3 = 3,
        dragMove = 5,
        dragIdle = 10,
        dragSelectionChanged = 12
    };
    /** Presses nearer than this (view pixels) to a handle or the centre grab it. */
    static constexpr float grabDistance = 30.0f;
    /** A handle dragged nearer than this (picture pixels) to the centre turns the ellipse only. */
    static constexpr float minimumRadius = 20.0f;

    /** Shows the outlines again when the tool is switched on or off. */
    void setActive(bool active) override;

    /** Appends the ellipse as the only selected one; nothing when the list is full. */
    void addEllipse(const SxEllipse& ellipse);
    /** Keeps the unselected ellipses and selects the first of them. The last ellipse goes only with
        `force`. */
    void removeSelectedEllipses(bool force);
    static float pointDistance(float x1, float y1, float x2, float y2);

    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;
    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseMove(const juce::MouseEvent&) override {}
    void canvasMouseEnter(const juce::MouseEvent&) override {}
    void canvasMouseExit(const juce::MouseEvent&) override {}
    void paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom) override;

    int getDragMode() const { return dragMode; }
    bool isOverlayHidden() const { return overlayHidden; }

private:
    std::vector<SxEllipse>* ellipses() const;
    juce::Point<float> toView(const SxPoint& imagePoint) const;
    /** The last selected ellipse in list order, or null. */
    SxEllipse* lastSelected() const;
    void tellOwner();

    int dragMode = dragIdle;
    SxEllipse snapshot;
    SxPoint moveOffset;
    juce::Point<float> lastPoint;
    bool overlayHidden = false;
    bool pinching = false;
    bool pressed = false;
};
