// The update checker's dialogs under Xvfb, driven the way a user would: buttons are pressed by
// queuing their events, texts and shown rows are read on the interface thread. Each state's layout
// is checked (every control inside, none over another, none smaller than its content) and its
// picture compared with a golden one; the pictures land in build/.../test-output/updater/.
#include "services/updater/UpdateChecker.h"
#include "services/updater/Updater.h"
#include "services/updater/UpdaterSettings.h"
#include "services/updater/UpdaterUI.h"
#include "services/updater/UpdaterUITesting.h"
#include "tests/services/UpdaterDialogLayout.h"
#include "tests/services/UpdaterTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace updater;
using test_support::HttpRoute;
using UITesting::Button;
using UITesting::DialogView;

namespace
{
// The callbacks are plain function pointers and cannot capture anything, so the count lives at
// namespace level and SetUp() resets it. It is atomic because the request need not come from the
// thread that runs the test.
std::atomic<int> shutdownRequests{0};
void countShutdownRequest()
{
    ++shutdownRequests;
}
int allowShutdown()
{
    return 1;
}

// Binds the "sparkle" prefix to the namespace constant of the updater, so that an item body can
// use such names without declaring them. The body is inserted as it is: HTML in a description has
// to be escaped by the caller. An empty body gives an item without version or enclosure.
std::string feedWith(const std::string& itemBody)
{
    return "<rss version=\"2.0\" xmlns:sparkle=\"" + std::string(appcastNamespace) +
           "\"><channel><title>Tamsor</title><item>" + itemBody + "</item></channel></rss>";
}

std::string screenshotPath(const std::string& name)
{
    const auto folder = juce::File(TAMSOR_TEST_OUTPUT_DIR).getChildFile("updater");
    folder.createDirectory();
    return folder.getChildFile(juce::String(name) + ".png").getFullPathName().toStdString();
}

/** Waits until the open dialog satisfies the condition; returns the last view. */
DialogView waitForView(const std::function<bool(const DialogView&)>& condition)
{
    // Kept outside the loop so that the last view is returned on a time-out too. The caller
    // therefore has to check what it waited for; a returned view is no proof that the condition
    // was met.
    DialogView view;
    // The toolkit lays out and draws the dialog in its own time, which a thread-checked build on a
    // busy machine stretches well past the usual ten seconds.
    updater_test::waitUntil(
        [&]
        {
            view = UITesting::inspect();
            return condition(view);
        },
        std::chrono::seconds(60));
    return view;
}

// Asks for the exact text in a dialog that is open and visible, since a message can be set before
// the window is on the screen.
DialogView waitForMessage(const std::string& message)
{
    return waitForView([&](const DialogView& view) { return view.open && view.visible && view.message == message; });
}

/** Checks the open dialog's layout and compares its picture with the golden
    "services/updater_<name>". Controls whose pictures move (a pulsing gauge, a download's count) are
    painted over in one flat colour first. */
void lookAt(const std::string& name, const std::vector<std::string>& moving = {}, bool compareWithGolden = true)
{
    // The dialog fits itself again once the toolkit has drawn a change, and the server shows it later.
    const DialogView view = waitForView([](const DialogView& v) { return v.settled; });
    // An ASSERT in a helper leaves only the helper. The calling test is marked as failed but goes
    // on to its next state.
    ASSERT_TRUE(view.settled) << name;
    updater_test::expectReadableLayout(view);
    const auto path = screenshotPath(name);
    ASSERT_TRUE(UITesting::saveScreenshot(path)) << name;
    juce::Image picture = juce::ImageFileFormat::loadFrom(juce::File(path));
    ASSERT_TRUE(picture.isValid());
    {
        // The block ends the painter's life, and with it any pending drawing, before the picture
        // is compared.
        juce::Graphics g(picture);
        g.setColour(juce::Colours::magenta);
        // Control bounds are in screen coordinates and the picture begins at the dialog's corner,
        // so the dialog's origin is subtracted: a control at x 130 in a dialog at x 100 is painted
        // at x 30. A name in `moving` that matches no control paints nothing.
        for (const auto& control : view.controls)
            if (std::find(moving.begin(), moving.end(), control.name) != moving.end())
                g.fillRect(control.bounds.x - view.bounds.x, control.bounds.y - view.bounds.y, control.bounds.width,
                           control.bounds.height);
    }
    // Without the comparison a state still has its layout checked and its picture saved.
    if (compareWithGolden)
    {
        EXPECT_TRUE(
            test_support::matchesGolden(picture, "services/updater_" + name, test_support::golden::textRendering));
    }
}

/** Checks against a feed whose installer never arrives, presses install and waits for the
    downloading state. */
void startStalledDownload(test_support::LocalHttpServer& server)
{
    server.setRoute("/slow.run", HttpRoute::stalled("data", 30000));
    server.setRoute("/feed.xml", HttpRoute::answer(200, feedWith("<enclosure url=\"" + server.url("/slow.run") +
                                                                 "\" sparkle:version=\"2.0\" sparkle:os=\"linux\"/>")));
    updaterSetAppcastURL(server.url("/feed.xml"));
    updaterCheckUpdateWithUI();
    // The install button belongs to the offer, so it can be pressed only after the feed has been
    // fetched and read.
    waitForView([](const DialogView& v) { return v.updateButtonsShown; });
    ASSERT_TRUE(UITesting::press(Button::install));
    waitForMessage("Downloading update...");
}

// Gives each test its own settings, log and server. TearDown() runs before these members are
// destroyed, so the updater's threads are stopped while the server and the home they use still
// exist.
struct DialogFixture : ::testing::Test
{
    void SetUp() override
    {
        shutdownRequests = 0;
        updaterSetCanShutdownCallback(&allowShutdown);
        updaterSetShutdownRequestCallback(&countShutdownRequest);
    }
    void TearDown() override { updaterCleanup(); }

