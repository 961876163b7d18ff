// News against a local server in a real window: order, cache, badge and the "Messages" pop-over,
// which items a product shows, and that hostile lists, items and cache files show nothing new and
// keep the cache.
#include "services/online/SxNews.h"
#include "services/online/OnlineFiles.h"
#include "tests/services/OnlineTestSupport.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WidgetTestWindow.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxImageComponents.h"

#include <gtest/gtest.h>

#include <cerrno>

using online_test::plistText;
using online_test::pngBytes;
using services::SxNewsController;
using services::SxNewsObject;
using test_support::HttpRoute;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
// The controller under test asks for its list here, so putting a new answer on this one route
// decides what the next start() reads.
const char* listPath = "/news_inapp/desktop.newslist";

// Gathers the window, server and recording shell of the base class with one controller at a time.
// The shell and its roaming folder outlive every controller, so a second start() in the same scene
// finds the cache and the viewed records that the first one left.
struct NewsScene : online_test::ServedWindow
{
    NewsScene() : ServedWindow(900, 800)
    {
        newsButton.setComponentID("newsButton");
        window.root.addAndMakeVisible(newsButton);
        newsButton.setBounds(600, 10, 40, 30);
    }

    /** Serves item n at /news/<n>.newsItem with its picture. */
    void serveItem(int number, const std::string& extra = {}, const std::string& exclusion = {})
    {
        const auto n = std::to_string(number);
        // With both product texts left empty the item is eligible, as
        // ProductListsDecideWhichItemsShow confirms; exclusion fills the blacklistString and extra
        // the whitelistString. The picture address points back to this server, so an item needs
        // the second route below as well.
        server.setRoute("/news/" + n + ".newsItem",
                        HttpRoute::answer(200, plistText({{"newsID", n},
                                                          {"imageURL", server.url("/news/" + n + ".png")},
                                                          {"navigateToURL", "http://example.com/news" + n},
                                                          {"blacklistString", exclusion},
                                                          {"whitelistString", extra}})));
        // The size matters: the pop-over test expects a width of 375 and rows of 127. The number
        // shifts the colour so that pictures differ in the snapshot: item 7 adds 280 and gives
        // 0xff204178.
        server.setRoute("/news/" + n + ".png",
                        HttpRoute::answer(200, pngBytes(375, 127, juce::Colour(0xff204060u + (uint32_t)number * 40))));
    }
    // Gives the bare address without a line end; callers add the separators themselves, which lets
    // a test mix line endings or leave out the last one.
    std::string itemLine(int number) const { return server.url("/news/" + std::to_string(number) + ".newsItem"); }
    void serveList(const std::string& text) { server.setRoute(listPath, HttpRoute::answer(200, text)); }

    /** A new controller (a new start of the application) that checks and waits for its thread. */
    SxNewsController& start()
    {
        // The new controller is built before the assignment destroys the old one, so both exist
        // for a moment. The old one is idle by then, because the previous start() waited for its
        // thread.
        controller = std::make_unique<SxNewsController>();
        // Must be set before checkForNews(), because totals, viewed counts and opened pages reach
        // the tests through this shell.
        controller->callback = &shell;
        window.root.addChildComponent(*controller);
        controller->checkForNews();
        // The results below are only settled once the thread has ended. A timeout is reported but
        // does not stop the test, so the checks that follow still run and show what was reached.
        EXPECT_TRUE(pumpUntil([&] { return !controller->isNewsThreadRunning(); }, 10000));
        return *controller;
    }
    // Keeps the controller's own order, so comparing with a vector checks both which items show
    // and how they are sorted. Needs an earlier start(), since controller is null until then.
    std::vector<int> shownNumbers() const
    {
        std::vector<int> numbers;
        for (const auto& item : controller->getShownItems())
            numbers.push_back(item->newsNumber);
        return numbers;
    }
    juce::File newsFolder() const { return shell.getRoamingFolder().getChildFile("Tamsor/News"); }
    // Counts over the server's whole log, across all starts of the scene, and matches the full
    // target, so picture requests are left out. A count that stays at 1 after a second start means
    // the item came from the cache.
    size_t itemRequests(int number) const
    {
        size_t count = 0;
        for (const auto& request : server.requests())
            count += request.target == "/news/" + std::to_string(number) + ".newsItem" ? 1 : 0;
        return count;
    }

    juce::TextButton newsButton;
    // Declared last so that it is destroyed first: it holds the address of the shell and is a
    // child of the window, and both belong to the base class.
    std::unique_ptr<SxNewsController> controller;
};
} // namespace

