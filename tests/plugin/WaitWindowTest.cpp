// The plug-in's wait window as the window manager sees it: a dialog over the host that asks to stay
// above the program's window, which opens after it.
#include "plugin/WaitWindow.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
/** The top-level window named `title` that is a dialog for `owner`, or 0. Other tests on the shared
    display show windows of that name for hosts of their own at the same time. */
Window findDialogFor(Display* display, const std::string& title, Window owner)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        char* name = nullptr;
        Window transientFor = 0;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr)
        {
            if (title == name && XGetTransientForHint(display, children[i], &transientFor) != 0 &&
                transientFor == owner)
                found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

/** The atoms of a window's ATOM-typed property, by name. */
std::vector<std::string> atomProperty(Display* display, Window window, const char* property)
{
    std::vector<std::string> names;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) != Success)
        return names;
    for (unsigned long i = 0; i < count && format == 32; ++i)
    {
        char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
        names.emplace_back(name != nullptr ? name : "");
        XFree(name);
    }
    if (data != nullptr)
        XFree(data);
    return names;
}
} // namespace

TEST(WaitWindow, IsADialogForTheHostThatStaysAboveOtherWindows)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 400, 300, 0, 0, 0);
    XSync(display, False);

    WaitWindow wait;
    ASSERT_TRUE(wait.open(host));
    const Window shown = findDialogFor(display, "Tamsor Plugin", host);
    ASSERT_NE(shown, 0u) << "no \"Tamsor Plugin\" window is a dialog for the host";
    EXPECT_EQ(atomProperty(display, shown, "_NET_WM_STATE"), std::vector<std::string>{"_NET_WM_STATE_ABOVE"});
    EXPECT_EQ(atomProperty(display, shown, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});

    wait.close();
    EXPECT_EQ(findDialogFor(display, "Tamsor Plugin", host), 0u);
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}
