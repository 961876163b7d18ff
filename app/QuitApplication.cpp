#include "app/QuitApplication.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
std::atomic<int> wakeUpDescriptor{-1};
} // namespace

void installQuitWakeUp()
{
    if (wakeUpDescriptor.load() >= 0)
        return;
    const int descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0)
        return;
    // Never read: once written the descriptor stays readable, so every pass of every loop, nested or
    // not, runs a callback and the outermost one reaches its quit check.
    juce::LinuxEventLoop::registerFdCallback(descriptor, [](int) {});
    wakeUpDescriptor.store(descriptor);
}

void removeQuitWakeUp()
{
    const int descriptor = wakeUpDescriptor.exchange(-1);
    if (descriptor < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback(descriptor);
    ::close(descriptor);
}

void quitApplication()
{
    juce::JUCEApplicationBase::quit();
    // After the quit message, so the pass this wakes comes after the flag is set.
    if (const int descriptor = wakeUpDescriptor.load(); descriptor >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(descriptor, &one, sizeof(one));
    }
}
