// The wait for the application: it is started, then its process is watched on the host's thread
// every 100 ms until it ends; Cancel ends it.
#include "platform/ExchangeLocations.h"
#include "plugin/HostInterface.h"
#include "plugin/PluginState.h"
#include "plugin/WaitWindow.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#define TAMSOR_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

extern char** environ;

namespace
{
constexpr int tickMilliseconds = 100;
constexpr int startUpAttempts = 81;
constexpr int startUpPauseMilliseconds = 50;
/** How long a cancelled application gets to end on SIGTERM before it is killed. */
constexpr int terminateGraceMilliseconds = 10000;

bool applicationRunning = false;
bool cancelled = false;
bool waitEnded = false;
int waitEndId = 0;
pid_t applicationProcess = 0;
/** Set from any thread by PluginSendCommand; handled on the host's thread at the next tick. */
std::atomic<int> pendingCommand{0};

void endWait(int controlId)
{
    waitEnded = true;
    waitEndId = controlId;
}

/** True while the launched process has not ended; reaps it once it has. */
bool launchedProcessAlive()
{
    if (applicationProcess <= 0)
        return false;
    int status = 0;
    const pid_t reaped = waitpid(applicationProcess, &status, WNOHANG);
    if (reaped == 0)
        return true;
    applicationProcess = 0; // ended and reaped, or not our child any more
    return false;
}

bool LaunchApplication()
{
    const std::string& program = pluginState().paths.application;
    std::string argument = platform::exchange::pluginArgument;
    char* arguments[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
    // The program gets the standard streams only, none of the image editor's descriptors.
    posix_spawn_file_actions_t actions;
    pid_t child = 0;
    int failed = posix_spawn_file_actions_init(&actions);
    if (failed == 0)
    {
        failed = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        if (failed == 0)
            failed = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    if (failed != 0)
    {
        reportPluginFailure("cannot start " + program + ": " + std::strerror(failed));
        return false;
    }
    applicationProcess = child;
    return true;
}

void PollApplicationProcess()
{
    if (launchedProcessAlive())
        return;
    setHostResult(hostNoError);
    endWait(2);
}

void CancelApplication(int controlId)
{
    if (applicationProcess > 0 && kill(applicationProcess, SIGTERM) == 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(terminateGraceMilliseconds);
        while (launchedProcessAlive() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (applicationProcess > 0)
        {
            kill(applicationProcess, SIGKILL);
            waitpid(applicationProcess, nullptr, 0);
            applicationProcess = 0;
        }
    }
    cancelled = true;
    setHostResult(hostUserCancelled);
    endWait(controlId);
}

void StartWait()
{
    applicationRunning = false;
    if (!LaunchApplication())
    {
        setHostResult(hostUserCancelled);
        endWait(2);
        return;
    }
    for (int attempt = 0; attempt < startUpAttempts; ++attempt)
    {
        const bool present = applicationProcess > 0 && kill(applicationProcess, 0) == 0;
        if (present)
        {
            applicationRunning = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(startUpPauseMilliseconds));
    }
    reportPluginFailure("the application did not start");
    setHostResult(hostUserCancelled);
    endWait(2);
}
} // namespace

TAMSOR_PLUGIN_EXPORT intptr_t PluginProc(void* window, uint32_t message, uintptr_t first, intptr_t second)
{
    if (cancelled)
    {
        setHostResult(hostUserCancelled);
        return 1;
    }
    if (applicationRunning)
        PollApplicationProcess();
    switch (message)
    {
    case waitMessageStart:
        StartWait();
        return 1;
    case waitMessageCommand:
        if ((first == 1 || first == 2) && second == 0)
            CancelApplication(int(first));
        return 1;
    case waitMessageTick:
        return 1;
    default:
        return 0;
    }
}

/** The host's Cancel (2) or Return (1) for the running wait; callable from any thread. */
TAMSOR_PLUGIN_EXPORT void PluginSendCommand(int controlId)
{
    pendingCommand.store(controlId);
}

/** The host's main window, the owner of the wait window (0 when the host names none). */
unsigned long hostMainWindow()
{
    const HostFilterRecord* record = pluginState().record;
    if (record == nullptr || record->platformData == nullptr)
        return 0;
    return (unsigned long)record->platformData->hwnd;
}

bool RunWaitDialog()
{
    applicationRunning = false;
    cancelled = false;
    waitEnded = false;
    waitEndId = 0;
    pendingCommand.store(0);
    PluginProc(nullptr, waitMessageStart, 0, 0);
    // The window shows once the application has been seen, as the dialog did after its set-up.
    WaitWindow window;
    if (!waitEnded)
        window.open(hostMainWindow());
    auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickMilliseconds);
    while (!waitEnded)
    {
        const auto untilTick =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - std::chrono::steady_clock::now()).count();
        int command = window.waitForCommand(int(std::max<long long>(untilTick, 0)));
        if (command == 0 && std::chrono::steady_clock::now() >= nextTick)
        {
            nextTick += std::chrono::milliseconds(tickMilliseconds);
            command = pendingCommand.exchange(0);
            if (command == 0)
            {
                window.advance();
                PluginProc(nullptr, waitMessageTick, 1000, 0);
                continue;
            }
        }
        if (command != 0)
            PluginProc(nullptr, waitMessageCommand, uintptr_t(command), 0);
    }
    window.close();
    applicationRunning = false;
    return waitEndId == 1;
}

pid_t launchedApplicationProcess()
{
    return applicationProcess;
}

void endLaunchedApplication()
{
    if (applicationProcess > 0 && launchedProcessAlive())
    {
        kill(applicationProcess, SIGTERM);
        waitpid(applicationProcess, nullptr, 0);
        applicationProcess = 0;
    }
}
