#pragma once
// The placement tool for one item edited about its centre (the signature).
#include "canvas/SxPlacementTool.h"

/** The placement tool for a layer that places one item edited about its centre (the signature):
    a press near a corner rotates and scales, a press inside moves. A multi-selection falls back to
    the plain placement tool's gestures. Nudges commit 1500 ms after the last key release. */
class SxCenterResizePlacementTool : public SxPlacementTool
{
public:
    SxCenterResizePlacementTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
                                const juce::Image& downImage);

    bool notifyWhileDragging = false; ///< placementChanged(..., false) on every drag step and nudge
    bool keepCentreInImage = true;    ///< a move that would put the centre off the picture is refused

    static constexpr int nudgeCommitMs = 1500;

    /** On activation and deactivation alike the first placement becomes the selection. */
    void setActive(bool active) override;
    bool canvasKeyPressed(const juce::KeyPress& key) override;
    bool canvasKeyStateChanged(bool isKeyDown) override;
    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;
    void paintEdgeHandles(juce::Graphics& g, float left, float top, float right, float bottom, SxPlacement* p) override
    {
    }
    void paintRotateHandle(juce::Graphics& g, float left, float top, float right, float bottom, SxPlacement* p) override
    {
    }
    /** An extra overlay hook for subclasses; draws nothing here. */
    virtual void paintExtraHandles(juce::Graphics& g, float left, float top, float right, float bottom, SxPlacement* p)
    {
    }
    void timerCallback(int timerId) override;

    SxPlacement* getCurrentPlacement() const { return currentPlacement; }
    int getDragState() const { return dragState; }

private:
    bool isMultiSelection();
    /** currentPlacement, or null when the owner no longer lists it. */
    SxPlacement* liveCurrentPlacement(const SxPlacementList& list);

    SxPlacement* currentPlacement = nullptr;
    SxPlacement placementSnapshot;
    int dragState = 0; ///< 0 none, 1 move, 2 rotate and scale
    SxPoint pressPoint;
};
