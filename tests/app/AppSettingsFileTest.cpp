// The settings file read at start-up: files the checked reader refuses give the defaults, say why,
// and never reach the framework's own reader, which crashed on one of them; a file the disk has no
// room to rewrite is kept and its checked values used.
#include "AppTestSupport.h"

#include "app/AppSettingsFile.h"
#include "app/FileProblemAlerts.h"
#include "app/presets/PresetFile.h"
#include "foundation/FileProblems.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxXmlReader.h"
#include "platform/DurableReplace.h"
#include "platform/RegularFile.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "widgets/SxAlerts.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

namespace
{
/** What the code under test said on the standard error while `action` ran. */
std::string toldWhile(const std::function<void()>& action)
{
    ::testing::internal::CaptureStderr();
    action();
    return ::testing::internal::GetCapturedStderr();
}

int timesTold(const std::string& told, const std::string& text)
{
    int times = 0;
    for (auto at = told.find(text); at != std::string::npos; at = told.find(text, at + 1))
        ++times;
    return times;
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.getSize() == 0)
        return {};
    return std::string((const char*)bytes.getData(), bytes.getSize());
}
} // namespace

TEST(AppSettingsFile, RefusedFilesAreKeptWhereTheUserSeesThemAndGiveTheDefaults)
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
        /** In a folder whose file system has neither a rename that never replaces nor hard links (FAT). */
        bool neitherCall = false;
    };
    const Case cases[] = {
        {"a bare ampersand typed by hand",
         "<PROPERTIES><VALUE name=\"presetFavString\" val=\"Chalk 01;\"/><VALUE name=\"note\" val=\"salt & pepper\"/>"
         "</PROPERTIES>",
         "not well-formed XML ("},
        {"the framework's binary form", std::string("PROP\x01\0\0\0a\0b\0", 12), "not well-formed XML ("},
        {"nested too deep", deep, "elements are nested deeper than 1000 levels"},
        {"entities", "<!DOCTYPE P [<!ENTITY e 'x'>]><PROPERTIES>&e;</PROPERTIES>", "the document declares entities"},
        {"Latin-1 bytes",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PROPERTIES><VALUE name=\"a\" val=\"\xe9\"/>"
         "</PROPERTIES>",
         "the file is not UTF-8"},
        {"another root", "<plist/>", "the root element is not PROPERTIES", true},
        // Found by fuzzing: the framework's reader crashed turning this value into text.
        {"text before an element", "<PROPERTIES><VALUE name=\"a\"><plist>0<dict/></plist></VALUE></PROPERTIES>",
         "an element holds text followed by an element"},
    };
    // Each case finds the files the cases before it kept, and takes the next free name.
    juce::StringArray keptNames;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        test_support::keepAsFuzzSeed("settings_file", c.what, c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(checkSettingsFile(file).startsWith(c.reason)) << checkSettingsFile(file);
        const auto kept = file.getSiblingFile(
            appName + (keptNames.isEmpty() ? juce::String(" (unreadable).plist")
                                           : " (unreadable " + juce::String(keptNames.size() + 1) + ").plist"));
        std::optional<test_support::ScopedNoReplaceRefused> fat;
        if (c.neitherCall)
            fat.emplace(EINVAL, EPERM);
        std::unique_ptr<AppSettings> settings;
        const auto told = toldWhile([&] { settings = openAppSettings(options); });
        EXPECT_EQ(bytesOf(kept), c.bytes) << "kept where the user sees it, as it was";
        keptNames.add(kept.getFileName());
        EXPECT_EQ(timesTold(told, "\"" + file.getFullPathName().toStdString() + "\" cannot be read (" + c.reason), 1)
            << told;
        EXPECT_EQ(timesTold(told, "it is kept as \"" + kept.getFullPathName().toStdString() + "\""), 1) << told;
        EXPECT_FALSE(file.exists());
        EXPECT_EQ(settings->getUserSettings()->getAllProperties().size(), 0);
        settings->getUserSettings()->setValue("freshProject", true);
        EXPECT_TRUE(settings->saveIfNeeded());
        EXPECT_EQ(checkSettingsFile(file), "");
    }

    // A refused file that cannot be renamed stays as it is, and nothing is saved over it.
    const auto& typo = cases[0].bytes;
    ASSERT_TRUE(file.replaceWithData(typo.data(), typo.size()));
    {
        test_support::ScopedRenameFailure failing(file.getFullPathName().toStdString(), EACCES);
        std::unique_ptr<AppSettings> settings;
        const auto told = toldWhile([&] { settings = openAppSettings(options); });
        EXPECT_EQ(timesTold(told, "could not be renamed where it is kept (" + std::string(std::strerror(EACCES))), 1)
            << told;
        settings->getUserSettings()->setValue("freshProject", true);
        EXPECT_FALSE(settings->saveIfNeeded());
    }
    EXPECT_EQ(bytesOf(file), typo);
    EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.plist").size(),
              keptNames.size() + 1);

    // Past the bound: refused before it is loaded (sparse, so the size costs no disk).
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES/>"));
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), maxXmlFileBytes + 1), 0);
    EXPECT_EQ(checkSettingsFile(file), "the file is larger than 256 MB");
    EXPECT_EQ(openAppSettings(options)->getUserSettings()->getAllProperties().size(), 0);
    EXPECT_EQ(file.getSiblingFile(appName + " (unreadable " + juce::String(keptNames.size() + 1) + ").plist").getSize(),
              maxXmlFileBytes + 1);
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
        std::unique_ptr<AppSettings> settings;
        const auto told = toldWhile([&] { settings = openAppSettings(options); });
        const auto& read = settings->getUserSettings()->getAllProperties();
        EXPECT_EQ(read.getAllKeys(), juce::StringArray({"plain", "xmlText", "element"}));
        EXPECT_EQ(read["plain"], "a & b");
        EXPECT_EQ(read["xmlText"], "<a>t</a>");
        EXPECT_EQ(read["element"], "<plist><dict/></plist>");
        // What is left out is told, and the file as it was is kept beside it.
        const auto copy = file.getSiblingFile(appName + " (unreadable).plist");
        EXPECT_EQ(bytesOf(copy), values);
        EXPECT_EQ(timesTold(told, "holds values that cannot be read (\"notXml\", \"bareText\"): they are left out, "
                                  "and the file as it was is kept as \"" +
                                      copy.getFullPathName().toStdString() + "\""),
                  1)
            << told;
        settings->getUserSettings()->setNeedsToBeSaved(true);
        EXPECT_TRUE(settings->saveIfNeeded());
    }
    const auto rewritten = file.loadFileAsString();
    EXPECT_EQ(openAppSettings(options)->getUserSettings()->getAllProperties().size(), 3);
    EXPECT_EQ(file.loadFileAsString(), rewritten) << "a file in the framework's form is left as it is";
}

TEST(AppSettingsFile, TextTheFrameworkStoredAsTextComesBackAsThatText)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    // Values the program makes: favourites joined by ";" (a preset name may hold "<"), photo paths.
    const juce::StringArray texts{"Chalk 01;My <soft> pencil;Chalk 05;",
                                  "<soft> pencil;Chalk 01;",
                                  "/home/user/Pictures/lemon <2>.jpg",
                                  "a < b & c > d",
                                  "  <",
                                  "<<>>"};
    {
        const auto settings = openAppSettings(options);
        for (int i = 0; i < texts.size(); ++i)
            settings->getUserSettings()->setValue("text" + juce::String(i), texts[i]);
        ASSERT_TRUE(settings->saveIfNeeded());
    }
    const auto saved = bytesOf(options.getDefaultFile());
    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start));
        std::unique_ptr<AppSettings> settings;
        const auto told = toldWhile([&] { settings = openAppSettings(options); });
        EXPECT_EQ(told, "");
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ(settings->getUserSettings()->getValue("text" + juce::String(i)), texts[i]);
        settings->getUserSettings()->setNeedsToBeSaved(true);
        EXPECT_TRUE(settings->saveIfNeeded());
        EXPECT_EQ(bytesOf(options.getDefaultFile()), saved) << "read and saved as the framework wrote it";
    }
    EXPECT_EQ(
        options.getDefaultFile().getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.plist").size(),
        1);
}

namespace
{
/** Favourites as the program stores them: preset names may hold "<". */
const juce::String favourites = "Chalk 01.pre|My <soft> pencil.pre";

/** A settings file as a user leaves it after a hand edit: not in the framework's own form, with
    favourites and more bytes than `limit`. */
std::string handEditedSettings(size_t atLeast)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                       "  <!-- the user's note -->\n"
                       "  <VALUE name=\"presetFavString\"   val=\"Chalk 01.pre|My &lt;soft&gt; pencil.pre\"/>\n"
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
    EXPECT_EQ(read["presetFavString"], favourites);
    EXPECT_EQ(read["startupLayerSettings"], "<plist><dict/></plist>");
    EXPECT_EQ(read["padding"].length(), (int)padding);
}
} // namespace

