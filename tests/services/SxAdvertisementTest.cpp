// The notification pop-up against a local feed server in a real window: what shows, what a click
// or Escape records, and that hostile feeds and stored files show nothing and write nothing.
#include "services/online/SxAdvertisement.h"
#include "services/online/OnlineFiles.h"
#include "tests/services/OnlineTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxImageComponents.h"

#include <gtest/gtest.h>

using online_test::plistText;
using online_test::pngBytes;
using services::SxAdvertisementClass;
using services::SxHalvNotification;
using test_support::HttpRoute;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
// The path the pop-up itself asks for, so the routes set under it must match it exactly; the first
// test checks this against the server's request list.
const char* feedPath = "/notify/WinOS.halvNotification";

// Puts a pop-up into the served window, next to a small button for its box to point at. A test
// sets its routes first and then calls check(), which returns once the feed has been dealt with.
// The shell is the pop-up's callback, so opened pages can be read from shell.opened.
struct PopupScene : online_test::ServedWindow
{
    PopupScene() : ServedWindow(900, 700)
    {
        products.setComponentID("productsButton");
        window.root.addAndMakeVisible(products);
        products.setBounds(20, 10, 40, 30);
        popup = std::make_unique<SxAdvertisementClass>();
        // Added without being made visible: the tests look at the call-out box, not at this
        // component.
        window.root.addChildComponent(*popup);
        popup->callback = &shell;
    }
    ~PopupScene()
    {
        // The pop-up goes first, while the server, shell and window it works with still exist. The
        // pump afterwards lets messages already queued run before the base class takes the window
        // down.
        popup.reset();
        pump(20);
    }

    // Both routes are replaced together, so the feed's imageURL has a picture behind it. The
    // default of 1024 x 512 is larger than the content limit and so has to be scaled down.
    void serveFeed(std::string feed, std::string picture = pngBytes(1024, 512))
    {
        server.setRoute(feedPath, HttpRoute::answer(200, std::move(feed)));
        server.setRoute("/pic.png", HttpRoute::answer(200, std::move(picture)));
    }
    std::string feed(const std::string& id, const char* productList = nullptr)
    {
        // A null list leaves the key out altogether, which is a different feed from one that
        // carries an empty list.
        if (productList == nullptr)
            return plistText({{"notificationID", id},
                              {"imageURL", server.url("/pic.png")},
                              {"navigateToURL", "http://example.com/offer"}});
        return plistText({{"notificationID", id},
                          {"imageURL", server.url("/pic.png")},
                          {"navigateToURL", "http://example.com/offer"},
                          {"blacklist", productList}});
    }
    /** Runs a check and waits until its feed thread has handed over. */
    void check()
    {
        popup->checkForNotifications();
        // The thread's end is not the end of the work: what it hands over is handled on the
        // message thread, hence the further pump. A time-out here leaves only this helper; the
        // calling test records the failure and carries on.
        ASSERT_TRUE(pumpUntil([&] { return !popup->isFeedThreadRunning(); }, 10000));
        pump(50);
    }
    juce::File shownFile() const
    {
        return popup->getNotificationFolder().getChildFile("Notifications/notification.plist");
    }
    juce::File remindFolder() const { return popup->getNotificationFolder().getChildFile("RemindNotifications"); }
    // True only if the record can be read and holds a true value under this id, so a missing or
    // broken file counts as not shown.
    bool shownHolds(const juce::String& id) const
    {
        SxPropertySet set;
        return services::readPropertySetFile(shownFile(), set) && set.getBoolValue(id);
    }

    juce::TextButton products;
    std::unique_ptr<SxAdvertisementClass> popup;
};
} // namespace