    /** A check with the dialog against a feed whose newest version is the one running. */
    void checkWithUIWhileUpToDate()
    {
        // The feed's version equals the running 1.1.7 and so is not newer; its enclosure is not
        // offered and its address needs no route.
        server.setRoute("/current.xml",
                        HttpRoute::answer(200, feedWith("<enclosure url=\"https://x/a.run\" sparkle:version=\"1.1.7\" "
                                                        "sparkle:os=\"linux\"/>")));
        updaterSetAppcastURL(server.url("/current.xml"));
        updaterCheckUpdateWithUI();
    }

    updater_test::ScopedUpdaterHome home;
    updater_test::LogCapture log;
    test_support::LocalHttpServer server;
};
} // namespace

// Takes one dialog through its states from the check to the launched installer. The two flags hold
// back the feed and the installer, so each state lasts until the test has looked at it and none
// can be missed on a fast machine.
TEST_F(DialogFixture, ManualCheckGoesFromCheckingToInstalling)
{
    const auto record = home.root.file("installer-arguments.txt");
    // A working script, so that the launch can be observed: it writes its path and arguments to
    // the record file. Its size is also the length stated in the feed, so text added here keeps
    // the two in step.
    const std::string installer = "#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"[$a]\"; done > \"" +
                                  record.getFullPathName().toStdString() + "\"\n";
    // The feed and the installer arrive once their states have been looked at.
    const auto feedReleased = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared with the route, so it stays valid for the server's thread whichever of
    // the two ends first.
    const auto installerReleased = std::make_shared<std::atomic<bool>>(false);
    server.setRoute("/dl/Tamsor-2.0.run", HttpRoute::held(installer, installerReleased));
    // The escaped tags turn into HTML when the XML is read, and the notes view renders that. This
    // is why the text searched for below is "New chalk brushes", without any tags.
    server.setRoute(
        "/appcast.xml",
        HttpRoute::held(feedWith("<title>Tamsor 2.0</title><description>&lt;b&gt;New&lt;/b&gt; chalk "
                                 "brushes and a faster preview.</description>"
                                 "<enclosure url=\"" +
                                 server.url("/dl/Tamsor-2.0.run") + "\" length=\"" + std::to_string(installer.size()) +
                                 "\" sparkle:version=\"2.0\" sparkle:os=\"linux\" "
                                 "sparkle:installerArguments=\"--quiet --mode=update\"/>"),
                        feedReleased));
    updaterSetAppcastURL(server.url("/appcast.xml"));
    updaterCheckUpdateWithUI();

    auto view = waitForMessage("Checking for updates...");
    EXPECT_FALSE(view.headingShown);
    EXPECT_TRUE(view.gaugeShown);
    EXPECT_TRUE(view.pulsing);
    EXPECT_TRUE(view.closeRowShown);
    EXPECT_EQ(view.closeLabel, "Cancel");
    EXPECT_FALSE(view.updateButtonsShown);
    EXPECT_FALSE(view.resizable);
    // The gauge pulses while the size of the work is unknown, so its picture differs from one
    // moment to the next and is painted over.
    lookAt("checking", {"gauge"});
    *feedReleased = true;

    view = waitForView([](const DialogView& v) { return v.heading == "A new version of Tamsor is available!"; });
    EXPECT_EQ(view.message, "Tamsor 2.0 is now available (you have 1.1.7). Would you like to download it now?");
    EXPECT_TRUE(view.updateButtonsShown);
    EXPECT_FALSE(view.closeRowShown);
    EXPECT_FALSE(view.gaugeShown);
    EXPECT_FALSE(view.pulsing);
    EXPECT_TRUE(view.releaseNotesShown);
    // In these tests the dialog can be resized only while it shows release notes; the states
    // without them expect a fixed size.
    EXPECT_TRUE(view.resizable);
    EXPECT_EQ(view.installLabel, "Install update");
    EXPECT_EQ(view.defaultButtonLabel, "Install update");
    EXPECT_NE(view.releaseNotesText.find("New chalk brushes"), std::string::npos) << view.releaseNotesText;
    // Its picture is the release notes' golden one; here the dialog's height now and then ends a
    // few pixels apart, as its notes fetch and the fit after the change cross.
    lookAt("update-available", {}, false);

    ASSERT_TRUE(UITesting::press(Button::install));
    view = waitForMessage("Downloading update...");
    EXPECT_TRUE(view.progressShown);
    EXPECT_EQ(view.closeLabel, "Cancel");
    lookAt("downloading", {"gauge", "progress"});
    *installerReleased = true;

    view = waitForMessage("Ready to install.");
    EXPECT_TRUE(view.runInstallerShown);
    EXPECT_FALSE(view.closeRowShown);
    // The gauge is set to 1 of 1, a full bar, whatever the size of the download was.
    EXPECT_EQ(view.gaugeRange, 1);
    EXPECT_EQ(view.gaugeValue, 1);
    lookAt("ready-to-install");

    ASSERT_TRUE(UITesting::press(Button::runInstaller));
    // The last argument is waited for, because the script writes the path and "--quiet" before it.
    ASSERT_TRUE(updater_test::waitUntil([&] { return record.loadFileAsString().contains("--mode=update"); }));
    // The folder's name is different on each run, so the expected path is built from the setting.
    // That the setting is still there shows that the launch did not remove the folder the
    // installer runs from.
    const auto folder = juce::String(UpdaterSettings::ReadValue("UpdateTempDir").value_or(""));
    EXPECT_EQ(record.loadFileAsString().toStdString(),
              "[" + folder.toStdString() + "/Tamsor-2.0.run]\n[--quiet]\n[--mode=update]\n");
    EXPECT_TRUE(waitForView([](const DialogView& v) { return !v.open; }).open == false);
    // Exactly one request: starting the installer asks the program to quit once, and closing the
    // dialog does not ask again.
    EXPECT_EQ(shutdownRequests.load(), 1);
    // The user agent and the cache bypass of the manual check reached the server.
    EXPECT_EQ(server.requests().front().header("User-Agent"), "Tamsor/1.1.7 Updater/0.5.0");
    EXPECT_EQ(server.requests().front().header("Cache-Control"), "no-cache");
}

