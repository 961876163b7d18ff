#pragma once
// The application's settings file "<appdata>/<name>/<name>.plist": the framework's XML properties
// file. The program's own XML reader reads the file before the framework does, and the framework's
// parser, which trusts its input (and hangs on some), only ever sees the values rebuilt by the
// framework's own writer; a damaged or hostile file gives the defaults and is kept where the user
// sees it.
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

class AppSettings;
class SettingsFileKeeper;

/** How a store that read its file late takes the file's values: from the file's values and the
    store's, the store's from then on. */
using LateReadMerge =
    std::function<juce::StringPairArray(const juce::StringPairArray& fromFile, const juce::StringPairArray& now)>;

/** The storage options of the settings file of the application called appName: XML, not common
    to all users, saved within 3 s of a change, in the roaming application-data folder. */
juce::PropertiesFile::Options appSettingsOptions(const juce::String& appName);

/** Why the settings file cannot be read: it cannot be opened or read ("the file cannot be read
    (Permission denied)"), the checked XML reader's reasons ("the file is larger than 256 MB",
    "elements are nested deeper than 1000 levels", ...), "the file is not UTF-8" (the framework
    reads it as such), a root element other than the framework's, or an element holding text
    followed by an element (the framework's reader crashes on it). Empty when the file is readable
    or missing. */
juce::String checkSettingsFile(const juce::File& file);

/** The settings of these options, opened as the application opens them. The file is read once and
    never deleted, emptied or saved over because it could not be read:
    - a file that cannot be read (a disk error, no permission) stays as it is, and the settings
      start from the defaults in a store that reads and saves no file this session;
    - a file the checked reader refuses is renamed "<name> (unreadable).<suffix>" (or the first free
      "(unreadable 2)" ...) and the settings start from the defaults; when that rename fails it
      stays as it is and nothing is saved that session;
    - another is rewritten first, unless it is in that form already, as the framework would save
      the values the checked reader finds in it. A value the framework's writer stored as text
      reads back as that text; a value that cannot be taken (text with "<" that the framework's
      parser must not be given) is left out, and a copy of the file as it was is kept first under
      the "(unreadable)" name (when the copy fails, as when the rewrite fails, the file is kept as
      it was and the store starts from the rebuilt values, reading and saving no file);
    - when the framework's own read of the file then fails, its store is not used: the settings
      start from the checked values in a store that saves nothing.
    Each notice goes to standard error once a process. A file an earlier version left hidden beside
    it (".<name>.unchecked") is put back when there is no settings file, or its values are used
    that way when it cannot be; beside a settings file it is renamed "<name> (earlier).<suffix>"
    (or a free name after it). */
std::unique_ptr<AppSettings> openAppSettings(const juce::PropertiesFile::Options& options);

/** How long settings saves wait for another process's lock on their file. A save waits `blink` ms
    at most, so that the window never waits on another process for longer; one that could not have
    the lock keeps its changes unsaved, untold, and is tried again every `retry` ms until it has it.
    A save whose lock was not had for `bound` ms since the first try fails and is told (once, until
    a save goes through); the save as the store closes waits until then. */
struct SettingsLockWaits
{
    int blink = 100;
    int retry = 300;
    int bound = 10000;
};

/** The waits of the saves from now on (tests shorten them). */
void setSettingsLockWaits(const SettingsLockWaits& waits);

/** The application's settings as openAppSettings opens them: the framework's stores, which never
    write the file themselves. Every save (saveSettingsIfNeeded, the one within the options' delay
    of a change, the one as it closes) writes the values this process set or removed since it last
    read or saved the file onto the file as it is then, under "<file>.lock", through a kept file
    renamed over it only when whole: another process's values stay, and a save that fails leaves
    the file as it was. A value declared a list (saveSettingAsItemList) gets the items this process
    added or removed. When the file it read is gone, or another process made a new one in its place
    (the lock file's generation says so), or a file refused by then is kept under a free
    "(unreadable)" name first, the save writes all its values. One that cannot be read fails the
    save; a lock another process keeps delays it (SettingsLockWaits). Used on the message thread. */
class AppSettings
{
public:
    AppSettings();
    /** Saves the unsaved changes; a lease another process holds on the file is waited for first
        (as long as the kernel lets it keep it), without the lock, so other processes go on. */
    ~AppSettings();
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    /** The framework's stores, for the code that asks for them. */
    juce::ApplicationProperties& properties() { return mProperties; }
    juce::PropertiesFile* getUserSettings() { return mProperties.getUserSettings(); }
    juce::PropertiesFile* getCommonSettings(bool returnUserSettingsIfReadOnly)
    {
        return mProperties.getCommonSettings(returnUserSettingsIfReadOnly);
    }
    /** saveSettingsIfNeeded of the user settings. */
    bool saveIfNeeded();
    /** True while the unsaved changes wait for another process to let go of the file's lock or
        lease. */
    bool waitsForAnotherProcess() const;
    /** True while the store waits to read its file: another process held a lease on it as it
        opened, and the settings are the defaults, and what was changed since, until it lets go. */
    bool waitsToReadTheFile() const;
    /** Reads the file the store waits for now, unless that waits for another process (`waits`:
        for its lease as long as the kernel lets it keep it, and for its lock until the bound): the
        file's values come in with the values the user set since the store opened laid over them
        (markSetByUser); those the program set by itself give way to the file's. True once read (or
        nothing waits). The store also tries by itself, every SettingsLockWaits::retry ms. */
    bool readTheFileOnceLetGo(bool waits = false);
    /** `readLate` runs after the store read its file late, within the read, wherever it happened
        (a save, the store's own tries): what it changes in the window is to be posted. Not after
        the store's last save. */
    void whenReadLate(std::function<void()> readLate);
    /** The settings file. */
    juce::File getFile() const;
    /** Saves the unsaved changes as the store's last save would, before the program ends: waits for
        another process's lock until the bound since the save first waited for it. False, with why
        in `problem`, when they could not be written; what the save tells goes into `problem`
        instead of the notices, for the caller to tell while the window is there. True for a store
        that saves nothing this session (its start told so). */
    bool saveBeforeTheEnd(juce::String& problem);

private:
    friend std::unique_ptr<AppSettings> openAppSettings(const juce::PropertiesFile::Options&);

    juce::ApplicationProperties mProperties;
    juce::File mFile;
    std::unique_ptr<SettingsFileKeeper> mKeeper; ///< null for a store that saves nothing
};

/** Any other framework properties file of the application (the colour history), opened and saved
    the same way as the settings file (AppSettings). A file another process holds a lease on gives
    a store of the defaults that reads the file once the holder lets go (as the settings do); its
    store waits for the holder as it closes. */
std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile(const juce::PropertiesFile::Options& options);

/** Has a store openCheckedPropertiesFile opened take the file's values through `merge` once it
    reads its file late, its last save's read too, instead of the file's with the values the user
    set laid over them: for a file whose values make one whole (the colour history's list). */
void mergeWhenReadLate(juce::PropertiesFile& store, LateReadMerge merge);

/** True while a store openCheckedPropertiesFile opened waits for another process: to read its
    file, or to save its changes. Closed then, it would wait for that process. */
bool propertiesFileWaitsForAnotherProcess(const juce::PropertiesFile& store);
/** True while such a store waits to read its file: another process held a lease on it as it
    opened, and it holds the defaults and what was set since. It reads it by itself once let go. */
bool propertiesFileWaitsToRead(const juce::PropertiesFile& store);
