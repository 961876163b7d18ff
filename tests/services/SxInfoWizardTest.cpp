// The tips pages in a real window: shown once unless forced, page turning by arrows and clicks,
// closing by a click past the last page, outside the panel or by a drop.
#include "services/online/SxInfoWizard.h"
#include "tests/services/OnlineTestSupport.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include <gtest/gtest.h>

using services::SxInfoWizardController;
using services::SxInfoWizardValues;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
// A window laid out like the application's, with effects on the right and presets below, but
// without a server. The shell is declared before the window and host, so its temporary folder and
// the panels it keeps outlive both.
struct TipsScene
{
    TipsScene() : window(1000, 700), host(window.root)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "TamsorTipsTest";
        options.filenameSuffix = ".settings";
        // A full path takes the place of the usual settings folder, so the note that the tips were
        // shown lands in the temporary folder and each scene starts without one.
        options.folderName = shell.roaming.folder.getFullPathName();
        host.properties.setStorageParameters(options);
        effects.setComponentID("effectControlComponent");
        presets.setComponentID("presetControlComponent");
        window.root.addAndMakeVisible(effects);
        window.root.addAndMakeVisible(presets);
        // The two strips leave an area of 900 x 600 at the top left, and the panel is placed
        // around its middle at (450, 300).
        effects.setBounds(900, 0, 100, 600);
        presets.setBounds(0, 600, 900, 100);
    }
    ~TipsScene()
    {
        // Closes the settings file while its temporary folder still exists.
        host.properties.closeFiles();
        pump(20);
    }

    SxInfoWizardValues values(bool forced, int pages = 4, juce::String link = "infoPage")
    {
        SxInfoWizardValues v;
        const juce::Colour colours[] = {juce::Colours::darkcyan, juce::Colours::darkorange, juce::Colours::darkviolet,
                                        juce::Colours::darkgreen};
        for (int i = 0; i < pages; ++i)
        {
            // Pages are 680 x 477 while the panel is 512 high, which leaves 35 pixels below the
            // picture for the bar with the buttons.
            juce::Image page(juce::Image::RGB, 680, 477, true);
            juce::Graphics g(page);
            g.fillAll(colours[i % 4]);
            g.setColour(juce::Colours::white);
            g.setFont(80.0f);
            g.drawText("Tip " + juce::String(i + 1), page.getBounds(), juce::Justification::centred);
            v.pages.add(page);
        }
        v.name = "tamsorStartupTips";
        v.forced = forced;
        v.link = link;
        return v;
    }
    juce::Component::SafePointer<SxInfoWizardController> open(bool forced, int pages = 4,
                                                              juce::String link = "infoPage")
    {
        // The controller may decline to open and return null; the shell then keeps nothing and the
        // pointer is empty, so callers must check it before use.
        return shell.keep(SxInfoWizardController::open(values(forced, pages, link), shell));
    }
    // The pointer is taken by reference and clears itself when the shell deletes the panel, so
    // pumping until it is null waits for the whole closing.
    static bool closes(juce::Component::SafePointer<SxInfoWizardController>& panel)
    {
        return pumpUntil([&] { return panel == nullptr; });
    }

    online_test::RecordingShell shell;
    widgets_test::TestWindow window;
    widgets_test::TestAppHost host;
    juce::Component effects, presets;
};
} // namespace

