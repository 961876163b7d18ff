// The online services inside the running program, against a local server: the news button with its
// badge and "Messages" pop-over, the tips pages at the first start and from the info button, the
// share panel of the save button with its actions and a send to another of the maker's
// applications, the notification pop-up, and an automated run that never asks the server.
// Leaves screenshots in the build folder.
#include "AppTestSupport.h"

#include "foundation/SxImageFormats.h"
#include "foundation/SxImageLoading.h"
#include "platform/ShellFolders.h"
#include "services/WebRequest.h"
#include "services/online/SxAdvertisement.h"
#include "services/online/SxEmailSignup.h"
#include "services/online/SxInfoWizard.h"
#include "services/online/SxNews.h"
#include "services/online/SxProShare.h"
#include "services/online/SxShareSendTo.h"
#include "tests/services/OnlineTestSupport.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxMenuButtons.h"

using app_test::RealOpens;
using app_test::RecordingComponent;
using app_test::RunningApp;
using app_test::ScratchUserFolders;
using app_test::WindowMouse;
using online_test::plistText;
using online_test::pngBytes;
using test_support::HttpRoute;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
/** The start-up tips show for the life of the object. */
struct StartupTips
{
    // Sets a static flag that outlives any one program, so this object has to exist before
    // RunningApp is constructed. Clearing it in the destructor keeps the tips from covering the
    // window in tests that run later in the same process.
    StartupTips() { RecordingComponent::startupTipsShown = true; }
    ~StartupTips() { RecordingComponent::startupTipsShown = false; }
};

// Looks at direct children only and returns the first whose name matches exactly. A name that is
// missing, or sits deeper in the tree, gives nullptr.
juce::Component* childNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

void snapshot(RunningApp& running, const juce::String& name)
{
    // Renders the whole window rather than the component under test, so overlays and pop-ups
    // inside the window are in the picture too.
    auto& window = running.window();
    test_support::writeSnapshot(window.createComponentSnapshot(window.getLocalBounds()), name);
}

/** Puts values into the settings file the program will read. */
void writeSettings(const ScratchUserFolders& folders, std::initializer_list<std::pair<const char*, juce::var>> values)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    folders.settingsFile().getParentDirectory().createDirectory();
    // The constructor loads what the file already holds, so a second call adds to or overwrites
    // the earlier values instead of replacing the file. The values have to be on disk before
    // RunningApp is constructed.
    juce::PropertiesFile settings(folders.settingsFile(), options);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    // ASSERT_TRUE leaves only this helper when saving fails; the calling test is marked as failed
    // but carries on.
    ASSERT_TRUE(settings.save());
}

// Pumps the message loop while waiting, so the program can handle its own messages in the
// meantime. Returns false if the thread is still there at the time limit, which is why callers
// assert the result.
bool waitForPreviewThreadToEnd(GenericAppComponent& component)
{
    return pumpUntil([&] { return component.getPreviewRenderThread() == nullptr; }, 400000);
}
} // namespace

