#include "app/AppSettingsFile.h"

#include "app/SettingsLateRead.h"
#include "foundation/FileProblems.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxXmlReader.h"
#include "platform/DurableReplace.h"
#include "platform/FileLock.h"
#include "platform/KeptFile.h"
#include "platform/OutsideBytes.h"
#include "platform/RegularFile.h"
#include "platform/SettingsFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

juce::PropertiesFile::Options appSettingsOptions(const juce::String& appName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = appName;
    options.filenameSuffix = "plist";
    options.folderName = appName;
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.commonToAllUsers = false;
    options.millisecondsBeforeSaving = 3000;
    platform::pinToRoamingAppData(options);
    return options;
}

namespace
{
/** True when an element somewhere below holds text followed by an element: the framework turns a
    stored value into one line of text through a writer that crashes on that. */
bool hasTextBeforeElement(const juce::XmlElement& element)
{
    bool textSeen = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            textSeen = true;
        else if (textSeen || hasTextBeforeElement(*child))
            return true;
    }
    return false;
}
} // namespace

namespace
{
enum class FileRead
{
    missing,
    failed,   ///< open or read failed: the error says why
    tooLarge, ///< larger than maxXmlFileBytes, not loaded
    /** Another process holds a lease on it and opens did not wait (platform::LeaseWaiting). */
    leased,
    read,
};

const char* const heldText = "another program holds the file and has not let go of it";

/** The whole content of `file` in one read, so that the bytes checked are the bytes used; its
    permission bits into `permissions` when asked and known. */
FileRead readWholeFile(const juce::File& file, juce::MemoryBlock& bytes, int& error, unsigned* permissions = nullptr)
{
    bytes.reset();
    error = 0;
    const int descriptor = platform::openWaitingOnlyForLease(platform::pathBytesOf(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = errno;
        if (error == EWOULDBLOCK)
            return FileRead::leased;
        return error == ENOENT || error == ENOTDIR ? FileRead::missing : FileRead::failed;
    }
    FileRead outcome = FileRead::read;
    struct stat status
    {
    };
    const bool known = ::fstat(descriptor, &status) == 0;
    if (known && permissions != nullptr)
        *permissions = (unsigned)(status.st_mode & 07777);
    if (!known)
    {
        error = errno;
        outcome = FileRead::failed;
    }
    else if (status.st_size > maxXmlFileBytes)
    {
        outcome = FileRead::tooLarge;
    }
    else
    {
        juce::MemoryOutputStream content(bytes, false);
        char chunk[1 << 16];
        for (;;)
        {
            const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                error = errno;
                outcome = FileRead::failed;
                break;
            }
            if (got == 0)
                break;
            content.write(chunk, (size_t)got);
            // The file may have grown since its size was asked.
            if ((int64_t)content.getDataSize() > maxXmlFileBytes)
            {
                outcome = FileRead::tooLarge;
                break;
            }
        }
    }
    ::close(descriptor);
    if (outcome != FileRead::read)
        bytes.reset();
    return outcome;
}

juce::String tooLargeText()
{
    return "the file is larger than " + juce::String(maxXmlFileBytes >> 20) + " MB";
}

/** Why the settings file's bytes cannot be taken, or empty with the document in `root`. */
juce::String checkSettingsBytes(const juce::MemoryBlock& bytes, std::unique_ptr<juce::XmlElement>& root)
{
    juce::String error;
    root = parseXmlBytes(bytes.getData(), bytes.getSize(), error);
    if (root == nullptr)
        return error;
    // The framework's reader takes every byte as UTF-8, whatever the declaration names.
    if (!isValidUtf8(bytes.getData(), bytes.getSize()))
        error = "the file is not UTF-8";
    else if (!root->hasTagName("PROPERTIES"))
        error = "the root element is not PROPERTIES";
    else if (hasTextBeforeElement(*root))
        error = "an element holds text followed by an element";
    if (error.isNotEmpty())
        root.reset();
    return error;
}
} // namespace

juce::String checkSettingsFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    int error = 0;
    switch (readWholeFile(file, bytes, error))
    {
    case FileRead::missing:
        return {};
    case FileRead::failed:
        return "the file cannot be read (" + platform::systemErrorText(error) + ")";
    case FileRead::leased:
        return juce::String("the file cannot be read now (") + heldText + ")";
    case FileRead::tooLarge:
        return tooLargeText();
    case FileRead::read:
        break;
    }
    std::unique_ptr<juce::XmlElement> root;
    return checkSettingsBytes(bytes, root);
}

