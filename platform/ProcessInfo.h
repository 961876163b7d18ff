#pragma once
// The running process and its parent, read from /proc: what host detection needs to learn which
// program started the application.
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace platform
{
/** This process's id. */
int currentProcessId();

/** The parent process's id (0 when it is not known). */
int parentProcessId();

/** The full path of the executable image of process `pid`; empty when the process does not exist,
    may not be inspected, or its image is gone. */
juce::String processImagePath(int pid);

/** Starts arguments[0] with the given argument vector (each entry one argument, blanks and all) and
    returns at once; a background reaper waits for the child so it leaves no zombie. The child gets
    descriptors 0, 1 and 2 only. False when the vector is empty or the program could not be started. */
bool startDetachedProcess(const std::vector<std::string>& arguments);

/** From now on SIGTERM ends the process at once with `exitCode`, once the kept writes in progress
    have removed their temporary files. */
void exitOnTerminationSignal(int exitCode);

/** From now on SIGINT, SIGTERM and SIGHUP end the process at once by that signal, as with no
    handler, once the kept writes in progress have removed their temporary files: whoever
    interrupts it (a terminal's Ctrl+C or hang-up, a caller's SIGTERM) learns so from its status,
    with nothing half-written left behind. Nothing of the process runs after it: no quit, no
    tear-down beside working threads. */
void endAtOnceOnInterrupt();
} // namespace platform
