/*
 * Checks the framework's foreground flag against the real input focus, once on construction and
 * then on a timer until the flag is true.
 */
#include "app/ForegroundFocusKeeper.h"

#include "platform/WindowFocus.h"

ForegroundFocusKeeper::ForegroundFocusKeeper(int intervalMs)
{
    bringFlagInLineWithFocus();
    if (!juce::Process::isForegroundProcess())
        startTimer(intervalMs);
}

ForegroundFocusKeeper::~ForegroundFocusKeeper()
{
    stopTimer();
}

void ForegroundFocusKeeper::bringFlagInLineWithFocus()
{
    if (juce::Process::isForegroundProcess())
        return;
    // At most one window is told, the first found from the last peer down; when none has the
    // focus, the next tick looks again.
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* window = juce::ComponentPeer::getPeer(i)->getNativeHandle();
        if (platform::holdsInputFocus(window))
        {
            platform::announceFocusIn(window);
            return;
        }
    }
}

void ForegroundFocusKeeper::timerCallback()
{
    bringFlagInLineWithFocus();
    if (juce::Process::isForegroundProcess())
        stopTimer();
}