TEST(News, ItemsShowNewestFirstTheBadgeCountsUnseenOnesAndTheCacheFollowsTheList)
{
    NewsScene scene;
    scene.serveItem(7);
    scene.serveItem(12);
    // The lower number comes first, so showing 12 before 7 proves sorting rather than list order.
    // The text also mixes a CRLF, a blank line and a plain LF.
    scene.serveList(scene.itemLine(7) + "\r\n\r\n" + scene.itemLine(12) + "\n");
    scene.start();
    EXPECT_EQ(scene.shownNumbers(), (std::vector<int>{12, 7}));
    EXPECT_EQ(scene.shell.lastTotal, 2);
    EXPECT_EQ(scene.shell.lastUnviewed, 2);
    EXPECT_TRUE(scene.newsFolder().getChildFile("7.newsObject").existsAsFile());
    EXPECT_TRUE(scene.newsFolder().getChildFile("12.newsObject").existsAsFile());

    // The pop-over lists both, records them as viewed and a choice opens the page.
    scene.controller->controlChanged(&scene.newsButton);
    auto* popover = scene.controller->getPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_NE(popover->getBox(), nullptr);
    EXPECT_EQ(popover->getNumNewsItems(), 2);
    EXPECT_EQ(popover->getContentComponent()->getWidth(), 375);
    // Two picture rows of 127 and 23 for the rest make 277.
    EXPECT_EQ(popover->getContentComponent()->getHeight(), 2 * 127 + 23);
    pump(100);
    test_support::writeSnapshot(scene.window.root.createComponentSnapshot(scene.window.root.getLocalBounds()),
                                "news_messages_popover.png");
    SxPropertySet viewed;
    // Read before any row is clicked, so it is opening the pop-over that records the items as
    // viewed, under a key made of the number and "Viewed".
    ASSERT_TRUE(services::readPropertySetFile(scene.newsFolder().getChildFile("News.plist"), viewed));
    EXPECT_TRUE(viewed.getBoolValue("7Viewed"));
    EXPECT_TRUE(viewed.getBoolValue("12Viewed"));
    // Row 0 is the newest item, 12. triggerClick() only posts the click, so the page opens later,
    // while messages are pumped; hence the wait before checking.
    popover->getRowButton(0).triggerClick();
    pumpUntil([&] { return !scene.shell.opened.isEmpty(); }, 10000);
    EXPECT_EQ(scene.shell.opened, juce::StringArray("http://example.com/news12"));
    EXPECT_EQ(scene.shell.lastUnviewed, 0);

    // The next start fetches only the new item, counts only it, and drops the one the list left.
    scene.serveItem(20);
    scene.serveList(scene.itemLine(12) + "\n" + scene.itemLine(20));
    scene.start();
    EXPECT_EQ(scene.shownNumbers(), (std::vector<int>{20, 12}));
    EXPECT_EQ(scene.shell.lastTotal, 2);
    // Item 12 was recorded as viewed by the former controller, and that record was read back from
    // disk, so 20 is the only unseen one.
    EXPECT_EQ(scene.shell.lastUnviewed, 1);
    EXPECT_EQ(scene.itemRequests(12), 1u);
    EXPECT_FALSE(scene.newsFolder().getChildFile("7.newsObject").exists());
}

TEST(News, ProductListsDecideWhichItemsShow)
{
    online_test::RecordingShell shell;
    // Row by row: a product on both lists is excluded; part of the identifier is enough for
    // inclusion; case and outer spaces do not matter. An empty exclusion text excludes nothing,
    // yet a text with an empty entry, such as "com.other,,com.more" or "com.other,", excludes the
    // product. An item without a picture address is not eligible either.
    const struct
    {
        const char* exclusion;
        const char* inclusion;
        const char* pictureAddress;
        bool eligible;
    } cases[] = {
        {"", "com.other.app", "http://p", false},
        {"", "", "http://p", true},
        {"com.halvane.tamsor", "com.halvane.tamsor", "http://p", false},
        {"", "tamsor", "http://p", true},
        {"com.other,,com.more", "", "http://p", false},
        {"com.other,", "", "http://p", false},
        {" COM.HALVANE.TAMSOR ", "", "http://p", false},
        {"", "", "", false},
    };
    for (const auto& c : cases)
    {
        SxNewsObject item("http://host/news/3.newsItem");
        item.callback = &shell;
        item.exclusionText = c.exclusion;
        item.inclusionText = c.inclusion;
        item.pictureAddress = c.pictureAddress;
        EXPECT_EQ(item.isEligible(), c.eligible) << c.exclusion << " / " << c.inclusion;
    }
}