namespace
{
/** A store of the settings file as the program opens it: the settings, or the colour history, which
    goes through the same opening. */
struct Opener
{
    const char* what;
    int frameworkReads; // how many times the framework's stores read the file as they open
    std::function<juce::PropertiesFile*(const juce::PropertiesFile::Options&, std::unique_ptr<AppSettings>&,
                                        std::unique_ptr<juce::PropertiesFile>&)>
        open;
};

const Opener openers[] = {
    // A user and a common store, each trying the binary form first, then XML, whose root it reads
    // first on its own.
    {"settings", 6,
     [](const auto& options, auto& settings, auto&)
     {
         settings = openAppSettings(options);
         return settings->getUserSettings();
     }},
    {"colour history", 3,
     [](const auto& options, auto&, auto& history)
     {
         history = openCheckedPropertiesFile(options);
         return history.get();
     }},
};
} // namespace

TEST(AppSettingsFile, AFileThatCannotBeReadIsKeptAndNothingIsSavedOverIt)
{
    struct Case
    {
        const char* what;
        int error;
        int firstFailingRead, lastFailingRead; // the checked read is the first; -1: the framework's last
        bool valuesRead;                       // the store holds the file's values
        int openings;                          // the colour history opens its file again at each save
    };
    const Case cases[] = {
        {"the checked read fails", EIO, 1, 1, false, 1},
        {"the file cannot be opened", EACCES, 1, 1, false, 1},
        {"every read fails, opened twice", EIO, 1, 1 << 30, false, 2},
        {"the framework's own read fails", EIO, 3, 3, true, 1},
        {"the framework's last read fails", EIO, -1, -1, true, 1},
    };
    for (const auto& opener : openers)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(opener.what) + ": " + c.what);
            ScratchUserFolders folders;
            const auto options = appSettingsOptions(appName);
            const auto file = options.getDefaultFile();
            {
                std::unique_ptr<AppSettings> settings;
                std::unique_ptr<juce::PropertiesFile> history;
                opener.open(options, settings, history)->setValue("presetFavString", favourites);
            }
            const auto stored = bytesOf(file);
            ASSERT_NE(stored, "");
            const int first = c.firstFailingRead > 0 ? c.firstFailingRead : 1 + opener.frameworkReads;
            const int last = c.lastFailingRead > 0 ? c.lastFailingRead : first;

            std::string told;
            {
                test_support::ScopedReadFailure failing(file.getFullPathName().toStdString(), c.error, first, last);
                told = toldWhile(
                    [&]
                    {
                        // A second opening of the same file says nothing new.
                        for (int opening = 0; opening < c.openings; ++opening)
                        {
                            std::unique_ptr<AppSettings> settings;
                            std::unique_ptr<juce::PropertiesFile> history;
                            auto* store = opener.open(options, settings, history);
                            EXPECT_EQ(store->getValue("presetFavString"), c.valuesRead ? favourites : juce::String());
                            store->setValue("showToolTips", false);
                            EXPECT_FALSE(saveSettingsIfNeeded(store));
                        }
                    });
                ASSERT_GT(failing.failures(), 0) << "the read did not come";
            }
            EXPECT_EQ(bytesOf(file), stored) << "nothing saved over the file";
            EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.plist").size(), 1);
            const auto quotedPath = "\"" + file.getFullPathName().toStdString() + "\"";
            const auto reason = "(" + std::string(std::strerror(c.error)) + ")";
            const auto notice = c.firstFailingRead == 1 ? quotedPath + " could not be read " + reason
                                                        : quotedPath + " could not be read again after it was checked";
            EXPECT_EQ(timesTold(told, notice), 1) << told;
            EXPECT_EQ(timesTold(told, "changes to them are not saved"), 1) << told;
            // The change the user made is told as not saved, once however often it is saved.
            EXPECT_EQ(timesTold(told, "a change to the settings was not saved"), 1) << told;
            EXPECT_EQ(timesTold(told, "Tamsor: "), 2) << told;

            // Once the file can be read, the next start has the user's values.
            std::unique_ptr<AppSettings> settings;
            std::unique_ptr<juce::PropertiesFile> history;
            EXPECT_EQ(opener.open(options, settings, history)->getValue("presetFavString"), favourites);
        }
}

TEST(AppSettingsFile, ARewriteThatFailsKeepsTheFileInPlaceAndStartsFromItsCheckedValuesSavingNothing)
{
    const size_t padding = 6000;
    const auto edited = handEditedSettings(padding);
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = writeSettingsFile(options, edited);
        ASSERT_EQ(checkSettingsFile(file), "");

        std::unique_ptr<AppSettings> settings;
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
            EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.plist").size(), 1);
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
            EXPECT_EQ(beside->getUserSettings()->getValue("presetFavString"), favourites);
            beside->getUserSettings()->setValue("lastVersionNumber", 65799);
            EXPECT_TRUE(beside->saveIfNeeded());
        }
        store->setValue("showToolTips", true);
        EXPECT_FALSE(store->saveIfNeeded());
        settings.reset();
        history.reset();
        const auto reopened = openAppSettings(options);
        EXPECT_EQ(reopened->getUserSettings()->getValue("presetFavString"), favourites);
        EXPECT_EQ(reopened->getUserSettings()->getIntValue("lastVersionNumber"), 65799);
        EXPECT_FALSE(reopened->getUserSettings()->containsKey("showToolTips"));
    }
}

TEST(AppSettingsFile, ARewrittenFileWhoseFolderCouldNotBeSyncedIsKept)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    const auto edited = handEditedSettings(10);
    const auto file = writeSettingsFile(options, edited);

    std::unique_ptr<AppSettings> settings;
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
    const std::string earlierBytes = "<PROPERTIES><VALUE name=\"older\" val=\"1\"/></PROPERTIES>";
    enum class PutBack
    {
        works,
        fails,             // with EIO
        anotherStartFirst, // another start puts it back first, and this start's rename finds nothing
    };
    struct Case
    {
        const char* what;
        const char* settingsFile; // what stands as the settings file, if anything
        PutBack putBack;
        bool earlierTaken;  // "<name> (earlier).plist" is there already
        bool favouriteRead; // the store holds the aside file's values
        bool settingsSaved; // a change is saved to the settings file
    };
    const Case cases[] = {
        {"no settings file", nullptr, PutBack::works, false, true, true},
        {"no settings file, and the put-back fails", nullptr, PutBack::fails, false, true, false},
        {"no settings file, and another start puts it back first", nullptr, PutBack::anotherStartFirst, false, true,
         true},
        {"beside the same file", "same", PutBack::works, false, true, true},
        {"beside a later file", "later", PutBack::works, false, false, true},
        {"beside a later file, with the earlier name taken", "later", PutBack::works, true, false, true},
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
        const auto earlier = file.getSiblingFile(appName + " (earlier).plist");
        if (c.earlierTaken)
        {
            ASSERT_TRUE(earlier.replaceWithData(earlierBytes.data(), earlierBytes.size()));
        }
        std::string told;
        {
            std::unique_ptr<test_support::ScopedRenameFailure> failing;
            if (c.putBack == PutBack::fails)
                failing =
                    std::make_unique<test_support::ScopedRenameFailure>(aside.getFullPathName().toStdString(), EIO);
            if (c.putBack == PutBack::anotherStartFirst)
                failing = std::make_unique<test_support::ScopedRenameFailure>(
                    aside.getFullPathName().toStdString(), ENOENT, [&] { ASSERT_TRUE(aside.moveFileTo(file)); });
            told = toldWhile(
                [&]
                {
                    const auto settings = openAppSettings(options);
                    auto& store = *settings->getUserSettings();
                    if (c.favouriteRead)
                        expectCheckedValues(store, 100);
                    else
                        EXPECT_TRUE(store.getBoolValue("showToolTips"));
                    store.setValue("lastVersionNumber", 65799);
                    EXPECT_EQ(saveSettingsIfNeeded(&store), c.settingsSaved);
                });
        }
        EXPECT_EQ(timesTold(told, "could not be saved"), 0) << told;
        EXPECT_EQ(timesTold(told, "cannot be read"), 0) << told;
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
        const auto keptAs = c.earlierTaken ? file.getSiblingFile(appName + " (earlier 2).plist") : earlier;
        if (juce::String(c.settingsFile) == "later")
        {
            EXPECT_EQ(keptAs.loadFileAsString().toStdString(), edited) << "kept where the user sees it";
            EXPECT_EQ(timesTold(told, "they are kept as \"" + keptAs.getFullPathName().toStdString() + "\""), 1)
                << told;
        }
        else
        {
            EXPECT_FALSE(keptAs.exists());
        }
        if (c.earlierTaken)
        {
            EXPECT_EQ(bytesOf(earlier), earlierBytes);
        }
    }
}

