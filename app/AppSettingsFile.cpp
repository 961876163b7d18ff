#include "app/AppSettingsFile.h"

#include "foundation/FileProblems.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxXmlReader.h"
#include "platform/KeptFile.h"
#include "platform/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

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

juce::String checkSettingsFile(const juce::File& file)
{
    if (!file.exists())
        return {};
    juce::String error;
    const auto root = parseXmlFile(file, error);
    if (root == nullptr)
        return error;
    // The framework's reader takes every byte as UTF-8, whatever the declaration names.
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || !isValidUtf8(bytes.getData(), bytes.getSize()))
        return "the file is not UTF-8";
    if (!root->hasTagName("PROPERTIES"))
        return "the root element is not PROPERTIES";
    if (hasTextBeforeElement(*root))
        return "an element holds text followed by an element";
    return {};
}

namespace
{
/** The element the framework's writer makes of a value, or null for a value it keeps as text:
    text without "<" is text; other text must be XML that the checked reader takes, else the
    framework's own parser would get it when the settings are saved or read as XML, so the value
    is dropped (dropped set true). */
std::unique_ptr<juce::XmlElement> checkedValueElement(const juce::String& text, bool& dropped)
{
    dropped = false;
    if (!text.containsChar('<'))
        return nullptr;
    auto xml = parseXmlText(text);
    dropped = xml == nullptr || hasTextBeforeElement(*xml);
    return dropped ? nullptr : std::move(xml);
}

/** The file's values as the framework's loader takes them ("VALUE" elements with a name, the value
    in "val" or as its one element), written back as the framework's writer writes them. Only this
    form reaches the framework's parser: what it reads is then text its own writer made. */
std::unique_ptr<juce::XmlElement> rebuildSettings(const juce::XmlElement& root)
{
    auto rebuilt = std::make_unique<juce::XmlElement>("PROPERTIES");
    for (auto* stored : root.getChildWithTagNameIterator("VALUE"))
    {
        const auto name = stored->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        bool dropped = false;
        std::unique_ptr<juce::XmlElement> element;
        juce::String text;
        if (auto* child = stored->getFirstChildElement())
        {
            // No writer puts bare text in a VALUE; the framework's loader would misread it.
            if (child->isTextElement() || hasTextBeforeElement(*child))
                continue;
            element = std::make_unique<juce::XmlElement>(*child);
        }
        else
        {
            text = stored->getStringAttribute("val");
            element = checkedValueElement(text, dropped);
        }
        if (dropped)
            continue;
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

bool renameFile(const juce::File& from, const juce::File& to)
{
    return std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

/** Tells `text` about `file` once in this process: the colour history is opened at every save. */
void tellOncePerFile(const juce::File& file, const juce::String& text)
{
    static std::mutex toldLock;
    static std::set<juce::String> toldFiles;
    std::lock_guard<std::mutex> told(toldLock);
    if (toldFiles.insert(file.getFullPathName()).second)
        reportFileProblem(text);
}

/** The values of the settings file `file` as the checked reader reads them, rebuilt into the
    framework's form, or null when it refuses the file (why goes into `refusal`). */
std::unique_ptr<juce::XmlElement> checkedValuesOf(const juce::File& file, juce::String& refusal)
{
    refusal = checkSettingsFile(file);
    if (refusal.isNotEmpty())
        return nullptr;
    const auto root = parseXmlFile(file, refusal);
    return root != nullptr ? rebuildSettings(*root) : nullptr;
}

/** What a store opens from: the settings file itself, or values checked from it (or from the file an
    earlier version set aside) with the store kept away from every file for the session. */
struct PreparedSettings
{
    std::unique_ptr<juce::XmlElement> unsavedValues; ///< null: the store opens the settings file
    juce::File readFrom;                             ///< the file the values came from
};

/** An earlier version moved the settings file aside while its store opened, and a start that ended
    then, or whose put-back failed, left it there: with no settings file it is put back, or, when it
    cannot be, its values are used and nothing is saved, so that no file of defaults takes its
    place. Beside a settings file it is set where the user sees it, never left hidden. */
PreparedSettings takeBackSetAsideFile(const juce::File& file)
{
    const auto aside = setAsideFile(file);
    if (!aside.existsAsFile())
        return {};
    const auto asidePath = aside.getFullPathName(), path = file.getFullPathName();
    if (!file.exists())
    {
        if (renameFile(aside, file))
        {
            reportFileProblem("the settings file was put back from \"" + asidePath +
                              "\", where an earlier start had left it");
            return {};
        }
        const juce::String reason = platform::systemErrorText(errno);
        juce::String refusal;
        PreparedSettings prepared{checkedValuesOf(aside, refusal), aside};
        if (prepared.unsavedValues == nullptr)
            prepared.unsavedValues = std::make_unique<juce::XmlElement>("PROPERTIES");
        tellOncePerFile(file, "the settings file left at \"" + asidePath +
                                  "\" by an earlier start could not be put back as \"" + path + "\" (" + reason +
                                  "); " +
                                  (refusal.isEmpty() ? "its settings are used"
                                                     : "it cannot be read (" + refusal + "), the defaults are used") +
                                  ", and changes to them are not saved until it is back");
        return prepared;
    }
    juce::MemoryBlock asideBytes, fileBytes;
    if (aside.loadFileAsData(asideBytes) && file.loadFileAsData(fileBytes) && asideBytes == fileBytes)
    {
        aside.deleteFile();
        return {};
    }
    const auto earlier =
        file.getSiblingFile(file.getFileNameWithoutExtension() + " (earlier)" + file.getFileExtension());
    if (!earlier.exists() && renameFile(aside, earlier))
        reportFileProblem("an earlier start left settings at \"" + asidePath + "\" beside the settings file \"" + path +
                          "\", which is used: they are kept as \"" + earlier.getFullPathName() + "\"");
    else
        tellOncePerFile(file, "an earlier start left settings at \"" + asidePath + "\" beside the settings file \"" +
                                  path + "\", which is used");
    return {};
}

/** Readies the file of these options for the framework: a file that checkSettingsFile refuses is
    removed, saying why; another is rebuilt from what the checked reader read, unless it is in that
    form already. When the rebuilt form cannot take the file's place, the file stays as it was and
    its rebuilt values are what the store starts from, with no file read or saved. */
PreparedSettings prepareSettingsFile(const juce::PropertiesFile::Options& options)
{
    const juce::File file = options.getDefaultFile();
    if (auto prepared = takeBackSetAsideFile(file); prepared.unsavedValues != nullptr)
        return prepared;
    if (!file.exists())
        return {};
    juce::String refusal;
    auto rebuilt = checkedValuesOf(file, refusal);
    if (refusal.isNotEmpty())
    {
        std::fprintf(stderr, "The settings file %s cannot be read (%s); starting with the defaults.\n",
                     file.getFullPathName().toRawUTF8(), refusal.toRawUTF8());
        file.deleteFile();
        return {};
    }
    if (rebuilt == nullptr)
        return {};
    juce::MemoryOutputStream rebuiltBytes;
    rebuilt->writeTo(rebuiltBytes, {});
    juce::MemoryBlock stored;
    if (file.loadFileAsData(stored) && stored == rebuiltBytes.getMemoryBlock())
        return {};
    const auto written = platform::writeKeptFile(file, rebuiltBytes.getData(), rebuiltBytes.getDataSize());
    if (written.replaced())
    {
        if (!written.succeeded())
            reportFileProblem("the settings file was rewritten, but " + written.describe());
        return {};
    }
    // A full disk must not cost the user their settings: the file stays as it is, where any other
    // start still finds it, and its checked values are used. Saving them would need the same
    // rewrite, so this session saves nothing.
    tellOncePerFile(file, "the settings file could not be rewritten, " + written.describe() +
                              "; it is kept as it was, its settings are used, and changes to them are not saved "
                              "until a start can rewrite it");
    return {std::move(rebuilt), file};
}

/** Options for a store that starts from given values: it reads no file (it looks for one inside the
    regular file `readFrom`, where none can be) and never saves. */
juce::PropertiesFile::Options unsavedStoreOptions(juce::PropertiesFile::Options options, const juce::File& readFrom)
{
    options.doNotSave = true;
    options.folderName = readFrom.getFullPathName();
    return options;
}

/** Gives a store opened without its file the values the framework's loader would have read from
    the rebuilt file. */
void putCheckedValues(juce::PropertiesFile* store, const juce::XmlElement& values)
{
    if (store == nullptr)
        return;
    for (auto* value : values.getChildWithTagNameIterator("VALUE"))
        store->getAllProperties().set(
            value->getStringAttribute("name"),
            value->getFirstChildElement() != nullptr
                ? value->getFirstChildElement()->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                : value->getStringAttribute("val"));
}
} // namespace

std::unique_ptr<juce::ApplicationProperties> openAppSettings(const juce::PropertiesFile::Options& options)
{
    const auto prepared = prepareSettingsFile(options);
    auto settings = std::make_unique<juce::ApplicationProperties>();
    if (prepared.unsavedValues == nullptr)
    {
        settings->setStorageParameters(options);
        return settings;
    }
    settings->setStorageParameters(unsavedStoreOptions(options, prepared.readFrom));
    putCheckedValues(settings->getUserSettings(), *prepared.unsavedValues);
    putCheckedValues(settings->getCommonSettings(false), *prepared.unsavedValues);
    return settings;
}

std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile(const juce::PropertiesFile::Options& options)
{
    const auto prepared = prepareSettingsFile(options);
    if (prepared.unsavedValues == nullptr)
        return std::make_unique<juce::PropertiesFile>(options);
    auto store = std::make_unique<juce::PropertiesFile>(unsavedStoreOptions(options, prepared.readFrom));
    putCheckedValues(store.get(), *prepared.unsavedValues);
    return store;
}
