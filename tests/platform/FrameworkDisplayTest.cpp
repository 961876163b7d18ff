// The framework's display is reached through its X headers, which this file alone includes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/FrameworkDisplay.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct ClosingWindow : juce::DocumentWindow
{
    ClosingWindow() : juce::DocumentWindow("Queue wake", juce::Colours::grey, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar(true);
        setBounds(40, 40, 200, 120);
        setVisible(true);
    }
    void closeButtonPressed() override { closeAsked = true; }
    bool closeAsked = false;
};

/** Another client asks the window to close, as a window manager's Alt+F4 does. */
bool sendCloseRequest(::Window window)
{
    ::Display* other = XOpenDisplay(nullptr);
    if (other == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(other, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(other, window, False, NoEventMask, &event);
    // Handled by the server once this returns: the event is on its way to the framework's
    // connection, ahead of any reply the framework asks for after this.
    XSync(other, False);
    XCloseDisplay(other);
    return true;
}
} // namespace

// A close request that the framework's own round trip read into Xlib's queue, with nothing after
// it on the connection: the framework's loop, which waits for the connection, never saw it.
TEST(XEventQueueWake, AnEventReadIntoTheQueueByARoundTripIsHandled)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE(display, nullptr);
    platform::XEventQueueWake wake;
    ClosingWindow window;
    ASSERT_TRUE(test_support::pumpUntil([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    ASSERT_TRUE(test_support::flushMessages());

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        window.closeAsked = false;
        ASSERT_TRUE(sendCloseRequest((::Window)window.getPeer()->getNativeHandle()));
        // A round trip of the framework's (it asks where the pointer is) reads the request in.
        juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        XLockDisplay(display);
        const int waiting = XEventsQueued(display, QueuedAlready);
        XUnlockDisplay(display);
        ASSERT_GT(waiting, 0) << "the request did not wait in the queue: nothing to show";
        EXPECT_TRUE(test_support::pumpUntil([&] { return window.closeAsked; }, 20000)) << "attempt " << attempt;
    }
}