TEST(NotificationPopup, ShowsTheFeedPictureAndAClickOpensThePageAndRecordsTheId)
{
    PopupScene scene;
    scene.serveFeed(scene.feed("n42"));
    scene.check();

    auto* box = scene.popup->getCallOutBox();
    ASSERT_NE(box, nullptr);
    // 1024 x 512 is halved to 512 x 256 to fit the limit, and the content is one pixel larger each
    // way.
    EXPECT_EQ(scene.popup->getContent()->getWidth(), 513);
    EXPECT_EQ(scene.popup->getContent()->getHeight(), 257);
    // Passing false asks whether the box is anywhere among the modal components, not whether it is
    // the front one.
    EXPECT_TRUE(box->isCurrentlyModal(false));
    pump(50);
    // On white: the window itself is transparent, and its half-covered edge pixels would not come
    // back from a PNG exactly.
    juce::Image picture(juce::Image::RGB, 620, 340, true);
    {
        juce::Graphics g(picture);
        g.fillAll(juce::Colours::white);
        g.drawImageAt(scene.window.root.createComponentSnapshot({0, 0, 620, 340}), 0, 0);
    }
    test_support::writeSnapshot(picture, "notification_popup.png");
    // The box points at the products button in the corner: its arrow's tip touches the button, and
    // the arrow is drawn (a point just inside the tip, towards the box's middle, lies in it).
    const auto tip = box->getArrowTip();
    // The tip is given in the box's own coordinates, so the box's position is added before
    // comparing it with the button's bounds. Growing those by one pixel allows for a tip that lies
    // on the edge: 20..60 across becomes 19..61.
    const auto absoluteTip = box->getPosition().toFloat() + tip;
    EXPECT_TRUE(scene.products.getBounds().toFloat().expanded(1.0f).contains(absoluteTip)) << absoluteTip.toString();
    const auto towardsMiddle = box->getLocalBounds().getCentre().toFloat() - tip;
    // Scales the direction to a length of 4 pixels. An offset of (30, 40) is 50 long, so it is
    // multiplied by 4 / 50 and gives (2.4, 3.2), a point just inside the arrow.
    const auto inside = tip + towardsMiddle * (4.0f / towardsMiddle.getDistanceFromOrigin());
    EXPECT_TRUE(box->hitTest(juce::roundToInt(inside.x), juce::roundToInt(inside.y))) << tip.toString();
    EXPECT_TRUE(
        test_support::matchesGolden(picture, "services/notification_popup", test_support::golden::cpuFloatRounding));
    EXPECT_TRUE(scene.server.requests().front().target == feedPath);

    // triggerClick only posts the click, so nothing has happened when it returns; the pump below
    // delivers it and waits for the shell to be asked for the page.
    scene.popup->getCurrentNotification()->pictureButton->triggerClick();
    pumpUntil([&] { return !scene.shell.opened.isEmpty(); }, 10000);
    EXPECT_EQ(scene.shell.opened, juce::StringArray("http://example.com/offer"));
    EXPECT_TRUE(scene.shownHolds("n42"));
    EXPECT_EQ(scene.popup->getCallOutBox(), nullptr);
    EXPECT_EQ(scene.popup->getContent(), nullptr);

    // A second check still asks the feed but shows nothing.
    const auto requestsBefore = scene.server.requests().size();
    scene.popup->checkForNotifications();
    // Read straight after the call, before any pumping, to show that a recorded id does not stop
    // the feed from being asked. The record only decides whether its answer is shown.
    EXPECT_TRUE(scene.popup->isFeedThreadRunning());
    ASSERT_TRUE(pumpUntil([&] { return !scene.popup->isFeedThreadRunning(); }, 10000));
    pump(50);
    EXPECT_GT(scene.server.requests().size(), requestsBefore);
    EXPECT_EQ(scene.popup->getCallOutBox(), nullptr);
    // Still the single page from the first click, so the second check opened nothing by itself.
    EXPECT_EQ(scene.shell.opened.size(), 1);
}

