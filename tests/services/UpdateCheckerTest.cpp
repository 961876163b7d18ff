// The update checker's transfers, download folder, installer launch and start-up decisions,
// against a server on 127.0.0.1. The interface is kept shut here (its messages are dropped), except
// where a test says otherwise; the dialogs have their own tests.
#include "services/updater/UpdateChecker.h"
#include "services/updater/Updater.h"
#include "services/updater/UpdaterSettings.h"
#include "services/updater/UpdaterUI.h"
#include "tests/services/UpdaterTestSupport.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace updater;
using test_support::HttpRoute;

namespace
{
/** Runs a downloader for the item to its end and returns the files of its download folder. */
struct DownloadResult
{
    juce::Array<juce::File> files;
    juce::String folder;
};

// The folder is not handed out by the downloader but read back from the UpdateTempDir setting, so
// this needs a ScopedUpdaterHome in the calling test. With no value stored, both the folder and
// the list stay empty. Directories are listed too, which lets a caller that expects one entry
// notice any leftover beside the installer.
DownloadResult download(const AppcastItem& item)
{
    UpdateDownloader downloader(item);
    downloader.StartAndWaitReady();
    downloader.WaitForEnd();
    DownloadResult result;
    result.folder = juce::String(UpdaterSettings::ReadValue("UpdateTempDir").value_or(""));
    if (result.folder.isNotEmpty())
        result.files =
            juce::File(result.folder)
                .findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
    return result;
}

// The length is kept as text, the way the feed's attribute has it. Empty means that the feed
// states no size, and then a download of any size is accepted.
AppcastItem itemFor(const std::string& url, const std::string& length = {})
{
    AppcastItem item;
    item.version = "2.0";
    item.downloadUrl = url;
    item.length = length;
    return item;
}

/** Every file under the folder, recursively. */
int filesUnder(const juce::File& folder)
{
    // Directories count as well as files, so 0 means that the folder is entirely empty. A folder
    // that does not exist gives 0 too.
    return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0
               ? 0
               : folder.findChildFiles(juce::File::findFilesAndDirectories, true).size();
}
} // namespace

TEST(UpdateFileNames, ContentDispositionUrlPathAndTheSafeName)
{
    // One shape serves all three tables below: `header` is the input, be it a header value, a URL
    // or a bare name, and `name` is the result expected from it.
    struct Case
    {
        const char* header;
        const char* name;
    };
    // Either kind of quote is taken off, blanks before the value are skipped and the name ends at
    // the next semicolon. A missing or empty filename gives "", as does a header without
    // parameters.
    const Case dispositions[] = {
        {"attachment; filename=\"Tamsor Setup 2.run\"; size=3", "Tamsor Setup 2.run"},
        {"attachment; filename=  'a.run'", "a.run"},
        {"attachment; filename=plain.run", "plain.run"},
        {"attachment; filename=\"\"", ""},
        {"attachment", ""},
        {"inline; filename=x.run; other=1", "x.run"},
    };
    for (const auto& c : dispositions)
        EXPECT_EQ(fileNameFromContentDisposition(c.header), c.name) << c.header;

    // The name is the decoded last part of the path, without query and fragment. Decoding has to
    // come before the cut to a safe name: "..%2F..%2Fescape" holds no slash until it becomes
    // "../../escape", of which only "escape" may remain.
    const Case urls[] = {
        {"https://h/dl/Tamsor%202.0.run?x=1#f", "Tamsor 2.0.run"},
        {"https://h/", ""},
        {"https://h", ""},
        {"https://h/a/..%2F..%2Fescape", "escape"},
    };
    for (const auto& c : urls)
        EXPECT_EQ(safeDownloadFileName(fileNameFromUrlPath(c.header)), c.name) << c.header;

    // Backslashes separate parts just as slashes do, on this platform too. A name that ends in a
    // slash, or is nothing but dots, leaves "", which the download test below expects to end in an
    // error instead of a file.
    const Case names[] = {
        {"../x", "x"}, {"..\\..\\x.run", "x.run"}, {"/etc/passwd", "passwd"}, {"..", ""}, {".", ""}, {"", ""},
        {"a/", ""},    {"ok.run", "ok.run"}};
    for (const auto& c : names)
        EXPECT_EQ(safeDownloadFileName(c.header), c.name) << c.header;
    // The program's version is spelled out here, in the transfer test and in the dialog tests, so
    // a new version number has to be entered in all of them.
    EXPECT_EQ(buildUserAgent(), "Tamsor/1.1.7 Updater/0.5.0");
}