TEST(AppSettingsFile, EachKindOfNoticeIsToldOnceAndNoneSilencesAnother)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    const auto edited = handEditedSettings(6000);
    const auto file = writeSettingsFile(options, edited);
    const auto aside = file.getSiblingFile("." + file.getFileName() + ".unchecked");
    ASSERT_TRUE(aside.replaceWithText("<PROPERTIES/>"));
    const auto earlier = file.getSiblingFile(appName + " (earlier).plist");
    ASSERT_TRUE(earlier.replaceWithText("<PROPERTIES/>"));
    std::string told;
    {
        // The earlier start's file cannot be given a name the user sees, and the settings file
        // cannot be rewritten: two notices, each once however often the file is opened.
        test_support::ScopedRenameFailure failing(aside.getFullPathName().toStdString(), EACCES);
        test_support::ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.limited());
        told = toldWhile(
            [&]
            {
                for (int opening = 0; opening < 2; ++opening)
                    saveSettingsIfNeeded(openCheckedPropertiesFile(options).get());
            });
    }
    EXPECT_EQ(timesTold(told, "an earlier start left settings at"), 1) << told;
    EXPECT_EQ(timesTold(told, "could not be given a name the user sees (" + std::string(std::strerror(EACCES)) + ")"),
              1)
        << told;
    EXPECT_EQ(timesTold(told, "the settings file could not be rewritten"), 1) << told;
    EXPECT_EQ(timesTold(told, "Tamsor: "), 2) << told;
    EXPECT_EQ(bytesOf(file), edited);

    // A save that fails is told once until one goes through, and again when the next one fails.
    const auto otherOptions = appSettingsOptions(appName + "Saves");
    auto store = openCheckedPropertiesFile(otherOptions);
    const auto saveTold = [&](int value)
    {
        return toldWhile(
            [&]
            {
                store->setValue("lastVersionNumber", value);
                saveSettingsIfNeeded(store.get());
            });
    };
    ASSERT_TRUE(otherOptions.getDefaultFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(otherOptions.getDefaultFile().createDirectory()) << "a folder in the file's place fails every save";
    EXPECT_EQ(timesTold(saveTold(1), "could not be saved"), 1);
    EXPECT_EQ(timesTold(saveTold(2), "could not be saved"), 0);
    ASSERT_TRUE(otherOptions.getDefaultFile().deleteRecursively());
    EXPECT_EQ(saveTold(3), "");
    ASSERT_TRUE(otherOptions.getDefaultFile().deleteFile());
    ASSERT_TRUE(otherOptions.getDefaultFile().createDirectory());
    EXPECT_EQ(timesTold(saveTold(4), "could not be saved"), 1);
    ASSERT_TRUE(otherOptions.getDefaultFile().deleteRecursively());
}

TEST(AppSettingsFile, ALaterSaveWhoseRenameFailsLeavesTheFileWholeAndTheFrameworkNeverWritesIt)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = options.getDefaultFile();
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        auto* store = opener.open(options, settings, history);
        store->setValue("presetFavString", "Chalk 01;");
        ASSERT_TRUE(saveSettingsIfNeeded(store));
        const auto saved = bytesOf(file);
        ASSERT_NE(saved, "");

        store->setValue("ImagePath", "/photos/big.jpg");
        {
            test_support::ScopedReplaceFailure failing(file.getFullPathName().toStdString(), EIO);
            const auto told = toldWhile([&] { EXPECT_FALSE(saveSettingsIfNeeded(store)); });
            EXPECT_EQ(timesTold(told, "could not be saved to \"" + file.getFullPathName().toStdString() + "\" (" +
                                          "it could not take the place of what is there (" + std::strerror(EIO) + "))"),
                      1)
                << told;
            EXPECT_EQ(bytesOf(file), saved);
            // Nor can the framework's own writer reach the file: a direct save, or one as it closes.
            EXPECT_FALSE(store->saveIfNeeded());
            EXPECT_EQ(bytesOf(file), saved);
            settings.reset();
            history.reset();
            EXPECT_EQ(bytesOf(file), saved);
        }
        EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.plist").size(), 1);
        EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, ".*").size(), 0);

        // Once the disk takes it, the change that could not be saved is saved.
        store = opener.open(options, settings, history);
        store->setValue("ImagePath", "/photos/big.jpg");
        settings.reset();
        history.reset();
        const auto reopened = openAppSettings(options);
        EXPECT_EQ(reopened->getUserSettings()->getValue("presetFavString"), "Chalk 01;");
        EXPECT_EQ(reopened->getUserSettings()->getValue("ImagePath"), "/photos/big.jpg");
    }
}

TEST(AppSettingsFile, ASaveWritesOnlyThisProcesssChangesOntoTheFileAsItIsThen)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = options.getDefaultFile();
        writeSettingsFile(options, "<PROPERTIES><VALUE name=\"presetFavString\" val=\"Chalk 01;\"/>"
                                   "<VALUE name=\"ImagePath\" val=\"/photos/old.jpg\"/>"
                                   "<VALUE name=\"showToolTips\" val=\"1\"/></PROPERTIES>");
        // A drawing run and the window: two stores over one file, as two processes have them.
        std::unique_ptr<AppSettings> runSettings, windowSettings;
        std::unique_ptr<juce::PropertiesFile> runHistory, windowHistory;
        auto* run = opener.open(options, runSettings, runHistory);
        auto* window = opener.open(options, windowSettings, windowHistory);

        window->setValue("presetFavString", "Chalk 01;Chalk 02;");
        window->removeValue("showToolTips");
        ASSERT_TRUE(saveSettingsIfNeeded(window));
        run->setValue("ImagePath", "/photos/big.jpg");
        ASSERT_TRUE(saveSettingsIfNeeded(run));
        // The window saves again with a change of its own: the run's stays too.
        window->setValue("lastVersionNumber", 65799);
        runSettings.reset();
        runHistory.reset();
        ASSERT_TRUE(saveSettingsIfNeeded(window));

        const auto reopened = openAppSettings(options);
        auto& values = *reopened->getUserSettings();
        EXPECT_EQ(values.getValue("presetFavString"), "Chalk 01;Chalk 02;");
        EXPECT_EQ(values.getValue("ImagePath"), "/photos/big.jpg");
        EXPECT_EQ(values.getIntValue("lastVersionNumber"), 65799);
        EXPECT_FALSE(values.containsKey("showToolTips")) << "removed by the window, untouched by the run";
        EXPECT_EQ(checkSettingsFile(file), "");

        // A file someone broke meanwhile is kept where the user sees it, and this store's values
        // take its place; one that cannot be read fails the save and stays as it is.
        const std::string typo = "<PROPERTIES><VALUE name=\"note\" val=\"salt & pepper\"/></PROPERTIES>";
        ASSERT_TRUE(file.replaceWithData(typo.data(), typo.size()));
        window->setValue("ImagePath", "/photos/next.jpg");
        const auto told = toldWhile([&] { EXPECT_TRUE(saveSettingsIfNeeded(window)); });
        const auto kept = file.getSiblingFile(appName + " (unreadable).plist");
        EXPECT_EQ(bytesOf(kept), typo);
        EXPECT_EQ(timesTold(told, "it is kept as \"" + kept.getFullPathName().toStdString() + "\""), 1) << told;
        const auto afterTypo = openAppSettings(options);
        EXPECT_EQ(afterTypo->getUserSettings()->getValue("presetFavString"), "Chalk 01;Chalk 02;");
        EXPECT_EQ(afterTypo->getUserSettings()->getValue("ImagePath"), "/photos/next.jpg");

        const auto before = bytesOf(file);
        window->setValue("ImagePath", "/photos/unsaved.jpg");
        {
            test_support::ScopedReadFailure failing(file.getFullPathName().toStdString(), EIO);
            const auto unreadTold = toldWhile([&] { EXPECT_FALSE(saveSettingsIfNeeded(window)); });
            EXPECT_EQ(timesTold(unreadTold, "the file cannot be read (" + std::string(std::strerror(EIO)) + ")"), 1)
                << unreadTold;
        }
        EXPECT_EQ(bytesOf(file), before);
        windowSettings.reset();
        windowHistory.reset();
    }
}

