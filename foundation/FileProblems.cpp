#include "foundation/FileProblems.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

void logFileProblem(const juce::String& text)
{
    std::fprintf(stderr, "Tamsor: %s\n", text.toRawUTF8());
    std::fflush(stderr);
    // Without a logger of ours the framework's log is the standard error again.
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog(text);
}

namespace
{
std::mutex noticesLock;
FileProblemNotices notices;
std::vector<juce::String> heldNotices;
thread_local FileProblemCapture* capture = nullptr;

void notify(const juce::String& text)
{
    if (capture != nullptr)
    {
        capture->texts.add(text);
        return;
    }
    std::lock_guard<std::mutex> hold(noticesLock);
    if (notices)
        notices(text);
    else
        heldNotices.push_back(text);
}
} // namespace

void reportFileProblem(const juce::String& text)
{
    logFileProblem(text);
    notify(text);
}

void setFileProblemNotices(FileProblemNotices receiver)
{
    std::lock_guard<std::mutex> hold(noticesLock);
    notices = std::move(receiver);
    if (!notices)
        return;
    for (const auto& text : heldNotices)
        notices(text);
    heldNotices.clear();
}

FileProblemCapture::FileProblemCapture() : mOuter(capture)
{
    capture = this;
}

FileProblemCapture::~FileProblemCapture()
{
    capture = mOuter;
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
    const auto path = settings->getFile().getFullPathName();
    // Its start said why it saves nothing; the user learns once that their changes stay unsaved.
    if (isUnsavedStore(*settings))
    {
        if (!settings->needsToBeSaved())
            return true;
        static std::set<juce::String> toldUnsaved;
        std::lock_guard<std::mutex> told(toldLock);
        if (toldUnsaved.insert(path).second)
            reportFileProblem("a change to the settings was not saved: nothing is saved to them this session, as "
                              "their file could not be read or rewritten at start");
        return false;
    }
    if (!settings->needsToBeSaved())
        return true;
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
