#pragma once
// The framework's tooltip window, which also passes on a pointer leave the framework missed. The
// framework learns that the pointer left its window only from a LeaveNotify event of a plain
// pointer move: when the pointer leaves while another client holds a pointer grab (a screen
// grabber, the window manager), the event is marked as the grab's and ignored, and none follows.
// The framework then still counts the pointer over the control it left, and shows that control's
// tip again each time it goes. While a tip shows, the window asks the server where the pointer
// is, and when it lies outside all of the application's windows, hands that position to the window
// the framework counts it in, as the framework's own leave handling does.
// When a tip goes, the program's windows under it draw that area again themselves: the framework
// destroys the tip's X window with a round trip, which reads the server's Expose for the area into
// Xlib's queue, and its loop looks at that queue only when the connection next has data, so the
// tip's picture stayed on the screen until the pointer came back. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

class PointerAwareTooltipWindow : public juce::TooltipWindow
{
public:
    explicit PointerAwareTooltipWindow(int millisecondsBeforeTipAppears);

    /** When the pointer lies outside all of the application's windows while the framework counts
        it within one, tells that window where it is. True when it did. */
    static bool passMissedLeave();

private:
    void visibilityChanged() override;
    /** Has the program's windows draw again what lies under the tip's `area` (on the screen). */
    static void redrawBelow(juce::Rectangle<int> area);

    struct Watch : juce::Timer
    {
        void timerCallback() override { passMissedLeave(); }
    } mWatch;
};