TEST(AppSettingsFile, ARenameOfTheUsersFileNeverReplacesAFileThatAppearedAtItsNewName)
{
    const std::string typo = "<PROPERTIES><VALUE name=\"note\" val=\"salt & pepper\"/></PROPERTIES>";
    const std::string aside = "<PROPERTIES><VALUE name=\"older\" val=\"1\"/></PROPERTIES>";
    // Another start's file, in the form a start leaves as it is.
    juce::XmlElement theirsXml("PROPERTIES");
    theirsXml.createNewChildElement("VALUE")->setAttribute("name", "theirs");
    theirsXml.getChildElement(0)->setAttribute("val", "1");
    juce::MemoryOutputStream theirsBytes;
    theirsXml.writeTo(theirsBytes, {});
    const auto theirs = theirsBytes.toString().toStdString();
    struct Case
    {
        const char* what;
        bool settingsRefused; // else a file set aside by an earlier version is renamed
        bool settingsThere;   // another start's settings file is there from the start
        const char* appears;  // what another start puts at the chosen name just before the rename
        const char* keptAs;   // where this start's file goes instead
    };
    const Case cases[] = {
        {"a refused file, another kept as (unreadable)", true, false, " (unreadable).plist", " (unreadable 2).plist"},
        {"a file set aside, another kept as (earlier)", false, true, " (earlier).plist", " (earlier 2).plist"},
        {"a file set aside, another start put the settings back", false, false, ".plist", " (earlier).plist"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = options.getDefaultFile();
        const auto asideFile = file.getSiblingFile("." + file.getFileName() + ".unchecked");
        file.getParentDirectory().createDirectory();
        if (c.settingsRefused)
            ASSERT_TRUE(file.replaceWithData(typo.data(), typo.size()));
        else
            ASSERT_TRUE(asideFile.replaceWithData(aside.data(), aside.size()));
        if (c.settingsThere)
        {
            ASSERT_TRUE(file.replaceWithData(theirs.data(), theirs.size()));
        }
        const auto appeared = file.getSiblingFile(appName + c.appears);
        test_support::ScopedBeforeRename meanwhile(
            (c.settingsRefused ? file : asideFile).getFullPathName().toStdString(),
            [&] { ASSERT_TRUE(appeared.replaceWithData(theirs.data(), theirs.size())); });
        toldWhile([&] { openAppSettings(options); });
        EXPECT_EQ(bytesOf(appeared), theirs) << "the other start's file keeps its bytes";
        EXPECT_EQ(bytesOf(file.getSiblingFile(appName + c.keptAs)), c.settingsRefused ? typo : aside);
        EXPECT_FALSE(asideFile.exists());
    }

    // Where the file system does not know the flag, a link and the removal do the same.
    ScratchUserFolders folders;
    const auto from = folders.scratch.file("from"), to = folders.scratch.file("to");
    ASSERT_TRUE(from.replaceWithText("mine"));
    ASSERT_TRUE(to.replaceWithText("theirs"));
    test_support::ScopedNoReplaceRefused refused;
    EXPECT_EQ(
        platform::renameWithoutReplacing(from.getFullPathName().toStdString(), to.getFullPathName().toStdString()),
        EEXIST);
    EXPECT_EQ(to.loadFileAsString(), "theirs");
    ASSERT_TRUE(to.deleteFile());
    EXPECT_EQ(
        platform::renameWithoutReplacing(from.getFullPathName().toStdString(), to.getFullPathName().toStdString()), 0);
    EXPECT_EQ(to.loadFileAsString(), "mine");
    EXPECT_FALSE(from.exists());
}

TEST(AppSettingsFile, APutBackThatFailsLooksAgainForTheFileAnotherStartPutBack)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    const auto edited = handEditedSettings(100);
    const auto file = writeSettingsFile(options, edited);
    const auto aside = file.getSiblingFile("." + file.getFileName() + ".unchecked");
    ASSERT_TRUE(file.moveFileTo(aside));
    // Another start (the plug-in's copy) puts the same settings back while this start's rename fails.
    test_support::ScopedRenameFailure failing(aside.getFullPathName().toStdString(), EEXIST,
                                              [&] { ASSERT_TRUE(file.replaceWithData(edited.data(), edited.size())); });
    const auto settings = openAppSettings(options);
    expectCheckedValues(*settings->getUserSettings(), 100);
    EXPECT_FALSE(aside.exists()) << "never left hidden";
}

TEST(AppSettingsFile, AKillAtAnyStepOfASaveAfterARenameFailedLeavesTheFileWhole)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    const auto file = options.getDefaultFile();
    const auto settings = openAppSettings(options);
    auto* store = settings->getUserSettings();
    store->setValue("presetFavString", "Chalk 01;");
    ASSERT_TRUE(saveSettingsIfNeeded(store));
    const auto saved = bytesOf(file);
    ASSERT_NE(saved, "");

    store->setValue("ImagePath", "/photos/big.jpg");
    {
        test_support::ScopedReplaceFailure failing(file.getFullPathName().toStdString(), EIO);
        toldWhile([&] { EXPECT_FALSE(saveSettingsIfNeeded(store)); });
    }
    ASSERT_EQ(bytesOf(file), saved);

    // The next save, in a child process killed at one of its steps, as a user's kill or a power cut.
    const struct
    {
        const char* step;
        int fsyncs;       // killed at this fsync of the save (the new file's, then its folder's)
        bool afterRename; // else killed right after the rename
        bool newValuesKept;
    } steps[] = {
        {"syncing the new file", 1, false, false},
        {"right after the rename", 0, true, true},
        {"syncing the folder", 2, false, true},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.step);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            int fsyncs = 0;
            test_support::ScopedDiskSyncWatcher syncs(
                [&](int)
                {
                    if (++fsyncs == s.fsyncs)
                        raise(SIGKILL);
                });
            test_support::ScopedRenameWatcher renames(
                [&](const std::string&, const std::string& to)
                {
                    if (s.afterRename && juce::String(to).endsWith(file.getFileName()))
                        raise(SIGKILL);
                });
            saveSettingsIfNeeded(store);
            _exit(0); // the step never came
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save ended before that step";
        EXPECT_EQ(checkSettingsFile(file), "");
        const auto now = bytesOf(file);
        ASSERT_NE(now, "") << "missing or empty";
        if (s.newValuesKept)
            EXPECT_NE(now.find("/photos/big.jpg"), std::string::npos) << now;
        else
            EXPECT_EQ(now, saved);
        EXPECT_NE(now.find("Chalk 01;"), std::string::npos) << now;
        EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.plist").size(), 1);
    }
}

TEST(AppSettingsFile, TwoStartsOverARefusedFileOneHeldBeforeItsRenameKeepItsBytes)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    const std::string typo = "<PROPERTIES><VALUE name=\"note\" val=\"salt & pepper\"/></PROPERTIES>";
    const auto file = writeSettingsFile(options, typo);
    const auto kept = file.getSiblingFile(appName + " (unreadable).plist");

    // The other start runs while this one is held before its rename; it ends with a save of its own.
    std::unique_ptr<AppSettings> other;
    std::atomic<bool> otherDone{false};
    std::thread otherStart;
    const auto told = toldWhile(
        [&]
        {
            std::unique_ptr<AppSettings> settings;
            {
                test_support::ScopedBeforeRename held(
                    file.getFullPathName().toStdString(),
                    [&]
                    {
                        otherStart = std::thread(
                            [&]
                            {
                                other = openAppSettings(options);
                                other->getUserSettings()->setValue("ImagePath", "/photos/other.jpg");
                                other->saveIfNeeded();
                                otherDone = true;
                            });
                        // It cannot get past this start's check and rename: given a moment, it
                        // would have renamed the file and saved a fresh one in its place.
                        for (int i = 0; i < 100 && !otherDone; ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    });
                settings = openAppSettings(options);
            }
            otherStart.join();
            settings->getUserSettings()->setValue("presetFavString", "Chalk 02;");
            EXPECT_TRUE(settings->saveIfNeeded());
        });
    other.reset();

    EXPECT_EQ(bytesOf(kept), typo) << told;
    EXPECT_FALSE(file.getSiblingFile(appName + " (unreadable 2).plist").exists()) << told;
    EXPECT_EQ(timesTold(told, "it is kept as"), 1) << told;
    const auto reopened = openAppSettings(options);
    EXPECT_EQ(reopened->getUserSettings()->getValue("ImagePath"), "/photos/other.jpg");
    EXPECT_EQ(reopened->getUserSettings()->getValue("presetFavString"), "Chalk 02;");
}

TEST(AppSettingsFile, ASaveHoldsTheLockOtherProcessesWaitForFromItsReadToItsRename)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto lockPath = options.getDefaultFile().getFullPathName().toStdString() + ".lock";
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        auto* store = opener.open(options, settings, history);
        store->setValue("presetFavString", "Chalk 01;");
        // Another process tries for the lock as the new file is synced, before its rename.
        std::vector<int> tries;
        {
            test_support::ScopedDiskSyncWatcher syncs(
                [&](int)
                {
                    const int other = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
                    tries.push_back(other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0 ? errno : 0);
                    if (other >= 0)
                        ::close(other);
                });
            ASSERT_TRUE(saveSettingsIfNeeded(store));
        }
        ASSERT_FALSE(tries.empty());
        EXPECT_EQ(tries[0], EWOULDBLOCK) << "another process could take the lock during the save";
        // Released once saved.
        const int other = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        settings.reset();
        history.reset();
    }
}

TEST(AppSettingsFile, KeysThatDifferOnlyInCaseAreSavedAndRemovedEachOnItsOwn)
{
    ScratchUserFolders folders;
    const auto options = appSettingsOptions(appName);
    {
        const auto settings = openAppSettings(options);
        settings->getUserSettings()->setValue("LastFolder", "/photos/a");
        settings->getUserSettings()->setValue("lastFolder", "/photos/b");
        settings->getUserSettings()->setValue("LASTFOLDER", "/photos/c");
        ASSERT_TRUE(settings->saveIfNeeded());
        settings->getUserSettings()->removeValue("lastFolder");
    }
    const auto reopened = openAppSettings(options);
    const auto& values = reopened->getUserSettings()->getAllProperties();
    EXPECT_EQ(values.size(), 2);
    EXPECT_EQ(values.getValue("LastFolder", {}), "/photos/a");
    EXPECT_EQ(values.getValue("LASTFOLDER", {}), "/photos/c");
}

TEST(AppSettingsFile, AStoreOverNoFileLeavesNoLockFileUntilItSaves)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto folder = options.getDefaultFile().getParentDirectory();
        ASSERT_TRUE(folder.createDirectory());
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        opener.open(options, settings, history);
        settings.reset();
        history.reset();
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0)
            << "read, nothing saved: the folder is as it was";

        auto* store = opener.open(options, settings, history);
        store->setValue("ImagePath", "/photos/big.jpg");
        ASSERT_TRUE(saveSettingsIfNeeded(store));
        settings.reset();
        history.reset();
        EXPECT_TRUE(options.getDefaultFile().existsAsFile());
    }
}