TEST(News, HostileListsAndItemsKeepTheCache)
{
    NewsScene scene;
    scene.serveItem(5);
    scene.serveList(scene.itemLine(5));
    scene.start();
    ASSERT_EQ(scene.shownNumbers(), std::vector<int>{5});
    // Kept as the reference for every list below: comparing the content, not just the existence,
    // also catches a cache file that was rewritten.
    const auto cached = scene.newsFolder().getChildFile("5.newsObject").loadFileAsString();

    // None of these counts as a list that was read, so none may remove item 5. That includes the
    // empty answer, which is treated as no list rather than as a list without items. The oversized
    // one is 2 MiB of a single letter.
    const struct
    {
        const char* name;
        HttpRoute list;
    } lists[] = {
        {"404", HttpRoute::answer(404, "missing")},
        {"html error page", HttpRoute::answer(200, "<html>\n<body>Bad gateway</body>\n</html>")},
        {"oversized", HttpRoute::answer(200, std::string(2u << 20, 'h'))},
        {"cut", HttpRoute::cut(scene.itemLine(5) + "\n" + scene.itemLine(6), 10)},
        {"empty", HttpRoute::answer(200, "")},
    };
    for (const auto& c : lists)
    {
        scene.server.setRoute(listPath, c.list);
        scene.start();
        EXPECT_EQ(scene.shownNumbers(), std::vector<int>{5}) << c.name;
        EXPECT_EQ(scene.shell.lastTotal, 1) << c.name;
        EXPECT_EQ(scene.newsFolder().getChildFile("5.newsObject").loadFileAsString(), cached) << c.name;
    }

    // Items that fail in every way are left out; the good one stays.
    scene.server.setRoute("/news/8.newsItem", HttpRoute::answer(404, ""));
    scene.server.setRoute("/news/9.newsItem", HttpRoute::answer(200, "<html>oops</html>"));
    // The item itself can be read; it fails only at its picture, whose header claims 60000 by
    // 60000 pixels, 3.6 billion in all.
    scene.server.setRoute(
        "/news/10.newsItem",
        HttpRoute::answer(200, plistText({{"newsID", "10"}, {"imageURL", scene.server.url("/big.png")}})));
    scene.server.setRoute("/big.png", HttpRoute::answer(200, online_test::pngClaimingSize(60000, 60000)));
    scene.serveItem(11);
    // Replaces the good picture that serveItem(11) has just set with 20 MiB of filler, so it has
    // to come after that call.
    scene.server.setRoute("/news/11.png", HttpRoute::answer(200, std::string(20u << 20, 'x')));
    // Every line is an http address, so the list as a whole is accepted and the items have to fail
    // one by one. The last three have names that feedFileIn refuses or that lead out of the
    // folder.
    scene.serveList(scene.itemLine(5) + "\n" + scene.itemLine(8) + "\n" + scene.itemLine(9) + "\n" +
                    scene.itemLine(10) + "\n" + scene.itemLine(11) + "\n" + scene.server.url("/news/..") + "\n" +
                    scene.server.url("/news/..\\..\\evil.newsItem") + "\n" + scene.server.url("/news/~evil.newsItem"));
    scene.start();
    EXPECT_EQ(scene.shownNumbers(), std::vector<int>{5});
    // Searches the whole roaming folder, not only the news folder, so a file written beside it
    // would be found too. The one expected file is 5.newsObject; News.plist is absent because no
    // pop-over was opened.
    const auto files = scene.shell.getRoamingFolder().findChildFiles(juce::File::findFiles, true);
    EXPECT_EQ(files.size(), 1) << files[files.size() - 1].getFullPathName();
}

TEST(OnlineFiles, NamesFromFeedsNameFilesOnlyInsideTheirFolder)
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("feeds");
    // A "~" is refused only at the start, so "spring~2026" passes, while ".." is refused anywhere,
    // even inside "a..b" where it is no step to a parent folder.
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"12-brushes", true},
        {"spring~2026", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a..b", false},
        {"a/b", false},
        {"a\\b", false},
        {"/etc/x", false},
        {"tab\tname", false},
        // Found by fuzzing: the framework reads a path starting with "~" as one in a home folder.
        {"~x", false},
        {"~", false},
        {"~/x", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(services::isSafeFeedName(c.name), c.safe) << c.name;
        // A refused name gives an empty juce::File instead of a path, so callers can recognise it
        // before they write. The folder need not exist for this; only paths are compared.
        const auto file = services::feedFileIn(folder, c.name, ".newsObject");
        if (c.safe)
            EXPECT_EQ(file, folder.getChildFile(juce::String(c.name) + ".newsObject")) << c.name;
        else
            EXPECT_EQ(file, juce::File()) << c.name;
    }
    EXPECT_EQ(services::feedFileIn(juce::File(), "x", ".png"), juce::File()) << "no folder, no file";
}

