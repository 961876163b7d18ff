/*
 * Stacks rows from top to bottom and moves them when some are shown or hidden. layoutRows() places
 * everything at once, while measureRows() adds up heights without moving this column's rows.
 * Visibility changes are gathered by queueVisibility() and carried out by
 * applyVisibilityChanges(), whose later steps (restack, fade in, clear the queue) follow one
 * another through timerCallback(). Settings of a row sit in value sets keyed by a serial stored on
 * the row, so they survive its removal and return. Rows that are children of the column when it is
 * destroyed are deleted with it.
 */
#include "widgets/SxLayoutController.h"

#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"

namespace
{
const juce::Identifier rowSerialKey("sxLayoutRowSerial");

// The key of a row's settings: a serial number kept on the row itself. A new component never
// inherits the settings of a deleted one, even when it is built at the same address.
juce::Identifier rowKey(juce::Component& component)
{
    static juce::int64 lastSerial = 0;
    auto& properties = component.getProperties();
    // The counter is shared by all columns, starts at 1 and is turned into hex, so the 26th row to
    // need a key gets "1a".
    if (!properties.contains(rowSerialKey))
        properties.set(rowSerialKey, ++lastSerial);
    return juce::Identifier(juce::String::toHexString((juce::int64)properties[rowSerialKey]));
}

int readSetting(const juce::NamedValueSet& set, juce::Component* component)
{
    // A row without a serial has had no setting written, so the answer is 0 and reading does not
    // hand out a serial.
    if (component == nullptr || !component->getProperties().contains(rowSerialKey))
        return 0;
    return (int)set[rowKey(*component)];
}

void writeSetting(juce::NamedValueSet& set, juce::Component* component, int value)
{
    if (component != nullptr)
        set.set(rowKey(*component), value);
}

// The expression's comma-separated parts, each with its own blanks.
juce::StringArray splitAtCommas(const juce::String& text)
{
    // Commas within brackets split too, so an expression with a call such as max(a, b) yields more
    // than four parts, and layoutRows() then leaves it unchanged.
    juce::StringArray parts;
    int start = 0;
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == ',')
        {
            parts.add(text.substring(start, i));
            start = i + 1;
        }
    }
    parts.add(text.substring(start));
    return parts;
}

void sizeEmptyRow(juce::Component& row)
{
    if (row.getHeight() == 0)
        sx::setSize(row, row.getWidth(), 45);
}
} // namespace

// Both tests are needed: a finished fade leaves a row invisible, while an immediate hide leaves it
// visible with alpha 0.
bool isShownInColumn(const juce::Component& component)
{
    return component.isVisible() && component.getAlpha() > 0.0f;
}

SxLayoutController::SxLayoutController(int spacing) : mSpacing(spacing)
{
}

SxLayoutController::~SxLayoutController()
{
    // Timers and animations stop first, as both act on rows. The holders are owned by mHolders but
    // can be children too; destroying them here takes them out of the child list, so
    // deleteChildren() does not delete them a second time.
    for (int id : {showTimerId, restackShowingTimerId, fadeInTimerId, restackTimerId, clearTimerId})
        stopTimer(id);
    mAnimator.cancelAllAnimations(true);
    for (auto& holder : mHolders)
        holder->setPositioner(nullptr);
    mHolders.clear(); // with the controls inside them
    sx::deleteChildren(*this);
}

//==============================================================================
int SxLayoutController::getExtraSpaceBefore(juce::Component* component) const
{
    return readSetting(mExtraBefore, component);
}

int SxLayoutController::getExtraSpaceAfter(juce::Component* component) const
{
    return readSetting(mExtraAfter, component);
}

bool SxLayoutController::keepsOwnExpression(juce::Component* component) const
{
    return readSetting(mKeepOwnExpression, component) != 0;
}

void SxLayoutController::addKeepOwn(juce::Component* component, bool keepOwnExpression)
{
    if (keepOwnExpression)
        writeSetting(mKeepOwnExpression, component, 1);
}

void SxLayoutController::append(juce::Component* component)
{
    mRows.add(component);
    writeSetting(mAppended, component, 1);
}

void SxLayoutController::addRow(juce::Component* component, bool keepOwnExpression)
{
    mRows.add(component);
    addKeepOwn(component, keepOwnExpression);
}

void SxLayoutController::removeRow(juce::Component* component)
{
    mRows.removeAllInstancesOf(component);
}

