// The settings file read at start-up: files the checked reader refuses give the defaults, say why,
// and never reach the framework's own reader, which crashed on one of them; a file the disk has no
// room to rewrite is kept and its checked values used.
#include "AppTestSupport.h"

#include "app/AppSettingsFile.h"
#include "foundation/SxXmlReader.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/ScopedFileSizeLimit.h"

#include <cerrno>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using app_test::ScratchUserFolders;

namespace
{
const juce::String appName = "TamsorSettingsTest";
}

TEST(AppSettingsFile, WrittenSettingsReadBackAndAMissingFileGivesTheDefaults)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    EXPECT_EQ(options.getDefaultFile(), folders.config.getChildFile(appName).getChildFile(appName + ".plist"));
    EXPECT_EQ(checkSettingsFile(options.getDefaultFile()), "");
    {
        const auto settings = openAppSettings(options);
        EXPECT_EQ(settings->getUserSettings()->getAllProperties().size(), 0);
        settings->getUserSettings()->setValue("lastVersionNumber", 65799);
        settings->getUserSettings()->setValue("startupLayerSettings", "<plist><dict><key>LayerCount</key>"
                                                                      "<string>0</string></dict></plist>");
        settings->saveIfNeeded();
    }
    EXPECT_EQ(checkSettingsFile(options.getDefaultFile()), "");
    const auto settings = openAppSettings(options);
    EXPECT_EQ(settings->getUserSettings()->getIntValue("lastVersionNumber"), 65799);
    EXPECT_TRUE(settings->getUserSettings()->getValue("startupLayerSettings").contains("LayerCount"));
}

TEST(AppSettingsFile, RefusedFilesGiveTheDefaultsAndSayWhy)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    const juce::File file = options.getDefaultFile();
    file.getParentDirectory().createDirectory();

    std::string deep = "<PROPERTIES>";
    for (int i = 0; i < maxXmlDepth; ++i)
        deep += "<a>";
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason; // how the reason begins
    };
    const Case cases[] = {
        {"the framework's binary form", std::string("PROP\x01\0\0\0a\0b\0", 12), "not well-formed XML ("},
        {"nested too deep", deep, "elements are nested deeper than 1000 levels"},
        {"entities", "<!DOCTYPE P [<!ENTITY e 'x'>]><PROPERTIES>&e;</PROPERTIES>", "the document declares entities"},
        {"Latin-1 bytes",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PROPERTIES><VALUE name=\"a\" val=\"\xe9\"/>"
         "</PROPERTIES>",
         "the file is not UTF-8"},
        {"another root", "<plist/>", "the root element is not PROPERTIES"},
        // Found by fuzzing: the framework's reader crashed turning this value into text.
        {"text before an element", "<PROPERTIES><VALUE name=\"a\"><plist>0<dict/></plist></VALUE></PROPERTIES>",
         "an element holds text followed by an element"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        test_support::keepAsFuzzSeed("settings_file", c.what, c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(checkSettingsFile(file).startsWith(c.reason)) << checkSettingsFile(file);
        const auto settings = openAppSettings(options);
        EXPECT_FALSE(file.exists()) << "the next save replaces it";
        EXPECT_EQ(settings->getUserSettings()->getAllProperties().size(), 0);
        settings->getUserSettings()->setValue("freshProject", true);
        EXPECT_TRUE(settings->saveIfNeeded());
        EXPECT_EQ(checkSettingsFile(file), "");
    }

    // Past the bound: refused before it is loaded (sparse, so the size costs no disk).
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES/>"));
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), maxXmlFileBytes + 1), 0);
    EXPECT_EQ(checkSettingsFile(file), "the file is larger than 256 MB");
    EXPECT_EQ(openAppSettings(options)->getUserSettings()->getAllProperties().size(), 0);
}