namespace
{
/** True when the framework's writer stores `text` as it stands, so that it reads back as that
    text: its parser, which saving runs on every value, finds no element in it. That parser is
    given only text it cannot loop or recurse deeply on (text after a processing instruction inside
    an element loops it for ever; declarations bring entities); such text counts as not stored. */
bool frameworkStoresAsText(const juce::String& text)
{
    // Its parser looks no further than a first character other than '<'.
    if (!text.trimStart().startsWithChar('<'))
        return true;
    if (text.contains("<?") || text.contains("<!"))
        return false;
    int tags = 0;
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        if (*c == '<' && ++tags > maxXmlDepth)
            return false;
    return juce::parseXML(text) == nullptr;
}

enum class StoredValue
{
    text,
    element,
    unreadable,
};

/** How the framework's writer stores the text of a "val": as the element the checked reader parses
    it into (given in `element`), or as text. Text with "<" that is neither is unreadable: the
    framework's parser would get it as the settings are saved. */
StoredValue storedForm(const juce::String& text, std::unique_ptr<juce::XmlElement>& element)
{
    element.reset();
    if (!text.containsChar('<'))
        return StoredValue::text;
    element = parseXmlText(text);
    if (element != nullptr && !hasTextBeforeElement(*element))
        return StoredValue::element;
    element.reset();
    return frameworkStoresAsText(text) ? StoredValue::text : StoredValue::unreadable;
}

/** The file's values as the framework's loader takes them ("VALUE" elements with a name, the value
    in "val" or as its one element), written back as the framework's writer writes them. Only this
    form reaches the framework's parser: what it reads is then text its own writer made. The names
    of values that cannot be taken go into `unreadable`. */
std::unique_ptr<juce::XmlElement> rebuildSettings(const juce::XmlElement& root, juce::StringArray& unreadable)
{
    auto rebuilt = std::make_unique<juce::XmlElement>("PROPERTIES");
    for (auto* stored : root.getChildWithTagNameIterator("VALUE"))
    {
        const auto name = stored->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        std::unique_ptr<juce::XmlElement> element;
        juce::String text;
        if (auto* child = stored->getFirstChildElement())
        {
            // No writer puts bare text in a VALUE; the framework's loader would misread it.
            if (child->isTextElement() || hasTextBeforeElement(*child))
            {
                unreadable.add(name);
                continue;
            }
            element = std::make_unique<juce::XmlElement>(*child);
        }
        else
        {
            text = stored->getStringAttribute("val");
            if (storedForm(text, element) == StoredValue::unreadable)
            {
                unreadable.add(name);
                continue;
            }
        }
        auto* value = rebuilt->createNewChildElement("VALUE");
        value->setAttribute("name", name);
        if (element != nullptr)
            value->addChildElement(element.release());
        else
            value->setAttribute("val", text);
    }
    return rebuilt;
}

/** Where an earlier version set the settings file aside while the framework opened its store. */
juce::File setAsideFile(const juce::File& file)
{
    return file.getSiblingFile("." + file.getFileName() + ".unchecked");
}

/** Renames the user's file, never over a file that is there (one another start just put there). */
bool renameFile(const juce::File& from, const juce::File& to)
{
    const int error = platform::renameWithoutReplacing(platform::pathBytesOf(from), platform::pathBytesOf(to));
    errno = error;
    return error == 0;
}

bool nameTaken(const juce::File& file)
{
    struct stat status
    {
    };
    return ::lstat(platform::pathBytesOf(file).c_str(), &status) == 0 || errno != ENOENT;
}

/** The first name beside `file` that nothing has: "<name> (<label>).<suffix>", then
    "<name> (<label> 2).<suffix>" ...; an invalid file when there is none. */
juce::File freeNameBeside(const juce::File& file, const juce::String& label)
{
    for (int number = 1; number <= 1000; ++number)
    {
        const auto candidate = file.getSiblingFile(file.getFileNameWithoutExtension() + " (" + label +
                                                   (number > 1 ? " " + juce::String(number) : juce::String()) + ")" +
                                                   file.getFileExtension());
        if (!nameTaken(candidate))
            return candidate;
    }
    return {};
}

/** Renames `from` to a free name beside `file` (freeNameBeside), the next one when a file takes
    the chosen name first: the new file, or an invalid one with errno saying why. */
juce::File renameToFreeName(const juce::File& from, const juce::File& file, const juce::String& label)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto target = freeNameBeside(file, label);
        if (target == juce::File())
            break;
        if (renameFile(from, target))
            return target;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

/** Tells `text` once in this process for each kind of notice about `file`: the colour history is
    opened at every save, and one notice must not silence another. */
void tellOnce(const char* kind, const juce::File& file, const juce::String& text)
{
    static std::mutex toldLock;
    static std::set<juce::String> told;
    std::lock_guard<std::mutex> hold(toldLock);
    if (told.insert(juce::String(kind) + "\n" + file.getFullPathName()).second)
        reportFileProblem(text);
}

juce::String quoted(const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

/** What a store opens from. */
struct PreparedSettings
{
    /** The values the start read from the file, checked and rebuilt into the framework's form;
        null for none (the defaults). */
    std::unique_ptr<juce::XmlElement> values;
    /** False: the store starts from `values` and reads and saves no file this session. */
    bool storeReadsFile = true;
    juce::File readFrom; ///< the file the values came from, or would have
    /** Held until the store has read the file, so that what the keeper remembers of it (its
        generation) is what the store read; null when the start found no file. */
    std::unique_ptr<platform::ScopedFileLock> lock;
    /** The permission bits of a refused file the start set aside, for the file saved in its place. */
    std::optional<unsigned> setAsidePermissions;
    /** Another process holds a lease on the file: the store starts from the defaults without it,
        and its keeper reads it once the holder lets go. */
    bool held = false;
};

PreparedSettings unsaved(std::unique_ptr<juce::XmlElement> values, const juce::File& readFrom)
{
    return {std::move(values), false, readFrom, nullptr, std::nullopt};
}

/** The values of the settings file `file` as the checked reader reads them, rebuilt into the
    framework's form, or null when it is missing, cannot be read or is refused (why goes into
    `problem`). For a file set aside by an earlier version, which is never rewritten. */
std::unique_ptr<juce::XmlElement> checkedValuesOf(const juce::File& file, juce::String& problem)
{
    juce::MemoryBlock bytes;
    int error = 0;
    std::unique_ptr<juce::XmlElement> root;
    switch (readWholeFile(file, bytes, error))
    {
    case FileRead::missing:
        problem = "it is gone";
        return nullptr;
    case FileRead::failed:
        problem = platform::systemErrorText(error);
        return nullptr;
    case FileRead::leased:
        problem = heldText;
        return nullptr;
    case FileRead::tooLarge:
        problem = tooLargeText();
        return nullptr;
    case FileRead::read:
        problem = checkSettingsBytes(bytes, root);
        break;
    }
    if (root == nullptr)
        return nullptr;
    juce::StringArray unreadable;
    return rebuildSettings(*root, unreadable);
}

/** An earlier version moved the settings file aside while its store opened, and a start that ended
    then, or whose put-back failed, left it there: with no settings file it is put back, or, when it
    cannot be, its values are used and nothing is saved, so that no file of defaults takes its
    place. Beside a settings file it is set where the user sees it, never left hidden. */
PreparedSettings takeBackSetAsideFile(const juce::File& file)
{
    const auto aside = setAsideFile(file);
    // Another start may put it back at the same moment: after a put-back that failed, look again.
    for (int look = 0; look < 2 && aside.existsAsFile(); ++look)
    {
        if (!file.exists())
        {
            if (renameFile(aside, file))
            {
                reportFileProblem("the settings file was put back from " + quoted(aside) +
                                  ", where an earlier start had left it");
                return {};
            }
            const juce::String reason = platform::systemErrorText(errno);
            if (file.exists() || !aside.existsAsFile())
                continue;
            juce::String problem;
            auto values = checkedValuesOf(aside, problem);
            tellOnce("aside not put back", file,
                     "the settings file left at " + quoted(aside) + " by an earlier start could not be put back as " +
                         quoted(file) + " (" + reason + "); " +
                         (values != nullptr ? "its settings are used"
                                            : "it cannot be read (" + problem + "), the defaults are used") +
                         ", and changes to them are not saved until it is back");
            return unsaved(std::move(values), aside);
        }
        juce::MemoryBlock asideBytes, fileBytes;
        int error = 0;
        if (readWholeFile(aside, asideBytes, error) == FileRead::read &&
            readWholeFile(file, fileBytes, error) == FileRead::read && asideBytes == fileBytes)
        {
            aside.deleteFile();
            return {};
        }
        if (const auto earlier = renameToFreeName(aside, file, "earlier"); earlier != juce::File())
            reportFileProblem("an earlier start left settings at " + quoted(aside) + " beside the settings file " +
                              quoted(file) + ", which is used: they are kept as " + quoted(earlier));
        else
            tellOnce("aside beside", file,
                     "an earlier start left settings at " + quoted(aside) + " beside the settings file " +
                         quoted(file) + ", which is used; they could not be given a name the user sees (" +
                         platform::systemErrorText(errno) + ")");
        return {};
    }
    return {};
}

/** A file whose contents the checked reader refuses is renamed where the user sees it and the
    start goes on from the defaults; when the rename fails the file stays as it was, and nothing is
    saved over it. Nothing when the file went meanwhile (look again). */
std::optional<PreparedSettings> setAsideUnreadable(const juce::File& file, const juce::String& refusal,
                                                   unsigned permissions)
{
    if (const auto kept = renameToFreeName(file, file, "unreadable"); kept != juce::File())
    {
        reportFileProblem("the settings file " + quoted(file) + " cannot be read (" + refusal + "): it is kept as " +
                          quoted(kept) + ", and the defaults are used");
        PreparedSettings prepared;
        prepared.setAsidePermissions = permissions;
        return prepared;
    }
    const int error = errno;
    if (error == ENOENT)
        return std::nullopt;
    tellOnce("unreadable", file,
             "the settings file " + quoted(file) + " cannot be read (" + refusal +
                 ") and could not be renamed where it is kept (" + platform::systemErrorText(error) +
                 "); it is kept as it was, the defaults are used, and changes to them are not saved until a "
                 "start can rename it");
    return unsaved(nullptr, file);
}

/** One look at the file of these options (nothing: it changed meanwhile, look again). A file that
    cannot be read stays as it is with nothing saved over it; one the checked reader refuses is
    set where the user sees it (setAsideUnreadable); another is rebuilt from what the checked reader
    read, unless it is in that form already. When the rebuilt form cannot take the file's place,
    or would leave out values the checked reader could not take and the file as it was cannot be
    kept beside it, the file stays as it was and its rebuilt values are what the store starts from,
    with no file read or saved. */
std::optional<PreparedSettings> prepareOnce(const juce::File& file)
{
    juce::MemoryBlock stored;
    int error = 0;
    unsigned permissions = 0600;
    std::unique_ptr<juce::XmlElement> root;
    juce::String refusal;
    switch (readWholeFile(file, stored, error, &permissions))
    {
    case FileRead::missing:
        return PreparedSettings{nullptr, true, file, nullptr, std::nullopt};
    case FileRead::leased:
        return PreparedSettings{nullptr, true, file, nullptr, std::nullopt, true};
    case FileRead::failed:
        // Perhaps for a moment only (a disk error, a file another user made): the defaults must
        // not be saved over it.
        tellOnce("read failed", file,
                 "the settings file " + quoted(file) + " could not be read (" + platform::systemErrorText(error) +
                     "); it is kept as it was, the defaults are used, and changes to them are not saved until a "
                     "start can read it");
        return unsaved(nullptr, file);
    case FileRead::tooLarge:
        refusal = tooLargeText();
        break;
    case FileRead::read:
        refusal = checkSettingsBytes(stored, root);
        break;
    }
    if (refusal.isNotEmpty())
        return setAsideUnreadable(file, refusal, permissions);

    juce::StringArray unreadable;
    auto rebuilt = rebuildSettings(*root, unreadable);
    juce::MemoryOutputStream rebuiltBytes;
    rebuilt->writeTo(rebuiltBytes, {});
    if (stored == rebuiltBytes.getMemoryBlock())
        return PreparedSettings{std::move(rebuilt), true, file, nullptr, std::nullopt};
    if (!unreadable.isEmpty())
    {
        // The rewrite leaves them out: the file as it was is kept beside it first.
        const auto names = "\"" + unreadable.joinIntoString("\", \"") + "\"";
        const auto copy = freeNameBeside(file, "unreadable");
        platform::KeptFileOutcome copied;
        if (copy == juce::File())
            copied = {platform::KeptFileOutcome::Step::creating, EEXIST, file.getFullPathName().toStdString()};
        else
            copied = platform::writeKeptFile(copy, stored.getData(), stored.getSize(), permissions);
        if (!copied.replaced())
        {
            tellOnce("values left out", file,
                     "the settings file " + quoted(file) + " holds values that cannot be read (" + names +
                         "), and a copy of it could not be kept, " + copied.describe() +
                         "; it is kept as it was, its other settings are used, and changes to them are not saved "
                         "until a start can keep a copy");
            return unsaved(std::move(rebuilt), file);
        }
        reportFileProblem("the settings file " + quoted(file) + " holds values that cannot be read (" + names +
                          "): they are left out, and the file as it was is kept as " + quoted(copy));
    }
    const auto written = platform::writeKeptFile(file, rebuiltBytes.getData(), rebuiltBytes.getDataSize());
    if (written.replaced())
    {
        if (!written.succeeded())
            reportFileProblem("the settings file was rewritten, but " + written.describe());
        return PreparedSettings{std::move(rebuilt), true, file, nullptr, std::nullopt};
    }
    // A full disk must not cost the user their settings: the file stays as it is, where any other
    // start still finds it, and its checked values are used. Saving them would need the same
    // rewrite, so this session saves nothing.
    tellOnce("not rewritten", file,
             "the settings file could not be rewritten, " + written.describe() +
                 "; it is kept as it was, its settings are used, and changes to them are not saved until a start "
                 "can rewrite it");
    return unsaved(std::move(rebuilt), file);
}

PreparedSettings prepareFile(const juce::File& file)
{
    if (auto prepared = takeBackSetAsideFile(file); !prepared.storeReadsFile)
        return prepared;
    for (int look = 0; look < 3; ++look)
        if (auto prepared = prepareOnce(file))
            return std::move(*prepared);
    // Renamed away under this start again and again: it reads nothing, and saves nothing over it.
    return unsaved(nullptr, file);
}

PreparedSettings prepareSettingsFile(const juce::PropertiesFile::Options& options)
{
    const juce::File file = options.getDefaultFile();
    // Another process's save between this start's read and its rewrite would be lost. A lock that
    // cannot be had does not stop a start: what it renames never replaces a file. With no file
    // there is nothing to rewrite, and a start that only reads leaves no lock file beside none.
    std::unique_ptr<platform::ScopedFileLock> otherProcesses;
    if (nameTaken(file) || nameTaken(setAsideFile(file)))
        otherProcesses = std::make_unique<platform::ScopedFileLock>(platform::pathBytesOf(file));
    // A start never waits for another process's lease on the file: it goes on without it.
    const platform::LeaseWaiting leases(false);
    auto prepared = prepareFile(file);
    prepared.lock = std::move(otherProcesses);
    return prepared;
}

/** Tells that the framework's own read of the file, after the checked one, failed: its store is
    then not used, so that it never saves over the file. */
void tellStoreNotLoaded(const PreparedSettings& prepared)
{
    juce::MemoryBlock bytes;
    int error = 0;
    const auto again = readWholeFile(prepared.readFrom, bytes, error);
    tellOnce("store not loaded", prepared.readFrom,
             "the settings file " + quoted(prepared.readFrom) + " could not be read again after it was checked" +
                 (again == FileRead::failed ? " (" + platform::systemErrorText(error) + ")" : juce::String()) +
                 "; it is kept as it was, " +
                 (prepared.values != nullptr ? "the settings read first are used" : "the defaults are used") +
                 ", and changes to them are not saved until a start can read it");
}

/** Options for a store that starts from given values: it reads no file (it looks for one inside the
    regular file `readFrom`, where none can be) and never saves. */
juce::PropertiesFile::Options unsavedStoreOptions(juce::PropertiesFile::Options options, const juce::File& readFrom)
{
    options.doNotSave = true;
    options.folderName = readFrom.getFullPathName();
    return options;
}

/** The values the framework's loader reads from the rebuilt file `values`. */
juce::StringPairArray loadedValues(const juce::XmlElement& values)
{
    juce::StringPairArray loaded(false);
    for (auto* value : values.getChildWithTagNameIterator("VALUE"))
        loaded.set(
            value->getStringAttribute("name"),
            value->getFirstChildElement() != nullptr
                ? value->getFirstChildElement()->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                : value->getStringAttribute("val"));
    return loaded;
}

/** Gives a store opened without its file the values the framework's loader would have read from
    the rebuilt file, and marks it as one that saves nothing. */
void putCheckedValues(juce::PropertiesFile* store, const juce::XmlElement* values)
{
    if (store == nullptr)
        return;
    markUnsavedStore(*store);
    if (values != nullptr)
        store->getAllProperties().addArray(loadedValues(*values));
}

/** A value as the framework's writer stores it, into `value`: as its element, or as text. */
void storeValue(juce::XmlElement& value, const juce::String& text)
{
    value.deleteAllChildElements();
    value.removeAttribute("val");
    std::unique_ptr<juce::XmlElement> element;
    // Text the framework's parser must not be given is kept as text: ours never parses it.
    if (storedForm(text, element) == StoredValue::element)
        value.addChildElement(element.release());
    else
        value.setAttribute("val", text);
}

/** The items of a list value, each followed by `separator`; empty items are none. */
juce::StringArray listItems(const juce::String& text, const juce::String& separator)
{
    juce::StringArray items;
    items.addTokens(text.trim(), separator, {});
    items.removeEmptyStrings(false);
    return items;
}

/** The list value `stored` (the file's, null when it has none) with the items `now` added to
    `before` (all of its items, with `allItems`) added at its end and those it removed taken out;
    null when that leaves it as it is. */
std::optional<juce::String> mergedList(const juce::XmlElement* stored, const juce::String& before,
                                       const juce::String& now, const juce::String& separator, bool allItems)
{
    const auto was = listItems(before, separator), is = listItems(now, separator);
    auto items = stored != nullptr ? listItems(stored->getStringAttribute("val"), separator) : juce::StringArray();
    const auto kept = items;
    for (const auto& item : was)
        if (!is.contains(item))
            items.removeString(item);
    for (const auto& item : is)
        if ((allItems || !was.contains(item)) && !items.contains(item))
            items.add(item);
    if (stored != nullptr && stored->getNumChildElements() == 0 && items == kept)
        return std::nullopt;
    juce::String text;
    for (const auto& item : items)
        text << item << separator;
    return text;
}

/** Sets, in values in the framework's form, the values `now` changed from `before` (every value of
    `now`, with `allValues`) and removes the ones it no longer has. A value `listSeparator` names a
    separator for is merged as a list of items (saveSettingAsItemList). */
void applyChanges(juce::XmlElement& values, const juce::StringPairArray& before, const juce::StringPairArray& now,
                  bool allValues, const std::function<juce::String(const juce::String&)>& listSeparator)
{
    auto valueNamed = [&](const juce::String& name) -> juce::XmlElement*
    {
        for (auto* value : values.getChildWithTagNameIterator("VALUE"))
            if (value->getStringAttribute("name") == name)
                return value;
        return nullptr;
    };
    for (const auto& name : now.getAllKeys())
    {
        auto text = now[name];
        if (!allValues && before.containsKey(name) && before[name] == text)
            continue;
        auto* value = valueNamed(name);
        if (const auto separator = listSeparator(name); separator.isNotEmpty())
        {
            const auto merged = mergedList(value, before[name], text, separator, allValues);
            if (!merged)
                continue;
            text = *merged;
        }
        if (value == nullptr)
        {
            value = values.createNewChildElement("VALUE");
            value->setAttribute("name", name);
        }
        storeValue(*value, text);
    }
    for (const auto& name : before.getAllKeys())
        if (!now.containsKey(name))
            while (auto* value = valueNamed(name))
                values.removeChildElement(value, true);
}

/** The settings file's values as a save finds them, in the framework's form, into `values`: none,
    and `missing` set, for a missing file. A file the checked reader refuses is kept under a free
    "(unreadable)" name first, and `refused` set, with its permission bits in `permissions`. False
    with why in `reason` when the file cannot be read, or kept; `held` set too when another
    process's lease kept it from being read. */
bool readForSave(const juce::File& file, std::unique_ptr<juce::XmlElement>& values, bool& missing, bool& refused,
                 bool& held, unsigned& permissions, juce::String& reason)
{
    missing = refused = held = false;
    permissions = 0600;
    values = std::make_unique<juce::XmlElement>("PROPERTIES");
    juce::MemoryBlock stored;
    int error = 0;
    std::unique_ptr<juce::XmlElement> root;
    juce::String refusal;
    switch (readWholeFile(file, stored, error, &permissions))
    {
    case FileRead::missing:
        missing = true;
        return true;
    case FileRead::failed:
        reason = "the file cannot be read (" + platform::systemErrorText(error) + ")";
        return false;
    case FileRead::leased:
        reason = heldText;
        held = true;
        return false;
    case FileRead::tooLarge:
        refusal = tooLargeText();
        break;
    case FileRead::read:
        refusal = checkSettingsBytes(stored, root);
        break;
    }
    if (refusal.isNotEmpty())
    {
        const auto kept = renameToFreeName(file, file, "unreadable");
        if (kept == juce::File())
        {
            reason = "the file cannot be read (" + refusal + ") and could not be renamed where it is kept (" +
                     platform::systemErrorText(errno) + ")";
            return false;
        }
        reportFileProblem("the settings file " + quoted(file) + " cannot be read (" + refusal + "): it is kept as " +
                          quoted(kept) + ", and the settings of this process are saved in its place");
        refused = true;
        return true;
    }
    juce::StringArray unreadable;
    values = rebuildSettings(*root, unreadable);
    if (unreadable.isEmpty())
        return true;
    // The save leaves them out: the file as it was is kept beside it first.
    const auto copy = freeNameBeside(file, "unreadable");
    const auto copied = copy == juce::File()
                            ? platform::KeptFileOutcome{platform::KeptFileOutcome::Step::creating, EEXIST, {}}
                            : platform::writeKeptFile(copy, stored.getData(), stored.getSize(), permissions);
    if (!copied.replaced())
    {
        reason = "it holds values that cannot be read, and a copy of it could not be kept (" + copied.stepText() +
                 ", " + platform::systemErrorText(copied.error) + ")";
        return false;
    }
    reportFileProblem("the settings file " + quoted(file) + " holds values that cannot be read (\"" +
                      unreadable.joinIntoString("\", \"") +
                      "\"): they are left out, and the file as it was is kept as " + quoted(copy));
    return true;
}
} // namespace

namespace
{
std::atomic<int> blinkWait{SettingsLockWaits{}.blink}, retryWait{SettingsLockWaits{}.retry},
    boundWait{SettingsLockWaits{}.bound};
} // namespace

void setSettingsLockWaits(const SettingsLockWaits& waits)
{
    blinkWait = waits.blink;
    retryWait = waits.retry;
    boundWait = waits.bound;
}

/** The writer of one store's file: the framework's own is off (it deletes the file before a rename
    that can fail, then copies), so every save goes through here, within the delay of a change too.
    The lock file keeps a generation, bumped by every write of the file that had nothing to build
    on (the file was missing, or refused and set aside): a save that finds another generation than
    the one this store last read or wrote, or no file where it read one, finds a file that holds
    none of what it read, and writes all its values onto it. */
class SettingsFileKeeper : public SettingsSaver, private juce::Timer
{
public:
    /** What a store read of its file. */
    struct FileAsRead
    {
        bool read = false; ///< it read a file; else it started from none
        /** The generation the lock file held then, when known. */
        std::optional<std::uint64_t> generation;
        /** The permission bits of a refused file the start set aside, for a file made in its place. */
        std::optional<unsigned> setAsidePermissions;
        /** Another process held a lease on it: the store opened without it, to read it once let go. */
        bool held = false;
    };

