#include "foundation/SettingsSetByUser.h"

#include <map>
#include <mutex>

namespace
{
std::mutex marksLock;
// By the store's file: the window's code asks for the store anew where it needs it.
std::map<juce::String, juce::StringArray> marks;
} // namespace

void markSetByUser(const juce::PropertiesFile& store, const juce::String& key)
{
    std::lock_guard<std::mutex> hold(marksLock);
    marks[store.getFile().getFullPathName()].addIfNotAlreadyThere(key);
}

juce::StringArray takeKeysSetByUser(const juce::PropertiesFile& store)
{
    std::lock_guard<std::mutex> hold(marksLock);
    const auto found = marks.find(store.getFile().getFullPathName());
    if (found == marks.end())
        return {};
    auto keys = std::move(found->second);
    marks.erase(found);
    return keys;
}
