#pragma once
// Whether the window manager shows a window maximised. The framework hears of a maximise done by
// the manager (the title bar's button, a double click on it) only as a new size, and its own
// request to maximise reaches no manager before the window is shown. Message thread only.

namespace platform
{
/** Whether the manager shows the native window `window` (an X window id as the framework gives it)
    maximised both ways. False without a display. */
bool isMaximisedByManager(void* window);

/** Asks the manager to maximise `window`, which it shows already (a request for a window it does
    not manage yet is dropped). */
void askManagerToMaximise(void* window);
} // namespace platform
