/*
 * Gives a test its own environment: the constructor points the process's variables at new folders
 * and the destructor puts the earlier values back, so the settings paths lead to files that the
 * test writes and reads here. Log lines take another route, from the updater's observer hook
 * through collect into one process-wide buffer under a mutex, which LogCapture empties, copies and
 * searches. Create the home before anything looks up those variables, and the capture before the
 * logging to be checked.
 */
#include "tests/services/UpdaterTestSupport.h"

#include "services/updater/UpdateChecker.h"
#include "services/updater/UpdaterSettings.h"

#include <cstdlib>
#include <mutex>
#include <thread>

namespace updater_test
{
namespace
{
std::mutex logLock;
std::vector<std::string> logLines;

void collect(const std::string& text)
{
    std::lock_guard<std::mutex> hold(logLock);
    logLines.push_back(text);
}
} // namespace

ScopedUpdaterHome::ScopedUpdaterHome()
{
    userConfig = root.file("home").getChildFile(".config");
    systemConfig = root.file("xdg");
    temporary = root.file("tmp");
    for (const auto& folder : {userConfig, systemConfig, temporary})
        folder.createDirectory();
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, juce::File>>{{"HOME", userConfig.getParentDirectory()},
                                                         {"XDG_CONFIG_HOME", userConfig},
                                                         {"XDG_CONFIG_DIRS", systemConfig},
                                                         {"TMPDIR", temporary}})
    {
        const char* previous = std::getenv(name.c_str());
        // "\x01" marks a variable that was not set, which keeps it apart from one set to an empty
        // value: the destructor unsets the first and restores the second. The copy is made before
        // setenv, which may invalidate the pointer from getenv.
        mSaved.emplace_back(name, previous != nullptr ? previous : "\x01");
        ::setenv(name.c_str(), value.getFullPathName().toRawUTF8(), 1);
    }
    // Each test starts the checker as a freshly started program would: an earlier test's
    // updaterCleanup in the same process refused new checks.
    updater::setChecksAllowed(true);
}

ScopedUpdaterHome::~ScopedUpdaterHome()
{
    for (const auto& [name, value] : mSaved)
    {
        if (value == "\x01")
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
}

juce::File ScopedUpdaterHome::userFile() const
{
    return userConfig.getChildFile(updater::UpdaterSettings::RelativePath());
}

juce::File ScopedUpdaterHome::systemFile() const
{
    return systemConfig.getChildFile(updater::UpdaterSettings::RelativePath());
}

void ScopedUpdaterHome::writeUserFile(const std::string& text) const
{
    userFile().getParentDirectory().createDirectory();
    // Written as UTF-8 without a byte order mark; the null line ending leaves the text's own line
    // breaks as they are.
    userFile().replaceWithText(text, false, false, nullptr);
}

void ScopedUpdaterHome::writeSystemFile(const std::string& text) const
{
    systemFile().getParentDirectory().createDirectory();
    systemFile().replaceWithText(text, false, false, nullptr);
}

std::string ScopedUpdaterHome::userFileText() const
{
    return userFile().loadFileAsString().toStdString();
}

LogCapture::LogCapture()
{
    {
        // Emptied before the observer is installed, so the first new line is kept and no earlier
        // capture's lines remain.
        std::lock_guard<std::mutex> hold(logLock);
        logLines.clear();
    }
    updater::setUpdaterLogObserver(&collect);
}

LogCapture::~LogCapture()
{
    updater::setUpdaterLogObserver(nullptr);
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard<std::mutex> hold(logLock);
    return logLines;
}

bool LogCapture::contains(const std::string& text) const
{
    for (const auto& line : lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline, so a limit of zero still tests the condition once.
    return condition();
}
} // namespace updater_test