TEST(AppSettingsFile, AChangeNobodySavesIsSavedWithinTheDelayThroughTheKeptWrite)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        auto options = appSettingsOptions(appName);
        options.millisecondsBeforeSaving = 50;
        const auto file = options.getDefaultFile();
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        auto* store = opener.open(options, settings, history);
        store->setValue("presetFavString", "Chalk 02;");
        EXPECT_TRUE(test_support::pumpUntil([&] { return bytesOf(file).find("Chalk 02;") != std::string::npos; }));
        EXPECT_FALSE(store->needsToBeSaved());
        EXPECT_EQ(checkSettingsFile(file), "");
        settings.reset();
        history.reset();
    }
}

TEST(AppSettingsFile, FavouritesStarredInTwoProcessesAreEachKept)
{
    struct Case
    {
        const char* what;
        const char* stored; // the file's favourites as both stores read them; null: none
        const char* window; // the favourites each stores after its stars, in the stored form
        const char* run;
        const char* saved; // the file's once both saved
    };
    const Case cases[] = {
        {"each stars another", "Chalk 01;Chalk 05;", "Chalk 01;Chalk 05;Chalk 02;", "Chalk 01;Chalk 05;Chalk 03;",
         "Chalk 01;Chalk 05;Chalk 02;Chalk 03;"},
        {"one takes a star away, the other adds one", "Chalk 01;Chalk 05;", "Chalk 05;", "Chalk 01;Chalk 05;Chalk 03;",
         "Chalk 05;Chalk 03;"},
        {"none stored, each stars one", nullptr, "Chalk 02;", "Chalk 03;", "Chalk 02;Chalk 03;"},
        {"both star the same", "Chalk 01;", "Chalk 01;Chalk 02;", "Chalk 02;Chalk 01;", "Chalk 01;Chalk 02;"},
        {"both take all away", "Chalk 01;Chalk 05;", "Chalk 05;", "Chalk 01;", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        writeSettingsFile(options, c.stored == nullptr ? std::string("<PROPERTIES/>")
                                                       : "<PROPERTIES><VALUE name=\"presetFavString\" val=\"" +
                                                             std::string(c.stored) + "\"/></PROPERTIES>");
        // The image editor's copy beside the user's window: two stores over one file.
        const auto window = openAppSettings(options);
        const auto run = openAppSettings(options);
        for (auto* settings : {window.get(), run.get()})
            presets::saveFavouritesAsList(*settings->getUserSettings());

        window->getUserSettings()->setValue("presetFavString", c.window);
        ASSERT_TRUE(window->saveIfNeeded());
        run->getUserSettings()->setValue("presetFavString", c.run);
        ASSERT_TRUE(run->saveIfNeeded());
        // A later save of another value leaves the other's stars be.
        window->getUserSettings()->setValue("ImagePath", "/photos/later.jpg");
        ASSERT_TRUE(window->saveIfNeeded());

        const auto reopened = openAppSettings(options);
        EXPECT_EQ(reopened->getUserSettings()->getValue("presetFavString"), c.saved);
        EXPECT_EQ(reopened->getUserSettings()->getValue("ImagePath"), "/photos/later.jpg");
    }
}

TEST(AppSettingsFile, ASaveOntoAFileMadeAnewSinceItsReadWritesAllItsValues)
{
    const std::string typo = "<PROPERTIES><VALUE name=\"note\" val=\"salt & pepper\"/></PROPERTIES>";
    struct Case
    {
        const char* what;
        bool otherOpensFirst; // the other process read the file before it got the typo
        bool typo;            // else the file is removed by hand
        bool otherSaves;      // the other process saves a change of its own
        const char* toolTips; // the file's showToolTips once the window saved again
    };
    const Case cases[] = {
        {"a typo, set aside by another start, which saved its own", false, true, true, "0"},
        {"a typo, set aside by another start, which saved nothing", false, true, false, "0"},
        // The other process wrote the new file from values it read before the window's removals.
        {"a typo, set aside by another process's save", true, true, true, "0"},
        {"removed by hand", false, false, false, "0"},
        // Not made anew: only the window's own changes go onto the other's.
        {"another process saved its own changes onto it", true, false, true, "1"},
    };
    for (const auto& opener : openers)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(opener.what) + ", " + c.what);
            ScratchUserFolders folders;
            const auto options = appSettingsOptions(appName);
            const auto file = writeSettingsFile(options, "<PROPERTIES><VALUE name=\"presetFavString\" "
                                                         "val=\"Chalk 01;Chalk 05;\"/><VALUE name=\"showToolTips\" "
                                                         "val=\"0\"/><VALUE name=\"lastNotifyValue\" val=\"3\"/>"
                                                         "</PROPERTIES>");
            std::unique_ptr<AppSettings> windowSettings, otherSettings;
            std::unique_ptr<juce::PropertiesFile> windowHistory, otherHistory;
            auto* window = opener.open(options, windowSettings, windowHistory);
            presets::saveFavouritesAsList(*window);
            window->setValue("presetFavString", "Chalk 01;Chalk 05;Chalk 02;");
            ASSERT_TRUE(saveSettingsIfNeeded(window));

            juce::PropertiesFile* other = nullptr;
            if (c.otherOpensFirst)
                other = opener.open(options, otherSettings, otherHistory);
            if (c.typo)
            {
                ASSERT_TRUE(file.replaceWithData(typo.data(), typo.size()));
            }
            else if (!c.otherOpensFirst)
            {
                ASSERT_TRUE(file.deleteFile());
            }
            toldWhile(
                [&]
                {
                    if (other == nullptr)
                        other = opener.open(options, otherSettings, otherHistory);
                    presets::saveFavouritesAsList(*other);
                    if (c.otherSaves)
                    {
                        other->setValue("showToolTips", "1");
                        other->setValue("ImagePath", "/photos/other.jpg");
                        ASSERT_TRUE(saveSettingsIfNeeded(other));
                    }
                    otherSettings.reset();
                    otherHistory.reset();
                });

            // What the window removes since its last save stays removed: a star and a value.
            window->setValue("windowSavedState", "40 30 1100 700");
            window->setValue("presetFavString", "Chalk 01;Chalk 02;");
            window->removeValue("lastNotifyValue");
            ASSERT_TRUE(saveSettingsIfNeeded(window));
            const auto reopened = openAppSettings(options);
            const auto& values = reopened->getUserSettings()->getAllProperties();
            EXPECT_EQ(values["presetFavString"], "Chalk 01;Chalk 02;");
            EXPECT_FALSE(values.containsKey("lastNotifyValue"));
            EXPECT_EQ(values["showToolTips"], c.toolTips);
            EXPECT_EQ(values["windowSavedState"], "40 30 1100 700");
            EXPECT_EQ(values["ImagePath"], c.otherSaves ? "/photos/other.jpg" : "");
            windowSettings.reset();
            windowHistory.reset();
        }
}

TEST(AppSettingsFile, AFileSavedInThePlaceOfOneSetAsideAndACopyKeptOfOneAreAsPrivateAsTheUsers)
{
    const std::string typo = "<PROPERTIES><VALUE name=\"note\" val=\"salt & pepper\"/></PROPERTIES>";
    const std::string unreadableValue = "<PROPERTIES><VALUE name=\"notXml\" val=\"&lt;?x?&gt;t\"/></PROPERTIES>";
    struct Case
    {
        const char* what;
        const std::string& bytes;
        bool foundAtStart; // else found by a save of a store opened before
    };
    const Case cases[] = {
        {"a typo, set aside by the start", typo, true},
        {"a typo, set aside by a save", typo, false},
        {"values that cannot be read, copied by the start", unreadableValue, true},
        {"values that cannot be read, copied by a save", unreadableValue, false},
    };
    const auto permissionsOf = [](const juce::File& file)
    {
        struct stat status
        {
        };
        return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 ? (int)(status.st_mode & 07777) : -1;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = options.getDefaultFile();
        const auto writePrivately = [&](const std::string& bytes)
        {
            writeSettingsFile(options, bytes);
            ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0600), 0);
        };
        std::unique_ptr<AppSettings> settings;
        if (!c.foundAtStart)
        {
            writePrivately("<PROPERTIES/>");
            settings = openAppSettings(options);
        }
        writePrivately(c.bytes);
        toldWhile(
            [&]
            {
                if (c.foundAtStart)
                    settings = openAppSettings(options);
                settings->getUserSettings()->setValue("lastNotifyValue", 4);
                ASSERT_TRUE(settings->saveIfNeeded());
            });
        EXPECT_NE(bytesOf(file).find("lastNotifyValue"), std::string::npos);
        EXPECT_EQ(permissionsOf(file), 0600);
        EXPECT_EQ(permissionsOf(file.getSiblingFile(appName + " (unreadable).plist")), 0600);
    }
}