TEST(OnlineWiring, NewsButtonBadgeAndMessagesPopover)
{
    // Declared first and so destroyed last: the running program and the server are gone before the
    // scratch folders are.
    ScratchUserFolders folders;
    test_support::LocalHttpServer server;
    test_support::ScopedWebServer scoped(server.hostAndPort());
    // Two addresses with an empty line between them. The empty line must not count as an item,
    // since a count of exactly 2 is expected below.
    server.setRoute("/news_inapp/desktop.newslist",
                    HttpRoute::answer(200, server.url("/news/7.newsItem") + "\n\n" + server.url("/news/12.newsItem")));
    // The two items get pictures of different colours, so a single pixel can later tell which of
    // them is on the top row.
    for (const auto& [number, colour] : {std::pair<int, juce::Colour>{7, juce::Colours::seagreen},
                                         std::pair<int, juce::Colour>{12, juce::Colours::darkorange}})
    {
        const auto n = std::to_string(number);
        server.setRoute("/news/" + n + ".newsItem",
                        HttpRoute::answer(200, plistText({{"newsID", n},
                                                          {"imageURL", server.url("/news/" + n + ".png")},
                                                          {"navigateToURL", "http://example.com/news" + n}})));
        server.setRoute("/news/" + n + ".png", HttpRoute::answer(200, pngBytes(750, 254, colour)));
    }

    // The routes are in place before the program starts, so a request made during start-up already
    // finds its answer.
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    auto* news = dynamic_cast<SxNotifyButton*>(childNamed(component, "newsButton"));
    ASSERT_NE(news, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return news->isVisible(); }, 20000)) << "the news button shows once news arrived";
    // The profile is fresh, so neither item has been seen and the badge counts both.
    EXPECT_EQ(news->getCount(), 2);
    EXPECT_TRUE(news->getBadge().isVisible());

    WindowMouse mouse(running.window());
    mouse.click(*news);
    // Fetched straight after the click without pumping: the click has to create the pop-over
    // before it returns.
    auto* popover = component.getNewsController()->getPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_NE(popover->getBox(), nullptr);
    EXPECT_TRUE(popover->getBox()->isShowing());
    EXPECT_TRUE(component.isModalOverlayShown());
    ASSERT_EQ(popover->getNumNewsItems(), 2);
    pump(100);
    snapshot(running, "app_news_popover.png");
    // Newest first: item 12's picture on the top row.
    const auto rows =
        popover->getContentComponent()->createComponentSnapshot(popover->getContentComponent()->getLocalBounds());
    // Red is the channel that separates the two colours: dark orange has 255 and sea green 46,
    // while their green values are 140 and 139. The pixel at (187, 83) lies inside the first row's
    // picture.
    EXPECT_EQ(rows.getPixelAt(187, 23 + 60).getRed(), juce::Colours::darkorange.getRed());

    // Row 0 is item 12, so its page opens. The count drops to 0 for both items, not just the
    // clicked one, yet the button stays because there is still news to show.
    mouse.click(popover->getRowButton(0));
    EXPECT_EQ(component.openedPages, juce::StringArray("http://example.com/news12"));
    EXPECT_EQ(news->getCount(), 0);
    EXPECT_FALSE(news->getBadge().isVisible());
    EXPECT_TRUE(news->isVisible());
    EXPECT_FALSE(component.isModalOverlayShown());

    // The badge shows one digit: more than nine unseen items show as 9; none hides the button.
    component.newsCountChanged(14, 12);
    EXPECT_EQ(news->getCount(), 9);
    EXPECT_EQ(news->getCountLabel().getText(), "9");
    EXPECT_TRUE(news->getBadge().isVisible());
    component.newsCountChanged(0, 0);
    EXPECT_FALSE(news->isVisible());
}

TEST(OnlineWiring, TipsOpenOnTheFirstStartOnlyAndFromTheInfoButton)
{
    ScratchUserFolders folders;
    StartupTips tips;
    {
        // The inner scope ends the first program before the second one starts on the same folders,
        // so the second sees only what the first left on disk.
        RunningApp running;
        ASSERT_TRUE(running.waitForStartUp());
        auto& component = running.component();
        // A SafePointer turns null when the panel is deleted, which lets the test wait for the
        // closing below. A raw pointer would be left dangling.
        juce::Component::SafePointer<services::SxInfoWizardController> panel(component.getTipsPanel());
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isCurrentlyModal(false));
        EXPECT_EQ(panel->getNumPages(), 4);
        EXPECT_EQ(panel->getWidth(), 680);
        EXPECT_EQ(panel->getHeight(), 512);
        // The fallback is true, so reading false proves that the key was written while the pages
        // were still open. A missing key would fail here.
        EXPECT_FALSE(component.getSettings()->getBoolValue(
            services::SxInfoWizardController::shouldOpenKey("tamsorStartupTips"), true));
        pump(100);
        snapshot(running, "app_tips_pages.png");

        // "More Info..." opens the product's page; a click outside closes the pages.
        panel->buttonClicked(panel->getUrlButton());
        EXPECT_EQ(component.openedPages, juce::StringArray(services::makerServerAddress("/tamsor/info-desktop.html")));
        WindowMouse mouse(running.window());
        // The panel lies over the middle of the picture view: its top-left corner is outside.
        mouse.press(*component.getDocumentView(), {3, 3});
        mouse.release(*component.getDocumentView(), {3, 3});
        // The click need not delete the panel at once, so the messages are pumped until the
        // pointer turns null.
        ASSERT_TRUE(pumpUntil([&] { return panel == nullptr; }));
        EXPECT_EQ(component.getTipsPanel(), nullptr);
        EXPECT_FALSE(component.isModalOverlayShown());

        // The info button opens them again, whatever the setting says; clicks turn the pages and
        // the one past the last closes them.
        mouse.click(*childNamed(component, "infoButton"));
        // The first panel is gone, so the pointer is taken anew from the one the info button
        // created.
        panel = component.getTipsPanel();
        ASSERT_NE(panel, nullptr);
        // Pages count from 0: the first click leads to page 1, the third to page 3, the last of
        // four. The fourth click closes the panel, so the page number is not read after it.
        for (int page = 1; page <= 4; ++page)
        {
            mouse.press(*panel, {300, 200});
            mouse.release(*panel, {300, 200});
            pump(50);
            if (page < 4)
            {
                EXPECT_EQ(panel->getCurrentPage(), page);
            }
        }
        ASSERT_TRUE(pumpUntil([&] { return component.getTipsPanel() == nullptr; }));
    }
    // The next start shows nothing.
    RunningApp again;
    ASSERT_TRUE(again.waitForStartUp());
    // Gives pages that open late the time to appear; checking at once could pass too early.
    pump(200);
    EXPECT_EQ(again.component().getTipsPanel(), nullptr);
    EXPECT_FALSE(again.component().isModalOverlayShown());
}

