#pragma once
// Shared by the update checker's tests: a private settings home, the log the checker writes, and
// waiting for a condition.
#include "tests/support/TempFolder.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace updater_test
{
/** Points HOME (whose .config holds the user's settings), XDG_CONFIG_DIRS at folders of their own (the user's and the
   system settings) and TMPDIR at a third, for the life of the object. */
struct ScopedUpdaterHome
{
    ScopedUpdaterHome();
    ~ScopedUpdaterHome();

    juce::File userFile() const;
    juce::File systemFile() const;
    /** Replaces the user's settings file with this text. */
    void writeUserFile(const std::string& text) const;
    void writeSystemFile(const std::string& text) const;
    std::string userFileText() const;

    test_support::TempFolder root;
    juce::File userConfig, systemConfig, temporary;

private:
    std::vector<std::pair<std::string, std::string>> mSaved;
};

/** Collects what the checker logs while it lives. */
struct LogCapture
{
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;
};

/** Polls until the condition holds or the time is up; true when it held. */
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));
} // namespace updater_test