TEST(AppSettingsFile, TheFrameworkReadsOnlyTheValuesRebuiltByItsOwnWriter)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    const juce::File file = options.getDefaultFile();
    file.getParentDirectory().createDirectory();

    // Found by fuzzing: a processing instruction hung the framework's parser, in the file or in a
    // value it parses as it saves.
    const std::string instruction = "<PROPERTIES><?x?>t</PROPERTIES>";
    test_support::keepAsFuzzSeed("settings_file", "processing instruction", instruction.data(), instruction.size());
    ASSERT_TRUE(file.replaceWithData(instruction.data(), instruction.size()));
    EXPECT_EQ(checkSettingsFile(file), "");
    EXPECT_EQ(openAppSettings(options)->getUserSettings()->getAllProperties().size(), 0);
    EXPECT_FALSE(file.loadFileAsString().contains("<?x?>")) << "rewritten before the framework read it";

    const std::string values = "<PROPERTIES>"
                               "<VALUE name=\"plain\" val=\"a &amp; b\"/>"
                               "<VALUE name=\"xmlText\" val=\"&lt;a&gt;&lt;?x?&gt;t&lt;/a&gt;\"/>"
                               "<VALUE name=\"notXml\" val=\"&lt;?x?&gt;t\"/>"
                               "<VALUE name=\"element\"><plist><?x?><dict/></plist></VALUE>"
                               "<VALUE name=\"bareText\">t</VALUE>"
                               "<VALUE val=\"no name\"/>"
                               "</PROPERTIES>";
    test_support::keepAsFuzzSeed("settings_file", "processing instructions in values", values.data(), values.size());
    ASSERT_TRUE(file.replaceWithData(values.data(), values.size()));
    {
        const auto settings = openAppSettings(options);
        const auto& read = settings->getUserSettings()->getAllProperties();
        EXPECT_EQ(read.getAllKeys(), juce::StringArray({"plain", "xmlText", "element"}));
        EXPECT_EQ(read["plain"], "a & b");
        EXPECT_EQ(read["xmlText"], "<a>t</a>");
        EXPECT_EQ(read["element"], "<plist><dict/></plist>");
        settings->getUserSettings()->setNeedsToBeSaved(true);
        EXPECT_TRUE(settings->saveIfNeeded());
    }
    const auto rewritten = file.loadFileAsString();
    EXPECT_EQ(openAppSettings(options)->getUserSettings()->getAllProperties().size(), 3);
    EXPECT_EQ(file.loadFileAsString(), rewritten) << "a file in the framework's form is left as it is";
}

namespace
{
/** A settings file as a user leaves it after a hand edit: not in the framework's own form, with a
    favourite, a value the framework's parser must never see, and more bytes than `limit`. */
std::string handEditedSettings(size_t atLeast)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                       "  <!-- the user's note -->\n"
                       "  <VALUE name=\"presetFavString\"   val=\"Chalk 01.pre|Pencil 03.pre\"/>\n"
                       "  <VALUE name=\"notXml\" val=\"&lt;?x?&gt;t\"/>\n"
                       "  <VALUE name=\"startupLayerSettings\"><plist><dict/></plist></VALUE>\n";
    text += "  <VALUE name=\"padding\" val=\"" + std::string(atLeast, 'p') + "\"/>\n</PROPERTIES>\n";
    return text;
}

/** The settings file of `options` holding `bytes`, in a folder made for it. */
juce::File writeSettingsFile(const juce::PropertiesFile::Options& options, const std::string& bytes)
{
    const juce::File file = options.getDefaultFile();
    EXPECT_TRUE(file.getParentDirectory().createDirectory());
    EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    return file;
}

/** The values a store opened over handEditedSettings must hold: the checked ones. */
void expectCheckedValues(juce::PropertiesFile& store, size_t padding)
{
    const auto& read = store.getAllProperties();
    EXPECT_EQ(read.getAllKeys(), juce::StringArray({"presetFavString", "startupLayerSettings", "padding"}));
    EXPECT_EQ(read["presetFavString"], "Chalk 01.pre|Pencil 03.pre");
    EXPECT_EQ(read["startupLayerSettings"], "<plist><dict/></plist>");
    EXPECT_EQ(read["padding"].length(), (int)padding);
}
} // namespace

TEST(AppSettingsFile, ARewriteThatFailsKeepsTheFileInPlaceAndStartsFromItsCheckedValuesSavingNothing)
{
    struct Opener
    {
        const char* what;
        std::function<juce::PropertiesFile*(const juce::PropertiesFile::Options&,
                                            std::unique_ptr<juce::ApplicationProperties>&,
                                            std::unique_ptr<juce::PropertiesFile>&)>
            open;
    };
    const Opener openers[] = {
        {"settings",
         [](const auto& options, auto& settings, auto&)
         {
             settings = openAppSettings(options);
             return settings->getUserSettings();
         }},
        {"colour history",
         [](const auto& options, auto&, auto& history)
         {
             history = openCheckedPropertiesFile(options);
             return history.get();
         }},
    };
    const size_t padding = 6000;
    const auto edited = handEditedSettings(padding);
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = writeSettingsFile(options, edited);
        ASSERT_EQ(checkSettingsFile(file), "");

        std::unique_ptr<juce::ApplicationProperties> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        juce::PropertiesFile* store = nullptr;
        {
            // The rebuilt file is larger than the limit: as on a full disk, it cannot be written.
            test_support::ScopedFileSizeLimit limit(4096);
            ASSERT_TRUE(limit.limited());
            // Another start may look at any moment: the file never leaves its place.
            std::vector<std::string> renames;
            test_support::ScopedRenameWatcher watcher([&](const std::string& from, const std::string& to)
                                                      { renames.push_back(from + " -> " + to); });
            store = opener.open(options, settings, history);
            ASSERT_NE(store, nullptr);
            EXPECT_TRUE(renames.empty()) << (renames.empty() ? "" : renames.front());
            EXPECT_EQ(file.loadFileAsString().toStdString(), edited) << "the user's file is kept as it was";
            EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*").size(), 1);
            expectCheckedValues(*store, padding);
            store->setValue("showToolTips", false);
            EXPECT_FALSE(store->saveIfNeeded());
        }
        // Saving would take the same rewrite: nothing is saved this session, also once there is room.
        EXPECT_FALSE(store->saveIfNeeded());
        EXPECT_EQ(file.loadFileAsString().toStdString(), edited);

        // A start beside it reads the user's values, and what it saves stays.
        {
            const auto beside = openAppSettings(options);
            EXPECT_EQ(beside->getUserSettings()->getValue("presetFavString"), "Chalk 01.pre|Pencil 03.pre");
            beside->getUserSettings()->setValue("lastVersionNumber", 65799);
            EXPECT_TRUE(beside->saveIfNeeded());
        }
        store->setValue("showToolTips", true);
        EXPECT_FALSE(store->saveIfNeeded());
        settings.reset();
        history.reset();
        const auto reopened = openAppSettings(options);
        EXPECT_EQ(reopened->getUserSettings()->getValue("presetFavString"), "Chalk 01.pre|Pencil 03.pre");
        EXPECT_EQ(reopened->getUserSettings()->getIntValue("lastVersionNumber"), 65799);
        EXPECT_FALSE(reopened->getUserSettings()->containsKey("showToolTips"));
        EXPECT_FALSE(reopened->getUserSettings()->containsKey("notXml"));
    }
}

