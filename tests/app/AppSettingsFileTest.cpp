// The settings file read at start-up: files the checked reader refuses give the defaults, say why,
// and never reach the framework's own reader, which crashed on one of them.
#include "AppTestSupport.h"

#include "app/AppSettingsFile.h"
#include "foundation/SxXmlReader.h"
#include "tests/support/FuzzSeeds.h"

#include <unistd.h>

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
