#include "app/SettingsLateRead.h"

namespace
{
juce::StringArray itemsOf(const juce::String& text, const juce::String& separator)
{
    juce::StringArray items;
    items.addTokens(text.trim(), separator, {});
    items.removeEmptyStrings(false);
    return items;
}

/** The file's list with the items `now` has and `before` had not added, and those it lost removed. */
juce::String listReadLate(const juce::String& fromFile, const juce::String& before, const juce::String& now,
                          const juce::String& separator)
{
    const auto was = itemsOf(before, separator), is = itemsOf(now, separator);
    auto items = itemsOf(fromFile, separator);
    for (const auto& item : was)
        if (!is.contains(item))
            items.removeString(item);
    for (const auto& item : is)
        if (!was.contains(item) && !items.contains(item))
            items.add(item);
    juce::String text;
    for (const auto& item : items)
        text << item << separator;
    return text;
}
} // namespace

juce::StringPairArray valuesReadLate(const juce::StringPairArray& fromFile, const juce::StringPairArray& atOpen,
                                     const juce::StringPairArray& now, const juce::StringArray& setByUser,
                                     const std::function<juce::String(const juce::String&)>& listSeparator)
{
    // The program's own values stay where the file has none: a start that read the file would
    // have set them too.
    auto values = now;
    for (const auto& key : fromFile.getAllKeys())
        if (!setByUser.contains(key))
            values.set(key, fromFile[key]);
    for (const auto& key : setByUser)
    {
        const auto separator = listSeparator(key);
        if (separator.isNotEmpty() && (now.containsKey(key) || atOpen.containsKey(key)))
            values.set(key, listReadLate(fromFile[key], atOpen[key], now[key], separator));
        else if (now.containsKey(key))
            values.set(key, now[key]);
        else
            values.remove(juce::StringRef(key));
    }
    return values;
}