TEST(OnlineFiles, AWriteThatCannotTakeTheFilesPlaceLeavesTheOldFileWhole)
{
    const test_support::TempFolder scratch;
    const auto folder = scratch.folder;
    const auto file = scratch.file("viewed.newsViewed");
    SxPropertySet before;
    before.setString("viewed", "1,2,3");
    ASSERT_TRUE(services::writePropertySetFile(file, before));
    const auto bytes = file.loadFileAsString();

    SxPropertySet after;
    after.setString("viewed", "1,2,3,4");
    {
        // The failure lasts only for this block, which is why the same write succeeds further
        // down.
        test_support::ScopedReplaceFailure failing(file.getFullPathName().toStdString(), EIO);
        EXPECT_FALSE(services::writePropertySetFile(file, after));
    }
    EXPECT_EQ(file.loadFileAsString(), bytes);
    // Counts folders as well as files, so the old file must be the only thing left in the scratch
    // folder.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";

    ASSERT_TRUE(services::writePropertySetFile(file, after));
    SxPropertySet read;
    ASSERT_TRUE(services::readPropertySetFile(file, read));
    EXPECT_EQ(read.getValue("viewed"), "1,2,3,4");
}

TEST(News, StoredFilesAreCheckedAndListsAreBounded)
{
    NewsScene scene;
    // A cache file claiming a huge picture, and one naming an address outside the folder.
    SxPropertySet hostile;
    hostile.setInt("newsID", 3);
    hostile.setString("newsURL", "http://host/news/3.newsItem");
    hostile.setString("imageURL", "http://host/3.png");
    hostile.setString("image", "999999999999.AAAA");
    ASSERT_TRUE(services::writePropertySetFile(scene.newsFolder().getChildFile("3.newsObject"), hostile));
    // A damaged cache file the framework's XML parser never returned from.
    ASSERT_TRUE(scene.newsFolder().getChildFile("4.newsObject").replaceWithText("<c><?\?>t"));
    // Without a list the start has nothing but the cache to show, so an empty result means that
    // both planted files were turned down.
    scene.server.setRoute(listPath, HttpRoute::answer(404, ""));
    scene.start();
    EXPECT_TRUE(scene.shownNumbers().empty());
    EXPECT_EQ(scene.shell.lastTotal, 0);

    // A list of 150 items is read for the first 100 only.
    std::string list;
    // No routes are set for these addresses; only the number of requests matters. Their "/n/"
    // prefix keeps them apart from the "/news/" items, as rfind(prefix, 0) == 0 tests for the
    // start of the target.
    for (int i = 1001; i <= 1150; ++i)
        list += scene.server.url("/n/" + std::to_string(i) + ".newsItem") + "\n";
    scene.serveList(list);
    scene.start();
    size_t itemRequests = 0;
    for (const auto& request : scene.server.requests())
        itemRequests += request.target.rfind("/n/", 0) == 0 ? 1 : 0;
    EXPECT_EQ(itemRequests, 100u);
    // That list was read, so the cached item it no longer names is gone.
    EXPECT_FALSE(scene.newsFolder().getChildFile("3.newsObject").exists());
}

TEST(News, ListTextGivesItsAddressesOnlyWhenEveryLineIsOne)
{
    using services::SxSetupNewsObjects;
    // Spaces around an address are trimmed, blank lines are skipped and the scheme may be in
    // capitals, which are kept. A single line that is no http or https address empties the whole
    // result, even when a good line precedes it.
    const struct
    {
        const char* text;
        juce::StringArray addresses;
    } cases[] = {
        {"https://h/n/1.newsItem\r\n\n  HTTP://h/n/2.newsItem  \n",
         {"https://h/n/1.newsItem", "HTTP://h/n/2.newsItem"}},
        {"https://h/n/1.newsItem\n<html>", {}},
        {"ftp://h/n/1.newsItem", {}},
        {"", {}},
        {"\n \n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SxSetupNewsObjects::readNewsList(c.text), c.addresses) << c.text;

    juce::String longList;
    for (int i = 0; i < 150; ++i)
        longList << "https://h/n/" << i << ".newsItem\n";
    const auto read = SxSetupNewsObjects::readNewsList(longList);
    // Asserted before the access below. Numbering starts at 0, so entry 99 is the hundredth line:
    // the limit keeps the beginning of the list, in order.
    ASSERT_EQ(read.size(), SxSetupNewsObjects::maxListItems);
    EXPECT_EQ(read[99], "https://h/n/99.newsItem");
}

TEST(News, DestroyingTheControllerStopsAStalledThread)
{
    NewsScene scene;
    scene.server.setRoute(listPath, HttpRoute::stalled("", 15000));
    // Set up by hand, because start() would wait for the thread to finish, and here the thread has
    // to be still busy when the controller goes.
    scene.controller = std::make_unique<SxNewsController>();
    scene.controller->callback = &scene.shell;
    scene.controller->checkForNews();
    ASSERT_TRUE(scene.controller->isNewsThreadRunning());
    // Gives the thread time to send its request, so that reset() meets it waiting for the answer.
    pump(100);
    scene.controller.reset();
    EXPECT_EQ(scene.server.stallsEnded(), 0) << "stopped without waiting for the stalled answer";
}
