// Each preference read and written through its one definition, across a save of the settings file.
#include "foundation/Preferences.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
/** A settings file in a folder of its own, opened again from disk on demand. */
struct SettingsOnDisk
{
    TempFolder folder;
    juce::File file = folder.file("settings.xml");
    juce::PropertiesFile::Options options;
    // Declared last because open() uses file and options, and members are initialised in
    // declaration order. Destruction runs in reverse, so the settings object goes while its folder
    // still exists.
    std::unique_ptr<juce::PropertiesFile> settings = open();

    std::unique_ptr<juce::PropertiesFile> open()
    {
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return std::make_unique<juce::PropertiesFile>(file, options);
    }

    /** Saves and reads the file back, as the next start of the program would. */
    void reopen()
    {
        // A failed ASSERT returns from reopen() but not from the calling test, which then goes on
        // with the old settings object.
        ASSERT_TRUE(settings->save());
        // The new object loads the file while it is being built, so the save has to come first or
        // the latest values would be missing from it.
        settings = open();
    }
};
} // namespace

// Keys and defaults are spelled out as literals instead of being taken from the definitions.
// Renaming a key would orphan the value in an existing settings file, and here it fails the
// comparison.
TEST(PreferenceDefinitions, StoredKeysAndDefaultsStayAsUsersFilesHaveThem)
{
    struct Stored
    {
        const char* key;
        const char* defaultValue;
        juce::String defined;
        juce::String definedDefault;
    };
    using namespace preferences;
    // The bool defaults pass through int so that they print as 1 or 0, the text expected in the
    // second column.
    const Stored stored[] = {
        {"showToolTips", "1", showToolTips.key, juce::String((int)showToolTips.defaultValue)},
        {"useImageLocation", "1", useImageLocation.key, juce::String((int)useImageLocation.defaultValue)},
        {"backgroundColor.red", "255", backgroundRed.key, juce::String(backgroundRed.defaultValue)},
        {"backgroundColor.green", "255", backgroundGreen.key, juce::String(backgroundGreen.defaultValue)},
        {"backgroundColor.blue", "255", backgroundBlue.key, juce::String(backgroundBlue.defaultValue)},
        {"backgroundColor.alpha", "0", backgroundAlpha.key, juce::String(backgroundAlpha.defaultValue)},
        {"RenderSize", "2", renderSize.key, juce::String(renderSize.defaultValue)},
        {"manualRedraw", "0", manualRedraw.key, juce::String((int)manualRedraw.defaultValue)},
        {"PresetManagerOpened", "1", presetPanelOpened.key, juce::String((int)presetPanelOpened.defaultValue)},
        {"effectControlComponentOpened", "1", effectPanelOpened.key, juce::String((int)effectPanelOpened.defaultValue)},
        {"layerSplitterBarSize", "-0.25", layerSplitterSize.key, juce::String(layerSplitterSize.defaultValue)},
        {"controlSplitterBarSize", "-0.75", controlSplitterSize.key, juce::String(controlSplitterSize.defaultValue)},
    };
    for (const auto& entry : stored)
    {
        EXPECT_EQ(entry.defined, entry.key);
        EXPECT_EQ(entry.definedDefault, entry.defaultValue) << entry.key;
    }
}