TEST(NotificationPopup, EscapeRecordsTheIdWithoutOpeningThePage)
{
    PopupScene scene;
    // An unreadable record of shown ids is replaced by one holding only the new id.
    scene.shownFile().getParentDirectory().createDirectory();
    // The text breaks off inside a key, so it cannot be parsed as a property set.
    scene.shownFile().replaceWithText("<plist><dict><key>old");
    scene.serveFeed(scene.feed("n7"), pngBytes(300, 600));
    scene.check();
    ASSERT_NE(scene.popup->getCallOutBox(), nullptr);
    // A tall picture is limited by its height: 300 x 600 becomes 256 x 512, plus one pixel each
    // way.
    EXPECT_EQ(scene.popup->getContent()->getWidth(), 257);
    EXPECT_EQ(scene.popup->getContent()->getHeight(), 513);

    // The key goes straight to the box, so the test does not depend on which component has the
    // keyboard focus.
    scene.popup->getCallOutBox()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    pump(50);
    EXPECT_TRUE(scene.shell.opened.isEmpty());
    EXPECT_EQ(scene.popup->getCallOutBox(), nullptr);
    SxPropertySet shown;
    ASSERT_TRUE(services::readPropertySetFile(scene.shownFile(), shown));
    juce::StringArray ids;
    // Keys that begin with "property" are left out of the comparison, so the list must come down
    // to the one new id. The "old" key from the broken text must not reappear.
    for (const auto& key : shown.getAllProperties().getAllKeys())
        if (!key.startsWith("property"))
            ids.add(key);
    EXPECT_EQ(ids, juce::StringArray("n7"));
    EXPECT_TRUE(shown.getBoolValue("n7"));
}

TEST(NotificationPopup, ContentSizeFitsThePictureInto512)
{
    // The longer side becomes 512, the other follows in proportion with its fraction dropped, and
    // both gain one. 100 x 30 is enlarged to 512 x 153.6, giving 513 x 154. A picture with no
    // width is not scaled: 0 x 40 gives 1 x 41.
    const struct
    {
        int width, height, contentWidth, contentHeight;
    } cases[] = {
        {1024, 512, 513, 257}, {300, 600, 257, 513}, {512, 512, 513, 513}, {0, 40, 1, 41}, {100, 30, 513, 154}};
    for (const auto& c : cases)
        EXPECT_EQ(SxAdvertisementClass::contentSizeFor(c.width, c.height),
                  juce::Point<int>(c.contentWidth, c.contentHeight))
            << c.width << " x " << c.height;
}

TEST(NotificationPopup, ProductListsHideItFromTheProductsTheyName)
{
    test_support::LocalHttpServer server;
    online_test::RecordingShell shell;
    // Entries are compared without regard to case or surrounding spaces, against both the bundle
    // id and the application name. An empty entry between or after commas hides the notification
    // from every product, while a list that is empty as a whole hides it from none.
    const struct
    {
        const char* list; // null: the key is missing
        bool hidden;
    } cases[] = {{"com.other.app,  COM.HALVANE.TAMSOR  ", true},
                 {"tamsor", true},
                 {"com.other.app,", true},
                 {"com.a,,com.b", true},
                 {"com.other.app", false},
                 {"", false},
                 {nullptr, false}};
    for (const auto& c : cases)
    {
        auto feed = c.list == nullptr ? plistText({{"notificationID", "a"}})
                                      : plistText({{"notificationID", "a"}, {"blacklist", c.list}});
        // The same path is given a new answer on each turn, so each notification loads its own
        // case.
        server.setRoute("/feed", HttpRoute::answer(200, feed));
        SxHalvNotification notification(server.url("/feed"));
        // The shell supplies the bundle id and name that the list is compared with, so it is set
        // before the question is asked. loadFeed runs on this thread here, and its result can be
        // read at once.
        notification.callback = &shell;
        notification.loadFeed();
        EXPECT_EQ(notification.notificationId, "a");
        EXPECT_EQ(notification.isBlacklisted(), c.hidden) << (c.list ? c.list : "(missing)");
    }
}

