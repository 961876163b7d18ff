#pragma once
// The X input focus as the server holds it. The framework learns of its windows' focus only from
// FocusIn and FocusOut events, and one that never arrives (a window manager that focused the window
// before the framework watched it) leaves the application "in the background": menus then close as
// soon as they open and no tooltip shows. Each call asks on a connection of its own, closed before
// it returns: the framework keeps its display to itself. Message thread only.

namespace platform
{
/** Whether the X input focus lies in the native window `window` (an X window id as the framework
    gives it), the window itself or one inside it. False without a display. */
bool holdsInputFocus(void* window);

/** Sends `window` the FocusIn event the server would send when it takes the focus, so that the
    framework hears of a focus it missed. */
void announceFocusIn(void* window);
} // namespace platform
