#include "platform/ProcessInfo.h"

#include "platform/KeptFile.h"
#include "platform/OutsideBytes.h"

#include <climits>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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
    // A program whose path is not UTF-8 is none the caller looks for.
    juce::String path = textFromOutside(buffer, (size_t)length).value_or(juce::String());
    // The kernel marks an image that was replaced or deleted after start; it no longer names a file.
    if (path.endsWith(" (deleted)"))
        return {};
    return path;
}

bool startDetachedProcess(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    std::vector<std::string> owned(arguments);
    std::vector<char*> argv;
    for (auto& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The started program gets the standard streams only: descriptors the framework and libraries
    // opened without close-on-exec (the message loop's socket pair among them) would otherwise
    // live on in it, a listening socket of ours then outliving this program.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    pid_t child = 0;
    const bool started = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
                         ::posix_spawn(&child, owned.front().c_str(), &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    // Nobody waits for the started program; the reaper keeps it from lingering as a zombie.
    std::thread(
        [child]
        {
            int status = 0;
            ::waitpid(child, &status, 0);
        })
        .detach();
    return true;
}
namespace
{
volatile std::sig_atomic_t terminationExitCode = 0;

extern "C" void exitOnTermination(int)
{
    exitRemovingTemporariesOfKeptWrites(terminationExitCode);
}

extern "C" void endByInterrupt(int signalNumber)
{
    endBySignalRemovingTemporariesOfKeptWrites(signalNumber);
}

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

/** Installs `handler` for `signalNumber`. A second interrupt waits for the first one's handler,
    which ends the process or leaves the end to a kept write about to make its file; the thread it
    returns to goes on with its system calls. */
void handleBy(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int interrupt : interrupts)
        sigaddset(&action.sa_mask, interrupt);
    sigaction(signalNumber, &action, nullptr);
}
} // namespace

void exitOnTerminationSignal(int exitCode)
{
    terminationExitCode = exitCode;
    handleBy(SIGTERM, exitOnTermination);
}

void endAtOnceOnInterrupt()
{
    for (const int interrupt : interrupts)
        handleBy(interrupt, endByInterrupt);
}
} // namespace platform
