#include "foundation/FileProblems.h"

#include <cstdio>
#include <map>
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
// Held while a saver saves, so that it is not unregistered (and gone) meanwhile.
std::recursive_mutex saversLock;
std::map<const juce::PropertiesFile*, SettingsSaver*> savers;
} // namespace

void setSettingsSaver(const juce::PropertiesFile& store, SettingsSaver* saver)
{
    std::lock_guard<std::recursive_mutex> hold(saversLock);
    if (saver != nullptr)
        savers[&store] = saver;
    else
        savers.erase(&store);
}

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
    if (!settings->needsToBeSaved())
        return true;
    const auto path = settings->getFile().getFullPathName();
    bool saved = false;
    juce::String reason;
    {
        std::lock_guard<std::recursive_mutex> hold(saversLock);
        const auto saver = savers.find(settings);
        saved = saver != savers.end() ? saver->second->saveChanges(reason) : settings->saveIfNeeded();
    }
    std::lock_guard<std::mutex> told(toldLock);
    if (saved)
        toldFiles.erase(path);
    else if (toldFiles.insert(path).second)
        reportFileProblem("the settings could not be saved to \"" + path + "\"" +
                          (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()));
    return saved;
}
