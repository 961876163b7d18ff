#include "foundation/FileProblems.h"

#include <cstdio>
#include <mutex>
#include <set>

void reportFileProblem(const juce::String& text)
{
    std::fprintf(stderr, "Tamsor: %s\n", text.toRawUTF8());
    std::fflush(stderr);
    // Without a logger of ours the framework's log is the standard error again.
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog(text);
}

bool saveSettingsIfNeeded(juce::PropertiesFile* settings)
{
    // A full disk fails every save after the first: the user is told once, and again only after a
    // save of the file went through.
    static std::mutex toldLock;
    static std::set<juce::String> toldFiles;
    if (settings == nullptr)
        return true;
    // A store whose folder is a file was opened from values, to read and save no file: its start
    // said why.
    if (settings->getFile().getParentDirectory().existsAsFile())
        return !settings->needsToBeSaved();
    const auto path = settings->getFile().getFullPathName();
    const bool saved = settings->saveIfNeeded();
    std::lock_guard<std::mutex> told(toldLock);
    if (saved)
        toldFiles.erase(path);
    else if (toldFiles.insert(path).second)
        reportFileProblem("the settings could not be saved to \"" + path + "\"");
    return saved;
}
