#pragma once
// What the program does on the framework's own X display, beside the framework: waking its loop
// for events Xlib queued unseen, and writing its window's size limits where the manager reads them.
// Message thread only; each does nothing without the framework's display.
#include <memory>

namespace platform
{
/** Xlib reads the server's events into a queue of its own whenever a call waits for a reply (a
    round trip, such as the framework's XSync when a window goes away), and the framework's loop
    looks at that queue only when the connection next has data. An event read that way waited for
    the next unrelated one, for ever on a still screen: Alt+F4 on a maximised window was lost, and
    the Expose for the area a tooltip had covered left the tip's picture. While one of these lives,
    the message thread looks at the queue a few times a second and, when events wait there, has the
    server send one harmless event back, which wakes the framework's loop to handle them all in
    their order. */
class XEventQueueWake
{
public:
    XEventQueueWake();
    ~XEventQueueWake();

    XEventQueueWake(const XEventQueueWake&) = delete;
    XEventQueueWake& operator=(const XEventQueueWake&) = delete;

    /** Looks at the queue now: when events wait in it, asks the server for the wake and answers
        true. */
    bool wakeIfEventsWait();

private:
    struct Watch;
    std::unique_ptr<Watch> mWatch;
};

/** Writes the framework's size limits of `window` (an X window id as the framework gives it) into
    the hints its manager reads, the least and the most size the manager lets a user give it. The
    framework writes them there only when the manager has moved or resized the window: when the
    program moves or resizes the window itself, the framework puts the new size and place alone in
    those hints, and until the manager next moved the window a resize through the manager went
    below the least size. */
void holdSizeLimitsForManager(void* window);
} // namespace platform