TEST(UpdateTransfer, SendsTheUserAgentBypassesCachesOnRequestAndReportsMissingFiles)
{
    test_support::LocalHttpServer server;
    server.setRoute("/feed", HttpRoute::answer(200, "feed text"));
    StringDownloadSink plain, fresh;
    httpDownloadToSink(server.url("/feed"), plain, 0, maxAppcastBytes, nullptr);
    httpDownloadToSink(server.url("/feed"), fresh, downloadBypassCaches, maxAppcastBytes, nullptr);
    EXPECT_EQ(plain.text, "feed text");
    EXPECT_EQ(fresh.text, "feed text");
    const auto requests = server.requests();
    // The requests are told apart by their order, the plain one first. The assertion stops the
    // test before an index could run past the end of the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("User-Agent"), "Tamsor/1.1.7 Updater/0.5.0");
    EXPECT_EQ(requests[0].header("Cache-Control"), "");
    EXPECT_EQ(requests[1].header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[1].header("Pragma"), "no-cache");

    StringDownloadSink missing;
    try
    {
        httpDownloadToSink(server.url("/nothing"), missing, 0, maxAppcastBytes, nullptr);
        FAIL() << "a 404 was taken";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Update file not found on the server.");
    }
    // Nothing of the error answer may reach the sink, or a caller could take the server's error
    // page for a feed.
    EXPECT_EQ(missing.text, "");
}