    SettingsFileKeeper(juce::PropertiesFile& store, const juce::File& file, int saveDelayMilliseconds, FileAsRead read)
        : mStore(store), mFile(file), mDelay(saveDelayMilliseconds), mSaved(store.getAllProperties()), mRead(read),
          mUnread(read.held)
    {
        setSettingsSaver(mStore, this);
        restartTimer();
    }

    ~SettingsFileKeeper() override
    {
        stopTimer();
        setSettingsSaver(mStore, nullptr);
    }

    /** The store closes: its last save waits for another process's lock until the bound, and for
        a lease as long as the kernel lets its holder keep it (the window has gone, or does not
        wait for this store). */
    void closing() { mWaitsUntilBound = mClosing = true; }

    /** True while the store waits to read its file: another process held a lease on it. */
    bool waitsToRead() const { return mUnread; }

    /** For a store that opened without its file (another process held a lease on it): reads it now
        unless that waits for another process. The file's values come into the store with the user's
        acts of the meanwhile laid over them (valuesReadLate, or the store's own merge), which stay
        to be saved onto the file. True once the file was read, or there was nothing to read. */
    bool readOnceLetGo(bool waits = false)
    {
        if (!mUnread)
            return true;
        waits = waits || mClosing;
        const platform::LeaseWaiting leases(waits);
        platform::ScopedFileLock otherProcesses(platform::pathBytesOf(mFile), waits ? boundWait.load() : 0);
        if (!otherProcesses.locked() && otherProcesses.error() == EWOULDBLOCK)
            return false;
        juce::MemoryBlock bytes;
        int error = 0;
        const auto read = readWholeFile(mFile, bytes, error);
        if (read == FileRead::leased)
            return false;
        mUnread = false;
        std::unique_ptr<juce::XmlElement> root;
        // Missing, unreadable or refused: the next save finds it so and does what a save does.
        if (read != FileRead::read || checkSettingsBytes(bytes, root).isNotEmpty())
            return true;
        juce::StringArray unreadable;
        const auto fromFile = loadedValues(*rebuildSettings(*root, unreadable));
        {
            const juce::ScopedLock storeLock(mStore.getLock());
            const auto now = mStore.getAllProperties();
            const auto values = mMergeReadLate ? mMergeReadLate(fromFile, now)
                                               : valuesReadLate(fromFile, mSaved, now, takeKeysSetByUser(mStore),
                                                                [this](const juce::String& key)
                                                                { return settingItemSeparator(mStore, key); });
            for (const auto& key : now.getAllKeys())
                if (!values.containsKey(key))
                    mStore.removeValue(key);
            for (const auto& key : values.getAllKeys())
                if (!now.containsKey(key) || now[key] != values[key])
                    mStore.setValue(key, values[key]);
            mSaved = fromFile;
            mRead = {true, otherProcesses.generation(), std::nullopt, false};
            mStore.setNeedsToBeSaved(!(mStore.getAllProperties() == mSaved));
        }
        if (mWhenReadLate && !mClosing)
            mWhenReadLate();
        return true;
    }

