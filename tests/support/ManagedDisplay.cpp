/*
 * Runs a private X server with a window manager on it, and lets a test inspect and act on the
 * windows there. Each step of the constructor needs the one before: the server reports its display
 * number, a connection to that display is opened, and only then is the manager started and waited
 * for. A failed step returns early and leaves the later ones undone. Window properties, focus and
 * moves go through the Xlib connection taken from mScreen, while title searches and simulated
 * input run xdotool as a separate process on the same display.
 */
#include "tests/support/ManagedDisplay.h"

#include "tests/support/MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test_support
{
namespace
{
Display* asDisplay(void* connection)
{
    return static_cast<Display*>(connection);
}

// A window manager that follows the EWMH convention sets this property on the root window, so its
// presence shows that the manager has taken over, which a started process alone does not.
bool hasManagerCheckWindow(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &remaining, &data) == Success &&
                       count == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

} // namespace

ManagedDisplay::ManagedDisplay()
{
    // The server picks a free display number and writes it out once it listens.
    const auto numberFile = mFolder.file("display.txt");
    mServer = std::make_unique<SpawnedProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen",
                                                                        "0", "1600x1000x24", "-nolisten", "tcp"},
                                               std::vector<std::string>{}, numberFile);
    if (!mServer->started() || !pumpUntil(
                                   [&]
                                   {
                                       // containsOnly is also true for empty text, so the second
                                       // test is what keeps the wait going until the number has
                                       // been written.
                                       return numberFile.loadFileAsString().trim().containsOnly("0123456789") &&
                                              numberFile.loadFileAsString().trim().isNotEmpty();
                                   },
                                   20000))
        return;
    mName = ":" + numberFile.loadFileAsString().trim().toStdString();
    mScreen = std::make_unique<screen_judges::Screen>(mName);
    mConnection = mScreen->connection();
    if (mConnection == nullptr)
        return;
    mManager =
        std::make_unique<SpawnedProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                         std::vector<std::string>{environmentEntry()}, mFolder.file("manager.txt"));
    mManagerRunning =
        mManager->started() && pumpUntil([&] { return hasManagerCheckWindow(asDisplay(mConnection)); }, 20000);
}

ManagedDisplay::~ManagedDisplay()
{
    // mScreen goes while the server still runs, since Xlib by default exits the whole process when
    // it finds its connection broken. The manager, a client of the server too, ends before it.
    mScreen.reset();
    mManager.reset();
    mServer.reset();
}

unsigned long ManagedDisplay::findWindow(const juce::String& title) const
{
    juce::String output;
    // xdotool reads the name as a regular expression: the anchors keep out longer titles that
    // contain this one, and characters such as "." or "(" in a title keep their special meaning.
    // If several windows match, the first id printed is used.
    if (!xdotool({"search", "--onlyvisible", "--name", "^" + title.toStdString() + "$"}, &output))
        return 0;
    return (unsigned long)output.upToFirstOccurrenceOf("\n", false, false).trim().getLargeIntValue();
}

juce::Point<int> ManagedDisplay::windowPosition(unsigned long window) const
{
    return mScreen->windowPosition(window);
}

bool ManagedDisplay::hasInputFocus(unsigned long window) const
{
    ::Window focused = 0;
    int revertTo = 0;
    XGetInputFocus(asDisplay(mConnection), &focused, &revertTo);
    // Compares the exact window, so focus on one of its child windows does not count.
    return focused == window;
}

juce::BorderSize<int> ManagedDisplay::frameOf(unsigned long window) const
{
    auto* display = asDisplay(mConnection);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::BorderSize<int> frame;
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success &&
        format == 32 && count == 4)
    {
        // Xlib returns 32-bit property items as an array of long, whatever the size of long.
        // BorderSize takes top, left, bottom, right, so sides of 1, 2, 20, 3 become {20, 1, 3, 2}.
        // If the property is absent or has another shape, the frame stays all zero.
        const auto* sides = reinterpret_cast<const long*>(data); // left, right, top, bottom
        frame = {(int)sides[2], (int)sides[0], (int)sides[3], (int)sides[1]};
    }
    if (data != nullptr)
        XFree(data);
    return frame;
}

void ManagedDisplay::moveWindowBy(unsigned long window, int dx, int dy) const
{
    auto* display = asDisplay(mConnection);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // The manager puts a framed window inside its frame, so the parent found here is the frame.
    // With the frame at (100, 50), a move by (10, 0) requests (110, 50).
    XQueryTree(display, window, &root, &parent, &children, &count);
    if (children != nullptr)
        XFree(children);
    // The frame's position, as a client's move request names it (the manager keeps the title bar
    // above the window).
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, parent, root, 0, 0, &x, &y, &child);
    XMoveWindow(display, window, x + dx, y + dy);
    // Returns once the server has handled the request; the manager acts on it in its own time, so
    // a caller has to wait for the new position.
    XSync(display, False);
}

// With an event mask of 0, pointer events during the grab are reported to no client, and another
// client's attempt to grab the pointer fails. XSync makes the change take effect before this
// returns.
void ManagedDisplay::grabPointer(bool grab) const
{
    auto* display = asDisplay(mConnection);
    if (grab)
        XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime);
    else
        XUngrabPointer(display, CurrentTime);
    XSync(display, False);
}

screen_judges::Input ManagedDisplay::input() const
{
    // The returned function holds this pointer, so it must not be used after the display object is
    // gone.
    return [this](const std::vector<std::string>& arguments) { return xdotool(arguments); };
}

bool ManagedDisplay::wait(const std::function<bool()>& condition, int milliseconds)
{
    return pumpUntil(condition, milliseconds);
}

// Each call runs one process to its end and uses the same output file, so the text belongs to the
// latest call. The output is filled in even when the result is false.
bool ManagedDisplay::xdotool(std::vector<std::string> arguments, juce::String* output) const
{
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    const auto outputFile = mFolder.file("xdotool.txt");
    SpawnedProcess process(arguments, {environmentEntry()}, outputFile);
    const bool ended = process.started() && process.waitForEnd(10000).exitCode == 0;
    if (output != nullptr)
        *output = outputFile.loadFileAsString();
    return ended;
}
} // namespace test_support
