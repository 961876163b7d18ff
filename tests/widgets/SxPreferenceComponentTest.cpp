// The preferences page against a settings file of its own: defaults, the radio pair of location
// boxes, tooltips, the colour keys, and the buttons that reach the application.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxPreferenceComponent.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Plays the application for the page: it lends a private settings file and logs the calls the page
// makes. It also hands itself out as the control callback, so the Done button ends up in closedBy.
class PrefsHost : public TestAppHost, public SxControlChangedCallback
{
public:
    explicit PrefsHost(juce::Component& app) : TestAppHost(app)
    {
        options.applicationName = "PreferencesTest";
        options.filenameSuffix = ".plist";
        // One file per test program: the tests run side by side under one home folder.
        options.folderName = "PreferencesTest-" + juce::Uuid().toString();
        // The options decide where the file lies, so they must be set before getUserSettings() is
        // first called.
        properties.setStorageParameters(options);
        // The file on disk and the values in memory are both emptied, so the page finds no key and
        // has to fall back on its defaults.
        properties.getUserSettings()->getFile().deleteFile();
        properties.getUserSettings()->clear();
    }
    // Keeps each call in a list, not just the last value, so an extra call shows up as a failed
    // comparison.
    void setUseImageLocation(bool use) override { useImageLocation.add(use); }
    void setShowTooltips() override { ++tooltipsShown; }
    void hideTooltips() override { ++tooltipsHidden; }
    void rebuildDefaultPresets() override { ++rebuilds; }
    SxControlChangedCallback* getControlChangedCallback() override { return this; }
    void controlChanged(juce::Component* control) override { closedBy.add(control->getName()); }

    juce::File file() { return properties.getUserSettings()->getFile(); }
    // The value as a fresh reader finds it in the file on disk.
    juce::String stored(const juce::String& key)
    {
        // A new PropertiesFile loads from disk, so a value that was set but not yet saved is not
        // found here. A missing key gives an empty string, which matches neither "0" nor "1".
        juce::PropertiesFile reread(file(), options);
        return reread.getValue(key);
    }
    // Kept as a member because stored() must read the file with the same options it was written
    // with.
    juce::PropertiesFile::Options options;

    juce::Array<bool> useImageLocation;
    int tooltipsShown = 0, tooltipsHidden = 0, rebuilds = 0;
    juce::StringArray closedBy;
};

struct PrefsScene
{
    PrefsScene() : window(450, 235), host(window.root) {}
    // Kept apart from the constructor so a test can build a second page over the same settings.
    // The new page is constructed before the old one is deleted, so it sees what was stored while
    // the old page was still alive.
    void build()
    {
        page = std::make_unique<SxPreferenceComponent>();
        window.root.addAndMakeVisible(page.get());
        page->setBounds(0, 0, 450, 235);
    }
    // Presses 6 pixels in from the top left corner of the box, converted to window coordinates, so
    // the click takes the same path as a real mouse.
    void clickBox(SxCheckbox& box) { window.click(window.root.getLocalPoint(&box, juce::Point<int>(6, 6)).toFloat()); }
    TestWindow window;
    PrefsHost host;
    std::unique_ptr<SxPreferenceComponent> page;
};
} // namespace

