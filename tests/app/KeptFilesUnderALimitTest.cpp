// The files the program keeps, written while files may not grow past a limit (a full disk, the
// user's ulimit -f): each is whole afterwards or as it was before, never cut short.
#include "AppTestSupport.h"

#include "app/AppSettingsFile.h"
#include "app/ProjectFiles.h"
#include "app/presets/PresetFile.h"
#include "foundation/SxPlistDictionary.h"
#include "foundation/SxPropertySet.h"
#include "layers/StaticImageLayer.h"
#include "tests/support/ScopedFileSizeLimit.h"

#include <functional>

namespace
{
constexpr rlim_t sizeLimit = 64 * 1024;

/** Text that no compression makes much smaller than its length. */
juce::String noisyText(int length)
{
    juce::Random random(7);
    std::string text((size_t)length, 'a');
    for (auto& letter : text)
        letter = char('a' + random.nextInt(26));
    return juce::String(text);
}

SxPropertySet largeSettings()
{
    SxPropertySet set;
    set.setValue("noise", noisyText(3 * (int)sizeLimit));
    return set;
}
} // namespace

TEST(KeptFilesUnderALimit, EachFileIsWholeOrAsItWas)
{
    app_test::TamsorNames names;
    test_support::ScratchUserFolders folders;
    const auto folder = folders.scratch.file("kept");
    ASSERT_TRUE(folder.createDirectory());

    struct Case
    {
        const char* name;
        juce::File target;
        /** Writes a new file larger than the limit; true when it said it succeeded. */
        std::function<bool()> write;
    };
    StaticImageLayer layer;
    const auto settings = appSettingsOptions("Tamsor");
    const Case cases[] = {
        {"preset file", folder.getChildFile("Big.pre"),
         [&] { return presets::savePresetFile(folder, "Big", presets::effectPreset, largeSettings(), {}); }},
        {"project file", folder.getChildFile("Big.hhp"),
         [&] { return writeProjectFile(folder.getChildFile("Big.hhp"), largeSettings()); }},
        {"property file", folder.getChildFile("Big.prop"),
         [&] { return largeSettings().writePropFile(folder.getChildFile("Big.prop"), false); }},
        {"property list", folder.getChildFile("Big.plist"),
         [&]
         {
             SxPlistDictionary plist;
             plist.addString("noise", noisyText(3 * (int)sizeLimit));
             return plist.saveToFile(folder.getChildFile("Big.plist"));
         }},
        {"layer's preset file", layer.getUserPresetFolder().getChildFile("Big.pre"),
         [&]
         {
             const auto bytes = noisyText(3 * (int)sizeLimit);
             return layer.writeUserPresetFile("Big.pre", bytes.toRawUTF8(), bytes.getNumBytesAsUTF8(), {});
         }},
        // A settings file that must be rewritten for the framework stays as it was when that fails,
        // never cut short for the framework's parser, and its values are used.
        {"settings file", settings.getDefaultFile(),
         [&]
         {
             const auto opened = openAppSettings(settings);
             EXPECT_TRUE(opened->getUserSettings()->containsKey("noise"));
             // Rewritten: the framework's form, without the blanks between the values.
             return !settings.getDefaultFile().loadFileAsString().contains("/> </PROPERTIES>");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name + (": " + c.target.getFullPathName().toStdString()));
        ASSERT_TRUE(c.target.getParentDirectory().createDirectory());
        // The old file: a settings file in a form the reader rewrites (spaces between the values).
        juce::String old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
        old << " <VALUE name=\"noise\" val=\"" << noisyText(2 * (int)sizeLimit) << "\"/> </PROPERTIES>\n";
        const juce::MemoryBlock oldBytes(old.toRawUTF8(), old.getNumBytesAsUTF8());
        ASSERT_TRUE(c.target.replaceWithData(oldBytes.getData(), oldBytes.getSize()));
        // The settings' lock file stays beside them, as it is meant to.
        const auto filesIn = [](const juce::File& folder)
        {
            int files = 0;
            for (const auto& file :
                 folder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
                files += file.getFileExtension() == ".lock" ? 0 : 1;
            return files;
        };
        const auto filesBefore = filesIn(c.target.getParentDirectory());

        bool written = true;
        {
            test_support::ScopedFileSizeLimit limit(sizeLimit);
            ASSERT_TRUE(limit.limited());
            written = c.write();
        }
        EXPECT_FALSE(written);
        juce::MemoryBlock after;
        EXPECT_TRUE(c.target.loadFileAsData(after) && after == oldBytes)
            << "the old file was changed: " << c.target.getSize() << " bytes now";
        EXPECT_EQ(filesIn(c.target.getParentDirectory()), filesBefore) << "a temporary file was left";
    }
}
