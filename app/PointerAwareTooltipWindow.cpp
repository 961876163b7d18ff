/*
 * While a tip is visible, a timer calls passMissedLeave, which looks for a pointer that has left
 * the application's windows and reports its real position to the window still counted as under it.
 * When the tip is hidden, the timer stops and redrawBelow repaints the windows it covered.
 */
#include "app/PointerAwareTooltipWindow.h"

PointerAwareTooltipWindow::PointerAwareTooltipWindow(int millisecondsBeforeTipAppears)
    : juce::TooltipWindow(nullptr, millisecondsBeforeTipAppears)
{
}

bool PointerAwareTooltipWindow::passMissedLeave()
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* under = source.getComponentUnderMouse();
    auto* peer = under != nullptr ? under->getPeer() : nullptr;
    if (peer == nullptr)
        return false;
    // Where the pointer is now, asked of the server, not where the framework last heard it was.
    const auto pointer = source.getScreenPosition();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent(i);
        // Tip windows are passed over: a pointer above nothing but a tip still counts as outside.
        if (dynamic_cast<juce::TooltipWindow*>(window) == nullptr && window->isShowing() &&
            window->getScreenBounds().toFloat().contains(pointer))
            return false;
    }
    // The position lies outside the peer's own window, so the framework finds the pointer over
    // none of its components and ends the hover.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal(pointer),
                           juce::ComponentPeer::getCurrentModifiersRealtime(), juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    return true;
}

void PointerAwareTooltipWindow::redrawBelow(juce::Rectangle<int> area)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent(i);
        // The area is in screen coordinates and is turned into each window's own before the
        // repaint.
        if (dynamic_cast<juce::TooltipWindow*>(window) == nullptr && window->isShowing())
            window->repaint(window->getLocalArea(nullptr, area));
    }
}

void PointerAwareTooltipWindow::visibilityChanged()
{
    juce::TooltipWindow::visibilityChanged();
    if (isVisible())
    {
        mWatch.startTimer(200);
        return;
    }
    mWatch.stopTimer();
    // The tip leaves the desktop before it is hidden, so its window is gone from the screen here.
    redrawBelow(getScreenBounds());
}