    /** How the file's values are taken once read late, instead of valuesReadLate. */
    void mergeWhenReadLate(LateReadMerge merge) { mMergeReadLate = std::move(merge); }
    /** Runs after each late read but the last save's, where the read happened. */
    void whenReadLate(std::function<void()> readLate) { mWhenReadLate = std::move(readLate); }

    /** Saves the store's changes as its last save would, waiting for another process's lock until
        the bound: true once they are written, else false with why in `problem`. What the save
        tells goes into `problem`, not to the window's notices. */
    bool saveWithinBound(juce::String& problem)
    {
        const bool waits = std::exchange(mWaitsUntilBound, true);
        FileProblemCapture capture;
        saveSettingsIfNeeded(&mStore);
        mWaitsUntilBound = waits;
        if (!mStore.needsToBeSaved())
        {
            capture.handOn();
            return true;
        }
        // A lease another process holds is waited for as the store closes, once the window has
        // gone: the kernel takes it from a holder that keeps it too long, so nothing is lost.
        if (mLeaseMet)
            return true;
        problem = "the settings could not be saved to " + quoted(mFile) +
                  (mProblem.isNotEmpty() ? " (" + mProblem + ")" : juce::String());
        return false;
    }

    /** True while the store's changes wait for another process to let go of the file's lock or
        lease. */
    bool waitsForLock() const { return mWaitingSince.has_value() && mStore.needsToBeSaved(); }

