/*
 * Reads and requests the maximised state through the window manager's _NET_WM_STATE convention.
 * Both calls open a short-lived connection and look up the same three atoms; one reads the
 * window's property, the other sends a message to the root window. The request does not wait for
 * the manager to act, so a read straight afterwards may still give the old state.
 */
#include "platform/WindowMaximised.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace platform
{
namespace
{
/** A connection for one question: the framework keeps its display to itself, and these come
    only when the window moves or changes size. */
struct Connection
{
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

struct MaximisedAtoms
{
    Atom state, horizontal, vertical;
    explicit MaximisedAtoms(Display* display)
        : state(XInternAtom(display, "_NET_WM_STATE", False)),
          horizontal(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
          vertical(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False))
    {
    }
};
} // namespace

bool isMaximisedByManager(void* window)
{
    Connection connection;
    if (connection.display == nullptr || window == nullptr)
        return false;
    const MaximisedAtoms atoms(connection.display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 64 atoms are read. Success alone does not mean the
    // property exists; the type check below settles that.
    if (XGetWindowProperty(connection.display, (::Window)window, atoms.state, 0, 64, False, XA_ATOM, &type, &format,
                           &count, &remaining, &data) != Success)
        return false;
    // Frees the data on each return below; a null pointer is left alone.
    std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (type != XA_ATOM || format != 32 || data == nullptr)
        return false;
    bool horizontal = false, vertical = false;
    // Xlib hands format 32 data over as an array of long, 8 bytes each on 64-bit Linux, so it is
    // read as Atom and not as uint32_t.
    const auto* states = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
    {
        horizontal = horizontal || states[i] == atoms.horizontal;
        vertical = vertical || states[i] == atoms.vertical;
    }
    // A window stretched in one direction only carries one of the atoms and does not count.
    return horizontal && vertical;
}

void askManagerToMaximise(void* window)
{
    Connection connection;
    if (connection.display == nullptr || window == nullptr)
        return;
    const MaximisedAtoms atoms(connection.display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window)window;
    event.xclient.message_type = atoms.state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = (long)atoms.horizontal;
    event.xclient.data.l[2] = (long)atoms.vertical;
    event.xclient.data.l[3] = 1; // from an application
    // The event goes to the root window with the substructure masks because that is where a window
    // manager listens for such requests; the window itself is named inside the event.
    XSendEvent(connection.display, DefaultRootWindow(connection.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(connection.display, False);
}
} // namespace platform
