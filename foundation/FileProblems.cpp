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

namespace
{
std::mutex unsavedStoresLock;
// By the store's file, a path inside the settings file that no saved store has.
std::set<juce::String> unsavedStores;

bool isUnsavedStore(const juce::PropertiesFile& store)
{
    std::lock_guard<std::mutex> hold(unsavedStoresLock);
    return unsavedStores.count(store.getFile().getFullPathName()) != 0;
}
} // namespace

void markUnsavedStore(const juce::PropertiesFile& store)
{
    std::lock_guard<std::mutex> hold(unsavedStoresLock);
    unsavedStores.insert(store.getFile().getFullPathName());
}

bool saveSettingsIfNeeded(juce::PropertiesFile* settings)
{
    // A full disk fails every save after the first: the user is told once, and again only after a
    // save of the file went through.
    static std::mutex toldLock;
    static std::set<juce::String> toldFiles;
    if (settings == nullptr)
        return true;
    // Its start said why it saves nothing.
    if (isUnsavedStore(*settings))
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
