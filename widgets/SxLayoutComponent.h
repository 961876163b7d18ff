#pragma once
// The scrolling container of a control panel: a scroller, an inner component inside it and one
// stacking column (SxLayoutController) in that. It keeps the inner component as tall as the
// column and passes update() to the rows it was given. Message thread only.
#include "widgets/SxLayoutController.h"
#include "widgets/SxScroller.h"

#include <memory>

class SxLayoutComponent : public SxComponent
{
public:
    /** fullWidth: the column spans the scroller's width, else it keeps side margins. scrollable:
        a vertical scroll bar when needed and drag scrolling, else neither. Builds the parts with
        rebuild(10, 10). Size the component before filling it: the column's width is taken from
        the scroller when the parts are sized (resizeParts). */
    SxLayoutComponent(bool fullWidth, bool scrollable);
    ~SxLayoutComponent() override;

    bool mFullWidth;
    /** Animates the inner component and the column when the column shrinks. */
    EaseComponentAnimator mAnimator;
    /** Every row or child given to this component that is an SxUpdateComponent, in the order
        given (duplicates stay). Not owned. */
    juce::Array<SxUpdateComponent*> mUpdateChildren;
    /** The column, a child of the inner component. */
    SxLayoutController* getController() const noexcept { return mController.get(); }
    /** The viewport, a child of this component. */
    SxScroller* getScroller() const noexcept { return mScroller.get(); }
    /** What the scroller shows. */
    SxComponent* getInside() const noexcept { return mInside.get(); }
    bool mScrollable;

    using SxComponent::addAndMakeVisible;
    /** Registers an SxUpdateComponent child for update(), then adds it as the framework does. */
    void addAndMakeVisible(juce::Component* child, int zOrder = -1) override;
    void paint(juce::Graphics&) override {}
    void resized() override {}
    // The scroller and everything in it report their mouse events here too; tab pages react.
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}
    /** Calls update() on every entry of mUpdateChildren, in order. */
    void update() override;

    /** Sizes the inner component to the scroller's width (8 less without mFullWidth) and the
        column's height + 5, and fits the column into it (5-pixel margin without mFullWidth). */
    virtual void resizeParts();
    /** Runs the column's queued visibility changes; a column that grows is resized at once, one
        that shrinks animates its new height (over milliseconds + 400). */
    virtual void applyVisibilityChanges(int milliseconds, bool restackWhenNothingQueued);
    /** Throws the old column away and builds new parts. */
    virtual void rebuild(int spacing, int topMargin);
    /** Stacks every row, then refreshSize. */
    virtual void relayout();
    /** Measures the column, then resizeParts. */
    virtual void refreshSize();

    // The column's operations; rows that are SxUpdateComponents are registered for update().
    virtual void addRow(juce::Component* component, bool keepOwnExpression);
    virtual void removeRow(juce::Component* component);
    virtual void addSizedRow(juce::Component* component, bool keepOwnExpression);
    virtual void addPairRow(juce::Component* left, juce::Component* right, bool keepOwnExpression);
    virtual void insertRowAfter(juce::Component* component, juce::Component* anchor, bool keepOwnExpression);
    virtual void insertRowBefore(juce::Component* component, juce::Component* anchor, bool keepOwnExpression);
    virtual void insertRowAtTop(juce::Component* component, bool keepOwnExpression);
    virtual void clearRows();
    virtual void setExtraSpaceBefore(juce::Component* component, int pixels);
    virtual void setExtraSpaceAfter(juce::Component* component, int pixels);

protected:
    void registerForUpdate(juce::Component* component);

private:
    /** The parts, inside out: the column leaves the inner component, the inner component the
        scroller, and the scroller this component. */
    void deleteParts();

    std::unique_ptr<SxScroller> mScroller;
    std::unique_ptr<SxComponent> mInside;
    std::unique_ptr<SxLayoutController> mController;
};