namespace
{
/** Another process that holds the settings' lock until it is let go. */
class LockHolder
{
public:
    explicit LockHolder(const juce::File& settingsFile)
    {
        const auto lockPath = settingsFile.getFullPathName().toStdString() + ".lock";
        EXPECT_EQ(::pipe(mHeld), 0);
        EXPECT_EQ(::pipe(mLetGo), 0);
        mChild = ::fork();
        if (mChild == 0)
        {
            ::close(mHeld[0]);
            ::close(mLetGo[1]);
            const int descriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            char signal = descriptor >= 0 && ::flock(descriptor, LOCK_EX) == 0 ? 1 : 0;
            ssize_t ignored = ::write(mHeld[1], &signal, 1);
            ignored = ::read(mLetGo[0], &signal, 1);
            (void)ignored;
            ::_exit(0);
        }
        ::close(mHeld[1]);
        ::close(mLetGo[0]);
        char held = 0;
        EXPECT_EQ(::read(mHeld[0], &held, 1), 1);
        EXPECT_EQ(held, 1) << "the other process could not take the lock";
    }
    ~LockHolder() { letGo(); }

    /** Ends the other process, which lets the lock go; returns once it has. */
    void letGo()
    {
        if (mChild <= 0)
            return;
        ::close(mLetGo[1]);
        ::close(mHeld[0]);
        int status = 0;
        ::waitpid(mChild, &status, 0);
        mChild = -1;
    }

private:
    int mHeld[2]{-1, -1}, mLetGo[2]{-1, -1};
    pid_t mChild = -1;
};

/** Another process that tries for the settings' lock, without waiting, whenever it is asked. */
class LockTrier
{
public:
    explicit LockTrier(const juce::File& settingsFile)
    {
        const auto lockPath = settingsFile.getFullPathName().toStdString() + ".lock";
        EXPECT_EQ(::pipe(mAsk), 0);
        EXPECT_EQ(::pipe(mAnswer), 0);
        mChild = ::fork();
        if (mChild == 0)
        {
            ::close(mAsk[1]);
            ::close(mAnswer[0]);
            char asked = 0;
            while (::read(mAsk[0], &asked, 1) == 1)
            {
                const int descriptor = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
                const int error = descriptor < 0 ? errno : ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
                if (descriptor >= 0)
                    ::close(descriptor); // lets go of a lock it had
                if (::write(mAnswer[1], &error, sizeof error) != sizeof error)
                    break;
            }
            ::_exit(0);
        }
        ::close(mAsk[0]);
        ::close(mAnswer[1]);
    }
    ~LockTrier()
    {
        ::close(mAsk[1]);
        ::close(mAnswer[0]);
        int status = 0;
        ::waitpid(mChild, &status, 0);
    }

    /** 0 when it had the lock (and let it go at once), else why not (EWOULDBLOCK: it was held). */
    int tryLock()
    {
        const char ask = 1;
        int error = -1;
        EXPECT_EQ(::write(mAsk[1], &ask, 1), 1);
        EXPECT_EQ(::read(mAnswer[0], &error, sizeof error), (ssize_t)sizeof error);
        return error;
    }

private:
    int mAsk[2]{-1, -1}, mAnswer[2]{-1, -1};
    pid_t mChild = -1;
};

/** Sets the saves' lock waits while it lives. */
struct ScopedLockWaits
{
    explicit ScopedLockWaits(const SettingsLockWaits& waits) { setSettingsLockWaits(waits); }
    ~ScopedLockWaits() { setSettingsLockWaits({}); }
};

/** Runs the message loop until `ticks` ticks of a timer of `ms` went by. */
void pumpTicks(int ticks, int ms)
{
    struct Ticks : juce::Timer
    {
        int count = 0;
        void timerCallback() override { ++count; }
    } counted;
    counted.startTimer(ms);
    test_support::pumpUntil([&] { return counted.count >= ticks; });
}
} // namespace

TEST(AppSettingsFile, ASaveWhileAnotherProcessHoldsTheLockWaitsUntoldAndIsSavedOnceItLetsGo)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = writeSettingsFile(options, "<PROPERTIES/>");
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        auto* store = opener.open(options, settings, history);
        const auto opened = bytesOf(file);
        setFileProblemNotices([](const juce::String&) {}); // what earlier tests left
        juce::StringArray told;
        setFileProblemNotices([&](const juce::String& text) { told.add(text); });
        {
            ScopedLockWaits waits({10, 20, 60000});
            LockHolder holder(file);
            // The window goes on at once: the changes wait in memory, and nothing is told.
            for (int value : {1, 2})
            {
                store->setValue("lastVersionNumber", value);
                EXPECT_TRUE(saveSettingsIfNeeded(store));
                EXPECT_TRUE(store->needsToBeSaved());
            }
            EXPECT_EQ(bytesOf(file), opened);
            holder.letGo();
            EXPECT_TRUE(test_support::pumpUntil([&] { return !store->needsToBeSaved(); }));
            EXPECT_NE(bytesOf(file).find("name=\"lastVersionNumber\" val=\"2\""), std::string::npos) << bytesOf(file);
        }
        EXPECT_TRUE(told.isEmpty()) << told.joinIntoString("\n");

        {
            // A lock not had for the whole bound since the first try fails the save, told once.
            ScopedLockWaits waits({10, 20, 200});
            LockHolder holder(file);
            store->setValue("lastVersionNumber", 3);
            EXPECT_TRUE(saveSettingsIfNeeded(store));
            EXPECT_TRUE(test_support::pumpUntil([&] { return !told.isEmpty(); }));
            pumpTicks(20, 20);
            ASSERT_EQ(told.size(), 1) << told.joinIntoString("\n");
            EXPECT_TRUE(told[0].contains("could not be saved")) << told[0];
            EXPECT_TRUE(told[0].contains("could not be locked against other processes")) << told[0];
            EXPECT_TRUE(store->needsToBeSaved());
            // Still tried: saved once the holder lets go, with no change after it.
            holder.letGo();
            EXPECT_TRUE(test_support::pumpUntil([&] { return !store->needsToBeSaved(); }));
            EXPECT_NE(bytesOf(file).find("name=\"lastVersionNumber\" val=\"3\""), std::string::npos) << bytesOf(file);
        }

        {
            // The save as the store closes waits until the bound for a holder that lets go.
            ScopedLockWaits waits({0, 20, 60000});
            LockHolder holder(file);
            store->setValue("lastVersionNumber", 4);
            test_support::ScopedLockRefusalWatcher letGo([&](int) { holder.letGo(); });
            settings.reset();
            history.reset();
        }
        EXPECT_NE(bytesOf(file).find("name=\"lastVersionNumber\" val=\"4\""), std::string::npos) << bytesOf(file);
        EXPECT_EQ(told.size(), 1) << told.joinIntoString("\n");
        setFileProblemNotices({});
    }
}

TEST(AppSettingsFile, AFileAnotherProcessHoldsALeaseOnHoldsNeitherTheStartNorASaveAndNothingIsLost)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        auto options = appSettingsOptions(appName);
        options.millisecondsBeforeSaving = 50;
        const auto file = writeSettingsFile(
            options, "<PROPERTIES><VALUE name=\"kept\" val=\"the user's\"/><VALUE name=\"changed\" val=\"before\"/>"
                     "<VALUE name=\"placed\" val=\"300 200 1100 700\"/>"
                     "<VALUE name=\"presetFavString\" val=\"Chalk 01;\"/></PROPERTIES>");
        const auto inodeOf = [](const juce::File& of)
        {
            struct stat status
            {
            };
            return ::stat(of.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        const auto held = inodeOf(file);
        ScopedLockWaits waits({10, 20, 60000});
        setFileProblemNotices({});
        juce::StringArray told;
        setFileProblemNotices([&](const juce::String& text) { told.add(text); });
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        juce::PropertiesFile* store = nullptr;
        {
            test_support::LeaseHolder holder(file, F_WRLCK, test_support::LeaseHolder::untilTold);
            if (!holder.held)
                GTEST_SKIP() << "this file system or process cannot take leases";
            // The lease still held: neither waited for the kernel to take it from its holder.
            store = opener.open(options, settings, history);
            EXPECT_TRUE(platform::isLeaseHeldElsewhere(file)) << "the start waited for the holder";
            EXPECT_TRUE(store->isValidFile());
            if (settings != nullptr)
                EXPECT_TRUE(settings->waitsToReadTheFile());
            else
                EXPECT_TRUE(propertiesFileWaitsForAnotherProcess(*store));
            EXPECT_EQ(store->getValue("kept"), "") << "read while held";

            saveSettingAsItemList(*store, "presetFavString", ";");
            store->setValue("changed", "this process's");
            store->setValue("presetFavString", "Chalk 05;");
            markSetByUser(*store, "changed");
            markSetByUser(*store, "presetFavString");
            // The program's own, as the window's first place: the file's stands once read.
            store->setValue("placed", "445 245 1032 700");
            store->setValue("programsOwn", "set meanwhile");
            EXPECT_TRUE(saveSettingsIfNeeded(store));
            pumpTicks(5, 20);
            EXPECT_TRUE(platform::isLeaseHeldElsewhere(file)) << "a save waited for the holder";
            EXPECT_TRUE(store->needsToBeSaved());
            // Saves replace the file: it is still the one held (a read would wait for the holder).
            EXPECT_EQ(inodeOf(file), held) << "the defaults were saved over the user's file";
            holder.letGo();
            EXPECT_EQ(holder.end(), 0);
        }
        // Once let go the file is read, and the changes made meanwhile are saved onto it.
        EXPECT_TRUE(test_support::pumpUntil([&] { return !store->needsToBeSaved(); }));
        EXPECT_EQ(store->getValue("kept"), "the user's");
        EXPECT_EQ(store->getValue("changed"), "this process's");
        EXPECT_EQ(store->getValue("presetFavString"), "Chalk 01;Chalk 05;");
        EXPECT_EQ(store->getValue("placed"), "300 200 1100 700");
        EXPECT_EQ(store->getValue("programsOwn"), "set meanwhile");
        const auto saved = bytesOf(file);
        EXPECT_NE(saved.find("name=\"placed\" val=\"300 200 1100 700\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("name=\"programsOwn\" val=\"set meanwhile\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("name=\"kept\" val=\"the user's\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("name=\"changed\" val=\"this process's\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("name=\"presetFavString\" val=\"Chalk 01;Chalk 05;\""), std::string::npos) << saved;
        if (settings != nullptr)
        {
            // The quit's save, with the window there, does not wait for a holder either; the
            // store's own last save, the window gone, does, and writes the change once let go.
            test_support::LeaseHolder holder(file, F_WRLCK, test_support::LeaseHolder::untilTold);
            ASSERT_TRUE(holder.held);
            store->setValue("changed", "as the program ends");
            juce::String problem;
            EXPECT_TRUE(settings->saveBeforeTheEnd(problem)) << problem;
            EXPECT_TRUE(platform::isLeaseHeldElsewhere(file)) << "the quit's save waited for the holder";
            test_support::ScopedOpenWatcher letGo(file.getFullPathName().toStdString(),
                                                  [&](int number)
                                                  {
                                                      if (number == 1)
                                                          holder.letGo();
                                                  });
            settings.reset();
            EXPECT_NE(bytesOf(file).find("name=\"changed\" val=\"as the program ends\""), std::string::npos)
                << bytesOf(file);
        }
        EXPECT_TRUE(told.isEmpty()) << told.joinIntoString("\n");
        setFileProblemNotices({});
        settings.reset();
        history.reset();
    }
}

