#include "platform/ProcessInfo.h"

#include <climits>
#include <unistd.h>

namespace platform
{
int currentProcessId()
{
    return (int)getpid();
}

int parentProcessId()
{
    return (int)getppid();
}

juce::String processImagePath(int pid)
{
    if (pid <= 0)
        return {};
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[PATH_MAX];
    const auto length = readlink(link.c_str(), buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return {};
    buffer[length] = '\0';
    juce::String path = juce::String::fromUTF8(buffer, (int)length);
    // The kernel marks an image that was replaced or deleted after start; it no longer names a file.
    if (path.endsWith(" (deleted)"))
        return {};
    return path;
}
} // namespace platform
