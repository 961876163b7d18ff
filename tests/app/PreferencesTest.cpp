/*
 * Starts the program on scratch user folders and drives its modal pages through the component: the
 * preferences page, the about box and plain modal children. The tests follow a page from opening,
 * through its slide or click, to its removal, and check that the top bar is blocked for just that
 * time. Settings are read back from the file on disk, so a control passes only if its value was
 * saved at once. The last two tests clear the application data folder and check what has to
 * survive. Pages move and close through messages, so the tests pump the loop before they look at
 * the result.
 */
#include "ShellTestSupport.h"

#include "platform/ShellFolders.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SxPreferenceComponent.h"

#include <map>
#include <unistd.h>

using app_test::RunningApp;
using app_test::ScratchUserFolders;

namespace
{
// Opens the file anew on each call, so it sees what has reached the disk and not what the running
// program holds in memory. The fallback text tells a missing key from one with an empty value.
juce::String savedSetting(const ScratchUserFolders& folders, const juce::String& key)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile file(folders.settingsFile(), options);
    return file.getValue(key, "<absent>");
}
} // namespace

TEST(Preferences, DefaultsAndEachControlWritesItsKeyAtOnce)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();

    component.showPreferences();
    auto* page = dynamic_cast<SxPreferenceComponent*>(component.getPreferencePage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getComponentID(), "preferenceDialog");
    EXPECT_EQ(page->getParentComponent(), &component);
    // The page starts above the window, centred for its width of 450: in a window 1000 wide its
    // left edge is at 275.
    EXPECT_EQ(page->getY(), -236);
    EXPECT_EQ(page->getX(), (component.getWidth() - 450) / 2);
    EXPECT_TRUE(page->isCurrentlyModal(false));
    EXPECT_FALSE(component.areControlsEnabled());
    // It slides down to just below the top edge.
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return page->getY() == -236 + 235 - 25; }));

    // No settings file keys: image location and tooltips on, a transparent white background.
    EXPECT_TRUE(page->getUseImageLocationBox().isChecked());
    EXPECT_FALSE(page->getUseSaveLocationBox().isChecked());
    EXPECT_TRUE(page->getShowTooltipsBox().isChecked());
    // The first value of the pixel is alpha: 0 makes it fully transparent while the colour stays
    // white.
    EXPECT_EQ(page->getBackgroundColour(), SxPixel({0, 255, 255, 255}).toPacked());

    // Setting the box is followed by an explicit controlChanged(), which applies and stores the
    // value. The two location boxes share one key, so choosing the save location stores
    // "useImageLocation" as 0.
    page->getUseSaveLocationBox().setChecked(true);
    page->controlChanged(&page->getUseSaveLocationBox());
    EXPECT_FALSE(component.usesImageLocation());
    EXPECT_EQ(savedSetting(program.folders, "useImageLocation"), "0");

    // The window has to exist first, otherwise its absence after the change would prove nothing.
    ASSERT_NE(component.getTooltipWindow(), nullptr);
    page->getShowTooltipsBox().setChecked(false);
    page->controlChanged(&page->getShowTooltipsBox());
    EXPECT_EQ(component.getTooltipWindow(), nullptr) << "deleted at once";
    EXPECT_EQ(savedSetting(program.folders, "showToolTips"), "0");

    // Done: the page slides up out of sight (a second click meanwhile changes nothing), then goes and
    // the top bar comes back.
    struct Moves : juce::ComponentListener
    {
        void componentMovedOrResized(juce::Component& page, bool, bool) override
        {
            highestY = std::min(highestY, page.getY());
            stillModal = stillModal && page.isCurrentlyModal(false);
        }
        int highestY = 0;
        bool stillModal = true;
    } moves;
    const int shownY = page->getY();
    page->addComponentListener(&moves);
    page->getDoneButton().triggerClick();
    // The click is only posted by triggerClick(); flushing delivers it and starts the slide, so
    // the direct call to closePreferences() arrives as the second close during the movement.
    ASSERT_TRUE(test_support::flushMessages());
    component.closePreferences();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return component.getPreferencePage() == nullptr; }));
    // From -26 the page goes up 282 pixels to -308, which puts its lower edge at -73, well out of
    // the window. A second close that started the slide again from a new place would change this
    // value.
    EXPECT_EQ(moves.highestY, shownY - (235 + 47)) << "up by its height and 47 pixels";
    EXPECT_TRUE(moves.stillModal) << "modal until it has left";
    EXPECT_TRUE(component.areControlsEnabled());
    EXPECT_EQ(component.findChildById("preferenceDialog"), nullptr);
}

TEST(Preferences, RemovingTheLastModalChildReenablesTheTopBar)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    // Declared after the program, so both are destroyed before the component that holds them as
    // children.
    juce::Component first, second;
    component.addAndMakeVisible(first);
    component.addAndMakeVisible(second);

    component.showModalChild(first, 1);
    component.showModalChild(second, 0);
    EXPECT_FALSE(component.areControlsEnabled());
    component.removeModalChild(&first);
    EXPECT_FALSE(component.areControlsEnabled()) << "one of two still modal";
    // The flag reads false while a modal child is left and true once the last one has gone, in
    // step with the controls.
    EXPECT_FALSE(component.getModalOverlayFlag());
    component.removeModalChild(&second);
    EXPECT_TRUE(component.areControlsEnabled());
    EXPECT_TRUE(component.getModalOverlayFlag());
    EXPECT_FALSE(second.isCurrentlyModal(false));
}

