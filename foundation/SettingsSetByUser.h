#pragma once
// The values of a settings store that the user set by an act of their own (a star, a preference, a
// panel opened or closed), told apart from those the program set by itself: a store that reads its
// file late (another program held it as the store opened) keeps the user's over the file's, and
// gives up the program's for the file's.
#include <juce_data_structures/juce_data_structures.h>

/** The user has just set, or removed, the value `key` of `store`. */
void markSetByUser(const juce::PropertiesFile& store, const juce::String& key);

/** The keys of `store`'s file marked since they were last taken; forgets them. */
juce::StringArray takeKeysSetByUser(const juce::PropertiesFile& store);
