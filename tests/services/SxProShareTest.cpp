// The share panel: where sections and items go, what a click or Escape tells the owner, clearing,
// and what each chosen action does.
#include "services/online/SxProShare.h"
#include "services/WebRequest.h"
#include "services/online/SxShareSendTo.h"
#include "tests/services/OnlineTestSupport.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "widgets/SxCallOutBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using services::SxProShareController;

namespace
{
// Keeps choices and closes apart, so a test can tell that a click chose something and that Escape
// closed without choosing. The panel takes it by reference, so it is declared before the panel in
// the test.
struct RecordingOwner : services::SxProShareDialogCallback
{
    void shareItemChosen(int itemId) override { chosen.push_back(itemId); }
    void closeSharePanel() override { ++closes; }
    std::vector<int> chosen;
    int closes = 0;
};

// A transparent 57 by 57 picture with a disc of 49 inside a margin of 4 on each side.
juce::Image icon(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 57, 57, true);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillEllipse(4.0f, 4.0f, 49.0f, 49.0f);
    return image;
}
} // namespace

TEST(SharePanel, SectionsAndItemsStackAndReportTheirIds)
{
    widgets_test::TestWindow window(700, 700);
    widgets_test::TestAppHost host(window.root);
    RecordingOwner owner;
    SxProShareController panel(owner);
    panel.setBounds(0, 0, 280, 1640);
    panel.buildScroller();
    EXPECT_TRUE(panel.isBuilt());
    panel.addSection("Save");
    // The cursor starts at 8, the value that clear() restores at the end, and the first heading
    // moves it down by 15.
    EXPECT_EQ(panel.getCursorY(), 23);
    panel.addItem("Save Image", icon(juce::Colours::skyblue), 0);
    panel.addItem("Save Project", icon(juce::Colours::orange), 1);
    EXPECT_EQ(panel.getCursorY(), 23 + 2 * 45);
    panel.addSection("Share");
    // A heading that follows items adds a gap of 15 before its own 15, so 113 becomes 143. The
    // first heading had no such gap.
    EXPECT_EQ(panel.getCursorY(), 113 + 15 + 15);
    panel.addItem("Email Support", icon(juce::Colours::pink), 10);
    EXPECT_EQ(panel.getContent()->getHeight(), panel.getCursorY() + 5);
    ASSERT_EQ(panel.getEntries().size(), 3u);
    auto* save = panel.findItemButton(0);
    ASSERT_NE(save, nullptr);
    // The button sits where the cursor stood before it was added. Its height of 32 leaves 13 free
    // in the step of 45, and margins of 20 on both sides of 240 fill the panel's width of 280.
    EXPECT_EQ(save->getBounds(), juce::Rectangle<int>(20, 23, 240, 32));

    // Shown in a call-out box for a look.
    panel.setSize(280, panel.getContent()->getHeight());
    juce::Component anchor;
    window.root.addAndMakeVisible(anchor);
    anchor.setBounds(300, 10, 40, 30);
    // Declared after the panel and the anchor, so the box goes first and never outlives the panel
    // it shows.
    SxCallOutBox box(panel, anchor.getBounds(), &window.root, true);
    widgets_test::pump(50);
    test_support::writeSnapshot(window.root.createComponentSnapshot(window.root.getLocalBounds()), "share_panel.png");

    panel.findItemButton(10)->triggerClick();
    widgets_test::pumpUntil([&] { return !owner.chosen.empty(); }, 10000);
    EXPECT_EQ(owner.chosen, std::vector<int>{10});
    // The return value tells whether the key was used: Escape is, and asks the owner to close; a
    // letter is not and changes nothing.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(owner.closes, 1);
    EXPECT_EQ(owner.chosen.size(), 1u);

    // Recommended applications: three of five, ids from 15050 in the order drawn.
    services::RecommendedApps apps;
    for (int i = 0; i < 5; ++i)
    {
        apps.push_back(std::make_unique<services::SxHalvRecommendedApp>());
        apps.back()->productName = "App " + juce::String(i);
    }
    // The fixed seed makes the choice repeatable, yet the checks rely only on the number of
    // entries and their ids, not on which applications were drawn.
    juce::Random random(3);
    const auto before = panel.getEntries().size();
    panel.addRecommendedApps(apps, random);
    // Three entries existed before, so the new ones stand at 3, 4 and 5 and carry the first
    // recommended id plus 0, 1 and 2.
    ASSERT_EQ(panel.getEntries().size(), before + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(panel.getEntries()[before + (size_t)i]->itemId, SxProShareController::firstRecommendedAppId + i);
    panel.addRecommendedApps({}, random);
    EXPECT_EQ(panel.getEntries().size(), before + 3);

    panel.clear();
    // Clearing undoes buildScroller() too: the scroller is gone and the panel no longer counts as
    // built.
    EXPECT_FALSE(panel.isBuilt());
    EXPECT_EQ(panel.getCursorY(), 8);
    EXPECT_TRUE(panel.getEntries().empty());
    EXPECT_EQ(panel.getScroller(), nullptr);
}

TEST(SharePanel, ChosenItemsRunTheirActions)
{
    widgets_test::TestWindow window(700, 500);
    widgets_test::TestAppHost host(window.root);
    online_test::RecordingShell shell;
    // Ids 3, 6 and 12 have no action. 150 would be a send-to id, but the loop passes no send-to
    // controller, so it has to do nothing instead of using the null pointer.
    const struct
    {
        int id;
        juce::String action; // empty: nothing happens
    } cases[] = {{0, "save image"},
                 {1, "save project as"},
                 {2, "save preset"},
                 {3, {}},
                 {4, "product info page"},
                 {5, "products page"},
                 {6, {}},
                 {8, services::makerSocialPage},
                 {9, services::makerServerAddress("/newsletter-signup.html")},
                 {10, services::supportMailAddress("Tamsor")},
                 {11, "email signup"},
                 {12, {}},
                 {150, {}}};
    for (const auto& c : cases)
    {
        // The shell appends each action to this list, so it is emptied for every id; otherwise
        // earlier actions would show up in the comparison.
        shell.opened.clear();
        services::runShareItem(c.id, shell, nullptr);
        EXPECT_EQ(shell.opened, c.action.isEmpty() ? juce::StringArray() : juce::StringArray(c.action)) << c.id;
    }
    EXPECT_TRUE(services::supportMailAddress("Tamsor").endsWith(services::operatingSystemName() + " &Body= "));
    EXPECT_TRUE(services::supportMailAddress("Tamsor").startsWith(
        "mailto:support@halvane.com?Subject=Request For Service : Tamsor  Platform : "));

    // Send-to ids pick the application of their index; one past the list does nothing.
    test_support::TempFolder programs;
    programs.file("Painter").replaceWithText("#!/bin/sh\n", false, false, "\n");
    ::chmod(programs.file("Painter").getFullPathName().toRawUTF8(), 0755);
    // The second argument is the running program, which the scan leaves out. A path that does not
    // exist makes sure that Painter is not taken for it.
    services::SxProShareSendToAppController sendTo(programs.folder, programs.file("none"));
    sendTo.waitForScan();
    shell.opened.clear();
    // Send-to ids start at 100, so 100 is index 0, Painter, and 101 is index 1 in a list of one.
    // The single recorded action shows that the second call did nothing.
    services::runShareItem(100, shell, &sendTo);
    services::runShareItem(101, shell, &sendTo);
    EXPECT_EQ(shell.opened, juce::StringArray("send to Painter"));
}