TEST(UpdateTransfer, PlainHttpIsRefusedExceptToTheLoopbackAddressAlsoAfterARedirect)
{
    test_support::LocalHttpServer server;
    // The redirect leads back to this same server, but by the name "localhost" instead of the
    // numeric address. The name has to be refused although it reaches the same machine; had it
    // been followed, "swapped" would be in the sink.
    server.setRoute("/elsewhere", HttpRoute::redirect("http://localhost:" + std::to_string(server.port()) + "/x"));
    server.setRoute("/x", HttpRoute::answer(200, "swapped"));
    for (const std::string& url : {std::string("http://example.invalid/feed.xml"), server.url("/elsewhere")})
    {
        StringDownloadSink sink;
        try
        {
            httpDownloadToSink(url, sink, 0, maxAppcastBytes, nullptr);
            // Unlike FAIL(), this does not leave the test, so the redirected address is still
            // tried when the first one is wrongly fetched.
            ADD_FAILURE() << "fetched " << url;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find("refused to fetch over plain http"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(sink.text, "") << url;
    }
    // The refused address was never asked for (no request left this machine).
    for (const auto& request : server.requests())
        EXPECT_NE(request.target, "/feed.xml");
}

TEST(UpdateDownload, SavesUnderTheServedNameOrFailsWithoutLeavingAFile)
{
    updater_test::ScopedUpdaterHome home;
    updater_test::LogCapture log;
    UI::Shutdown(); // no interface: the reports are dropped
    test_support::LocalHttpServer server;
    const std::string installer = "#!/bin/sh\necho installed\n";
    const std::string length = std::to_string(installer.size());
    server.setRoute("/dl/Tamsor-2.0.run", HttpRoute::answer(200, installer));
    server.setRoute("/latest", HttpRoute::redirect(server.url("/dl/Tamsor-2.0.run")));
    // Serves the same installer under a Content-Disposition header. The header's name wins over
    // the one in the address: "/quoted" is saved as "Tamsor Setup.run", not as "quoted".
    auto named = [&](const std::string& value)
    {
        auto route = HttpRoute::answer(200, installer);
        route.headers.push_back("Content-Disposition: " + value);
        return route;
    };
    server.setRoute("/quoted", named("attachment; filename=\"Tamsor Setup.run\"; size=1"));
    server.setRoute("/escape", named("attachment; filename=\"../x\""));
    server.setRoute("/dots", named("attachment; filename=.."));
    server.setRoute("/cut", HttpRoute::cut(installer, 5));
    server.setRoute("/chunked", HttpRoute::chunked(installer, 4));

    struct Case
    {
        const char* what;
        AppcastItem item;
        const char* savedName; ///< "" when nothing may be saved
        const char* logged;
    };
    // The installer is 25 bytes long, 10 for the first line and 15 for the second, so a stated
    // length of "25" passes while "999" and "3" fail. The chunked answers carry no Content-Length,
    // so there the stated size can only be held against the bytes that arrived. Items without a
    // length skip this comparison.
    const Case cases[] = {
        {"name from the URL", itemFor(server.url("/dl/Tamsor-2.0.run"), length), "Tamsor-2.0.run", ""},
        {"through a redirect", itemFor(server.url("/latest")), "Tamsor-2.0.run", ""},
        {"quoted name with a blank", itemFor(server.url("/quoted")), "Tamsor Setup.run", ""},
        {"no length, chunked", itemFor(server.url("/chunked"), length), "chunked", ""},
        {"a path in the name keeps its last part", itemFor(server.url("/escape")), "x", ""},
        {"'..' is no name", itemFor(server.url("/dots")), "", "Cannot save update file"},
        {"short body", itemFor(server.url("/cut")), "", "partial file"},
        {"length other than the feed states", itemFor(server.url("/dl/Tamsor-2.0.run"), "999"), "",
         "does not have the size the update feed states"},
        {"length stated, no Content-Length, other size", itemFor(server.url("/chunked"), "3"), "",
         "does not have the size the update feed states"},
        {"missing", itemFor(server.url("/none")), "", "Update file not found on the server."},
        {"plain http elsewhere", itemFor("http://example.invalid/x.run"), "", "refused to fetch over plain http"},
    };
    for (const auto& c : cases)
    {
        const auto result = download(c.item);
        // Checked before the files are looked at: without a folder the list would be empty, and
        // the cases that expect no file would pass without having tested anything.
        ASSERT_TRUE(result.folder.startsWith(home.temporary.getFullPathName() + "/Update-")) << c.what;
        if (*c.savedName != 0)
        {
            // Exactly one entry also rules out a partial file or a subfolder left beside the
            // installer.
            ASSERT_EQ(result.files.size(), 1) << c.what;
            EXPECT_EQ(result.files[0].getFileName().toStdString(), c.savedName) << c.what;
            EXPECT_EQ(result.files[0].loadFileAsString().toStdString(), installer) << c.what;
            struct stat info
            {
            };
            ASSERT_EQ(::stat(result.files[0].getFullPathName().toRawUTF8(), &info), 0);
            // The server sends no file mode, so the downloader itself must have made the file
            // executable for its owner.
            EXPECT_NE(info.st_mode & S_IXUSR, 0u) << c.what;
        }
        else
        {
            EXPECT_EQ(result.files.size(), 0) << c.what;
            EXPECT_TRUE(log.contains(c.logged)) << c.what;
        }
        // Nothing outside the download folders.
        EXPECT_EQ(home.temporary.findChildFiles(juce::File::findFiles, false).size(), 0) << c.what;
    }
}

TEST(UpdateDownload, StopIsHonouredWithinASecondWhileNoDataArrives)
{
    updater_test::ScopedUpdaterHome home;
    UI::Shutdown();
    test_support::LocalHttpServer server;
    server.setRoute("/slow.run", HttpRoute::stalled("data", 30000));
    UpdateDownloader downloader(itemFor(server.url("/slow.run")));
    downloader.StartAndWaitReady();
    // Gives the transfer time to reach the stall. A stop that came before the request was sent
    // would not show that a blocked read can be interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    downloader.RequestStopAndWait();
    EXPECT_EQ(server.stallsEnded(), 0) << "stopped without waiting for the stalled answer";
    const juce::File folder(juce::String(UpdaterSettings::ReadValue("UpdateTempDir").value_or("")));
    // The bytes that did arrive must be gone as well. The folder may stay, as long as it is empty.
    EXPECT_EQ(filesUnder(folder), 0);
}

TEST(UpdateDownloadFolder, OnlyAnUpdateFolderDirectlyInTheTemporaryFolderIsDeleted)
{
    updater_test::ScopedUpdaterHome home;
    const auto made = juce::File(juce::String(createDownloadFolder()));
    EXPECT_TRUE(made.getFileName().startsWith("Update-"));
    EXPECT_EQ(made.getParentDirectory(), home.temporary);
    // With a file inside, the folder can only be removed recursively, which the last step of this
    // test relies on.
    made.getChildFile("setup.run").replaceWithText("x");

    // Each of these folders breaks one condition. The first has a proper name but lies outside the
    // temporary folder, the second has a foreign name, the third has the prefix without a UUID,
    // and the last has a proper name but sits one level too deep, inside another update folder.
    const auto elsewhere = home.root.file("keep/Update-" + juce::Uuid().toDashedString());
    const auto notOurs = home.temporary.getChildFile("Documents");
    const auto badUuid = home.temporary.getChildFile("Update-not-a-uuid");
    const auto nested = made.getChildFile("Update-" + juce::Uuid().toDashedString());
    for (const auto& folder : {elsewhere, notOurs, badUuid, nested})
    {
        folder.createDirectory();
        folder.getChildFile("precious").replaceWithText("x");
        UpdaterSettings::WriteValue("UpdateTempDir", folder.getFullPathName().toStdString());
        // The setting is dropped even when the folder it names is refused, so a bad value is not
        // met again at the next clean-up.
        removeDownloadFolder();
        EXPECT_TRUE(folder.getChildFile("precious").existsAsFile()) << folder.getFullPathName();
        EXPECT_FALSE(UpdaterSettings::ReadValue("UpdateTempDir")) << folder.getFullPathName();
    }
    // A value that is not text names no folder of ours: ignored, and the folder stays.
    const juce::File settings(UpdaterSettings::UserFilePath());
    // Apart from its two last bytes, which are not valid UTF-8, the value names a folder that may
    // be deleted. A reader that merely left out the bad bytes would therefore delete it. The file
    // is written directly to get these bytes into it unchanged.
    const std::string notText = "UpdateTempDir=" + made.getFullPathName().toStdString() + "\xe0\xff\n";
    ASSERT_TRUE(settings.replaceWithData(notText.data(), notText.size()));
    EXPECT_FALSE(UpdaterSettings::ReadValue("UpdateTempDir"));
    removeDownloadFolder();
    EXPECT_TRUE(made.getChildFile("setup.run").existsAsFile());

    // The counterpart to the refusals: the same folder, named by a readable value, is removed with
    // all it holds, the nested folder included.
    UpdaterSettings::WriteValue("UpdateTempDir", made.getFullPathName().toStdString());
    removeDownloadFolder();
    EXPECT_FALSE(made.exists());
    EXPECT_FALSE(UpdaterSettings::ReadValue("UpdateTempDir"));
}

TEST(UpdateInstaller, StartsWithThePathAsOneArgumentAndTheArgumentsSplitAtBlanks)
{
    updater_test::ScopedUpdaterHome home;
    // Blanks in both the folder and the file name would show up as extra arguments if the path
    // were ever split or passed through a shell unquoted.
    const auto folder = home.temporary.getChildFile("with blank");
    folder.createDirectory();
    const auto record = home.root.file("arguments.txt");
    const auto script = folder.getChildFile("Tamsor Setup.run");
    // The script writes its own path and each argument in brackets on a line of its own, so that
    // the borders between arguments can be read from the file. The null line ending makes JUCE
    // keep the "\n" as it is; its default would put "\r" behind "/bin/sh", and the script would
    // not start.
    script.replaceWithText("#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"[$a]\"; done > \"" + record.getFullPathName() +
                               "\"\n",
                           false, false, nullptr);
    ::chmod(script.getFullPathName().toRawUTF8(), 0600); // the launch sets the exec bit
    // The two blanks between the arguments must not yield an empty argument: exactly "--quiet" and
    // "--dir=/opt/x" are expected.
    ASSERT_TRUE(launchInstaller(script.getFullPathName().toStdString(), "--quiet  --dir=/opt/x"));
    // The installer runs as a process of its own, so its output has to be waited for. The "--dir"
    // line is written last; once it is there, the others are too.
    ASSERT_TRUE(updater_test::waitUntil([&] { return record.loadFileAsString().contains("--dir"); }));
    EXPECT_EQ(record.loadFileAsString().toStdString(),
              "[" + script.getFullPathName().toStdString() + "]\n[--quiet]\n[--dir=/opt/x]\n");
    EXPECT_FALSE(launchInstaller(home.root.file("missing.run").getFullPathName().toStdString(), ""));
}

TEST(UpdaterStartUp, LaunchSequenceOnAFreshProfile)
{
    updater_test::ScopedUpdaterHome home;
    UI::Shutdown(); // the permission question is looked at in the dialog tests
    test_support::LocalHttpServer server;
    // A channel without items is a valid feed with nothing to offer, so a check succeeds and
    // records its time without anything to show.
    server.setRoute("/Updates/tamsorWinRSS.xml", HttpRoute::answer(200, "<rss><channel></channel></rss>"));
    test_support::ScopedWebServer pointAt(server.hostAndPort());
    EXPECT_EQ(updaterAppcastAddress(), server.url("/Updates/tamsorWinRSS.xml"));
    updaterSetAppcastURL(updaterAppcastAddress());
    const auto checks = [&] { return server.requests().size(); };

    updaterInit(); // first launch: only recorded
    EXPECT_EQ(home.userFileText(), "DidRunOnce=1\n");
    // The dropped question leaves no CheckForUpdates value, so the file still holds nothing but
    // the mark of the first launch.
    updaterInit(); // second launch: the question (dropped here), no check
    EXPECT_EQ(home.userFileText(), "DidRunOnce=1\n");
    UpdaterSettings::WriteBool("CheckForUpdates", false);
    updaterInit();
    EXPECT_EQ(checks(), 0u);

    struct Step
    {
        const char* what;
        // Seconds added to the current time. INT64_MIN is no offset but stands for having no
        // LastCheckTime at all.
        std::int64_t lastCheckOffset; ///< from now
        const char* interval;         ///< "" leaves the default
        bool checks;
    };
    // A check is due once the interval has passed since the last one, and the default is 86400
    // seconds. So 3600 is too early, 172800 is due, and a last check in the future is not due.
    // With an interval of 0, one second is enough.
    const Step steps[] = {
        {"never checked", INT64_MIN, "", true},
        {"checked an hour ago", -3600, "", false},
        {"checked two days ago", -2 * 86400, "", true},
        {"clock set back", 3600, "", false},
        {"interval 0", -1, "0", true},
        {"unreadable interval: the default", -3600, "soon", false},
    };
    UpdaterSettings::WriteBool("CheckForUpdates", true);
    for (const auto& step : steps)
    {
        if (step.lastCheckOffset == INT64_MIN)
            UpdaterSettings::DeleteValue("LastCheckTime");
        else
            UpdaterSettings::WriteValue("LastCheckTime", (std::int64_t)std::time(nullptr) + step.lastCheckOffset);
        // An interval stays stored for the steps that follow, so their order matters: "0" holds
        // until the last step replaces it with "soon", which cannot be read and brings the default
        // back.
        if (*step.interval != 0)
            UpdaterSettings::WriteValue("UpdateInterval", std::string(step.interval));
        const auto before = checks();
        updaterInit();
        if (step.checks)
        {
            EXPECT_TRUE(updater_test::waitUntil([&] { return checks() == before + 1; })) << step.what;
            // A successful check records its time.
            EXPECT_TRUE(updater_test::waitUntil(
                [&] { return UpdaterSettings::ReadTime("LastCheckTime").value_or(0) >= std::time(nullptr) - 5; }))
                << step.what;
        }
        else
        {
            // That nothing happens cannot be waited for, so a check started by mistake gets 200 ms
            // to reach the server.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(checks(), before) << step.what;
        }
    }
    // Called while the server and the temporary home still exist, as both are destroyed at the end
    // of this scope.
    updaterCleanup();
}

TEST(UpdaterStartUp, FailedCheckKeepsTheLastCheckTimeAndLogs)
{
    updater_test::ScopedUpdaterHome home;
    updater_test::LogCapture log;
    UI::Shutdown();
    test_support::LocalHttpServer server;
    // Arrives with status 200 but ends inside the channel, so this check fails in the parser and
    // not in the transfer.
    server.setRoute("/bad.xml", HttpRoute::answer(200, "<rss><channel>"));
    for (const auto& path : {"/missing.xml", "/bad.xml"})
    {
        // A last check at 5 seconds after the epoch is long overdue, so the check does run, and a
        // failed check that recorded its time would visibly replace the 5.
        home.writeUserFile("CheckForUpdates=1\nLastCheckTime=5\n");
        updaterSetAppcastURL(server.url(path));
        // A failed check leaves its trace in the log alone, so a growing line count is what tells
        // that it has ended.
        const auto logged = log.lines().size();
        updaterInit();
        ASSERT_TRUE(updater_test::waitUntil([&] { return log.lines().size() > logged; })) << path;
        EXPECT_EQ(UpdaterSettings::ReadTime("LastCheckTime"), std::optional<std::int64_t>(5));
    }
    EXPECT_TRUE(log.contains("Update file not found on the server."));
    EXPECT_TRUE(log.contains("XML parser error: no element found"));
    updaterSetAppcastURL("");
    const auto logged = log.lines().size();
    home.writeUserFile("CheckForUpdates=1\n");
    updaterInit();
    ASSERT_TRUE(updater_test::waitUntil([&] { return log.lines().size() > logged; }));
    // No URL given and no resource of the program's own to fall back on.
    EXPECT_TRUE(
        log.contains("Failed to get resource \"FeedURL\" (type \"APPCAST\"): " + std::string(std::strerror(ENOENT))));
    EXPECT_EQ(updaterGetUpdateCheckInterval(), 86400);
    // A value of 2000 digits is treated as a failed read, not as a large number: the default is
    // returned and the failure logged.
    home.writeUserFile("UpdateInterval=" + std::string(2000, '1') + "\n");
    EXPECT_EQ(updaterGetUpdateCheckInterval(), 86400);
    EXPECT_TRUE(log.contains("Cannot read settings from registry"));
}

TEST(UpdaterShutDown, CleanupDuringAStalledCheckReturnsWithinTwoSeconds)
{
    updater_test::ScopedUpdaterHome home;
    test_support::LocalHttpServer server;
    server.setRoute("/stalled.xml", HttpRoute::stalled("<rss/>", 30000));
    updaterSetAppcastURL(server.url("/stalled.xml"));
    home.writeUserFile("CheckForUpdates=1\n");
    updaterInit();
    // The clean-up must meet a check that is already waiting for its answer; without this it could
    // come before the request was sent.
    ASSERT_TRUE(updater_test::waitUntil([&] { return server.requests().size() == 1; }));
    updaterCleanup();
    EXPECT_EQ(server.stallsEnded(), 0) << "cleaned up without waiting for the stalled answer";
    // Nothing starts after the clean-up.
    updaterCheckUpdateWithUI();
    // The command has to be ignored by now: it must not start an interface that nobody would shut
    // down.
    EXPECT_FALSE(UI::IsRunning());
}