TEST(NotificationPopup, HostileFeedsShowNothingAndKeepTheRecord)
{
    const std::string goodPicture = pngBytes(64, 32);
    // Each row spoils one thing and keeps the rest usable, so a failure points at its cause. An
    // empty body marks a feed that must be written later, when its server's address is known. The
    // backslash in the endless-parse text keeps the two question marks and the bracket from being
    // read as a trigraph.
    const struct
    {
        const char* name;
        HttpRoute feed;
        std::string picture;
    } cases[] = {
        {"404", HttpRoute::answer(404, "nope"), goodPicture},
        {"html error page", HttpRoute::answer(200, "<html><body>Server error</body></html>"), goodPicture},
        {"truncated xml", HttpRoute::answer(200, "<plist><dict><key>notificationID</key><string>n1"), goodPicture},
        {"cut body", HttpRoute::cut("<plist><dict><key>notificationID</key><string>n1</string></dict></plist>", 20),
         goodPicture},
        {"oversized body", HttpRoute::answer(200, std::string(2u << 20, ' ')), goodPicture},
        // The framework's XML parser never returned from this one.
        {"endless parse", HttpRoute::answer(200, "<c><?\?>t"), goodPicture},
        {"not UTF-8", HttpRoute::answer(200, "<plist><dict><key>notificationID</key><string>n1\xc3</string>"),
         goodPicture},
        {"no id", HttpRoute::answer(200, {}), goodPicture},
        {"id leaving its folder", HttpRoute::answer(200, {}), goodPicture},
        {"picture claiming 60000 x 60000", HttpRoute::answer(200, {}), online_test::pngClaimingSize(60000, 60000)},
        {"picture not an image", HttpRoute::answer(200, {}), "GIF89a garbage"},
    };
    for (const auto& c : cases)
    {
        // A new scene for each row gives it its own server and temporary folder, so no record or
        // route carries over.
        PopupScene scene;
        const std::string name = c.name;
        // Copied because the table is const and the body may still have to be filled in. The two
        // rows with special ids are picked by name first; the other empty bodies get a good feed,
        // leaving the picture as the only fault.
        auto feed = c.feed;
        if (name == "no id")
            feed.body = plistText({{"imageURL", scene.server.url("/pic.png")}, {"navigateToURL", "http://x"}});
        else if (name == "id leaving its folder")
            feed.body = scene.feed("../x");
        else if (feed.body.empty())
            feed.body = scene.feed("n1");
        scene.server.setRoute(feedPath, feed);
        scene.server.setRoute("/pic.png", HttpRoute::answer(200, c.picture));

        SxPropertySet earlier;
        earlier.setBool("old", true);
        // The record exists before the check, so the test can tell an untouched file from one
        // rewritten with the same meaning: the text is compared as a whole.
        ASSERT_TRUE(services::writePropertySetFile(scene.shownFile(), earlier));
        const auto earlierText = scene.shownFile().loadFileAsString();

        scene.check();
        EXPECT_EQ(scene.popup->getCallOutBox(), nullptr) << name;
        // The id "../x" would lead out of the folder if used as a file name, so it is dropped on
        // loading. Marking the notification as shown with no id must then leave the record as it
        // was.
        if (name == "id leaving its folder")
        {
            EXPECT_TRUE(scene.popup->getCurrentNotification()->notificationId.isEmpty());
            scene.popup->markAsShown();
        }
        EXPECT_EQ(scene.shownFile().loadFileAsString(), earlierText) << name;
        // The search goes through all subfolders, and the one file it may find is the earlier
        // record.
        EXPECT_EQ(scene.shell.getRoamingFolder().findChildFiles(juce::File::findFiles, true).size(), 1) << name;
        EXPECT_FALSE(scene.shell.getRoamingFolder().getChildFile("Application Support/x").exists()) << name;
    }
}

