#include "tests/support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace test_support
{
void ensureWindowManagerAtoms()
{
    // Without a window manager the test X server lacks atoms the framework only looks up (never
    // creates) and then uses when it makes a window; X rejects them and ends the program. Creating
    // them here is what a window manager would have done. The connection stays open until the
    // program ends: the server forgets its atoms when its last client leaves.
    struct KeptConnection
    {
        Display* display = nullptr;
        ~KeptConnection()
        {
            if (display != nullptr)
                XCloseDisplay(display);
        }
    };
    static KeptConnection connection;
    static const bool opened = []
    {
        // The framework installs its forgiving X error handler only in a real application. Test
        // programs share the X server with others whose windows come and go, so a query about a
        // window that has just gone (the focus window of another program, say) must not end the
        // test program as Xlib's default handler would.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Display* d = XOpenDisplay(nullptr);
        if (d != nullptr)
        {
            const char* names[] = {"KWM_WIN_DECORATION",
                                   "WM_CHANGE_STATE",
                                   "WM_DELETE_WINDOW",
                                   "WM_PROTOCOLS",
                                   "WM_STATE",
                                   "WM_TAKE_FOCUS",
                                   "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                   "_MOTIF_WM_HINTS",
                                   "_NET_FRAME_EXTENTS",
                                   "_NET_WM_ALLOWED_ACTIONS",
                                   "_NET_WM_PING",
                                   "_NET_WM_STATE",
                                   "_NET_WM_STATE_FULLSCREEN",
                                   "_NET_WM_STATE_HIDDEN",
                                   "_NET_WM_WINDOW_TYPE",
                                   "_NET_WM_WINDOW_TYPE_COMBO",
                                   "_NET_WM_WINDOW_TYPE_NORMAL",
                                   "_NET_WORKAREA",
                                   "_WIN_HINTS"};
            for (auto* name : names)
                XInternAtom(d, name, False);
            XSync(d, False);
        }
        connection.display = d;
        return true;
    }();
    (void)opened;
}
} // namespace test_support

namespace
{
// The framework looks the atoms up once, when it starts, before any test or benchmark runs.
const bool atomsMadeBeforeTheFrameworkStarts = (test_support::ensureWindowManagerAtoms(), true);
} // namespace
