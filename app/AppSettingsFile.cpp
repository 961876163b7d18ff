#include "app/AppSettingsFile.h"

#include "foundation/FileProblems.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxXmlReader.h"
#include "platform/KeptFile.h"
#include "platform/SettingsFile.h"

#include <cstdio>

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

/** Where the settings file waits while the framework opens its store without it (see FileOutOfReach). */
juce::File setAsideFile(const juce::File& file)
{
    return file.getSiblingFile("." + file.getFileName() + ".unchecked");
}

bool renameFile(const juce::File& from, const juce::File& to)
{
    return std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

/** Readies the file of these options for the framework: a file that checkSettingsFile refuses is
    removed, saying why; another is rebuilt from what the checked reader read, unless it is in that
    form already. When the rebuilt form cannot take the file's place, the file stays as it was and
    the rebuilt values are returned for the framework to start from instead of reading the file. */
std::unique_ptr<juce::XmlElement> prepareSettingsFile(const juce::PropertiesFile::Options& options)
{
    const juce::File file = options.getDefaultFile();
    // A start that ended while the framework was opening its store left the file aside.
    if (const auto aside = setAsideFile(file); !file.exists() && aside.existsAsFile())
        renameFile(aside, file);
    const juce::String refusal = checkSettingsFile(file);
    if (refusal.isNotEmpty())
    {
        std::fprintf(stderr, "The settings file %s cannot be read (%s); starting with the defaults.\n",
                     file.getFullPathName().toRawUTF8(), refusal.toRawUTF8());
        file.deleteFile();
        return nullptr;
    }
    const auto root = file.existsAsFile() ? parseXmlFile(file) : nullptr;
    if (root == nullptr)
        return nullptr;
    auto rebuilt = rebuildSettings(*root);
    juce::MemoryOutputStream rebuiltBytes;
    rebuilt->writeTo(rebuiltBytes, {});
    juce::MemoryBlock stored;
    if (file.loadFileAsData(stored) && stored == rebuiltBytes.getMemoryBlock())
        return nullptr;
    const auto written = platform::writeKeptFile(file, rebuiltBytes.getData(), rebuiltBytes.getDataSize());
    if (written.replaced())
    {
        if (!written.succeeded())
            reportFileProblem("the settings file was rewritten, but " + written.describe());
        return nullptr;
    }
    // A full disk must not cost the user their settings: the file stays, its checked values are used.
    reportFileProblem("the settings file could not be rewritten, " + written.describe() +
                      "; it is kept as it was and its settings are used");
    return rebuilt;
}

/** Keeps the framework's reader from the settings file while a store is opened with options():
    the file is moved aside in its folder and put back when this ends. Where it cannot be moved,
    options() open a store over no file that is never saved, and the file is left alone. */
class FileOutOfReach
{
public:
    explicit FileOutOfReach(const juce::PropertiesFile::Options& options)
        : mFile(options.getDefaultFile()), mAside(setAsideFile(mFile)), mOptions(options)
    {
        mMoved = !mAside.exists() && renameFile(mFile, mAside);
        if (mMoved)
            return;
        reportFileProblem("the settings file \"" + mFile.getFullPathName() +
                          "\" stays as it was, and changes to the settings are not saved until the next start");
        mOptions.doNotSave = true;
        mOptions.folderName = mFile.getParentDirectory().getChildFile(".not saved").getFullPathName();
    }
    ~FileOutOfReach()
    {
        if (mMoved && !renameFile(mAside, mFile))
            reportFileProblem("the settings file could not be put back from \"" + mAside.getFullPathName() + "\"");
    }
    FileOutOfReach(const FileOutOfReach&) = delete;
    FileOutOfReach& operator=(const FileOutOfReach&) = delete;

    const juce::PropertiesFile::Options& options() const { return mOptions; }

private:
    juce::File mFile, mAside;
    juce::PropertiesFile::Options mOptions;
    bool mMoved = false;
};

/** Gives a store opened without its file the values the framework's loader would have read from
    the rebuilt file. Nothing is to be saved for them: the file holds them already. */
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
    const auto checkedValues = prepareSettingsFile(options);
    auto settings = std::make_unique<juce::ApplicationProperties>();
    settings->setStorageParameters(options);
    if (checkedValues != nullptr)
    {
        FileOutOfReach outOfReach(options);
        settings->setStorageParameters(outOfReach.options());
        settings->getUserSettings(); // opens the user's and the common store
        putCheckedValues(settings->getUserSettings(), *checkedValues);
        putCheckedValues(settings->getCommonSettings(false), *checkedValues);
    }
    return settings;
}

std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile(const juce::PropertiesFile::Options& options)
{
    const auto checkedValues = prepareSettingsFile(options);
    if (checkedValues == nullptr)
        return std::make_unique<juce::PropertiesFile>(options);
    FileOutOfReach outOfReach(options);
    auto store = std::make_unique<juce::PropertiesFile>(outOfReach.options());
    putCheckedValues(store.get(), *checkedValues);
    return store;
}