    juce::File savedFile() const override { return mFile; }

    Outcome saveChanges(juce::String& reason) override
    {
        std::lock_guard<std::mutex> hold(mSaving);
        // The window's saves never wait for another process's lease: the changes wait instead.
        const platform::LeaseWaiting leases(mClosing);
        if (mClosing)
            waitForLeaseLetGo();
        mLeaseMet = false;
        auto outcome = Outcome::waiting;
        // The store's keys are case-sensitive: "Key" and "key" are two values.
        juce::StringPairArray now(false);
        if (!readOnceLetGo())
        {
            reason = juce::String("it could not be read: ") + heldText;
            mLeaseMet = true;
        }
        else
        {
            {
                const juce::ScopedLock storeLock(mStore.getLock());
                if (!mStore.needsToBeSaved())
                    return Outcome::saved;
                now = mStore.getAllProperties();
                // A change made while this save runs marks the store again.
                mStore.setNeedsToBeSaved(false);
            }
            outcome = writeChanges(now, reason);
            if (outcome == Outcome::saved)
            {
                mSaved = now;
                mFailed = false;
                mWaitingSince.reset();
                restartTimer();
                return outcome;
            }
        }
        mStore.setNeedsToBeSaved(true);
        if (outcome == Outcome::waiting)
        {
            const auto clock = std::chrono::steady_clock::now();
            if (!mWaitingSince)
                mWaitingSince = clock;
            // Tried again until the lock is had, however long the other process keeps it.
            if (!mRetrying)
            {
                mRetrying = true;
                startTimer(std::max(1, retryWait.load()));
            }
            // Not had for the whole bound: a holder that hangs, told as any failure (once, until
            // a save goes through).
            if (mWaitsUntilBound || clock - *mWaitingSince >= std::chrono::milliseconds(boundWait.load()))
            {
                mProblem = reason;
                return Outcome::failed;
            }
            return outcome;
        }
        mProblem = reason;
        mFailed = true;
        mFailedValues = now;
        mWaitingSince.reset();
        restartTimer();
        return Outcome::failed;
    }

private:
    void timerCallback() override
    {
        if (mUnread)
        {
            if (!readOnceLetGo())
            {
                startTimer(std::max(1, retryWait.load()));
                return;
            }
            restartTimer();
        }
        // A save that failed is tried again after the next change, not at every tick.
        if (!mStore.needsToBeSaved() || (mFailed && mStore.getAllProperties() == mFailedValues))
        {
            if (mRetrying)
                restartTimer();
            return;
        }
        mTicking = true;
        saveSettingsIfNeeded(&mStore);
        mTicking = false;
    }