void SxLayoutController::addSizedRow(juce::Component* component, bool keepOwnExpression)
{
    sx::setPositioner(*component, nullptr);
    if (component->getHeight() == 0)
        sx::setSize(*component, getWidth(), 45);
    sx::setSize(*component, getWidth(), component->getHeight());
    addRow(component, keepOwnExpression);
}

juce::Component* SxLayoutController::addHolder(const juce::Array<juce::Component*>& controls)
{
    mHolders.push_back(std::make_unique<SxLayoutControllerCombinedComponent>());
    auto* holder = mHolders.back().get();
    // The holder is as tall as its tallest control: heights of 27 and 53 give 53.
    int height = 0;
    for (auto* control : controls)
        height = juce::jmax(height, control->getHeight());
    holder->setSize(253, height);
    return holder;
}

void SxLayoutController::addPairRow(juce::Component* left, juce::Component* right, bool keepOwnExpression)
{
    auto* holder = addHolder({left, right});
    const int leftHeight = left->getHeight();
    const int rightHeight = right->getHeight();
    sx::addAndMakeVisible(*holder, left, -1);
    // In a holder 300 wide the left control ends at 145 and the right one runs from 155 to 300, a
    // gap of 10.
    sx::setBounds(*left, juce::String::formatted("0, 0, left + (parent.width/2) - 5, top + %d", leftHeight));
    sx::addAndMakeVisible(*holder, right, -1);
    sx::setBounds(
        *right, juce::String::formatted("(parent.width/2) + 5, 0, left + parent.width - left, top + %d", rightHeight));
    addRow(holder, keepOwnExpression);
}

void SxLayoutController::addTripleRow(juce::Component* first, juce::Component* second, juce::Component* third,
                                      bool keepOwnExpression)
{
    auto* holder = addHolder({first, second, third});
    sx::addAndMakeVisible(*holder, first, -1);
    sx::addAndMakeVisible(*holder, second, -1);
    sx::addAndMakeVisible(*holder, third, -1);
    // At a width of 300 the controls span 0 to 105, 105 to 200 and 200 to 300, each 34 high from y
    // = 10 whatever height it had before.
    sx::setBounds(*first, "0, 10, left + parent.width - (parent.width / 3 * 2) + 5, top + 34");
    sx::setBounds(*second, "5 + (parent.width / 3), 10, left + parent.width - 5 - (parent.width / 3 * 2), top +\t34");
    sx::setBounds(*third, "(parent.width / 3 * 2), 10, left + parent.width - (parent.width / 3 * 2), top + 34");
    addRow(holder, keepOwnExpression);
}

void SxLayoutController::insertRowAfter(juce::Component* component, juce::Component* anchor, bool keepOwnExpression)
{
    addKeepOwn(component, keepOwnExpression);
    // An unknown anchor, for example a control inside a pair row's holder, puts the row at the
    // end.
    const int index = mRows.indexOf(anchor);
    if (index < 0)
        mRows.add(component);
    else
        mRows.insert(index + 1, component);
}

void SxLayoutController::insertRowBefore(juce::Component* component, juce::Component* anchor, bool keepOwnExpression)
{
    addKeepOwn(component, keepOwnExpression);
    const int index = mRows.indexOf(anchor);
    if (index < 0)
        mRows.add(component);
    else
        mRows.insert(index, component);
}

void SxLayoutController::insertRowAtTop(juce::Component* component, bool keepOwnExpression)
{
    addKeepOwn(component, keepOwnExpression);
    mRows.insert(0, component);
}

void SxLayoutController::clearRows()
{
    // Old rows that were stacked remain children of the column until the next layoutRows(), and
    // are deleted with the column if it goes first. Holders live in mHolders until the destructor.
    mRows.clear();
    mExtraBefore.clear();
    mExtraAfter.clear();
}

void SxLayoutController::setExtraSpaceBefore(juce::Component* component, int pixels)
{
    writeSetting(mExtraBefore, component, pixels);
}

void SxLayoutController::setExtraSpaceAfter(juce::Component* component, int pixels)
{
    writeSetting(mExtraAfter, component, pixels);
}

SxSlider* SxLayoutController::findSlider(const juce::String& name)
{
    // A row of the same name that is no slider is passed over. Controls inside holders are not
    // rows and are not found.
    for (auto* row : mRows)
        if (row->getName() == name)
            if (auto* slider = dynamic_cast<SxSlider*>(row))
                return slider;
    return nullptr;
}

juce::Component* SxLayoutController::findRow(const juce::String& name)
{
    for (auto* row : mRows)
        if (row->getName() == name)
            return row;
    return nullptr;
}