TEST(Preferences, AboutBoxShowsNameVersionAndMakerAndClosesOnAClick)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    component.showAboutBox();
    auto* box = component.getAboutBox();
    ASSERT_NE(box, nullptr);
    const int effectLeft = component.getEffectControlComponent()->getX();
    const int presetTop = component.findChildById("presetControlComponent")->getY();
    // The box is centred on half the width left of the effect controls and half the height above
    // the presets: with 1000 and 600 its corner is at (300, 202), its centre at (500, 300).
    EXPECT_EQ(box->getBounds(), juce::Rectangle<int>(effectLeft / 2 - 200, presetTop / 2 - 98, 400, 196));
    EXPECT_TRUE(box->isCurrentlyModal(false));
    // Top to bottom beside the icon.
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(*box, all);
    // The map sorts the labels by their y position, so the text order does not depend on the order
    // in which the children were added. Two labels at the same height would leave only one entry.
    std::map<int, juce::String> texts;
    for (auto* child : all)
        if (auto* label = dynamic_cast<juce::Label*>(child))
            texts[label->getY()] = label->getText();
    juce::StringArray inOrder;
    for (const auto& [y, text] : texts)
        inOrder.add(text);
    EXPECT_EQ(inOrder.joinIntoString("|"), "Tamsor|Version 1.1.7|Halvane");
    widgets_test::pump(100);

    const auto shot = box->createComponentSnapshot(box->getLocalBounds());
    EXPECT_TRUE(test_support::writeSnapshot(shot, "app_about_box.png"));
    EXPECT_TRUE(test_support::matchesGolden(shot, "app/about_box", test_support::golden::textRendering));

    app_test::WindowMouse mouse(running.window());
    mouse.click(*box);
    // The box may close after the click has returned, so its removal is waited for.
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return component.getAboutBox() == nullptr; }));
}

TEST(Preferences, PreferencesPagePicture)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    component.showPreferences();
    auto* page = component.getPreferencePage();
    ASSERT_NE(page, nullptr);
    // The picture is taken only at the resting place, once the slide has ended.
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return page->getY() == -26; }));
    widgets_test::pump(100);
    const auto shot = page->createComponentSnapshot(page->getLocalBounds());
    EXPECT_TRUE(test_support::writeSnapshot(shot, "app_preferences.png"));
    EXPECT_TRUE(test_support::matchesGolden(shot, "app/preferences", test_support::golden::textRendering));
}

TEST(Preferences, ClearingApplicationDataKeepsHiddenEntriesAndNeverFollowsLinks)
{
    ScratchUserFolders folders;
    RunningApp running;
    auto& component = running.component();
    const auto data = platform::roamingAppDataFolder().getChildFile("Tamsor");
    data.getChildFile("Sub/deeper").createDirectory();
    data.getChildFile("Sub/deeper/x.txt").replaceWithText("x");
    data.getChildFile("loose.tmp").replaceWithText("x");
    data.getChildFile(".hidden").replaceWithText("keep");
    const auto outside = folders.scratch.file("outside");
    outside.getChildFile("precious.txt").create();
    outside.getChildFile("precious.txt").replaceWithText("keep");
    // One link to a folder and one to a file, both leading outside the data folder: deleting
    // through either would destroy precious.txt.
    ASSERT_EQ(symlink(outside.getFullPathName().toRawUTF8(), data.getChildFile("linked").getFullPathName().toRawUTF8()),
              0);
    ASSERT_EQ(symlink(outside.getChildFile("precious.txt").getFullPathName().toRawUTF8(),
                      data.getChildFile("file link").getFullPathName().toRawUTF8()),
              0);

    component.clearApplicationData();
    EXPECT_FALSE(data.getChildFile("Sub").exists());
    EXPECT_FALSE(data.getChildFile("loose.tmp").exists());
    // Asks about the link itself; exists() would follow it and report on the target instead.
    EXPECT_FALSE(data.getChildFile("linked").isSymbolicLink());
    EXPECT_FALSE(data.getChildFile("file link").isSymbolicLink());
    EXPECT_TRUE(data.getChildFile(".hidden").existsAsFile());
    EXPECT_EQ(outside.getChildFile("precious.txt").loadFileAsString(), "keep");
}

namespace
{
/** A component whose name decides the data folder. */
class NamedComponent : public GenericAppComponent
{
public:
    // The base class is constructed before name is set, so the name takes effect only for calls
    // made after construction, such as clearApplicationData().
    explicit NamedComponent(juce::String appName) : name(std::move(appName)) {}
    juce::String getAppName() const override { return name; }
    juce::String name;
};
} // namespace

TEST(Preferences, ClearingApplicationDataRefusesEmptyAndUnsafeNames)
{
    ScratchUserFolders folders;
    const auto appData = platform::roamingAppDataFolder();
    // Two files stand guard, one at the top of the shared folder and one inside a neighbour's
    // folder. Clearing the shared folder itself would take both.
    appData.getChildFile("Other").createDirectory();
    appData.getChildFile("Other/keep.txt").replaceWithText("keep");
    appData.getChildFile("top.txt").replaceWithText("keep");
    // Joined to the shared folder, "", "." and "Other/.." all lead back to that folder, and ".."
    // and "../Other" lead out of it. The last name holds a backslash, which is a path separator on
    // Windows.
    for (const char* name : {"", ".", "..", "../Other", "Other/..", "a\\b"})
    {
        NamedComponent component(name);
        component.clearApplicationData();
        EXPECT_TRUE(appData.getChildFile("Other/keep.txt").existsAsFile()) << name;
        EXPECT_TRUE(appData.getChildFile("top.txt").existsAsFile()) << name;
    }
}
