#pragma once
// Problems with the program's own files (settings, factory presets) that no dialog asks about:
// told on the standard error, where an automated run's caller reads them, and in the log. Those of
// the user's own files (the settings, the colour history, the favourites and defaults kept there)
// also reach the window, through the notices the application sets.
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Tells `text` as "Tamsor: text" on the standard error, and in the log when one is kept; hands it
    to the notices too (see setFileProblemNotices). For the user's own files. */
void reportFileProblem(const juce::String& text);

/** Tells `text` on the standard error and in the log only: files of the program's own (the factory
    presets), which a later start mends without the user. */
void logFileProblem(const juce::String& text);

/** Receives the texts of reportFileProblem. Called on the thread that found the problem, under a
    lock no other call of this file takes: it must only hand the text on (to the message thread). */
using FileProblemNotices = std::function<void(const juce::String& text)>;

/** Sets the receiver of the notices, or withdraws it (an empty function). Texts told while none is
    set are held, and handed in order to the next one set: a start's problems come before its
    window. An automated run sets none; it has nobody to tell but its caller. */
void setFileProblemNotices(FileProblemNotices notices);

/** While one lives, the problems told on its thread go to it instead of the notices (the standard
    error still gets them): for a caller that tells the user of a failure in its own words. Nests. */
class FileProblemCapture
{
public:
    FileProblemCapture();
    ~FileProblemCapture();
    FileProblemCapture(const FileProblemCapture&) = delete;
    FileProblemCapture& operator=(const FileProblemCapture&) = delete;

    /** What was told meanwhile, in order. */
    juce::StringArray texts;

    /** Hands what was told meanwhile on to where it would have gone without this capture (an
        outer capture, or the notices), and forgets it: for a caller that told no failure. */
    void handOn();

private:
    FileProblemCapture* mOuter;
};

/** Marks a store opened from values, which reads and saves no file (its start said why). */
void markUnsavedStore(const juce::PropertiesFile& store);

/** The program's own writer of a store it opened (the framework's writer is off for it: it deletes
    the file before a rename that may fail). */
class SettingsSaver
{
public:
    enum class Outcome
    {
        saved,
        /** Another process has the file for now: the changes stay unsaved, and the saver saves
            them itself once it can. No failure. */
        waiting,
        failed, ///< they stay unsaved; `reason` says why
    };
    virtual ~SettingsSaver() = default;
    /** Saves the store's unsaved changes to its file. */
    virtual Outcome saveChanges(juce::String& reason) = 0;
    /** The file it saves: the store's own may be a stand-in while the file cannot be read. */
    virtual juce::File savedFile() const = 0;
};

/** Has saveSettingsIfNeeded save `store` through `saver` from now on; null: no longer. The saver
    must outlive its registration. */
void setSettingsSaver(const juce::PropertiesFile& store, SettingsSaver* saver);

/** Has the savers of `store`'s file merge its value `key` as a list of items, each followed by
    `separator` ("Chalk 01;Chalk 05;"): a save adds the items this process added and removes those
    it removed onto the list the file holds then, so that the items another process added or
    removed meanwhile stay as it left them. Stays for the process. */
void saveSettingAsItemList(const juce::PropertiesFile& store, const juce::String& key, const juce::String& separator);

/** The separator `key` of `store`'s file was declared a list with (saveSettingAsItemList), or empty. */
juce::String settingItemSeparator(const juce::PropertiesFile& store, const juce::String& key);

/** Saves the settings when they have changes; a save that fails is told with the file's name, once
    until a save of that file succeeds again. False when it failed; true too when the saver waits
    for another process (it saves them itself soon). A null `settings` is nothing to save; a store
    marked unsaved (markUnsavedStore) keeps its changes unsaved (false when it has any), and says so
    once a process per file. A store with a saver (setSettingsSaver) is saved by it; another by the
    framework. */
bool saveSettingsIfNeeded(juce::PropertiesFile* settings);
