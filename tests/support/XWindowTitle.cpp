/*
 * Asks the X server for a window's title over a connection opened and closed within the call, and
 * returns an empty string when no display opens, the window is unmapped or the title query fails.
 */
#include "tests/support/XWindowTitle.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test_support
{
std::string titleWhileMapped(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    std::string title;
    XWindowAttributes attributes{};
    // Zeroed so that value stays null, and nothing is freed, when the condition stops before
    // XGetWMName.
    XTextProperty name{};
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state != IsUnmapped &&
        XGetWMName(display, window, &name) != 0 && name.value != nullptr)
        title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
    if (name.value != nullptr)
        XFree(name.value);
    XCloseDisplay(display);
    return title;
}
} // namespace test_support