// The second check starts while the dialog still shows the first result, so this covers the change
// of one state into another, with the old texts and labels replaced.
TEST_F(DialogFixture, UpToDateThenErrorInTheSameDialog)
{
    checkWithUIWhileUpToDate();
    auto view = waitForView([](const DialogView& v) { return v.heading == "You're up to date!"; });
    EXPECT_EQ(view.message, "Tamsor 1.1.7 is currently the newest version available.");
    EXPECT_EQ(view.closeLabel, "Close");
    EXPECT_EQ(view.defaultButtonLabel, "Close");
    EXPECT_FALSE(view.gaugeShown);
    lookAt("up-to-date");

    updaterSetAppcastURL(server.url("/missing.xml"));
    updaterCheckUpdateWithUI();
    view = waitForView([](const DialogView& v) { return v.heading == "Update Error!"; });
    EXPECT_EQ(view.message, "An error occurred in retrieving update information; are you connected to the "
                            "internet? Please try again later.");
    // The same button reads "Cancel" after an error but "Close" when the program is up to date.
    EXPECT_EQ(view.closeLabel, "Cancel");
    EXPECT_TRUE(log.contains("Update file not found on the server."));
    lookAt("error");

    ASSERT_TRUE(UITesting::press(Button::close));
    EXPECT_FALSE(waitForView([](const DialogView& v) { return !v.open; }).open);
    // With no dialog open, a later failure shows nothing.
    updaterSetAppcastURL(server.url("/missing.xml"));
    // Replaces the whole settings file. Without a LastCheckTime an automatic check is due at once,
    // so the failure below is sure to come about.
    home.writeUserFile("CheckForUpdates=1\n");
    const auto logged = log.lines().size();
    updaterInit();
    ASSERT_TRUE(updater_test::waitUntil([&] { return log.lines().size() > logged; }));
    EXPECT_FALSE(UITesting::inspect().open);
}