TEST(TipsPages, OpenOnceUnlessForcedAndTurnByClicksAndArrows)
{
    TipsScene scene;
    auto panel = scene.open(false);
    ASSERT_NE(panel, nullptr);
    // This puts the panel at (110, 70): centred across the free area, with its top 230 pixels
    // above the middle.
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(450 - 340, 300 - 230, 680, 512));
    EXPECT_TRUE(panel->isCurrentlyModal(false));
    EXPECT_EQ(panel->getCurrentPage(), 0);
    // On the first page the left arrow is disabled but stays in view.
    EXPECT_FALSE(panel->getLeftButton()->isEnabled());
    EXPECT_TRUE(panel->getLeftButton()->isShowing());
    test_support::writeSnapshot(scene.window.root.createComponentSnapshot(scene.window.root.getLocalBounds()),
                                "tips_pages.png");

    // Left on the first page changes nothing; clicks on the picture turn pages 0 to 2.
    panel->getLeftButton()->setEnabled(true);
    panel->buttonClicked(panel->getLeftButton());
    EXPECT_EQ(panel->getCurrentPage(), 0);
    for (int expected = 1; expected <= 3; ++expected)
    {
        // The click lands at (410, 270) in the window, well inside the picture. Three clicks go
        // from page 0 to page 3, the last of the four.
        scene.window.click({(float)(panel->getX() + 300), (float)(panel->getY() + 200)});
        EXPECT_EQ(panel->getCurrentPage(), expected);
    }
    EXPECT_FALSE(panel->getRightButton()->isEnabled());
    EXPECT_TRUE(panel->getLeftButton()->isEnabled());
    // The dots are named from 0, so the fourth page's dot ends in 3.
    EXPECT_EQ(panel->getPageDot(3)->getName(), "PageButton3");
    panel->buttonClicked(panel->getRightButton());
    EXPECT_EQ(panel->getCurrentPage(), 3);
    // Goes back to page 2 and then forward again, so that the click on the picture further down
    // meets the last page.
    panel->buttonClicked(panel->getLeftButton());
    EXPECT_EQ(panel->getCurrentPage(), 2);
    panel->buttonClicked(panel->getRightButton());

    // A click in the bottom bar does nothing; "More Info..." opens the product's page.
    scene.window.click({(float)(panel->getX() + 300), (float)(panel->getBottom() - 5)});
    EXPECT_NE(panel, nullptr);
    panel->buttonClicked(panel->getUrlButton());
    // The link "infoPage" is a keyword and not an address: it makes the panel call the shell's own
    // method for the product page.
    EXPECT_EQ(scene.shell.opened, juce::StringArray("product info page"));

    // A click on the last page closes it; the next unforced opening shows nothing, a forced one does.
    scene.window.click({(float)(panel->getX() + 300), (float)(panel->getY() + 200)});
    ASSERT_TRUE(TipsScene::closes(panel));
    // The earlier unforced opening has been noted in the settings. This call goes past the shell,
    // since there should be no panel to keep.
    EXPECT_EQ(SxInfoWizardController::open(scene.values(false), scene.shell), nullptr);
    auto forced = scene.open(true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->getCurrentPage(), 0);
    forced->close();
    ASSERT_TRUE(TipsScene::closes(forced));
}

TEST(TipsPages, OutsideClicksAndDropsCloseAndOddPageCountsWork)
{
    TipsScene scene;
    auto panel = scene.open(true);
    ASSERT_NE(panel, nullptr);
    // The panel starts at (110, 70), so this point is outside it.
    scene.window.click({5.0f, 5.0f});
    ASSERT_TRUE(TipsScene::closes(panel));
    EXPECT_TRUE(scene.shell.opened.isEmpty());

    panel = scene.open(true);
    EXPECT_TRUE(panel->isInterestedInFileDrag(juce::StringArray("/tmp/photo.jpg")));
    // The shell accepts a drag of exactly one file, and the panel passes the question and the drop
    // on to it. The file must reach the shell even though the drop also closes the panel.
    panel->filesDropped(juce::StringArray("/tmp/photo.jpg"), 10, 10);
    ASSERT_TRUE(TipsScene::closes(panel));
    EXPECT_EQ(scene.shell.dropped, juce::StringArray("/tmp/photo.jpg"));

    // No pages: nothing opens. One page: no arrows or dots, a click on the picture closes.
    EXPECT_EQ(scene.open(true, 0), nullptr);
    // With an empty link there is nothing to open, so the link button is hidden as well. The only
    // page is also the last, which is why one click closes it.
    panel = scene.open(true, 1, {});
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->getRightButton()->isShowing());
    EXPECT_FALSE(panel->getUrlButton()->isShowing());
    scene.window.click({(float)(panel->getX() + 300), (float)(panel->getY() + 200)});
    ASSERT_TRUE(TipsScene::closes(panel));

    // Another link is opened as a web address.
    panel = scene.open(true, 2, "http://example.com/tips");
    panel->buttonClicked(panel->getUrlButton());
    // Text other than the keyword goes to the shell unchanged as a page to open. The panel stays
    // up afterwards and is closed by hand.
    EXPECT_EQ(scene.shell.opened, juce::StringArray("http://example.com/tips"));
    panel->close();
    ASSERT_TRUE(TipsScene::closes(panel));
}
