#pragma once
// Xlib reads the server's events into a queue of its own whenever a call waits for a reply (a
// round trip, such as the framework's XSync when a window goes away), and the framework's loop
// looks at that queue only when the connection next has data. An event read that way waited for
// the next unrelated one, for ever on a still screen: Alt+F4 on a maximised window was lost, and
// the Expose for the area a tooltip had covered left the tip's picture. While one of these lives,
// the message thread looks at the queue a few times a second and, when events wait there, has the
// server send one harmless event back, which wakes the framework's loop to handle them all in
// their order. Message thread only; does nothing without the framework's display.
#include <memory>

namespace platform
{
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
} // namespace platform