TEST(NotificationPopup, DestroyingItStopsAStalledFeedThread)
{
    PopupScene scene;
    // The answer is held back for 15 seconds, far longer than destroying the pop-up may take.
    scene.server.setRoute(feedPath, HttpRoute::stalled(scene.feed("n1"), 15000));
    scene.popup->checkForNotifications();
    ASSERT_TRUE(scene.popup->isFeedThreadRunning());
    // Gives the thread time to reach the server, so that it is stopped while waiting and not
    // before it has asked.
    pump(100);
    scene.popup.reset();
    EXPECT_EQ(scene.server.stallsEnded(), 0) << "stopped without waiting for the stalled answer";
}

TEST(NotificationPopup, RemindersShowWithoutTheFeedAndBadStoredPicturesShowNothing)
{
    PopupScene scene;
    juce::Image picture(juce::Image::RGB, 200, 100, true);
    // An empty feed address is enough, as this object is filled by hand and only used to write the
    // stored form.
    SxHalvNotification stored({});
    stored.notificationId = "r1";
    stored.picture = picture;
    stored.targetAddress = "http://example.com/reminded";
    SxPropertySet set;
    stored.saveToPropertySet(set);
    ASSERT_TRUE(services::writePropertySetFile(scene.remindFolder().getChildFile("r1.halvNotification"), set));
    // The separate picture file is deliberately unreadable. The box still appears, so its picture
    // comes from the property set.
    scene.remindFolder().getChildFile("r1.halvPicture").replaceWithText("not a picture");

    scene.popup->checkForNotifications();
    pumpUntil([&] { return scene.popup->getCallOutBox() != nullptr; }, 10000);
    ASSERT_NE(scene.popup->getCallOutBox(), nullptr);
    // A waiting reminder is shown in place of the feed, which is not asked at all.
    EXPECT_TRUE(scene.server.requests().empty());
    // Both stored files are gone once the box is up, so the reminder is not offered again.
    EXPECT_FALSE(scene.remindFolder().getChildFile("r1.halvNotification").exists());
    EXPECT_FALSE(scene.remindFolder().getChildFile("r1.halvPicture").exists());
    // 200 x 100 is enlarged to 512 x 256, and the extra pixel makes the width 513.
    EXPECT_EQ(scene.popup->getContent()->getWidth(), 513);
    scene.popup->getCurrentNotification()->pictureButton->triggerClick();
    pumpUntil([&] { return !scene.shell.opened.isEmpty(); }, 10000);
    EXPECT_EQ(scene.shell.opened, juce::StringArray("http://example.com/reminded"));

    // Stored pictures whose byte count their text cannot hold are never decoded.
    for (const char* image : {"999999999999.AAAA", "4000000000.ABCD", "-5.ABCD", "12.AB", "x.ABCD"})
    {
        juce::MemoryBlock block;
        // The number before the dot is the claimed byte count. Four characters of six bits hold 3
        // bytes and two hold only 1, so 4000000000 and 12 are refused, as are a negative count and
        // one that is not a number. The block must stay empty, with nothing reserved for the
        // claim.
        EXPECT_FALSE(services::decodeBase64Block(image, block)) << image;
        EXPECT_EQ(block.getSize(), 0u);
    }
    SxPropertySet hostile;
    hostile.setString("notificationID", "r2");
    hostile.setString("image", "999999999999.AAAA");
    SxHalvNotification loaded({});
    // The same refusal seen from one level up: loading goes through, and the notification is left
    // without a valid picture.
    loaded.loadFromPropertySet(hostile);
    EXPECT_FALSE(loaded.picture.isValid());

    // Round trip of a stored picture.
    juce::MemoryBlock block;
    const auto text = services::encodeBase64Picture(picture);
    ASSERT_TRUE(services::decodeBase64Block(text, block));
    EXPECT_EQ(services::decodeBase64Picture(text).getWidth(), 200);
}
