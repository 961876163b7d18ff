#pragma once
// Starts a program with its output in a file and tells how it ended: by which signal or with which
// exit code. Tests of crashes need both, and the process id to signal it.
#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support
{
struct ProcessEnd
{
    bool finished = false; ///< false: still running at the deadline, and killed
    int signal = 0;        ///< the signal it died by; 0 when it exited
    int exitCode = -1;     ///< its exit code; -1 when it died by a signal
    juce::String output;   ///< standard output (and standard error when asked)
};

class SpawnedProcess
{
public:
    /** Starts `arguments[0]` with this process's environment, where `environment` entries
        ("NAME=value") replace or add variables. Standard output goes to `outputFile`; standard
        error too when `withStandardError`, else nowhere. */
    SpawnedProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const juce::File& outputFile, bool withStandardError = false);
    /** Kills the process if it still runs. */
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool started() const { return mProcess > 0; }
    pid_t processId() const { return mProcess; }
    /** Waits up to `timeoutMs` for the end; kills the process when it has not ended by then. */
    ProcessEnd waitForEnd(int timeoutMs);

private:
    pid_t mProcess = 0;
    bool mReaped = false;
    juce::File mOutputFile;
};
} // namespace test_support