TEST(AppSettingsFile, ARewrittenFileWhoseFolderCouldNotBeSyncedIsKept)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    const auto edited = handEditedSettings(10);
    const auto file = writeSettingsFile(options, edited);

    std::unique_ptr<juce::ApplicationProperties> settings;
    {
        test_support::ScopedFolderSyncFailure failing(EIO);
        settings = openAppSettings(options);
        ASSERT_GT(failing.failures(), 0) << "the rewrite did not reach the folder's sync";
    }
    ASSERT_TRUE(file.existsAsFile()) << "the new file was in place";
    EXPECT_NE(file.loadFileAsString().toStdString(), edited);
    EXPECT_EQ(checkSettingsFile(file), "");
    expectCheckedValues(*settings->getUserSettings(), 10);
}

TEST(AppSettingsFile, AFileAnEarlierStartLeftAsideIsPutBackOrUsedAndNeverLeftHidden)
{
    const auto edited = handEditedSettings(100);
    const std::string laterBytes = "<PROPERTIES><VALUE name=\"showToolTips\" val=\"1\"/></PROPERTIES>";
    struct Case
    {
        const char* what;
        const char* settingsFile; // what stands as the settings file, if anything
        int putBackError;         // the put-back's rename fails with this
        bool favouriteRead;       // the store holds the aside file's values
        bool settingsSaved;       // a change is saved to the settings file
    };
    const Case cases[] = {
        {"no settings file", nullptr, 0, true, true},
        {"no settings file, and the put-back fails", nullptr, EIO, true, false},
        {"beside the same file", "same", 0, true, true},
        {"beside a later file", "later", 0, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = writeSettingsFile(options, edited);
        const auto aside = file.getSiblingFile("." + file.getFileName() + ".unchecked");
        ASSERT_TRUE(file.moveFileTo(aside));
        if (c.settingsFile != nullptr)
            writeSettingsFile(options, juce::String(c.settingsFile) == "same" ? edited : laterBytes);
        {
            std::unique_ptr<test_support::ScopedRenameFailure> failing;
            if (c.putBackError != 0)
                failing = std::make_unique<test_support::ScopedRenameFailure>(aside.getFullPathName().toStdString(),
                                                                              c.putBackError);
            const auto settings = openAppSettings(options);
            auto& store = *settings->getUserSettings();
            if (c.favouriteRead)
                expectCheckedValues(store, 100);
            else
                EXPECT_TRUE(store.getBoolValue("showToolTips"));
            store.setValue("lastVersionNumber", 65799);
            EXPECT_EQ(settings->saveIfNeeded(), c.settingsSaved);
        }
        const auto hidden = file.getParentDirectory().findChildFiles(juce::File::findFiles, false, ".*");
        if (c.settingsSaved)
        {
            EXPECT_EQ(hidden.size(), 0) << hidden[0].getFullPathName();
            EXPECT_EQ(openAppSettings(options)->getUserSettings()->getIntValue("lastVersionNumber"), 65799);
        }
        else
        {
            // No file of defaults takes the settings file's place: the next start puts it back.
            EXPECT_FALSE(file.exists());
            EXPECT_EQ(aside.loadFileAsString().toStdString(), edited);
            const auto next = openAppSettings(options);
            expectCheckedValues(*next->getUserSettings(), 100);
            EXPECT_FALSE(aside.exists());
        }
        const auto earlier = file.getSiblingFile(appName + " (earlier).plist");
        if (juce::String(c.settingsFile) == "later")
            EXPECT_EQ(earlier.loadFileAsString().toStdString(), edited) << "kept where the user sees it";
        else
            EXPECT_FALSE(earlier.exists());
    }
}
