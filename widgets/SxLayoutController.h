#pragma once
// The column behind every control panel: rows stacked top to bottom at the column's full width,
// with extra space around single rows, and rows shown and hidden in an animation. Message thread
// only; the visibility steps run on timers and the animator, both ticking on the message thread.
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxComponent.h"

#include <memory>
#include <vector>

#include <vector>

class SxSlider;

/** The holder that puts two or three controls side by side in one row. */
class SxLayoutControllerCombinedComponent : public SxComponent
{
public:
    SxLayoutControllerCombinedComponent() : SxComponent() {}
};

/** Holds the rows, stacks them by rewriting their layout expressions, measures the column and
    animates rows in and out. Owns its rows as children: its destructor moves running animations
    to their end and deletes every child. A row taken out with removeRow stops being a child at
    the next layoutRows and is then no longer deleted here. */
class SxLayoutController : public juce::Component, public juce::MultiTimer
{
public:
    enum TimerIds
    {
        showTimerId = 100,
        restackShowingTimerId = 105,
        fadeInTimerId = 106,
        restackTimerId = 110,
        clearTimerId = 120
    };

    explicit SxLayoutController(int spacing);
    ~SxLayoutController() override;

    /** Space above the first row; set by the owner. */
    int mTopMargin = 0;
    /** Space between two rows. */
    int mSpacing = 0;
    /** The column's height as last laid out or measured. */
    int mContentHeight = 0;
    /** The rows in stack order; not owned here except as children. */
    juce::Array<juce::Component*> mRows;
    EaseComponentAnimator mAnimator;

    struct PendingVisibility
    {
        juce::Component::SafePointer<juce::Component> component;
        bool show = false;
    };
    /** The visibility changes queued for the next animation, in queue order. */
    std::vector<PendingVisibility> mPendingVisibility;
    int mVisibilityDuration = 300;
    juce::Array<juce::Component*> mShowing;
    juce::Array<juce::Component*> mHiding;
    /** Every component queued to be hidden since the queue was last cleared. */
    juce::Array<juce::Component*> mPendingHides;

    // Adding and removing rows. keepOwnExpression: the row keeps its own left, right and bottom
    // terms and only the top of its layout expression is rewritten.
    virtual void append(juce::Component* component);
    virtual void addRow(juce::Component* component, bool keepOwnExpression);
    /** Removes every occurrence; the row stays a child until the next layoutRows and keeps its
        settings. */
    virtual void removeRow(juce::Component* component);
    /** Sizes the row to the column's width (and 45 high when it has no height) and adds it. */
    virtual void addSizedRow(juce::Component* component, bool keepOwnExpression);
    /** Puts both controls into a new 253-wide holder row, 10 pixels apart. */
    virtual void addPairRow(juce::Component* left, juce::Component* right, bool keepOwnExpression);
    /** Puts three 24-pixel-high controls into a new 253-wide holder row. */
    virtual void addTripleRow(juce::Component* first, juce::Component* second, juce::Component* third,
                              bool keepOwnExpression);
    /** After the first occurrence of anchor; at the end when the anchor is not in the column. */
    virtual void insertRowAfter(juce::Component* component, juce::Component* anchor, bool keepOwnExpression);
    /** Before the first occurrence of anchor; at the end when the anchor is not in the column. */
    virtual void insertRowBefore(juce::Component* component, juce::Component* anchor, bool keepOwnExpression);
    virtual void insertRowAtTop(juce::Component* component, bool keepOwnExpression);
    /** Empties the column and the extra-space settings; no row is removed as a child or deleted. */
    virtual void clearRows();
    /** Pixels added above (before) or below (after, with the spacing) a row; any int. */
    virtual void setExtraSpaceBefore(juce::Component* component, int pixels);
    virtual void setExtraSpaceAfter(juce::Component* component, int pixels);
    /** The first row of that component name that is an SxSlider, or null. */
    virtual SxSlider* findSlider(const juce::String& name);
    /** The first row of that component name, or null. */
    virtual juce::Component* findRow(const juce::String& name);
    /** Stacks every row at once, re-adding each as a child; a row with alpha 0 takes no room. */
    virtual void layoutRows();
    /** Measures the column into mContentHeight (rows queued to be hidden are skipped when asked);
        nested layout components are resized on the way. */
    virtual void measureRows(bool skipPendingHides);

    int getExtraSpaceBefore(juce::Component* component) const;
    int getExtraSpaceAfter(juce::Component* component) const;
    bool keepsOwnExpression(juce::Component* component) const;

    /** Queues a row to be shown or hidden by the next applyVisibilityChanges. A change that would
        alter nothing on screen is not queued; a row to be hidden always enters mPendingHides. */
    void queueVisibility(juce::Component* component, bool show);
    void clearPendingVisibility();
    /** Runs the queued changes over `milliseconds` (5 or less: at once): hidden rows fade out,
        the column restacks, shown rows fade in, then the queue is cleared. With nothing queued,
        restacks only when asked. */
    void applyVisibilityChanges(int milliseconds, bool restackWhenNothingQueued);
    /** Moves the rows that stay visible to their stacked places without removing any child. */
    void animateToLayout(int milliseconds, EasingType curve);

    void timerCallback(int timerId) override;

    /** Per-row settings, keyed by a serial number that each row receives on its first use and
        that no later component can receive again (an address could be reused by a new row). */
    juce::NamedValueSet mExtraBefore;
    juce::NamedValueSet mExtraAfter;
    juce::NamedValueSet mKeepOwnExpression;
    juce::NamedValueSet mAppended;

private:
    void addKeepOwn(juce::Component* component, bool keepOwnExpression);
    /** A new holder row of the controls' height, kept in mHolders. */
    juce::Component* addHolder(const juce::Array<juce::Component*>& controls);
    int phase() const;

    /** The holder rows of pair and triple rows, which the column made itself. */
    std::vector<std::unique_ptr<SxLayoutControllerCombinedComponent>> mHolders;
};

/** True when the component is visible with an alpha above 0. */
bool isShownInColumn(const juce::Component& component);