// Runs the same start twice with the settings file held by a lease. While the file can't be read,
// the tips must stay closed; once it is free, the stored key decides.
TEST(OnlineWiring, TipsWaitForASettingsFileAnotherProgramHoldsAndOpenOnlyIfItSaysTheyWereNotSeen)
{
    const struct
    {
        const char* name;
        bool seen;
    } cases[] = {{"seen before", true}, {"never seen", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchUserFolders folders;
        StartupTips tips;
        const auto tipsKey = services::SxInfoWizardController::shouldOpenKey("tamsorStartupTips");
        // Creates the file that the lease is taken on. Without the tips key it stands for a
        // profile that has never shown them; the seen case adds the key as false.
        writeSettings(folders, {{"userValue", 1}});
        if (c.seen)
            writeSettings(folders, {{tipsKey.toRawUTF8(), false}, {"userValue", 1}});
        // The lease has to be held before the program starts, or the program could read the
        // settings first. It lasts until letGo() is called.
        test_support::LeaseHolder holder(folders.settingsFile(), F_WRLCK, test_support::LeaseHolder::untilTold);
        // Leases depend on the file system and on the process's rights. The skip leaves the whole
        // test, including the case that has not run yet.
        if (!holder.held)
            GTEST_SKIP() << "this file system or process cannot take leases";
        RunningApp running;
        ASSERT_TRUE(running.waitForStartUp());
        auto& component = running.component();
        // Unread, the settings cannot say whether the tips were seen.
        pump(300);
        EXPECT_EQ(component.getTipsPanel(), nullptr);
        holder.letGo();
        EXPECT_EQ(holder.end(), 0);
        // The program picks the settings up some time after the lease is released, so the test
        // waits for that before it judges the tips.
        ASSERT_TRUE(pumpUntil([&] { return !component.settingsWaitToBeRead(); }, 20000));
        if (c.seen)
        {
            // That nothing opens can only be shown by letting time pass; the other case can stop
            // as soon as the panel appears.
            pump(300);
            EXPECT_EQ(component.getTipsPanel(), nullptr);
        }
        else
        {
            EXPECT_TRUE(pumpUntil([&] { return component.getTipsPanel() != nullptr; }, 10000));
        }
    }
}

TEST(OnlineWiring, SharePanelActionsAndSendingToAnotherApplication)
{
    ScratchUserFolders folders;
    RealOpens real;
    // The maker's programs folder: one other program, a script that records its arguments.
    const auto programs = platform::makerProgramsFolder();
    // Program and icon have to be in the folder before the component looks through it, otherwise
    // the share panel would have no entry for Painter.
    ASSERT_TRUE(programs.createDirectory());
    const auto record = folders.scratch.file("painter-arguments.txt");
    test_support::writeRecordingProgram(programs.getChildFile("Painter"), record);
    {
        // The block closes the output stream, so the icon is completely written before the program
        // reads it.
        juce::Image icon(juce::Image::ARGB, 64, 64, true);
        juce::Graphics(icon).fillAll(juce::Colours::crimson);
        juce::FileOutputStream out(programs.getChildFile("Painter.png"));
        SxPNGImageFormat().writeImageToStream(icon, out);
    }

    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    ASSERT_NE(component.getSendToController(), nullptr);
    // The scan must have finished before the panel is filled, or the Painter entry could be
    // missing from the list checked below.
    component.getSendToController()->waitForScan();
    // The space in the name is there on purpose: it shows later whether the path reaches the other
    // program as one argument or is split in two.
    const auto photo = app_test::writeTestPhoto(folders.scratch.file("holiday photo.jpg"), 240, 160);
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreviewThreadToEnd(component));

    WindowMouse mouse(running.window());
    auto* save = childNamed(component, "savePhotoButton");
    ASSERT_NE(save, nullptr);
    // Clicks the save button and reports whether the panel's box is up right after it. Used again
    // for every opening, since choosing an entry or pressing Escape removes the box.
    const auto openPanel = [&]
    {
        mouse.click(*save);
        return component.getShareBox() != nullptr && component.getShareBox()->isShowing();
    };
    ASSERT_TRUE(openPanel());
    // This reference is kept through all the openings: the box around the panel comes and goes,
    // while the panel itself stays and only its contents are rebuilt.
    auto& panel = *component.getSharePanel();
    juce::StringArray titles;
    juce::Array<int> ids;
    for (const auto& entry : panel.getEntries())
    {
        titles.add(entry->title);
        ids.add(entry->itemId);
    }
    EXPECT_EQ(titles,
              juce::StringArray({"Save", "Save Preset", "Follow Us", "Newsletter Signup", "Email Support", "Painter"}));
    // The program's own actions have small ids, and the first outside program gets 100. The clicks
    // below find their buttons by these ids.
    EXPECT_EQ(ids, juce::Array<int>({0, 2, 8, 9, 10, 100}));
    EXPECT_TRUE(panel.getEntries().back()->icon.isValid());
    EXPECT_EQ(panel.getWidth(), 280);
    // The panel is as tall as its content up to 450 pixels: content of 300 gives 300, content of
    // 600 gives 450.
    EXPECT_EQ(panel.getHeight(), std::min(450, panel.getContent()->getHeight()));
    EXPECT_TRUE(component.isModalOverlayShown());
    EXPECT_FALSE(component.areControlsEnabled());
    pump(100);
    snapshot(running, "app_share_panel.png");

    // Escape closes it without an action.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(component.getShareBox(), nullptr);
    EXPECT_FALSE(panel.isBuilt());
    EXPECT_FALSE(component.isModalOverlayShown());
    EXPECT_TRUE(component.areControlsEnabled());

    // Each opening fills it again; the mail and the social page go to the default programs.
    ASSERT_TRUE(openPanel());
    // The button is looked up after each opening, because closing discards the built entries and
    // an older pointer would no longer hold.
    mouse.click(*panel.findItemButton(10));
    EXPECT_EQ(component.getShareBox(), nullptr);
    ASSERT_TRUE(openPanel());
    mouse.click(*panel.findItemButton(8));
    juce::StringArray expectedPages;
    expectedPages.add(services::supportMailAddress("Tamsor"));
    expectedPages.add(services::makerSocialPage);
    // Pages are recorded in the order they were opened, so the mail address of entry 10 comes
    // before the social page of entry 8.
    EXPECT_EQ(component.openedPages, expectedPages);
    EXPECT_TRUE(component.openedPages[0].startsWith("mailto:support@halvane.com?Subject="));

    // The sign-up dialog belongs to the component until it has closed.
    component.shareItemChosen(11);
    juce::Component::SafePointer<services::SxEmailSignupDialog> dialog(component.getEmailSignupDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParentComponent(), &component);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->getAnimator().isAnimating(); }));
    dialog->getCancelButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return component.getEmailSignupDialog() == nullptr; }));
    // The SafePointer shows that the dialog was really deleted, not just let go by the component.
    EXPECT_EQ(dialog, nullptr);

    // Sending: the picture at full size goes to <pictures>/Halvane under the photo's name, and the
    // other program gets its path as one argument; the interface is free again afterwards.
    ASSERT_TRUE(openPanel());
    mouse.click(*panel.findItemButton(100));
    const auto sent = platform::picturesFolder().getChildFile("Halvane").getChildFile("holiday photo.png");
    EXPECT_EQ(component.getLastSentPicture(), sent);
    ASSERT_TRUE(sent.existsAsFile());
    ImageRef picture(loadImageFile(sent));
    ASSERT_NE(picture, nullptr);
    // The size is that of the photo itself, so the full picture was written and not a preview
    // scaled to the window. The source is a JPEG, the sent file a PNG.
    EXPECT_EQ(picture->width, 240);
    EXPECT_EQ(picture->height, 160);
    // The other program runs in its own process and writes its record in its own time, hence the
    // wait. A list of one entry proves that "holiday photo.png" was not split at the space.
    EXPECT_EQ(test_support::waitForRecordedArguments(record), juce::StringArray(sent.getFullPathName()));
    EXPECT_FALSE(component.isModalOverlayShown());
    EXPECT_TRUE(component.areControlsEnabled());
    EXPECT_EQ(component.getActivityIndicator(), nullptr);
    EXPECT_FALSE(component.isRenderInProgress());
}