//==============================================================================
void SxLayoutController::layoutRows()
{
    // Drops the children without deleting them. A row taken out of mRows thus leaves the column
    // here, and unless it is a holder the column no longer deletes it.
    removeAllChildren();
    mContentHeight = 0;
    measureRows(true);

    // With a top margin and spacing of 10, two rows of 53 land at y = 10 and 73 and the content
    // ends at 126, as the last row adds no spacing.
    int y = mTopMargin;
    const int count = mRows.size();
    for (int i = 0; i < count; ++i)
    {
        auto* row = mRows.getUnchecked(i);
        const int start = y;
        addAndMakeVisible(row, -1);
        y += getExtraSpaceBefore(row);
        row->setTopLeftPosition(0, y);

        const auto expression = sx::boundsExpression(*row);
        if (keepsOwnExpression(row) && expression.isNotEmpty())
        {
            const auto parts = splitAtCommas(expression);
            // Just the top is rewritten; the other three parts keep the row's own terms.
            if (parts.size() == 4)
                sx::setBounds(*row, parts[0] + ", " + juce::String(y) + ", " + parts[2] + ", " + parts[3]);
        }
        else
        {
            sx::setPositioner(*row, nullptr);
            sizeEmptyRow(*row);
            sx::setBounds(*row, juce::String::formatted("0, %d, left + parent.width, top + %d", y, row->getHeight()));
        }

        y += row->getHeight();
        if (i < count - 1)
            y += mSpacing + getExtraSpaceAfter(row);
        if (row->getAlpha() == 0.0f)
            y = start; // a fully transparent row takes no room
    }
    mContentHeight = y;
}

void SxLayoutController::measureRows(bool skipPendingHides)
{
    int h = mTopMargin;
    mContentHeight = 0;
    const int count = mRows.size();
    for (int i = 0; i < count; ++i)
    {
        auto* row = mRows.getUnchecked(i);
        // The spacing of a skipped row is skipped as well. With margin and spacing of 10, rows of
        // 40, 60 and 50 measure 180, but 110 while the middle one is queued to hide.
        if (skipPendingHides && mPendingHides.contains(row))
            continue;
        h += getExtraSpaceBefore(row);
        if (auto* layout = dynamic_cast<SxLayoutComponent*>(row))
        {
            // A nested panel counts with the height its rows need, not its present one; a panel
            // without rows counts with its own height.
            if (layout->getController() != nullptr && !layout->getController()->mRows.isEmpty())
            {
                layout->refreshSize();
                h += layout->getController()->mContentHeight;
            }
            else
            {
                h += layout->getHeight();
            }
        }
        else if (auto* column = dynamic_cast<SxLayoutController*>(row))
        {
            column->measureRows(true);
            h += column->mContentHeight;
        }
        else
        {
            h += row->getHeight();
        }
        if (i < count - 1)
            h += mSpacing + getExtraSpaceAfter(row);
    }
    mContentHeight = h;
}

//==============================================================================
void SxLayoutController::queueVisibility(juce::Component* component, bool show)
{
    if (component == nullptr)
        return;
    // Noted even for a row that is hidden already, so that measureRows() can leave it out;
    // mPendingVisibility takes only real changes. Nothing moves before applyVisibilityChanges().
    if (!show)
        mPendingHides.add(component);
    const bool shown = isShownInColumn(*component);
    if (shown != show)
        mPendingVisibility.push_back({component, show});
}

void SxLayoutController::clearPendingVisibility()
{
    mPendingVisibility.clear();
    mPendingHides.clear();
}

int SxLayoutController::phase() const
{
    // The delay between timer steps: 200 gives 200, but 400 gives 150. From 300 on, the next step
    // comes 250 milliseconds before the full duration is over, so the animations overlap.
    return mVisibilityDuration < 300 ? mVisibilityDuration : mVisibilityDuration - 250;
}

