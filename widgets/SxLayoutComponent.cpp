/*
 * Wraps a stacking column in a viewport and keeps the nested sizes of scroller, inner component
 * and column in step. Rows are passed on to the column, and those that can be updated are also
 * noted in mUpdateChildren, which update() walks. Adding, inserting or removing a row only changes
 * lists; relayout() must follow to place the rows and fit the heights. The scroller follows this
 * component's size through its expression, but resized() does nothing for the inner parts, so a
 * new width needs refreshSize() or relayout().
 */
#include "widgets/SxLayoutComponent.h"

SxLayoutComponent::SxLayoutComponent(bool fullWidth, bool scrollable)
    : SxComponent(), mFullWidth(fullWidth), mScrollable(scrollable)
{
    // Called from a constructor, this reaches this class's own rebuild(), not an override in a
    // subclass.
    rebuild(10, 10);
}

SxLayoutComponent::~SxLayoutComponent()
{
    mAnimator.cancelAllAnimations(false);
    deleteParts();
}

void SxLayoutComponent::deleteParts()
{
    // The column goes first and deletes the rows stacked in it. The scroller then lets go of the
    // inner component before that one is destroyed, because mInside owns it and the scroller does
    // not.
    mController.reset();
    if (mScroller != nullptr)
        mScroller->setViewedComponent(nullptr, false);
    mInside.reset();
    mScroller.reset();
}

void SxLayoutComponent::registerForUpdate(juce::Component* component)
{
    if (auto* updatable = dynamic_cast<SxUpdateComponent*>(component))
        mUpdateChildren.add(updatable);
}

void SxLayoutComponent::addAndMakeVisible(juce::Component* child, int zOrder)
{
    registerForUpdate(child);
    SxComponent::addAndMakeVisible(child, zOrder);
}

void SxLayoutComponent::update()
{
    for (auto* child : mUpdateChildren)
        child->update();
}

//==============================================================================
void SxLayoutComponent::rebuild(int spacing, int topMargin)
{
    mAnimator.cancelAllAnimations(false);
    deleteParts();
    // The list may still point at rows that the old column has just deleted.
    mUpdateChildren.clear();

    mScroller = std::make_unique<SxScroller>("SxLayoutComponentScroller");
    mScroller->addMouseListener(this, true);
    mScroller->setInterceptsMouseClicks(true, true);
    addAndMakeVisible(mScroller.get(), -1);
    sx::setBounds(*mScroller, "0, 0, left + parent.width, top +parent.height");
    mScroller->setScrollBarsShown(true, false);
    mScroller->setScrollBarThickness(10);
    mScroller->mHorizontalDrag = false;
    if (!mScrollable)
    {
        mScroller->setScrollBarsShown(false, false);
        mScroller->mDragScrollEnabled = false;
    }

    mInside = std::make_unique<SxComponent>("SxLayoutComponentScrollerInsideComponent");
    mScroller->setViewedComponent(mInside.get(), false);
    mInside->addMouseListener(mScroller.get(), true);

    mController = std::make_unique<SxLayoutController>(spacing);
    mController->mTopMargin = topMargin;
    mInside->addAndMakeVisible(mController.get(), -1);

    // Without rows the column measures just its top margin, so rebuild(10, 10) leaves the inner
    // component 15 pixels high.
    refreshSize();
}

void SxLayoutComponent::resizeParts()
{
    if (mScroller == nullptr)
        return;
    // A positioner left in place could overrule the plain bounds set below.
    sx::setPositioner(*mInside, nullptr);
    sx::setPositioner(*mController, nullptr);
    const int height = mController->mContentHeight + 5;
    if (mFullWidth)
    {
        mInside->setSize(mScroller->getWidth(), height);
        mController->setBounds(0, 0, mInside->getWidth(), mInside->getHeight());
    }
    else
    {
        // With a scroller 300 wide the inner component gets 292 and the column 279, from x = 5 to
        // 284, which leaves 8 pixels on its right.
        mInside->setSize(mScroller->getWidth() - 8, height);
        mController->setBounds(5, 0, mInside->getWidth() - 13, mInside->getHeight());
    }
}

