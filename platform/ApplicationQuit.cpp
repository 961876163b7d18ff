/*
 * Posts the quit request first, then makes a one-shot pipe readable; its callback runs on the
 * loop, drains nothing and simply discards both ends.
 */
#include "platform/ApplicationQuit.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

namespace platform
{
void quitMessageLoop()
{
    juce::JUCEApplicationBase::quit();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The loop calls a copy of the callback, so it may unregister itself.
    juce::LinuxEventLoop::registerFdCallback(ends[0],
                                             [writeEnd = ends[1]](int readEnd)
                                             {
                                                 // Unregister before closing, or the loop could poll
                                                 // a descriptor number that is closed or already
                                                 // reused.
                                                 juce::LinuxEventLoop::unregisterFdCallback(readEnd);
                                                 close(readEnd);
                                                 close(writeEnd);
                                             });
    // One byte is enough: it stays unread, keeping the read end ready until the callback runs.
    const char wake = 1;
    [[maybe_unused]] const auto written = write(ends[1], &wake, 1);
}
} // namespace platform