TEST(OnlineWiring, AClosedDocumentSendsNothingAndFreesTheInterface)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    // No picture open: nothing renders, nothing is written, nothing stays blocked.
    component.sendToApp(folders.scratch.file("NoSuchProgram"));
    EXPECT_EQ(component.getLastSentPicture(), juce::File());
    EXPECT_FALSE(component.isModalOverlayShown());
    EXPECT_FALSE(platform::picturesFolder().getChildFile("Halvane").exists());
}

TEST(OnlineWiring, NotificationPopupPointsAtTheProductsButton)
{
    ScratchUserFolders folders;
    RealOpens real;
    test_support::LocalHttpServer server;
    test_support::ScopedWebServer scoped(server.hostAndPort());
    server.setRoute("/notify/WinOS.halvNotification",
                    HttpRoute::answer(200, plistText({{"notificationID", "spring"},
                                                      {"imageURL", server.url("/spring.png")},
                                                      {"navigateToURL", "http://example.com/spring"}})));
    server.setRoute("/spring.png", HttpRoute::answer(200, pngBytes(600, 300, juce::Colours::cornflowerblue)));
    // Only a profile that holds a save count above 5 checks.
    writeSettings(folders, {{"currentSaveCount_v2", 6}});

    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    ASSERT_TRUE(component.openImage(app_test::writeTestPhoto(folders.scratch.file("p.jpg"), 120, 90), false));
    ASSERT_TRUE(waitForPreviewThreadToEnd(component));
    auto* popup = component.getNotificationPopup();
    ASSERT_NE(popup, nullptr);
    // The box appears only after the notification has come from the server, so the test waits for
    // it rather than for the popup object, which exists earlier.
    ASSERT_TRUE(pumpUntil([&] { return popup->getCallOutBox() != nullptr; }, 20000));
    auto* box = popup->getCallOutBox();
    auto* products = childNamed(component, "productsButton");
    ASSERT_NE(products, nullptr);
    // The arrow tip is relative to the box, so the box's position is added to compare it with the
    // button's bounds: a box at (100, 50) with its tip at (40, 0) points at (140, 50). One pixel
    // of tolerance covers the rounding of the button's centre.
    const auto tip = box->getBounds().getPosition().toFloat() + box->getArrowTip();
    EXPECT_NEAR(tip.x, (float)products->getBounds().getCentreX(), 1.0f);
    EXPECT_NEAR(tip.y, (float)products->getBottom(), 1.0f);
    pump(100);
    snapshot(running, "app_notification_popup.png");

    // triggerClick() only posts the click, so messages have to be pumped before the page is
    // recorded. A timeout shows up in the comparison that follows.
    popup->getCurrentNotification()->pictureButton->triggerClick();
    pumpUntil([&] { return !component.openedPages.isEmpty(); }, 10000);
    EXPECT_EQ(component.openedPages, juce::StringArray("http://example.com/spring"));
    EXPECT_EQ(popup->getCallOutBox(), nullptr);
    EXPECT_FALSE(component.isModalOverlayShown());
}