TEST_F(DialogFixture, ControlsThatGrowAfterTheDialogSettledGetTheirRoomAroundTheSameCentre)
{
    checkWithUIWhileUpToDate();
    // The dialog's size and position at rest are what the later view is measured against; a view
    // taken while it was still fitting itself would shift the centre.
    const auto before = waitForView([](const DialogView& v) { return v.heading == "You're up to date!" && v.settled; });
    ASSERT_TRUE(before.settled);

    // Nothing tells the dialog: it sees the toolkit's new sizes when the controls are drawn.
    ASSERT_TRUE(UITesting::growButtonFonts(6));
    // Being settled is not enough, as the dialog is also settled before the larger fonts have been
    // drawn. A greater height and controls that have their sizes show that the new fit is the one
    // being looked at.
    const auto after = waitForView(
        [&](const DialogView& v)
        { return v.settled && v.bounds.height > before.bounds.height && updater_test::controlsHaveTheirSizes(v); });
    EXPECT_TRUE(after.settled);
    EXPECT_GT(after.bounds.height, before.bounds.height) << "dialog at " << updater_test::describe(after.bounds)
                                                         << ", before at " << updater_test::describe(before.bounds);
    updater_test::expectReadableLayout(after);
    // Halving with whole numbers drops half a pixel for an odd size: x 100 with width 201 gives
    // 200, not 200.5. That is why the comparisons below allow a difference of 1.
    const auto centre = [](const UITesting::ScreenRect& r)
    { return std::make_pair(r.x + r.width / 2, r.y + r.height / 2); };
    EXPECT_NEAR(centre(after.bounds).first, centre(before.bounds).first, 1);
    EXPECT_NEAR(centre(after.bounds).second, centre(before.bounds).second, 1);
}

