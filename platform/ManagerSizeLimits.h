#pragma once
// The least and the most size the window manager lets a user give a window. The framework writes
// its size limits into the hints the manager reads only when the manager has moved or resized the
// window: when the program moves or resizes the window itself, the framework puts the new size and
// place alone in those hints, and until the manager next moved the window a resize through the
// manager went below the least size. Message thread only.

namespace platform
{
/** Writes the framework's size limits of `window` (an X window id as the framework gives it) into
    the hints its manager reads. Does nothing without the framework's display. */
void holdSizeLimitsForManager(void* window);
} // namespace platform
