/*
 * Launches a program with posix_spawn and reaps it at most once. The constructor builds the
 * argument and environment arrays and the output redirections; waitForEnd polls for the end and
 * then reads the output file, and the destructor kills a child that was never reaped. mReaped
 * keeps those two from handling the same child twice.
 */
#include "tests/support/SpawnedProcess.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test_support
{
SpawnedProcess::SpawnedProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                               const juce::File& outputFile, bool withStandardError)
    : mOutputFile(outputFile)
{
    std::vector<std::string> argumentStorage(arguments);
    std::vector<char*> argv;
    for (auto& text : argumentStorage)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentStorage(environment);
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const char* equals = std::strchr(*entry, '=');
        // Counts the "=" too, so that names match whole: for PATH=/bin five characters are
        // compared, and a given PATHS=x does not replace it.
        const std::size_t nameLength = equals != nullptr ? (std::size_t)(equals - *entry) + 1 : std::strlen(*entry);
        bool replaced = false;
        for (const auto& given : environment)
            replaced |= given.compare(0, nameLength, *entry, nameLength) == 0;
        if (!replaced)
            environmentStorage.emplace_back(*entry);
    }
    std::vector<char*> envp;
    // Pointers are taken once the vector is complete, as its growth would move the strings.
    for (auto& text : environmentStorage)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto outputPath = outputFile.getFullPathName().toStdString();
    // Has to come before the dup2, which copies whatever standard output is by then.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (withStandardError)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&mProcess, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        mProcess = 0;
    posix_spawn_file_actions_destroy(&actions);
}

SpawnedProcess::~SpawnedProcess()
{
    // Once reaped, the id may belong to another process and must not be signalled.
    if (mProcess > 0 && !mReaped)
    {
        kill(mProcess, SIGKILL);
        waitpid(mProcess, nullptr, 0);
    }
}

ProcessEnd SpawnedProcess::waitForEnd(int timeoutMs)
{
    ProcessEnd end;
    if (mProcess <= 0 || mReaped)
        return end;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitpid(mProcess, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(mProcess, SIGKILL);
            waitpid(mProcess, &status, 0);
            mReaped = true;
            // Still the default ProcessEnd: not finished, signal 0, exit code -1, and the output
            // file unread.
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    mReaped = true;
    end.finished = true;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end.output = mOutputFile.loadFileAsString();
    return end;
}
} // namespace test_support
