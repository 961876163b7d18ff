#include "widgets/SxCallOutBox.h"

#include "widgets/SxAppHost.h"

#include <limits>
#include <vector>

namespace
{
constexpr float cornerSize = 9.0f;
constexpr float arrowBaseHalfWidth = SxCallOutBox::arrowSize * 0.7f;
/** How far from the box's corners along a side the arrow's tip must lie to be drawn: the bubble
    leaves out an arrow whose base would run into a rounded corner. */
constexpr float arrowReach = SxCallOutBox::arrowSize - 0.5f + cornerSize + arrowBaseHalfWidth;

enum class Side
{
    below,
    right,
    left,
    above
};
} // namespace

SxCallOutBox::SxCallOutBox(juce::Component& content, juce::Rectangle<int> targetArea, juce::Component* parent,
                           bool verticalOnly)
    : juce::ComponentMovementWatcher(this), mContent(content), mVerticalOnly(verticalOnly)
{
    juce::Component::addAndMakeVisible(mContent);
    setWantsKeyboardFocus(true);
    if (parent != nullptr)
    {
        parent->addChildComponent(this);
        updatePosition(targetArea, parent->getLocalBounds());
    }
    else
    {
        updatePosition(targetArea, juce::Desktop::getInstance().getDisplays().getTotalBounds(true));
        addToDesktop(juce::ComponentPeer::windowIsTemporary);
    }
    setVisible(true);
}

SxCallOutBox::~SxCallOutBox()
{
    // The creator owns the content: take it out before the base deletes the children.
    if (mContent.getParentComponent() == this)
        removeChildComponent(&mContent);
}

void SxCallOutBox::updatePosition(juce::Rectangle<int> targetArea, juce::Rectangle<int> availableArea)
{
    mTargetArea = targetArea;
    const int width = mContent.getWidth() + borderSize * 2;
    const int height = mContent.getHeight() + borderSize * 2;
    const auto target = targetArea.toFloat();

    std::vector<Side> sides{Side::below, Side::right, Side::left, Side::above};
    if (mVerticalOnly)
        sides = {Side::below, Side::above};

    float best = std::numeric_limits<float>::max();
    juce::Rectangle<int> bestBounds;
    juce::Point<float> bestTip;
    for (auto side : sides)
    {
        // The arrow tip touches the middle of the target's side; the box is centred on it and then
        // slid along that side to stay inside the available area.
        juce::Point<float> tip;
        juce::Rectangle<int> box(width, height);
        switch (side)
        {
        case Side::below:
            tip = {target.getCentreX(), target.getBottom()};
            box.setPosition((int)(tip.x - width * 0.5f), (int)tip.y);
            break;
        case Side::above:
            tip = {target.getCentreX(), target.getY()};
            box.setPosition((int)(tip.x - width * 0.5f), (int)tip.y - height);
            break;
        case Side::right:
            tip = {target.getRight(), target.getCentreY()};
            box.setPosition((int)tip.x, (int)(tip.y - height * 0.5f));
            break;
        case Side::left:
            tip = {target.getX(), target.getCentreY()};
            box.setPosition((int)tip.x - width, (int)(tip.y - height * 0.5f));
            break;
        }
        const auto wanted = box;
        box = box.constrainedWithin(availableArea);
        // Moving the box away from the target (or onto it) costs more than sliding it sideways.
        const bool vertical = side == Side::below || side == Side::above;
        const float across =
            vertical ? (float)std::abs(box.getY() - wanted.getY()) : (float)std::abs(box.getX() - wanted.getX());
        const float along =
            vertical ? (float)std::abs(box.getX() - wanted.getX()) : (float)std::abs(box.getY() - wanted.getY());
        float cost = along + across * 10.0f;
        if (box.intersects(targetArea))
            cost += 1000.0f;
        // Near a corner of the box the bubble leaves the arrow out: the tip moves along the target's
        // side to where an arrow can be drawn, and a side with no such place costs more.
        const float boxStart = vertical ? (float)box.getX() : (float)box.getY();
        const float boxEnd = vertical ? (float)box.getRight() : (float)box.getBottom();
        const float drawableStart = std::max(boxStart + arrowReach, vertical ? target.getX() : target.getY());
        const float drawableEnd =
            std::min(boxEnd - arrowReach - 0.5f, vertical ? target.getRight() : target.getBottom());
        if (drawableStart <= drawableEnd)
        {
            auto& tipAlong = vertical ? tip.x : tip.y;
            tipAlong = juce::jlimit(drawableStart, drawableEnd, tipAlong);
        }
        else
        {
            cost += 500.0f;
        }
        if (cost < best)
        {
            best = cost;
            bestBounds = box;
            bestTip = tip;
        }
    }
    setBounds(bestBounds);
    mContent.setTopLeftPosition(borderSize, borderSize);
    // The tip stays on the box's edge even where the box had to be moved off the target; on the
    // right and bottom edges it sits half a pixel inside, where the bubble still draws an arrow.
    mArrowTip = bestTip - bestBounds.getPosition().toFloat();
    mArrowTip.x = juce::jlimit(0.0f, (float)width - 0.5f, mArrowTip.x);
    mArrowTip.y = juce::jlimit(0.0f, (float)height - 0.5f, mArrowTip.y);
    repaint();
}

juce::Path SxCallOutBox::outline() const
{
    const auto body = getLocalBounds().toFloat().reduced(arrowSize - 0.5f);
    juce::Path path;
    path.addBubble(body, getLocalBounds().toFloat(), mArrowTip, cornerSize, arrowBaseHalfWidth);
    return path;
}

void SxCallOutBox::paint(juce::Graphics& g)
{
    const auto path = outline();
    g.setColour(juce::Colour(0xff3a3a3a).withAlpha(mFillAlpha));
    g.fillPath(path);
    g.setColour(juce::Colour(0xccffffff));
    g.strokePath(path, juce::PathStrokeType(2.0f));
}

bool SxCallOutBox::hitTest(int x, int y)
{
    return outline().contains((float)x, (float)y);
}

void SxCallOutBox::childBoundsChanged(juce::Component* child)
{
    if (child == &mContent && getParentComponent() != nullptr)
        updatePosition(mTargetArea, getParentComponent()->getLocalBounds());
}

bool SxCallOutBox::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    dismiss();
    return true;
}

void SxCallOutBox::inputAttemptWhenModal()
{
    sx::whenMouseReleased(*this, [this] { inputAttemptOutsideModal(); });
}

void SxCallOutBox::inputAttemptOutsideModal()
{
    dismiss();
}

void SxCallOutBox::dismiss()
{
    mDismissed = true;
    auto* host = SxAppHost::getInstance();
    if (host != nullptr && host->isQuitRequested())
        return;
    if (host != nullptr)
    {
        try
        {
            host->removeModalChild(this);
        }
        catch (...)
        {
            // The box closes even when the application cannot update its modal state.
        }
    }
    else if (isCurrentlyModal(false))
        exitModalState(0);
    setVisible(false);
    if (auto* owner = std::exchange(mOwner, nullptr))
        owner->controlChanged(this); // may delete this box
}

void SxCallOutBox::componentVisibilityChanged()
{
    if (!isShowing() && !mDismissed)
        dismiss();
}
