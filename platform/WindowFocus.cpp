/*
 * Asks the X server where the input focus lies and can send a window a focus event. Both calls
 * open their own connection, which closes on each return path, and do nothing without a window or
 * display.
 */
#include "platform/WindowFocus.h"

#include <X11/Xlib.h>

namespace platform
{
namespace
{
/** A connection of our own for one call. */
struct Connection
{
    Connection() : display(XOpenDisplay(nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    // A copy would close the same display twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* const display;
};

bool isWithin(Display* display, ::Window inner, ::Window outer)
{
    // Climbs from the focused window through its parents, so focus in a nested child still counts
    // as focus in the outer window.
    for (::Window window = inner; window != 0;)
    {
        if (window == outer)
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return false;
        // Xlib allocates the child list even though only the parent is wanted.
        if (children != nullptr)
            XFree(children);
        if (window == root)
            return false;
        window = parent;
    }
    return false;
}
} // namespace

bool holdsInputFocus(void* window)
{
    if (window == nullptr)
        return false;
    const Connection connection;
    auto* display = connection.display;
    if (display == nullptr)
        return false;
    ::Window focused = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focused, &revertTo);
    // None and PointerRoot are special values, not window ids, so there is no tree to climb from
    // them.
    if (focused == None || focused == PointerRoot)
        return false;
    return isWithin(display, focused, (::Window)window);
}

void announceFocusIn(void* window)
{
    if (window == nullptr)
        return;
    const Connection connection;
    auto* display = connection.display;
    if (display == nullptr)
        return;
    XEvent event{};
    event.xfocus.type = FocusIn;
    event.xfocus.display = display;
    event.xfocus.window = (::Window)window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    // With propagation off, the event goes only to clients that selected FocusChangeMask on this
    // window.
    XSendEvent(display, (::Window)window, False, FocusChangeMask, &event);
    XSync(display, False);
}
} // namespace platform