void SxLayoutComponent::relayout()
{
    mController->layoutRows();
    refreshSize();
}

void SxLayoutComponent::refreshSize()
{
    mController->measureRows(true);
    resizeParts();
}

void SxLayoutComponent::applyVisibilityChanges(int milliseconds, bool restackWhenNothingQueued)
{
    // Jumps an earlier shrink to its end, so the comparison below sees settled heights.
    mAnimator.cancelAllAnimations(true);
    mController->applyVisibilityChanges(milliseconds, restackWhenNothingQueued);
    if (mScroller == nullptr)
        return;
    // Rows queued to hide are left out, so this is the height after the change, although they may
    // still be fading on screen.
    mController->measureRows(true);
    sx::setPositioner(*mInside, nullptr);
    sx::setPositioner(*mController, nullptr);

    const int height = mController->mContentHeight + 5;
    if (mInside->getHeight() < height || milliseconds == 0)
    {
        refreshSize(); // the column grows at once
        return;
    }

    // The column shrinks: widths at once, heights in an animation.
    if (mFullWidth)
    {
        mInside->setSize(mScroller->getWidth(), mInside->getHeight());
        mController->setBounds(0, 0, mInside->getWidth(), mController->getHeight());
    }
    else
    {
        mInside->setSize(mScroller->getWidth() - 8, mInside->getHeight());
        mController->setBounds(5, 0, mInside->getWidth() - 13, mController->getHeight());
    }
    // A column of 500 that ends at 300 starts from 500, so rows still fading out are not cut off
    // at once; with 400 milliseconds the shrink takes 800.
    const int duration = milliseconds + 400;
    mAnimator.animateComponent(mInside.get(), {mInside->getX(), mInside->getY(), mInside->getWidth(), height}, 1.0f,
                               duration, false, 0.5, 0.5, 9);
    mAnimator.animateComponent(mController.get(),
                               {mController->getX(), mController->getY(), mController->getWidth(), height}, 1.0f,
                               duration, false, 0.5, 0.5, 9);
}

//==============================================================================
void SxLayoutComponent::addRow(juce::Component* component, bool keepOwnExpression)
{
    registerForUpdate(component);
    mController->addRow(component, keepOwnExpression);
}

void SxLayoutComponent::removeRow(juce::Component* component)
{
    // Both lists drop the row, but it stays a child of the column until the next layoutRows();
    // from then on the column no longer deletes it.
    if (auto* updatable = dynamic_cast<SxUpdateComponent*>(component))
        mUpdateChildren.removeAllInstancesOf(updatable);
    mController->removeRow(component);
}

void SxLayoutComponent::addSizedRow(juce::Component* component, bool keepOwnExpression)
{
    registerForUpdate(component);
    mController->addSizedRow(component, keepOwnExpression);
}

void SxLayoutComponent::addPairRow(juce::Component* left, juce::Component* right, bool keepOwnExpression)
{
    // The column's row will be a holder, so the two controls are registered one by one to get
    // update() themselves.
    registerForUpdate(left);
    registerForUpdate(right);
    mController->addPairRow(left, right, keepOwnExpression);
}

void SxLayoutComponent::insertRowAfter(juce::Component* component, juce::Component* anchor, bool keepOwnExpression)
{
    registerForUpdate(component);
    mController->insertRowAfter(component, anchor, keepOwnExpression);
}

void SxLayoutComponent::insertRowBefore(juce::Component* component, juce::Component* anchor, bool keepOwnExpression)
{
    registerForUpdate(component);
    mController->insertRowBefore(component, anchor, keepOwnExpression);
}

void SxLayoutComponent::insertRowAtTop(juce::Component* component, bool keepOwnExpression)
{
    registerForUpdate(component);
    mController->insertRowAtTop(component, keepOwnExpression);
}

void SxLayoutComponent::clearRows()
{
    mController->clearRows();
}

void SxLayoutComponent::setExtraSpaceBefore(juce::Component* component, int pixels)
{
    mController->setExtraSpaceBefore(component, pixels);
}

void SxLayoutComponent::setExtraSpaceAfter(juce::Component* component, int pixels)
{
    mController->setExtraSpaceAfter(component, pixels);
}
