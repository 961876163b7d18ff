#pragma once
// Answers one framework behaviour: it counts the application as in the foreground only once a
// FocusIn event reaches one of its windows, and when the window manager focused the main window
// before the framework watched it, none comes. The flag then stays false while our window holds
// the X focus, every pop-up menu closes at its first check and no tooltip shows. Once the flag
// agrees with the X focus, the framework's own events keep it, and the keeper stops looking.
// Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

class ForegroundFocusKeeper : private juce::Timer
{
public:
    /** Checks at once and then every `intervalMs` until the framework counts the application as
        in the foreground. */
    explicit ForegroundFocusKeeper(int intervalMs = 200);
    ~ForegroundFocusKeeper() override;

private:
    /** When the flag says "background" while one of the application's windows holds the X focus,
        tells that window of its focus again. */
    static void bringFlagInLineWithFocus();
    void timerCallback() override;
};
