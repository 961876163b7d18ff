#include "foundation/FileProblems.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <utility>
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

void FileProblemCapture::handOn()
{
    if (mOuter != nullptr)
    {
        mOuter->texts.addArray(texts);
    }
    else
    {
        std::lock_guard<std::mutex> hold(noticesLock);
        for (const auto& text : texts)
            if (notices)
                notices(text);
            else
                heldNotices.push_back(text);
    }
    texts.clear();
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

std::mutex itemListsLock;
// The separators of the values declared lists, by the store's file and the key.
std::map<std::pair<juce::String, juce::String>, juce::String> itemLists;
} // namespace

void saveSettingAsItemList(const juce::PropertiesFile& store, const juce::String& key, const juce::String& separator)
{
    std::lock_guard<std::mutex> hold(itemListsLock);
    itemLists[{store.getFile().getFullPathName(), key}] = separator;
}

juce::String settingItemSeparator(const juce::PropertiesFile& store, const juce::String& key)
{
    std::lock_guard<std::mutex> hold(itemListsLock);
    const auto list = itemLists.find({store.getFile().getFullPathName(), key});
    return list != itemLists.end() ? list->second : juce::String();
}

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
    auto outcome = SettingsSaver::Outcome::failed;
    juce::String reason;
    auto savedPath = path;
    {
        std::lock_guard<std::recursive_mutex> hold(saversLock);
        const auto saver = savers.find(settings);
        if (saver != savers.end())
        {
            outcome = saver->second->saveChanges(reason);
            savedPath = saver->second->savedFile().getFullPathName();
        }
        else if (settings->saveIfNeeded())
            outcome = SettingsSaver::Outcome::saved;
    }
    // Not yet saved, but nothing lost: the saver saves them once the other process lets go.
    if (outcome == SettingsSaver::Outcome::waiting)
        return true;
    const bool saved = outcome == SettingsSaver::Outcome::saved;
    std::lock_guard<std::mutex> told(toldLock);
    if (saved)
        toldFiles.erase(path);
    else if (toldFiles.insert(path).second)
        reportFileProblem("the settings could not be saved to \"" + savedPath + "\"" +
                          (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()));
    return saved;
}
