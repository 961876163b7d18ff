#include "app/ForegroundFocusKeeper.h"

#include "platform/WindowFocus.h"

ForegroundFocusKeeper::ForegroundFocusKeeper(int intervalMs)
{
    bringFlagInLineWithFocus();
    startTimer(intervalMs);
}

ForegroundFocusKeeper::~ForegroundFocusKeeper()
{
    stopTimer();
}

bool ForegroundFocusKeeper::bringFlagInLineWithFocus()
{
    if (juce::Process::isForegroundProcess())
        return false;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* window = juce::ComponentPeer::getPeer(i)->getNativeHandle();
        if (platform::holdsInputFocus(window))
        {
            platform::announceFocusIn(window);
            return true;
        }
    }
    return false;
}

bool ForegroundFocusKeeper::hideTooltipsAwayFromThePointer()
{
    auto& desktop = juce::Desktop::getInstance();
    juce::Array<juce::TooltipWindow*> shownTips;
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* tip = dynamic_cast<juce::TooltipWindow*>(desktop.getComponent(i)); tip != nullptr && tip->isVisible())
            shownTips.add(tip);
    if (shownTips.isEmpty())
        return false;
    // Where the pointer is now, asked of the server, not where the framework last heard it was.
    const auto pointer = juce::Desktop::getMousePosition();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent(i);
        if (dynamic_cast<juce::TooltipWindow*>(window) == nullptr && window->isShowing() &&
            window->getScreenBounds().contains(pointer))
            return false;
    }
    for (auto* tip : shownTips)
        tip->hideTip();
    return true;
}

void ForegroundFocusKeeper::timerCallback()
{
    bringFlagInLineWithFocus();
    hideTooltipsAwayFromThePointer();
}
