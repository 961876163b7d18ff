#pragma once
// The values a settings store takes when it reads its file late: another program held a lease on
// the file as the store opened, so the window started from the defaults and went on without it.
// Once read, the store ends as if it had read the file at the start and the user had then done
// what they did: the file's values, with only the user's own acts laid over them (markSetByUser).
// What the program set by itself meanwhile (the window's first place, a panel's first state) gives
// way to the file's value, and stays only where the file has none.
#include <juce_core/juce_core.h>

#include <functional>

/** The store's values once its file is read late: `fromFile`, with each key of `setByUser` as the
    store has it `now` (left out when it has none there). A key `listSeparator` names a separator
    for (saveSettingAsItemList) takes the file's list with the items the store gained since it
    opened (`atOpen`) appended and those it lost taken out. */
juce::StringPairArray valuesReadLate(const juce::StringPairArray& fromFile, const juce::StringPairArray& atOpen,
                                     const juce::StringPairArray& now, const juce::StringArray& setByUser,
                                     const std::function<juce::String(const juce::String&)>& listSeparator);