TEST(SxPreferenceComponent, AnEmptySettingsFileShowsTheDefaults)
{
    PrefsScene scene;
    scene.build();
    EXPECT_TRUE(scene.page->getUseImageLocationBox().isChecked());
    EXPECT_FALSE(scene.page->getUseSaveLocationBox().isChecked());
    EXPECT_TRUE(scene.page->getShowTooltipsBox().isChecked());
    // The packed value has alpha in its lowest byte, so the three ff bytes are the colours and the
    // final 00 makes it fully transparent.
    EXPECT_EQ(scene.page->getBackgroundColour(), 0xffffff00u) << "transparent white";
    EXPECT_EQ(scene.page->getColourChip().getColourPicker().getColour(), 0xffffff00u);
    EXPECT_EQ(scene.page->getRebuildButton().getBounds(), juce::Rectangle<int>(128, 163, 194, 31));

    const auto image = scene.window.root.createComponentSnapshot(scene.window.root.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_preferences.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/preferences", test_support::golden::textRendering));
}

TEST(SxPreferenceComponent, LocationBoxesActAsARadioPairAndAreWrittenAtOnce)
{
    PrefsScene scene;
    scene.build();
    scene.clickBox(scene.page->getUseSaveLocationBox());
    EXPECT_TRUE(scene.page->getUseSaveLocationBox().isChecked());
    EXPECT_FALSE(scene.page->getUseImageLocationBox().isChecked());
    // One click gives one call: the other box losing its tick must not send a second one.
    EXPECT_EQ(scene.host.useImageLocation, juce::Array<bool>{false});
    EXPECT_EQ(scene.host.stored("useImageLocation"), "0");

    scene.clickBox(scene.page->getUseImageLocationBox());
    scene.clickBox(scene.page->getUseImageLocationBox()); // already checked: stays checked
    EXPECT_TRUE(scene.page->getUseImageLocationBox().isChecked());
    EXPECT_FALSE(scene.page->getUseSaveLocationBox().isChecked());
    EXPECT_EQ(scene.host.stored("useImageLocation"), "1");

    // A new page reads what was stored.
    scene.clickBox(scene.page->getUseSaveLocationBox());
    scene.build();
    EXPECT_TRUE(scene.page->getUseSaveLocationBox().isChecked());
}

TEST(SxPreferenceComponent, TooltipsTurnOffAndOnAndTheColourWritesAllFourKeys)
{
    PrefsScene scene;
    scene.build();
    // Tooltips are on by default, so the first click turns them off and the second turns them on
    // again. Each click must reach both the host and the file.
    scene.clickBox(scene.page->getShowTooltipsBox());
    EXPECT_EQ(scene.host.tooltipsHidden, 1);
    EXPECT_EQ(scene.host.stored("showToolTips"), "0");
    scene.clickBox(scene.page->getShowTooltipsBox());
    EXPECT_EQ(scene.host.tooltipsShown, 1);
    EXPECT_EQ(scene.host.stored("showToolTips"), "1");

    auto& chip = scene.page->getColourChip();
    // Calls the chip's callback directly instead of working the picker with the mouse. Each byte
    // goes to its own key as a decimal number: 0x10 is 16, 0x20 is 32, 0x30 is 48 and 0x80 is 128.
    chip.colourPicked(&chip.getColourPicker(), 0x30201080u); // red 0x10, green 0x20, blue 0x30, alpha 0x80
    EXPECT_EQ(scene.host.stored("backgroundColor.red"), "16");
    EXPECT_EQ(scene.host.stored("backgroundColor.green"), "32");
    EXPECT_EQ(scene.host.stored("backgroundColor.blue"), "48");
    EXPECT_EQ(scene.host.stored("backgroundColor.alpha"), "128");
    // No change may still be waiting in memory, which shows that the page saved the file itself
    // and did not leave it to a later save.
    EXPECT_FALSE(scene.host.properties.getUserSettings()->needsToBeSaved());
}

TEST(SxPreferenceComponent, RebuildAndDoneReachTheApplication)
{
    PrefsScene scene;
    scene.build();
    // The handler is called directly with the button as its argument, so the test covers what each
    // button does and not how it is pressed.
    scene.page->buttonClicked(&scene.page->getRebuildButton());
    EXPECT_EQ(scene.host.rebuilds, 1);
    scene.page->buttonClicked(&scene.page->getDoneButton());
    // The callback receives a control and the host logs its name, so this also pins the name by
    // which the application can tell who closed the page.
    EXPECT_EQ(scene.host.closedBy, juce::StringArray{"savePreferenceDoneButton"});
}