void SxLayoutController::applyVisibilityChanges(int milliseconds, bool restackWhenNothingQueued)
{
    // A step still due from an earlier call must not act on the new queue.
    for (int id : {showTimerId, restackShowingTimerId, fadeInTimerId, restackTimerId, clearTimerId})
        stopTimer(id);
    mVisibilityDuration = milliseconds;
    const int p = phase();

    if (mPendingVisibility.empty())
    {
        if (restackWhenNothingQueued)
            startTimer(restackTimerId, p);
        return;
    }

    mShowing.clear();
    mHiding.clear();
    for (auto& entry : mPendingVisibility)
    {
        auto* component = entry.component.getComponent();
        if (component == nullptr)
            continue;
        const bool shown = isShownInColumn(*component);
        if (entry.show && !shown)
        {
            mShowing.add(component);
            // Starts transparent, so the row takes its place unseen and then fades in from
            // nothing.
            component->setAlpha(0.0f);
        }
        else if (!entry.show && shown)
        {
            mHiding.add(component);
        }
    }

    if (milliseconds <= 5)
    {
        for (auto& entry : mPendingVisibility)
        {
            if (auto* component = entry.component.getComponent())
            {
                component->setAlpha(entry.show ? 1.0f : 0.0f);
                // A row hidden earlier by a fade is invisible as well as transparent; shown
                // again it must be visible, or it would only leave an empty gap.
                if (entry.show)
                    component->setVisible(true);
            }
        }
        // The alphas are set first because animateToLayout() goes by them when it decides which
        // rows take room.
        animateToLayout(0, 9);
        return;
    }

    if (!mHiding.isEmpty())
        for (auto& entry : mPendingVisibility)
            if (!entry.show)
                mAnimator.fadeOut(entry.component.getComponent(), milliseconds);

    // With 400 milliseconds and both kinds queued, rows restack at 350, the new ones start to fade
    // in at 500 and the queue is cleared at 650. With nothing to hide the restack starts after 1
    // millisecond; with nothing to show it starts at 155.
    if (!mShowing.isEmpty())
        startTimer(restackShowingTimerId, mHiding.isEmpty() ? 1 : milliseconds - 50);
    else
        startTimer(restackTimerId, p + 5);
}

void SxLayoutController::animateToLayout(int milliseconds, EasingType curve)
{
    mContentHeight = 0;
    measureRows(true);
    int y = mTopMargin;

    for (auto* row : mRows)
    {
        if (dynamic_cast<SxLayoutControllerCombinedComponent*>(row) != nullptr)
        {
            // A holder takes room while a control in it is shown and none is about to hide, or
            // when one is about to appear.
            bool anyShown = false, anyHiding = false, anyShowing = false;
            for (auto* child : row->getChildren())
            {
                anyShown = anyShown || isShownInColumn(*child);
                anyHiding = anyHiding || mHiding.contains(child);
                anyShowing = anyShowing || mShowing.contains(child);
            }
            if (!((anyShown && !anyHiding) || anyShowing))
                continue;
        }
        // Rows on their way out are skipped without adding to y, so the rows below close the gap.
        const bool takesPart = (isShownInColumn(*row) && !mHiding.contains(row)) || mShowing.contains(row);
        if (!takesPart)
            continue;

        y += getExtraSpaceBefore(row);
        juce::Rectangle<int> target;
        if (keepsOwnExpression(row) && sx::boundsExpression(*row).isNotEmpty())
        {
            target = {row->getX(), y, row->getWidth(), row->getHeight()};
        }
        else
        {
            sx::setPositioner(*row, nullptr);
            sizeEmptyRow(*row);
            const int width = row->getParentComponent() != nullptr ? row->getParentComponent()->getWidth() : 0;
            target = {0, y, width, row->getHeight()};
        }

        // Passing the present alpha keeps the move from changing it: rows about to be shown travel
        // transparent and fade in afterwards.
        if (milliseconds <= 5)
            row->setBounds(target);
        else
            mAnimator.animateComponent(row, target, row->getAlpha(), milliseconds, false, 0.5, 0.5, curve);

        y += row->getHeight() + getExtraSpaceAfter(row) + mSpacing;
    }
    mContentHeight = y;
}

void SxLayoutController::timerCallback(int timerId)
{
    // JUCE timers repeat until stopped, so this makes each step run once.
    stopTimer(timerId);
    switch (timerId)
    {
    case restackShowingTimerId:
        animateToLayout(mVisibilityDuration, 10);
        startTimer(fadeInTimerId, phase());
        break;
    case fadeInTimerId:
        for (auto& entry : mPendingVisibility)
        {
            if (!entry.show)
                continue;
            auto* component = entry.component.getComponent();
            if (component == nullptr)
                continue;
            if (mVisibilityDuration <= 0)
                component->setAlpha(1.0f);
            else
                mAnimator.fadeIn(component, mVisibilityDuration);
        }
        startTimer(clearTimerId, phase());
        break;
    case restackTimerId:
        animateToLayout(mVisibilityDuration, 9);
        startTimer(clearTimerId, phase());
        break;
    case clearTimerId:
        // Up to this point measureRows(true) goes on leaving out the rows queued to hide.
        clearPendingVisibility();
        break;
    default:
        break;
    }
}