TEST(OnlineWiring, AnAutomatedRunNeverAsksTheServer)
{
    ScratchUserFolders folders;
    test_support::LocalHttpServer server;
    test_support::ScopedWebServer scoped(server.hostAndPort());
    // News and notification would both be answered, and the save count of 9 set below is over the
    // limit of 5. An empty request list therefore comes from the automated run, not from a missing
    // reason to ask.
    server.setRoute("/news_inapp/desktop.newslist", HttpRoute::answer(200, server.url("/news/1.newsItem")));
    server.setRoute("/notify/WinOS.halvNotification", HttpRoute::answer(200, plistText({{"notificationID", "x"}})));
    writeSettings(folders, {{"currentSaveCount_v2", 9}});
    const auto photo = app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 160, 120);
    const auto drawing = folders.scratch.file("drawing.png");

    // The real program on a fresh profile: its first-start tips must not hold the run either.
    juce::ChildProcess program;
    // Source and target travel as one quoted argument, joined by a comma. This is a separate
    // process, so the in-process helpers of the other tests do not act on it.
    ASSERT_TRUE(program.start(
        juce::StringArray{TAMSOR_EXE, "-r", "\"" + photo.getFullPathName() + "," + drawing.getFullPathName() + "\""}));
    // Five minutes at most; a tips page waiting for a click would use up this time and fail the
    // test.
    ASSERT_TRUE(program.waitForProcessToFinish(300000));
    EXPECT_EQ(program.getExitCode(), 0u) << program.readAllProcessOutput();
    EXPECT_TRUE(drawing.existsAsFile());
    EXPECT_TRUE(server.requests().empty());
}