TEST(AppSettingsFile, AStartHoldsTheLockUntilItsStoreHasReadTheFile)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        const auto options = appSettingsOptions(appName);
        const auto file = writeSettingsFile(options, "<PROPERTIES/>");
        {
            // In the framework's form, so that the start reads it as it is.
            std::unique_ptr<AppSettings> settings;
            std::unique_ptr<juce::PropertiesFile> history;
            opener.open(options, settings, history);
        }
        ASSERT_TRUE(file.getSiblingFile(file.getFileName() + ".lock").existsAsFile());

        // Another process tries for the lock as the store reads the file, after the start's check:
        // a save of its own there would not be what the store remembers of the file.
        LockTrier other(file);
        std::vector<int> tries;
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        {
            test_support::ScopedOpenWatcher reads(file.getFullPathName().toStdString(),
                                                  [&](int number)
                                                  {
                                                      if (number > 1)
                                                          tries.push_back(other.tryLock());
                                                  });
            opener.open(options, settings, history);
        }
        EXPECT_EQ(tries, std::vector<int>((size_t)opener.frameworkReads, EWOULDBLOCK));
        EXPECT_EQ(other.tryLock(), 0) << "still held once the store was open";
    }
}

TEST(AppSettingsFile, ASaveThatFailedIsTriedAgainAfterTheNextChangeNotAtEveryTick)
{
    for (const auto& opener : openers)
    {
        SCOPED_TRACE(opener.what);
        ScratchUserFolders folders;
        auto options = appSettingsOptions(appName);
        options.millisecondsBeforeSaving = 20;
        const auto file = writeSettingsFile(options, "<PROPERTIES/>");
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<juce::PropertiesFile> history;
        auto* store = opener.open(options, settings, history);
        {
            test_support::ScopedReadFailure failing(file.getFullPathName().toStdString(), EIO);
            const auto told = toldWhile(
                [&]
                {
                    store->setValue("lastVersionNumber", 1);
                    EXPECT_TRUE(test_support::pumpUntil([&] { return failing.reads() >= 1; }));
                    pumpTicks(10, 20);
                    EXPECT_EQ(failing.reads(), 1) << "tried again with nothing changed";
                    store->setValue("lastVersionNumber", 2);
                    EXPECT_TRUE(test_support::pumpUntil([&] { return failing.reads() >= 2; }));
                    pumpTicks(10, 20);
                    EXPECT_EQ(failing.reads(), 2);
                });
            EXPECT_EQ(timesTold(told, "could not be saved"), 1) << told;
        }
        settings.reset();
        history.reset();
        EXPECT_NE(bytesOf(file).find("name=\"lastVersionNumber\" val=\"2\""), std::string::npos) << bytesOf(file);
    }
}

TEST(AppSettingsFile, NoticesWaitForTheWindowAndACaptureTakesThemInstead)
{
    setFileProblemNotices([](const juce::String&) {}); // what earlier tests left
    setFileProblemNotices({});
    juce::StringArray received;
    const auto told = toldWhile(
        [&]
        {
            reportFileProblem("first");
            {
                FileProblemCapture capture;
                reportFileProblem("captured");
                EXPECT_EQ(capture.texts, juce::StringArray("captured"));
            }
            logFileProblem("the program's own");
            reportFileProblem("second");
            setFileProblemNotices([&](const juce::String& text) { received.add(text); });
            reportFileProblem("third");
        });
    EXPECT_EQ(received, juce::StringArray({"first", "second", "third"}));
    for (const char* line : {"Tamsor: first\n", "Tamsor: captured\n", "Tamsor: the program's own\n", "Tamsor: second\n",
                             "Tamsor: third\n"})
        EXPECT_EQ(timesTold(told, line), 1) << line << told;

    // A store that saves nothing this session says so once, when it first keeps a change unsaved.
    ScratchUserFolders folders;
    juce::PropertiesFile store(appSettingsOptions(appName + "Unsaved"));
    markUnsavedStore(store);
    received.clear();
    const auto unsaved = toldWhile(
        [&]
        {
            EXPECT_TRUE(saveSettingsIfNeeded(&store)) << "no change, nothing lost";
            store.setValue("showToolTips", false);
            EXPECT_FALSE(saveSettingsIfNeeded(&store));
            store.setValue("showToolTips", true);
            EXPECT_FALSE(saveSettingsIfNeeded(&store));
        });
    EXPECT_EQ(received.size(), 1) << received.joinIntoString("\n");
    EXPECT_TRUE(received[0].startsWith("a change to the settings was not saved")) << received[0];
    EXPECT_EQ(timesTold(unsaved, "Tamsor: "), 1) << unsaved;
    setFileProblemNotices({});
}

namespace
{
juce::Array<SxAlertComponent*> noticeAlerts(GenericAppComponent& component)
{
    juce::Array<SxAlertComponent*> alerts;
    for (auto* child : component.getChildren())
        if (auto* alert = dynamic_cast<SxAlertComponent*>(child);
            alert != nullptr && alert->getName() == FileProblemAlerts::alertIdentifier)
            alerts.add(alert);
    return alerts;
}

/** Closes the notice alerts as they come, one at a time, until each of `expected` was in one, and
    once every message posted meanwhile was handled; what each alert said. */
juce::StringArray closeNotices(GenericAppComponent& component, const juce::StringArray& expected)
{
    juce::StringArray said;
    const auto allSaid = [&]
    {
        for (const auto& text : expected)
            if (!said.joinIntoString("\n").containsIgnoreCase(text))
                return false;
        return true;
    };
    while (!allSaid())
    {
        if (!test_support::pumpUntil([&] { return !noticeAlerts(component).isEmpty(); }, 20000))
            break;
        const auto alerts = noticeAlerts(component);
        EXPECT_EQ(alerts.size(), 1) << "alerts pile up";
        juce::Component::SafePointer<SxAlertComponent> alert(alerts[0]);
        said.add(alert->getMessage().mText);
        // An alert still dropping in ignores its button.
        test_support::pumpUntil(
            [&] { return alert == nullptr || !alert->getAnimator().isAnimating(alert.getComponent()); });
        if (alert != nullptr)
            alert->buttonClicked(&alert->getDoneButton());
        test_support::pumpUntil([&] { return alert == nullptr; });
    }
    test_support::flushMessages();
    return said;
}

int timesSaid(const juce::StringArray& said, const juce::String& text)
{
    int times = 0;
    for (const auto& message : said)
        times += message.containsIgnoreCase(text) ? 1 : 0;
    return times;
}

/** Closes the next "Default Settings" box once it shows, after handing it to `seen`, while it lives. */
struct DefaultsBoxCloser : juce::Timer
{
    explicit DefaultsBoxCloser(std::function<void(juce::AlertWindow&)> seenBox = {}) : seen(std::move(seenBox))
    {
        startTimer(50);
    }
    void timerCallback() override
    {
        if (auto* box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            box != nullptr && box->getName() == "Default Settings")
        {
            if (seen)
                seen(*box);
            box->exitModalState(0);
            closed = true;
            stopTimer();
        }
    }
    /** Whether the box showed and was closed, within `ms`. */
    bool waitUntilClosed(int ms = 10000)
    {
        return test_support::pumpUntil([&] { return closed; }, ms);
    }

