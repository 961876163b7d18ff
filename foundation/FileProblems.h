#pragma once
// Problems with the program's own files (settings, factory presets) that no dialog asks about:
// told on the standard error, where an automated run's caller reads them, and in the log.
#include <juce_data_structures/juce_data_structures.h>

/** Tells `text` as "Tamsor: text" on the standard error, and in the log when one is kept. */
void reportFileProblem(const juce::String& text);

/** Marks a store opened from values, which reads and saves no file (its start said why). */
void markUnsavedStore(const juce::PropertiesFile& store);

/** The program's own writer of a store it opened (the framework's writer is off for it: it deletes
    the file before a rename that may fail). */
class SettingsSaver
{
public:
    virtual ~SettingsSaver() = default;
    /** Saves the store's unsaved changes to its file; false, with why in `reason`, when they could
        not be saved (they stay unsaved). */
    virtual bool saveChanges(juce::String& reason) = 0;
};

/** Has saveSettingsIfNeeded save `store` through `saver` from now on; null: no longer. The saver
    must outlive its registration. */
void setSettingsSaver(const juce::PropertiesFile& store, SettingsSaver* saver);

/** Saves the settings when they have changes; a save that fails is told with the file's name, once
    until a save of that file succeeds again. False when it failed. A null `settings` is nothing to
    save; a store marked unsaved (markUnsavedStore) keeps its changes unsaved without a word (false
    when it has any). A store with a saver (setSettingsSaver) is saved by it; another by the
    framework. */
bool saveSettingsIfNeeded(juce::PropertiesFile* settings);