TEST(PreferenceDefinitions, AValueRoundTripsThroughTheFileAndAMissingOneIsTheDefault)
{
    SettingsOnDisk disk;
    using namespace preferences;
    // Reading takes a pointer that may be null, which gives the same defaults as a file without
    // the key.
    EXPECT_TRUE(showToolTips.read(nullptr));
    EXPECT_EQ(renderSize.read(nullptr), 2);
    EXPECT_EQ(controlSplitterSize.read(nullptr), -0.75);
    EXPECT_TRUE(showToolTips.read(disk.settings.get())) << "nothing stored yet";
    EXPECT_EQ(backgroundAlpha.read(disk.settings.get()), 0);
    EXPECT_EQ(layerSplitterSize.read(disk.settings.get()), -0.25);

    // Each value written here differs from its default, so a read that fell back to the default
    // after the reopen would be noticed.
    showToolTips.write(*disk.settings, false);
    renderSize.write(*disk.settings, 1);
    backgroundRed.write(*disk.settings, 17);
    layerSplitterSize.write(*disk.settings, -0.4);
    effectPanelOpened.write(*disk.settings, false);
    disk.reopen();
    EXPECT_FALSE(showToolTips.read(disk.settings.get()));
    EXPECT_EQ(renderSize.read(disk.settings.get()), 1);
    EXPECT_EQ(backgroundRed.read(disk.settings.get()), 17);
    // Compared exactly, although -0.4 has no finite binary form: the stored text must carry enough
    // digits to give the same double back.
    EXPECT_EQ(layerSplitterSize.read(disk.settings.get()), -0.4);
    EXPECT_FALSE(effectPanelOpened.read(disk.settings.get()));

    // The stored value was false and the default is true, so reading true after the reopen proves
    // that the stored value is gone.
    effectPanelOpened.forget(*disk.settings);
    disk.reopen();
    EXPECT_FALSE(disk.settings->containsKey(effectPanelOpened.key));
    EXPECT_TRUE(effectPanelOpened.read(disk.settings.get()));

    // The background colour is its four channels' keys, read and written as one.
    const auto colour = [](int r, int g, int b, int a)
    { return juce::Colour((juce::uint8)r, (juce::uint8)g, (juce::uint8)b, (juce::uint8)a); };
    EXPECT_EQ(backgroundColour.read(nullptr), colour(255, 255, 255, 0));
    EXPECT_EQ(backgroundColour.read(disk.settings.get()), colour(17, 255, 255, 0)) << "the red stored above";
    backgroundColour.write(*disk.settings, colour(16, 32, 48, 64));
    disk.reopen();
    EXPECT_EQ(backgroundColour.read(disk.settings.get()), colour(16, 32, 48, 64));
    // The four channel values differ from each other, so swapped channels would show in this list.
    const juce::StringArray channels{
        disk.settings->getValue(backgroundRed.key), disk.settings->getValue(backgroundGreen.key),
        disk.settings->getValue(backgroundBlue.key), disk.settings->getValue(backgroundAlpha.key)};
    EXPECT_EQ(channels, juce::StringArray({"16", "32", "48", "64"}));
}

// Reading and writing treat a number outside the range differently: a read falls back to the
// default, while the blue channel below shows a write moving to the nearest allowed value.
TEST(PreferenceDefinitions, ANumberOutsideItsRangeReadsAsTheDefaultAndIsNeverWritten)
{
    SettingsOnDisk disk;
    using namespace preferences;
    struct Case
    {
        const IntPreference& preference;
        const char* stored;
        int expected;
    };
    // The renderSize rows tell a default from a clamp: -1 reads as 2, where clamping would give
    // the accepted 0. The last row holds a number too large for a 32-bit int.
    const Case ints[] = {
        {renderSize, "0", 0},        {renderSize, "7", 2},       {renderSize, "-1", 2},
        {backgroundRed, "300", 255}, {backgroundAlpha, "-4", 0}, {backgroundGreen, "99999999999", 255},
    };
    for (const auto& c : ints)
    {
        // Set as raw text through the settings object, because the definition's own write would
        // not let such a value through.
        disk.settings->setValue(c.preference.key, c.stored);
        EXPECT_EQ(c.preference.read(disk.settings.get()), c.expected) << c.preference.key << " = " << c.stored;
    }
    // Two finite numbers outside the range and two texts naming non-finite values, all of which
    // must give the default -0.25.
    for (const char* stored : {"0.5", "-3", "nan", "inf"})
    {
        disk.settings->setValue(layerSplitterSize.key, stored);
        EXPECT_EQ(layerSplitterSize.read(disk.settings.get()), -0.25) << stored;
    }

    renderSize.write(*disk.settings, 9);
    backgroundBlue.write(*disk.settings, -5);
    controlSplitterSize.write(*disk.settings, std::numeric_limits<double>::quiet_NaN());
    disk.reopen();
    EXPECT_EQ(disk.settings->getValue(renderSize.key), "2");
    // The default for blue is 255, so a stored 0 shows that -5 was moved to the low end of the
    // range and not replaced by the default.
    EXPECT_EQ(disk.settings->getValue(backgroundBlue.key), "0");
    // NaN has no nearest allowed value, so the check is on what a later read returns: the default.
    EXPECT_EQ(controlSplitterSize.read(disk.settings.get()), -0.75);
}