    /** The last save waits for a holder of the file's lease before it takes the lock, not under
        it: another process's start or save meanwhile (a new window, once this one has gone) must
        not wait at the lock for this holder. */
    void waitForLeaseLetGo() const
    {
        const int descriptor =
            platform::openWaitingOnlyForLease(platform::pathBytesOf(mFile).c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
            ::close(descriptor);
    }

    /** The save's timer: within the delay of a change, or sooner while a save waits for the lock. */
    void restartTimer()
    {
        mRetrying = false;
        // A file not read yet is tried often: the user's settings come in once it is let go.
        if (mUnread)
            startTimer(std::max(1, retryWait.load()));
        else if (mDelay > 0)
            startTimer(mDelay);
        else
            stopTimer();
    }

    /** How long this save waits for another process's lock: a blink for the first try, so that the
        window never waits on another process, only a look at each later one; the save as the
        store closes until the bound since the first try. */
    int lockWait() const
    {
        if (mWaitsUntilBound)
        {
            const auto clock = std::chrono::steady_clock::now();
            const auto left = mWaitingSince.value_or(clock) + std::chrono::milliseconds(boundWait.load()) - clock;
            return std::max(blinkWait.load(), (int)std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
        }
        return mTicking || mWaitingSince ? 0 : blinkWait.load();
    }

    Outcome writeChanges(const juce::StringPairArray& now, juce::String& reason)
    {
        if (!platform::makeFolders(mFile.getParentDirectory()).wasOk())
        {
            reason = "its folder cannot be made";
            return Outcome::failed;
        }
        platform::ScopedFileLock otherProcesses(platform::pathBytesOf(mFile), lockWait());
        // A file system that offers no locks still gets the save: only a holder that keeps the
        // lock delays it.
        if (!otherProcesses.locked() && otherProcesses.error() == EWOULDBLOCK)
        {
            // The system's words for it ("Resource temporarily unavailable") would tell a user nothing.
            reason = "it could not be locked against other processes: another program kept it locked";
            return Outcome::waiting;
        }
        std::unique_ptr<juce::XmlElement> values;
        bool missing = false, refused = false, held = false;
        unsigned setAsidePermissions = 0;
        if (!readForSave(mFile, values, missing, refused, held, setAsidePermissions, reason))
        {
            // Saved once the holder of the lease lets go, as for a lock.
            mLeaseMet = held;
            if (held)
                reason = "it could not be read: " + reason;
            return held ? Outcome::waiting : Outcome::failed;
        }
        const auto generation = otherProcesses.generation();
        const bool readGone =
            mRead.read && (missing || (generation && mRead.generation && *generation != *mRead.generation));
        // What this process removed since it last read or saved is taken out of a file made anew
        // too: another process may have written it from values it read before the removal.
        applyChanges(*values, mSaved, now, refused || readGone,
                     [this](const juce::String& key) { return settingItemSeparator(mStore, key); });
        // Told before the file is there: a process that misses it would leave out its values.
        auto written = generation;
        if ((missing || refused) && generation && otherProcesses.setGeneration(*generation + 1))
            written = *generation + 1;
        juce::MemoryOutputStream bytes;
        values->writeTo(bytes, {});
        // A file made in the place of one set aside keeps it as private as the user had it.
        const auto permissions = refused   ? std::optional<unsigned>(setAsidePermissions)
                                 : missing ? mRead.setAsidePermissions
                                           : std::nullopt;
        const auto kept = permissions
                              ? platform::writeKeptFile(mFile, bytes.getData(), bytes.getDataSize(), *permissions)
                              : platform::writeKeptFile(mFile, bytes.getData(), bytes.getDataSize());
        if (kept.replaced())
        {
            mRead = {true, written, std::nullopt, false};
            return Outcome::saved;
        }
        reason = kept.stepText() + " (" + platform::systemErrorText(kept.error) + ")";
        return Outcome::failed;
    }

    juce::PropertiesFile& mStore;
    const juce::File mFile;
    const int mDelay;
    std::mutex mSaving;
    juce::StringPairArray mSaved; ///< the values as this process last read or saved them
    FileAsRead mRead;             ///< the file as this process last read or wrote it
    bool mFailed = false;
    juce::StringPairArray mFailedValues; ///< the values the last save could not write
    /** Since the first try that could not have the lock, while the changes wait for it. */
    std::optional<std::chrono::steady_clock::time_point> mWaitingSince;
    bool mRetrying = false;        ///< the timer ticks often, for a save that waits
    bool mTicking = false;         ///< the timer's save runs
    bool mWaitsUntilBound = false; ///< the store closes, or the program is about to end
    bool mClosing = false;         ///< the store closes: its save waits for a lease too
    bool mUnread = false;          ///< it opened without its file, held by another process's lease
    bool mLeaseMet = false;        ///< the last save waits for another process's lease
    juce::String mProblem;         ///< why the last save that failed did
    LateReadMerge mMergeReadLate;
    std::function<void()> mWhenReadLate;
};

namespace
{
SettingsFileKeeper::FileAsRead asRead(const PreparedSettings& prepared)
{
    return {prepared.values != nullptr, prepared.lock != nullptr ? prepared.lock->generation() : std::nullopt,
            prepared.setAsidePermissions, prepared.held};
}

/** The options of a store whose file the keeper writes: the framework never saves it. A store of
    a file another process holds a lease on does not read it either (the framework's read would
    wait for the holder): it looks for its file inside that file, where none can be. */
juce::PropertiesFile::Options keptStoreOptions(juce::PropertiesFile::Options options, bool held = false)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    if (held)
        options.folderName = options.getDefaultFile().getChildFile("held").getFullPathName();
    return options;
}

/** A framework store of a file the keeper writes, saved as it closes too. */
class KeptPropertiesFile : public juce::PropertiesFile
{
public:
    KeptPropertiesFile(const juce::PropertiesFile::Options& options, SettingsFileKeeper::FileAsRead read)
        : juce::PropertiesFile(keptStoreOptions(options, read.held)),
          mKeeper(*this, options.getDefaultFile(), options.millisecondsBeforeSaving, read)
    {
    }
    ~KeptPropertiesFile() override
    {
        mKeeper.closing();
        saveSettingsIfNeeded(this);
    }
    bool waitsForAnotherProcess() const { return mKeeper.waitsToRead() || mKeeper.waitsForLock(); }
    bool waitsToRead() const { return mKeeper.waitsToRead(); }
    void mergeWhenReadLate(LateReadMerge merge) { mKeeper.mergeWhenReadLate(std::move(merge)); }

private:
    SettingsFileKeeper mKeeper;
};
} // namespace

AppSettings::AppSettings() = default;

AppSettings::~AppSettings()
{
    if (mKeeper == nullptr)
        return;
    mKeeper->closing();
    saveIfNeeded();
}

bool AppSettings::saveIfNeeded()
{
    return saveSettingsIfNeeded(getUserSettings());
}

bool AppSettings::waitsForAnotherProcess() const
{
    return mKeeper != nullptr && mKeeper->waitsForLock();
}

bool AppSettings::waitsToReadTheFile() const
{
    return mKeeper != nullptr && mKeeper->waitsToRead();
}

bool AppSettings::readTheFileOnceLetGo(bool waits)
{
    return mKeeper == nullptr || mKeeper->readOnceLetGo(waits);
}

void AppSettings::whenReadLate(std::function<void()> readLate)
{
    if (mKeeper != nullptr)
        mKeeper->whenReadLate(std::move(readLate));
}

juce::File AppSettings::getFile() const
{
    return mFile;
}

bool AppSettings::saveBeforeTheEnd(juce::String& problem)
{
    // A store that saves nothing this session: its start told the user so.
    return mKeeper == nullptr || mKeeper->saveWithinBound(problem);
}

std::unique_ptr<AppSettings> openAppSettings(const juce::PropertiesFile::Options& options)
{
    auto prepared = prepareSettingsFile(options);
    if (prepared.storeReadsFile)
    {
        auto settings = std::make_unique<AppSettings>();
        settings->mFile = options.getDefaultFile();
        settings->mProperties.setStorageParameters(keptStoreOptions(options, prepared.held));
        if (settings->getUserSettings()->isValidFile() && settings->getCommonSettings(false)->isValidFile())
        {
            settings->mKeeper =
                std::make_unique<SettingsFileKeeper>(*settings->getUserSettings(), options.getDefaultFile(),
                                                     options.millisecondsBeforeSaving, asRead(prepared));
            return settings;
        }
        // Closed unchanged, so it saves nothing.
        settings.reset();
        tellStoreNotLoaded(prepared);
    }
    auto settings = std::make_unique<AppSettings>();
    settings->mFile = options.getDefaultFile();
    settings->mProperties.setStorageParameters(unsavedStoreOptions(options, prepared.readFrom));
    putCheckedValues(settings->getUserSettings(), prepared.values.get());
    putCheckedValues(settings->getCommonSettings(false), prepared.values.get());
    return settings;
}

std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile(const juce::PropertiesFile::Options& options)
{
    auto prepared = prepareSettingsFile(options);
    if (prepared.storeReadsFile)
    {
        auto store = std::make_unique<KeptPropertiesFile>(options, asRead(prepared));
        if (store->isValidFile())
            return store;
        store.reset();
        tellStoreNotLoaded(prepared);
    }
    auto store = std::make_unique<juce::PropertiesFile>(unsavedStoreOptions(options, prepared.readFrom));
    putCheckedValues(store.get(), prepared.values.get());
    return store;
}

bool propertiesFileWaitsForAnotherProcess(const juce::PropertiesFile& store)
{
    const auto* kept = dynamic_cast<const KeptPropertiesFile*>(&store);
    return kept != nullptr && kept->waitsForAnotherProcess();
}

void mergeWhenReadLate(juce::PropertiesFile& store, LateReadMerge merge)
{
    if (auto* kept = dynamic_cast<KeptPropertiesFile*>(&store))
        kept->mergeWhenReadLate(std::move(merge));
}

bool propertiesFileWaitsToRead(const juce::PropertiesFile& store)
{
    const auto* kept = dynamic_cast<const KeptPropertiesFile*>(&store);
    return kept != nullptr && kept->waitsToRead();
}
