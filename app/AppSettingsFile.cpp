#include "app/AppSettingsFile.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxXmlReader.h"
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
/** Removes the file of these options when checkSettingsFile refuses it, saying why. */
void removeUnreadableFile(const juce::PropertiesFile::Options& options)
{
    const juce::File file = options.getDefaultFile();
    const juce::String refusal = checkSettingsFile(file);
    if (refusal.isEmpty())
        return;
    std::fprintf(stderr, "The settings file %s cannot be read (%s); starting with the defaults.\n",
                 file.getFullPathName().toRawUTF8(), refusal.toRawUTF8());
    file.deleteFile();
}
} // namespace

std::unique_ptr<juce::ApplicationProperties> openAppSettings(const juce::PropertiesFile::Options& options)
{
    removeUnreadableFile(options);
    auto settings = std::make_unique<juce::ApplicationProperties>();
    settings->setStorageParameters(options);
    return settings;
}

std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile(const juce::PropertiesFile::Options& options)
{
    removeUnreadableFile(options);
    return std::make_unique<juce::PropertiesFile>(options);
}