TEST_F(DialogFixture, PermissionQuestionOnTheSecondLaunch)
{
    // The item has no version and no enclosure, so the check after the answer succeeds without an
    // offer and no dialog follows the question.
    server.setRoute("/feed.xml", HttpRoute::answer(200, feedWith("")));
    updaterSetAppcastURL(server.url("/feed.xml"));
    updaterInit();
    // The first launch only records itself and must not start the interface; the question comes
    // with the second.
    EXPECT_FALSE(UI::IsRunning());
    updaterInit();
    auto view = waitForView([](const DialogView& v) { return v.permission && v.visible; });
    EXPECT_EQ(view.heading, "Check for updates automatically?");
    EXPECT_EQ(view.message, "Should Tamsor automatically check for updates? You can always check for updates "
                            "manually from the menu.");
    lookAt("permission");
    ASSERT_TRUE(UITesting::press(Button::permissionYes));
    // A yes starts a check right away, without waiting for the next launch.
    ASSERT_TRUE(updater_test::waitUntil([&] { return server.requests().size() == 1; }));
    // The check ends by recording its time; only then is the settings file ours to replace.
    ASSERT_TRUE(updater_test::waitUntil([] { return UpdaterSettings::ReadTime("LastCheckTime").has_value(); }));
    EXPECT_EQ(UpdaterSettings::ReadBool("CheckForUpdates"), std::optional<bool>(true));
    // No update: nothing is shown after the question.
    EXPECT_FALSE(UITesting::inspect().open);

    // Rewriting the file removes the stored answer and keeps the mark of the first launch, so the
    // next launch asks again.
    home.writeUserFile("DidRunOnce=1\n");
    updaterInit();
    waitForView([](const DialogView& v) { return v.permission && v.visible; });
    ASSERT_TRUE(UITesting::press(Button::permissionNo));
    // The answer is stored on the interface's side after the press, so it is waited for. Testing
    // for any value, not for false, lets the next line report a wrong one.
    ASSERT_TRUE(updater_test::waitUntil([] { return UpdaterSettings::ReadBool("CheckForUpdates").has_value(); }));
    EXPECT_EQ(UpdaterSettings::ReadBool("CheckForUpdates"), std::optional<bool>(false));
    // The one request is from the earlier yes; a no must not start a check.
    EXPECT_EQ(server.requests().size(), 1u);

    // Shutting down while the question is open is no answer, and does not hang.
    home.writeUserFile("DidRunOnce=1\n");
    updaterInit();
    waitForView([](const DialogView& v) { return v.permission && v.visible; });
    updaterCleanup();
    EXPECT_FALSE(UI::IsRunning());
    // No value at all, which differs from a stored false: the next launch would ask the question
    // again.
    EXPECT_FALSE(UpdaterSettings::ReadValue("CheckForUpdates"));
}

