#pragma once
// Keeps the framework's "foreground process" flag with the X focus. The framework sets it from the
// FocusIn and FocusOut events of its windows only; when it missed a FocusIn (the window manager
// focused the window before the framework watched it), the flag stays false while our window holds
// the focus, and every pop-up menu then closes at its first check and no tooltip shows. It also
// takes away a tooltip left on the screen after the pointer left the application's windows: the
// framework hides one only when it hears of the pointer leaving, which it does not always.
// Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

class ForegroundFocusKeeper : private juce::Timer
{
public:
    /** Checks at once and then every `intervalMs`. */
    explicit ForegroundFocusKeeper(int intervalMs = 200);
    ~ForegroundFocusKeeper() override;

    /** When the flag says "background" while one of the application's windows holds the X focus,
        tells that window of its focus again. True when it did. */
    static bool bringFlagInLineWithFocus();
    /** Hides every shown tooltip when the pointer lies outside all of the application's other
        windows. True when it hid one. */
    static bool hideTooltipsAwayFromThePointer();

private:
    void timerCallback() override;
};
