// The framework's display is reached through its X headers, which this file alone includes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/FrameworkDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
namespace
{
// Often enough that a key or a close request waits no longer than a user notices.
constexpr int lookEveryMilliseconds = 40;

::Display* frameworkDisplay()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowing != nullptr && windowing->isX11Available() ? windowing->getDisplay() : nullptr;
}
} // namespace

struct XEventQueueWake::Watch : juce::Timer
{
    explicit Watch(::Display* display_) : display(display_)
    {
        // A window of our own that is never shown: the framework finds no component for it and
        // drops the events sent to it, once it has handled those waiting before them.
        XLockDisplay(display);
        target = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                               CopyFromParent, 0, nullptr);
        wakeAtom = XInternAtom(display, "_TAMSOR_EVENT_QUEUE_WAKE", False);
        XUnlockDisplay(display);
        startTimer(lookEveryMilliseconds);
    }

    ~Watch() override
    {
        stopTimer();
        if (frameworkDisplay() == display)
        {
            XLockDisplay(display);
            XDestroyWindow(display, target);
            XFlush(display);
            XUnlockDisplay(display);
        }
    }

    void timerCallback() override { wake(); }

    bool wake()
    {
        // Only what is already in the queue: this reads nothing from the connection.
        XLockDisplay(display);
        const bool waiting = XEventsQueued(display, QueuedAlready) > 0;
        if (waiting)
        {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = target;
            event.xclient.message_type = wakeAtom;
            event.xclient.format = 32;
            XSendEvent(display, target, False, NoEventMask, &event);
            XFlush(display);
        }
        XUnlockDisplay(display);
        return waiting;
    }

    ::Display* display;
    ::Window target = 0;
    Atom wakeAtom = 0;
};

XEventQueueWake::XEventQueueWake()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* display = frameworkDisplay())
        mWatch = std::make_unique<Watch>(display);
}

XEventQueueWake::~XEventQueueWake() = default;

bool XEventQueueWake::wakeIfEventsWait()
{
    return mWatch != nullptr && mWatch->wake();
}

void holdSizeLimitsForManager(void* window)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (window != nullptr && frameworkDisplay() != nullptr)
        juce::XWindowSystem::getInstance()->updateConstraints((::Window)window);
}
} // namespace platform