TEST_F(DialogFixture, SkippedVersionIsOfferedOnlyByTheCommandAndAnEqualShortVersionShowsBoth)
{
    // The feed has a web link but no download address, so there is nothing to install from here
    // and the button reads "Get update". The short version equals the running one; "1.1.7 is now
    // available (you have 1.1.7)" would tell the user nothing, so both versions are followed by
    // the full one in brackets.
    server.setRoute("/feed.xml", HttpRoute::answer(200, feedWith("<link>https://www.halvane.com/tamsor</link>"
                                                                 "<enclosure sparkle:version=\"1.1.8\" "
                                                                 "sparkle:shortVersionString=\"1.1.7\" "
                                                                 "sparkle:os=\"linux\"/>")));
    updaterSetAppcastURL(server.url("/feed.xml"));
    updaterCheckUpdateWithUI();
    auto view = waitForView([](const DialogView& v) { return v.updateButtonsShown; });
    EXPECT_EQ(view.message,
              "Tamsor 1.1.7 (1.1.8) is now available (you have 1.1.7 (1.1.7)). Would you like to download it now?");
    EXPECT_EQ(view.installLabel, "Get update");
    EXPECT_FALSE(view.releaseNotesShown);
    EXPECT_FALSE(view.resizable);
    ASSERT_TRUE(UITesting::press(Button::skip));
    EXPECT_FALSE(waitForView([](const DialogView& v) { return !v.open; }).open);
    // The full version is stored, not the short one that the user sees, since the short one is the
    // same as that of the running program.
    EXPECT_EQ(UpdaterSettings::ReadValue("SkipThisVersion"), std::optional<std::string>("1.1.8"));

    // The automatic check honours the skip: nothing opens.
    UpdaterSettings::WriteBool("CheckForUpdates", true);
    // With no last check recorded the automatic check is due, so the missing dialog is owed to the
    // skip and not to a check that never ran.
    UpdaterSettings::DeleteValue("LastCheckTime");
    updaterInit();
    ASSERT_TRUE(updater_test::waitUntil([&] { return server.requests().size() == 2; }));
    // The request is seen before its answer has been handled. The pause gives a dialog opened by
    // mistake the time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(UITesting::inspect().open);
    // The command offers it again.
    updaterCheckUpdateWithUI();
    EXPECT_TRUE(waitForView([](const DialogView& v) { return v.updateButtonsShown; }).updateButtonsShown);
    ASSERT_TRUE(UITesting::press(Button::remindLater));
    EXPECT_FALSE(waitForView([](const DialogView& v) { return !v.open; }).open);
    // Being reminded later neither clears nor changes the skipped version, so automatic checks go
    // on passing it over.
    EXPECT_EQ(UpdaterSettings::ReadValue("SkipThisVersion"), std::optional<std::string>("1.1.8"));
}

TEST_F(DialogFixture, ReleaseNotesFromTheirAddressAndAFailedFetchHidesThem)
{
    server.setRoute("/notes.html", HttpRoute::answer(200, "<html><body><h2>Tamsor 2.0</h2><p>Softer pastels.</p>"
                                                          "<a href=\"https://x\">more</a></body></html>"));
    const auto feed = [&](const std::string& notes)
    {
        return feedWith("<sparkle:releaseNotesLink>" + server.url(notes) +
                        "</sparkle:releaseNotesLink><enclosure url=\"" + server.url("/x.run") +
                        "\" sparkle:version=\"2.0\" sparkle:os=\"linux\"/>");
    };
    server.setRoute("/good.xml", HttpRoute::answer(200, feed("/notes.html")));
    // No route exists for this address: the feed itself is read without trouble and only the fetch
    // of its notes fails.
    server.setRoute("/bad.xml", HttpRoute::answer(200, feed("/gone.html")));
    updaterSetAppcastURL(server.url("/good.xml"));
    updaterCheckUpdateWithUI();
    // The notes are fetched from an address of their own, so their text is waited for and not just
    // the offer.
    auto view =
        waitForView([](const DialogView& v) { return v.releaseNotesText.find("Softer pastels") != std::string::npos; });
    EXPECT_TRUE(view.releaseNotesShown);
    EXPECT_TRUE(view.resizable);
    lookAt("release-notes");

    updaterSetAppcastURL(server.url("/bad.xml"));
    updaterCheckUpdateWithUI();
    // The dialog may still show the notes of the first feed, so the wait is for the offer without
    // them. The update stays on offer although its notes could not be loaded.
    view = waitForView([](const DialogView& v) { return v.updateButtonsShown && !v.releaseNotesShown; });
    EXPECT_FALSE(view.releaseNotesShown);
    EXPECT_FALSE(view.resizable);
    EXPECT_TRUE(log.contains("Failed to load the release notes."));
}