    std::function<void(juce::AlertWindow&)> seen;
    bool closed = false;
};

/** "Define Current Settings as Defaults", with its box closed once it shows (handed to `seen`
    first); why they were not saved, empty when they were or wait for another process. */
juce::String defineDefaults(GenericAppComponent& component, std::function<void(juce::AlertWindow&)> seen = {})
{
    DefaultsBoxCloser closer(std::move(seen));
    component.saveStartupLayerSettings();
    const auto problem = component.getDefaultSettingsProblem();
    EXPECT_TRUE(closer.waitUntilClosed()) << "the box did not show";
    return problem;
}
} // namespace

TEST(AppSettingsFile, TheUsersSettingsThatCannotBeReadOrSavedAreToldInTheWindowOnce)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int readError;             // every read of the file fails so; 0: reads work
        juce::StringArray atStart; // told in the window once the start is done
    };
    const Case cases[] = {
        {"a typo",
         "<PROPERTIES><VALUE name=\"showToolTips\" val=\"0\"/></PROPERTEIS>\n",
         0,
         {"cannot be read (", "(unreadable).plist"}},
        {"a file whose reads fail",
         "<PROPERTIES><VALUE name=\"showToolTips\" val=\"0\"/></PROPERTIES>\n",
         EIO,
         {"could not be read (" + juce::String(std::strerror(EIO)) + ")", "a change to the settings was not saved"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchUserFolders folders;
        const auto file = appSettingsOptions("Tamsor").getDefaultFile();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        std::optional<test_support::ScopedReadFailure> failing;
        if (c.readError != 0)
            failing.emplace(file.getFullPathName().toStdString(), c.readError);
        app_test::RunningApp running;
        ASSERT_TRUE(running.waitForStartUp());
        auto& component = running.component();

        // Problems found before the window was up show once it is, each once and never piled up.
        const auto said = closeNotices(component, c.atStart);
        for (const auto& text : c.atStart)
            EXPECT_EQ(timesSaid(said, text), 1) << text << ": " << said.joinIntoString(" | ");
        EXPECT_TRUE(noticeAlerts(component).isEmpty());

        if (c.readError != 0)
        {
            // Nothing is saved this session: the defaults say so too, with the file.
            const auto problem = defineDefaults(component);
            EXPECT_TRUE(problem.contains("\"" + file.getFullPathName() + "\" could not be saved")) << problem;
            continue;
        }

        // The settings cannot be saved (a folder in the file's place): the defaults say why in
        // their own box, and the window tells it no second time.
        const auto renamed = file.getSiblingFile("Tamsor (unreadable).plist");
        EXPECT_TRUE(renamed.existsAsFile());
        ASSERT_TRUE(!file.exists() || file.deleteFile());
        ASSERT_TRUE(file.getChildFile("inside").create());
        const auto problem = defineDefaults(component);
        EXPECT_TRUE(problem.contains("could not be saved")) << problem;
        EXPECT_TRUE(problem.contains("\"" + file.getFullPathName() + "\"")) << problem;
        test_support::flushMessages();
        EXPECT_TRUE(noticeAlerts(component).isEmpty());
        // Asked again, they still say they are not saved, though that failure was told before.
        EXPECT_TRUE(defineDefaults(component).contains("could not be saved"));

        // Once saves work, the defaults are saved; the next failure is told in the window once.
        ASSERT_TRUE(file.deleteRecursively());
        EXPECT_EQ(defineDefaults(component), "");
        EXPECT_TRUE(file.existsAsFile());
        ASSERT_TRUE(file.deleteFile() && file.getChildFile("inside").create());
        auto* settings = component.getSettings();
        for (int value : {1, 2})
        {
            settings->setValue("lastNotifyValue", value);
            EXPECT_FALSE(saveSettingsIfNeeded(settings));
        }
        const auto later = closeNotices(component, {"could not be saved"});
        EXPECT_EQ(later.size(), 1) << later.joinIntoString(" | ");
        EXPECT_EQ(timesSaid(later, "could not be saved"), 1);
        ASSERT_TRUE(file.deleteRecursively());
    }
}

TEST(AppSettingsFile, TheDefaultsAndAQuitSayInTheWindowWhetherTheSettingsWereSaved)
{
    ScratchUserFolders folders;
    const auto file = appSettingsOptions("Tamsor").getDefaultFile();
    app_test::RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    closeNotices(component, {});

    // A typo made by hand while the window is open: the defaults' save keeps the file aside and
    // saves in its place, and the window tells where it went.
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES><VALUE name=\"showToolTips\" val=\"0\"/></PROPERTEIS>\n"));
    EXPECT_EQ(defineDefaults(component), "");
    const auto kept = file.getSiblingFile("Tamsor (unreadable).plist");
    EXPECT_TRUE(kept.existsAsFile());
    const auto said = closeNotices(component, {kept.getFullPathName()});
    EXPECT_EQ(timesSaid(said, kept.getFullPathName()), 1) << said.joinIntoString(" | ");

    // Another process holds the lock: the defaults wait in memory, no failure, and the box says
    // they are not saved yet; once it lets go they are saved, and only then is the user told so.
    component.getSettings()->removeValue("startupLayerSettings");
    ASSERT_TRUE(saveSettingsIfNeeded(component.getSettings()));
    const auto written = [&] { return bytesOf(file).find("startupLayerSettings") != std::string::npos; };
    ASSERT_FALSE(written());
    ScopedLockWaits waits({10, 20, 60000});
    {
        LockHolder holder(file);
        auto said = juce::MessageBoxIconType::NoIcon;
        EXPECT_EQ(defineDefaults(component, [&](juce::AlertWindow& box) { said = box.getAlertType(); }), "");
        EXPECT_EQ(said, juce::MessageBoxIconType::InfoIcon) << "told saved while they wait";
        EXPECT_TRUE(component.getSettings()->needsToBeSaved());
        EXPECT_FALSE(written());
        {
            // Told once while they wait.
            DefaultsBoxCloser again;
            test_support::pump(600);
            EXPECT_FALSE(again.closed);
            EXPECT_FALSE(written());
        }

        bool writtenWhenSaid = false;
        DefaultsBoxCloser saved(
            [&](juce::AlertWindow& box)
            {
                said = box.getAlertType();
                writtenWhenSaid = written();
            });
        holder.letGo();
        EXPECT_TRUE(saved.waitUntilClosed()) << "not told once saved";
        EXPECT_EQ(said, juce::MessageBoxIconType::NoIcon);
        EXPECT_TRUE(writtenWhenSaid);
    }
    test_support::flushMessages();
    EXPECT_TRUE(noticeAlerts(component).isEmpty());

    // A quit saves the settings first. The test's component refuses the quits the application
    // asks of it, and counts them.
    component.quitsForReal = false;
    auto* settings = component.getSettings();
    const auto alerts = [&]
    {
        juce::Array<SxAlertComponent*> found;
        for (auto* child : component.getChildren())
            if (auto* alert = dynamic_cast<SxAlertComponent*>(child);
                alert != nullptr && alert->getName() == GenericAppComponent::settingsNotSavedAlertName)
                found.add(alert);
        return found;
    };

    // Saved as the quit is asked for, when they can be.
    settings->setValue("lastNotifyValue", 5);
    EXPECT_TRUE(component.GenericAppComponent::quitRequested());
    EXPECT_NE(bytesOf(file).find("name=\"lastNotifyValue\" val=\"5\""), std::string::npos) << bytesOf(file);
    EXPECT_TRUE(alerts().isEmpty());

    // Another process keeps the lock past the bound: the quit waits for the alert that says so.
    ScopedLockWaits shortBound({10, 20, 300});
    LockHolder holder(file);
    settings->setValue("lastNotifyValue", 6);
    ASSERT_TRUE(saveSettingsIfNeeded(settings)) << "waits, no failure";
    EXPECT_FALSE(component.GenericAppComponent::quitRequested());
    ASSERT_EQ(alerts().size(), 1);
    const auto told = alerts()[0]->getMessage().mText;
    EXPECT_TRUE(told.contains("could not be saved to \"" + file.getFullPathName() + "\"")) << told;
    EXPECT_TRUE(told.contains("could not be locked against other processes")) << told;
    EXPECT_EQ(bytesOf(file).find("val=\"6\""), std::string::npos);
    // Asked again while it shows: the same alert, no other.
    EXPECT_FALSE(component.GenericAppComponent::quitRequested());
    EXPECT_EQ(alerts().size(), 1);

    // Closed by the user: the quit goes on.
    component.quitRequests = 0;
    juce::Component::SafePointer<SxAlertComponent> alert(alerts()[0]);
    test_support::pumpUntil([&] { return !alert->getAnimator().isAnimating(alert.getComponent()); });
    alert->buttonClicked(&alert->getDoneButton());
    EXPECT_TRUE(test_support::pumpUntil([&] { return component.quitRequests == 1; }));
    // Told in that alert only, not again in the notices.
    test_support::pumpUntil([&] { return alert == nullptr; });
    test_support::flushMessages();
    EXPECT_TRUE(noticeAlerts(component).isEmpty());
}
