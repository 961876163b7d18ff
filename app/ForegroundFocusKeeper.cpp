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

void ForegroundFocusKeeper::timerCallback()
{
    bringFlagInLineWithFocus();
}