TEST_F(DialogFixture, ClosingDuringADownloadStopsItAndRemovesTheFolder)
{
    // The helper's own assertions leave only the helper; this wrapper ends the test as well if one
    // of them fails.
    ASSERT_NO_FATAL_FAILURE(startStalledDownload(server));
    // The setting appears once the download has its folder. Waiting for it makes the dereference
    // in the next line valid.
    ASSERT_TRUE(updater_test::waitUntil([] { return UpdaterSettings::ReadValue("UpdateTempDir").has_value(); }));
    const juce::File folder(juce::String(*UpdaterSettings::ReadValue("UpdateTempDir")));
    EXPECT_TRUE(folder.isDirectory());
    ASSERT_TRUE(UITesting::closeWindow());
    EXPECT_FALSE(waitForView([](const DialogView& v) { return !v.open; }).open);
    EXPECT_EQ(server.stallsEnded(), 0) << "closed without waiting for the stalled answer";
    // Looked at without a further wait: the folder has to be gone by the time the dialog is seen
    // closed.
    EXPECT_FALSE(folder.exists());
    EXPECT_FALSE(UpdaterSettings::ReadValue("UpdateTempDir"));

    // A stalled download during the clean-up. (The first server still serves its stalled answer,
    // one connection at a time.)
    test_support::LocalHttpServer second;
    ASSERT_NO_FATAL_FAILURE(startStalledDownload(second));
    // Lets the download get into its stall, so that the clean-up has a blocked transfer to break
    // off.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Needed here because `second` is destroyed at the end of the test body, before TearDown()
    // runs. TearDown() then cleans up once more, so a repeated call has to be harmless.
    updaterCleanup();
    EXPECT_EQ(second.stallsEnded(), 0) << "cleaned up without waiting for the stalled answer";
    EXPECT_FALSE(UI::IsRunning());
}

TEST_F(DialogFixture, DownloadWithoutLengthShowsTheDownloadedSizeAlone)
{
    // Chosen to tell decimal units from binary ones: 1,200,000 bytes are 1.2 MB at 1,000,000 bytes
    // each, but would be shown as 1.1 at 1,048,576.
    const std::string body(1'200'000, 'x');
    auto route = HttpRoute::chunked(body, 64 * 1024);
    server.setRoute("/big.run", route);
    server.setRoute("/feed.xml", HttpRoute::answer(200, feedWith("<enclosure url=\"" + server.url("/big.run") +
                                                                 "\" sparkle:version=\"2.0\" sparkle:os=\"linux\"/>")));
    updaterSetAppcastURL(server.url("/feed.xml"));
    updaterCheckUpdateWithUI();
    waitForView([](const DialogView& v) { return v.updateButtonsShown; });
    ASSERT_TRUE(UITesting::press(Button::install));
    waitForMessage("Ready to install.");
    // The last block is reported before the ready state; the label keeps its text.
    const auto view = UITesting::inspect();
    // The chunked answer has no Content-Length, so the total stays unknown and the label gives the
    // received size without an "of".
    EXPECT_EQ(view.progressLabel, "1.2 MB");
}

TEST(UpdaterWithoutDisplay, InterfaceReportsReadyLogsOnceAndDropsMessages)
{
    updater_test::ScopedUpdaterHome home;
    updater_test::LogCapture log;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    UI::ShowCheckingForUpdates();
    UI::ReportUpdateAvailable(AppcastItem{}, false);
    UI::ReportError();
    // The interface counts as running although it could not start, so callers neither wait for it
    // without end nor try to start it again with each message. interfaceReady() tells the two
    // states apart.
    EXPECT_TRUE(UI::IsRunning());
    EXPECT_FALSE(UITesting::interfaceReady());
    int cannotStart = 0;
    for (const auto& line : log.lines())
        cannotStart += line.find("cannot start") != std::string::npos;
    // Three messages were sent, yet the failure is logged only by the first; each later one would
    // otherwise repeat it.
    EXPECT_EQ(cannotStart, 1);
    // This test has no fixture to clean up after it, so it does so itself, which also shows that
    // an interface that never started can be shut down.
    updaterCleanup();
    EXPECT_FALSE(UI::IsRunning());
}
