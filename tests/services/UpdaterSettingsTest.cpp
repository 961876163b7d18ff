// The update checker's settings file: user values over system ones, typed reads, atomic rewrites.
#include "services/updater/UpdaterSettings.h"
#include "services/updater/Updater.h"
#include "services/updater/UpdaterThread.h"
#include "tests/services/UpdaterTestSupport.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/SocketListeners.h"
#include "tests/support/SpawnedProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace updater;

// Both the relative path and the absolute one are pinned down, since a change to either would make
// existing settings files go unread. The home object comes first in this test and the others, so
// that the paths asked for afterwards are those of the test's own folders.
TEST(UpdaterSettings, FileLivesUnderTheCompanyAndProductFolders)
{
    updater_test::ScopedUpdaterHome home;
    EXPECT_EQ(UpdaterSettings::RelativePath(), "Halvane/Tamsor/Updater.conf");
    EXPECT_EQ(UpdaterSettings::UserFilePath(), home.userFile().getFullPathName().toStdString());
}

TEST(UpdaterSettings, UserValuesWinAndMissingOnesFallBackToTheSystemFile)
{
    updater_test::ScopedUpdaterHome home;
    // With neither file written there is nothing to fall back to, and the read gives an empty
    // optional, not an error.
    EXPECT_FALSE(UpdaterSettings::ReadValue("CheckForUpdates"));
    home.writeSystemFile("CheckForUpdates=1\nUpdateInterval=600\n");
    home.writeUserFile("UpdateInterval=30\n");
    // CheckForUpdates stands only in the system file, so its 1 comes through. UpdateInterval
    // stands in both, and the user's 30 hides the system's 600.
    EXPECT_EQ(UpdaterSettings::ReadBool("CheckForUpdates"), std::optional<bool>(true));
    EXPECT_EQ(UpdaterSettings::ReadInt("UpdateInterval"), std::optional<int>(30));

    // Writes go to the user's file only.
    UpdaterSettings::WriteBool("CheckForUpdates", false);
    // The user's file now holds a false value of its own. A present false must still win over the
    // system's true, so "present" and "true" may not be confused in the lookup.
    EXPECT_EQ(UpdaterSettings::ReadBool("CheckForUpdates"), std::optional<bool>(false));
    EXPECT_EQ(home.systemFile().loadFileAsString().toStdString(), "CheckForUpdates=1\nUpdateInterval=600\n");
    // Deleting the user's value uncovers the system one.
    UpdaterSettings::DeleteValue("CheckForUpdates");
    EXPECT_EQ(UpdaterSettings::ReadBool("CheckForUpdates"), std::optional<bool>(true));
}

TEST(UpdaterSettings, TypedReadsTreatTextsThatDoNotParseAsAbsent)
{
    updater_test::ScopedUpdaterHome home;
    // One file holds every odd form at once, so a line that gives no setting, such as "noequals"
    // or "=x", must not stop the reading of the lines after it, down to "f".
    home.writeUserFile("a=yes\nb=12x\nc=-5\nd=9223372036854775807\ne=\nnoequals\n=x\r\nf=1\r\n");
    EXPECT_FALSE(UpdaterSettings::ReadBool("a"));
    EXPECT_EQ(UpdaterSettings::ReadInt("b"), std::optional<int>(12)); // a stream reads the leading number
    EXPECT_EQ(UpdaterSettings::ReadInt("c"), std::optional<int>(-5));
    // The largest 64-bit value has to survive exactly; a read through a narrower integer or a
    // double would change it.
    EXPECT_EQ(UpdaterSettings::ReadTime("d"), std::optional<std::int64_t>(INT64_MAX));
    EXPECT_FALSE(UpdaterSettings::ReadInt("e"));
    // An empty text is a present value for the untyped read, although the typed read of the same
    // line above finds no number and reports it absent.
    EXPECT_EQ(UpdaterSettings::ReadValue("e"), std::optional<std::string>(""));
    EXPECT_FALSE(UpdaterSettings::ReadValue("noequals"));
    EXPECT_EQ(UpdaterSettings::ReadBool("f"), std::optional<bool>(true)); // CR LF lines
}

TEST(UpdaterSettings, OverlongValueFailsTheRead)
{
    updater_test::ScopedUpdaterHome home;
    // The bound is tried on both sides: 1023 characters are read whole, 1024 are refused. Both
    // lines share a file, so an overlong value fails only the read that asks for it.
    home.writeUserFile("ok=" + std::string(1023, 'x') + "\nlong=" + std::string(1024, 'x') + "\n");
    EXPECT_EQ(UpdaterSettings::ReadValue("ok")->size(), 1023u);
    try
    {
        UpdaterSettings::ReadValue("long");
        FAIL() << "an overlong value was read";
    }
    catch (const std::exception& error)
    {
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the message begins with this text. What follows it may vary.
        EXPECT_EQ(std::string(error.what()).rfind("Cannot read settings from registry", 0), 0u) << error.what();
    }
}

TEST(UpdaterSettings, FileLargerThanTheBoundIsNotReadNorRewritten)
{
    updater_test::ScopedUpdaterHome home;
    // 64 KiB exactly still reads; one byte more is refused for reading and writing alike.
    std::string text = "CheckForUpdates=1\n";
    // The 9 are the 8 characters of "padding=" and the line feed. With the 18 characters of the
    // first line this gives 18 + 8 + 65509 + 1 = 65536. The padding is far longer than a readable
    // value, which does no harm because nobody asks for it.
    text += "padding=" + std::string(64 * 1024 - text.size() - 9, 'p') + "\n";
    ASSERT_EQ(text.size(), 64u * 1024);
    home.writeUserFile(text);
    EXPECT_EQ(UpdaterSettings::ReadBool("CheckForUpdates"), std::optional<bool>(true));

    home.writeUserFile(text + "x");
    // Each kind of access is paired with the start of its own error message. A rewrite has to
    // carry over the existing content, so a file that is too large to read must stop a write or a
    // delete as well.
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* message;
    } calls[] = {
        {"read", [] { UpdaterSettings::ReadValue("CheckForUpdates"); }, "Cannot read settings from registry"},
        {"write", [] { UpdaterSettings::WriteBool("CheckForUpdates", false); }, "Cannot write settings to registry"},
        {"delete", [] { UpdaterSettings::DeleteValue("CheckForUpdates"); }, "Cannot delete settings from registry"},
    };
    for (const auto& c : calls)
    {
        try
        {
            c.call();
            // A non-fatal failure, so that the remaining kinds of access are still tried.
            ADD_FAILURE() << c.what << ": an oversized file was used";
        }
        catch (const std::exception& error)
        {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
    // The loop above already demands that this read throws; here only the reason is looked at,
    // which must name the system's "file too large" error.
    try
    {
        UpdaterSettings::ReadValue("CheckForUpdates");
    }
    catch (const std::exception& error)
    {
        EXPECT_NE(std::string(error.what()).find(std::strerror(EFBIG)), std::string::npos) << error.what();
    }
    // 65537 bytes, so neither the refused write nor the refused delete cut the file short or
    // replaced it.
    EXPECT_EQ(home.userFile().getSize(), 64 * 1024 + 1) << "the file is left as it was";
}

TEST(UpdaterSettings, RewriteKeepsOtherValuesAndLeavesNoTemporaryFiles)
{
    updater_test::ScopedUpdaterHome home;
    // The explicit types choose between the integer and the string form of WriteValue.
    UpdaterSettings::WriteValue("LastCheckTime", std::int64_t(1700000000));
    UpdaterSettings::WriteValue("SkipThisVersion", std::string("2.0 beta"));
    UpdaterSettings::WriteValue("LastCheckTime", std::int64_t(1800000000));
    // The second write of LastCheckTime replaces the value in its first place; it neither adds a
    // duplicate line nor moves the setting to the end.
    EXPECT_EQ(home.userFileText(), "LastCheckTime=1800000000\nSkipThisVersion=2.0 beta\n");
    UpdaterSettings::DeleteValue("LastCheckTime");
    // Deleting a name that is not in the file is no error and changes nothing.
    UpdaterSettings::DeleteValue("NotThere");
    EXPECT_EQ(home.userFileText(), "SkipThisVersion=2.0 beta\n");
    // The file and the lock file that writers take turns on.
    juce::StringArray left;
    // Folders are listed as well as files, so whatever a rewrite leaves behind shows up as an
    // extra name. The list is sorted before the comparison because a folder listing has no
    // promised order.
    for (const auto& file :
         home.userFile().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false))
        left.add(file.getFileName());
    left.sort(false);
    EXPECT_EQ(left, juce::StringArray("Updater.conf", "Updater.conf.lock"));
}

TEST(UpdaterSettings, LinesThatAreNoSettingStayInTheirPlaceThroughRewrites)
{
    // Written and read as bytes: the framework's strings would turn the Latin-1 byte into U+FFFD.
    const auto bytesOf = [](const juce::File& file)
    {
        // An empty block may have no data pointer, and a string must not be built from null, hence
        // the separate empty case.
        juce::MemoryBlock data;
        file.loadFileAsData(data);
        return data.getSize() == 0 ? std::string() : std::string((const char*)data.getData(), data.getSize());
    };
    // Each case gives the exact bytes before and after one change. A removed line goes together
    // with its own CR LF while the other lines keep the endings they had. In the last case a line
    // feed has to be put in first, or the new setting would join the comment as "# lasta=1".
    const struct
    {
        const char* what;
        std::string before;
        std::function<void()> change;
        std::string after;
    } cases[] = {
        {"a comment before a changed value", "# checked by hand\nLastCheckTime=1\nSkipThisVersion=2.0\n",
         [] { UpdaterSettings::WriteValue("LastCheckTime", std::int64_t(5)); },
         "# checked by hand\nLastCheckTime=5\nSkipThisVersion=2.0\n"},
        {"a Latin-1 line before an added value", "DownloadFolder=/home/voil\xe0\nCheckForUpdates=1\n",
         [] { UpdaterSettings::WriteBool("AutoDownload", true); },
         "DownloadFolder=/home/voil\xe0\nCheckForUpdates=1\nAutoDownload=1\n"},
        {"CR LF lines and lines without a name around a removed value",
         "; note\r\nLastCheckTime=1\r\n=x\nnoequals\nCheckForUpdates=1\r\n",
         [] { UpdaterSettings::DeleteValue("LastCheckTime"); }, "; note\r\n=x\nnoequals\nCheckForUpdates=1\r\n"},
        {"a last line without its line feed", "# last", [] { UpdaterSettings::WriteValue("a", std::string("1")); },
         "# last\na=1\n"},
    };
    for (const auto& c : cases)
    {
        updater_test::ScopedUpdaterHome home;
        // The file is planted before any setting is written, so its folder has to be made by hand.
        home.userFile().getParentDirectory().createDirectory();
        ASSERT_TRUE(home.userFile().replaceWithData(c.before.data(), c.before.size())) << c.what;
        c.change();
        EXPECT_EQ(bytesOf(home.userFile()), c.after) << c.what;
    }
    // What is kept is still no setting.
    updater_test::ScopedUpdaterHome home;
    home.userFile().getParentDirectory().createDirectory();
    const std::string latin1 = "DownloadFolder=/home/voil\xe0\n";
    ASSERT_TRUE(home.userFile().replaceWithData(latin1.data(), latin1.size()));
    UpdaterSettings::WriteBool("CheckForUpdates", true);
    // The byte 0xE0 starts a three-byte UTF-8 sequence that the end of the line cuts off, so the
    // value is not valid text. The line is carried through rewrites but reads as absent.
    EXPECT_FALSE(UpdaterSettings::ReadValue("DownloadFolder"));
}

// A write reads the whole file, changes one value and puts the whole file back. If two processes
// overlapped without taking turns, the later one would put back a copy that lacks the other's
// newest value.
TEST(UpdaterSettings, TwoProcessesWritingAtOnceKeepEachOthersValues)
{
    updater_test::ScopedUpdaterHome home;
    UpdaterSettings::WriteValue("Before", std::string("kept"));
    // The start signal: both writers get this path, and the file appears only after both have been
    // started, so that their writes overlap instead of running one after the other.
    const juce::File start = home.root.file("start");
    constexpr int count = 150;
    std::vector<std::unique_ptr<test_support::SpawnedProcess>> writers;
    for (const char* prefix : {"First", "Second"})
    {
        writers.push_back(std::make_unique<test_support::SpawnedProcess>(
            std::vector<std::string>{TAMSOR_SETTINGS_WRITER, prefix, std::to_string(count),
                                     start.getFullPathName().toStdString()},
            std::vector<std::string>{}, home.root.file(std::string(prefix) + ".out"), true));
        ASSERT_TRUE(writers.back()->started());
    }
    ASSERT_TRUE(start.replaceWithText("go"));
    for (auto& writer : writers)
    {
        const auto end = writer->waitForEnd(120000);
        EXPECT_TRUE(end.finished);
        EXPECT_EQ(end.exitCode, 0) << end.output;
    }

    // Counted rather than expected one by one, so that a loss gives one failure with its extent
    // instead of up to 300. First0 must be 0, and so on up to Second149, which must be 149.
    int missing = 0;
    for (const char* prefix : {"First", "Second"})
        for (int i = 0; i < count; ++i)
            missing += UpdaterSettings::ReadInt(prefix + std::to_string(i)) == std::optional<int>(i) ? 0 : 1;
    EXPECT_EQ(missing, 0) << "values lost between the two processes";
    // This value belongs to neither writer and must survive all their rewrites.
    EXPECT_EQ(UpdaterSettings::ReadValue("Before"), std::optional<std::string>("kept"));
}

TEST(UpdaterSettings, BadNamesAndUnwritableFoldersFailTheWrite)
{
    updater_test::ScopedUpdaterHome home;
    // None of these names could be read back: written out, "a\nb" would become a line "a" and a
    // setting "b".
    for (const std::string name : {"", "a=b", "a\nb"})
        EXPECT_THROW(UpdaterSettings::WriteValue(name, std::string("1")), std::runtime_error) << name;
    // A line feed in a value would let one write add a second setting, here Injected. The read
    // after it shows that nothing of the refused value reached the file.
    EXPECT_THROW(UpdaterSettings::WriteValue("a", std::string("1\nInjected=1")), std::runtime_error);
    EXPECT_FALSE(UpdaterSettings::ReadValue("Injected"));

    // A file where the folder should be.
    home.userFile().getParentDirectory().getParentDirectory().createDirectory();
    // A plain file in the folder's place blocks the write for every user, whereas removed
    // permissions would not stop root.
    home.userFile().getParentDirectory().replaceWithText("not a folder");
    try
    {
        UpdaterSettings::WriteBool("DidRunOnce", true);
        FAIL() << "the write succeeded";
    }
    catch (const std::exception& error)
    {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot write settings to registry: ", 0), 0u) << error.what();
    }
}

namespace
{
/** Stores "DidRunOnce" on an update checker thread of its own, as the checks store their values. */
class SettingWriterThread : public updater::Thread
{
public:
    SettingWriterThread() : updater::Thread("settings test") {}

protected:
    // The test keeps this object as a local variable and still calls it after the run may have
    // ended, so it must outlive its run.
    bool KeepAfterRun() const override { return true; }
    void Run() override
    {
        // Readiness is reported before the write. The write is what blocks in the test below, so
        // reporting afterwards would leave StartAndWaitReady waiting and the stop would never be
        // requested.
        NotifyReady();
        UpdaterSettings::WriteBool("DidRunOnce", true);
    }
};

/** The application's start-up thread: a framework thread that runs updaterInit. */
class StartUpThread : public juce::Thread
{
public:
    StartUpThread() : juce::Thread("CheckingforUpdateThread") {}
    void run() override { updaterInit(); }
};
} // namespace

TEST(UpdaterSettings, AWaitForAnotherProcesssLockOrLeaseEndsWhenTheThreadIsAskedToStop)
{
    struct Case
    {
        const char* what;
        // Starts the thread, asks it to stop and waits for its end, all while the lock or the
        // lease is still held.
        std::function<void()> startAndStop;
    };
    const Case cases[] = {
        {"a thread of the update checker",
         []
         {
             SettingWriterThread writer;
             writer.StartAndWaitReady();
             writer.RequestStopAndWait();
         }},
        {"the framework thread the application closes",
         []
         {
             StartUpThread startUp;
             startUp.startThread();
             // A negative timeout waits without limit, so the thread is not killed by force and
             // has to notice the request itself.
             startUp.stopThread(-1);
         }},
    };
    // The lock cases run first, because a skip for missing lease support leaves the whole test.
    for (const bool lease : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (lease ? ", a lease held on the file" : ", the lock held"));
            updater_test::ScopedUpdaterHome home;
            updater_test::LogCapture log;
            home.userFile().getParentDirectory().createDirectory();
            int held = -1;
            std::unique_ptr<test_support::LeaseHolder> holder;
            // Releases whichever obstacle this round set up, so the check below need not know
            // which one it is.
            std::function<void()> letGo;
            if (lease)
            {
                // A file-sync program that does not let go of the file when asked.
                ASSERT_TRUE(home.userFile().replaceWithText("UpdateInterval=5\n"));
                // A write lease makes another process's open of the file wait until the holder
                // gives it up or the kernel's time for that runs out, so here it is the opening of
                // the settings file that blocks, not the lock.
                holder = std::make_unique<test_support::LeaseHolder>(home.userFile(), F_WRLCK,
                                                                     test_support::LeaseHolder::untilTold);
                if (!holder->held)
                    GTEST_SKIP() << "this file system or process cannot take leases";
                letGo = [&] { holder->letGo(); };
            }
            else
            {
                // Another process's writer holds the lock (an open file of its own, which flock tells apart).
                const auto lockPath = home.userFile().getFullPathName().toStdString() + ".lock";
                held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_EQ(::flock(held, LOCK_EX), 0);
                letGo = [&] { ::flock(held, LOCK_UN); };
            }
            EXPECT_TRUE(test_support::returnsUnreleased(c.startAndStop, letGo));
            if (holder != nullptr)
            {
                // The lease has to be gone before the read further down opens the file, or that
                // read would have to wait too.
                holder->letGo();
                EXPECT_EQ(holder->end(), 0);
            }
            // Stopped while it waited: a stop is no failure to log, and nothing was written.
            EXPECT_EQ(log.lines(), std::vector<std::string>{});
            EXPECT_FALSE(UpdaterSettings::ReadValue("DidRunOnce"));
            if (held >= 0)
                ::close(held);
        }
}

// Something other than a usable lock file is planted where writers expect one. Settings must still
// be written, by replacing the object or, where that would destroy content, by locking the folder.
TEST(UpdaterSettings, AnOddLockFileIsToldOnceAndStopsNoWrite)
{
    struct Case
    {
        const char* what;
        std::function<bool(const juce::File& lock)> plant; ///< false: cannot be planted here
        // False only for the folder with a file in it, which cannot be removed without losing that
        // file.
        bool replaced;
    };
    const Case cases[] = {
        {"a link to a file",
         [](const juce::File& lock)
         {
             // The link target is relative to the lock's own folder. Its text is compared at the
             // end, which would reveal a write that followed the link.
             return lock.getSiblingFile("elsewhere").replaceWithText("kept") &&
                    ::symlink("elsewhere", lock.getFullPathName().toRawUTF8()) == 0;
         },
         true},
        {"a dangling link",
         [](const juce::File& lock) { return ::symlink("missing", lock.getFullPathName().toRawUTF8()) == 0; }, true},
        {"an empty folder", [](const juce::File& lock) { return lock.createDirectory().wasOk(); }, true},
        {"a folder with a file in it",
         [](const juce::File& lock)
         { return lock.createDirectory().wasOk() && lock.getChildFile("inside").replaceWithText("kept"); },
         false},
        {"a file of another user",
         [](const juce::File& lock)
         {
             uid_t uid = 0;
             gid_t gid = 0;
             // Only root can give a file away.
             return ::geteuid() == 0 && test_support::nobodyUser(uid, gid) && lock.replaceWithText("") &&
                    ::chown(lock.getFullPathName().toRawUTF8(), uid, gid) == 0;
         },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        updater_test::ScopedUpdaterHome home;
        updater_test::LogCapture log;
        home.userFile().getParentDirectory().createDirectory();
        const auto lock = home.userFile().getSiblingFile("Updater.conf.lock");
        if (!c.plant(lock))
            continue;

        updaterInit(); // the first run is recorded, so that the next one asks
        EXPECT_EQ(UpdaterSettings::ReadBool("DidRunOnce"), std::optional<bool>(true));
        UpdaterSettings::WriteValue("LastCheckTime", std::int64_t(5));
        UpdaterSettings::DeleteValue("LastCheckTime");
        // Three changes have gone through by now: the first-run mark, LastCheckTime written and
        // LastCheckTime removed. Only the mark is left.
        EXPECT_EQ(home.userFileText(), "DidRunOnce=1\n");

        const auto lines = log.lines();
        // Fatal on a mismatch, because the checks below use the first line.
        ASSERT_EQ(lines.size(), 1u) << "told once, whatever the number of writes";
        EXPECT_NE(lines[0].find(lock.getFullPathName().toStdString()), std::string::npos) << lines[0];
        struct stat info;
        // The object itself is examined without following links; otherwise a surviving link to a
        // regular file would pass for a new lock file.
        ASSERT_EQ(::lstat(lock.getFullPathName().toRawUTF8(), &info), 0);
        if (c.replaced)
        {
            EXPECT_NE(lines[0].find("replaced by a new one"), std::string::npos) << lines[0];
            EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) << "not replaced by a lock file of ours";
        }
        else
        {
            EXPECT_NE(lines[0].find("the settings folder is locked instead"), std::string::npos) << lines[0];
            // The fallback must leave the folder and its content untouched.
            EXPECT_EQ(lock.getChildFile("inside").loadFileAsString(), "kept");
        }
        // Only the case of a link to a file creates this sibling, so the others pass by here.
        if (lock.getSiblingFile("elsewhere").exists())
        {
            EXPECT_EQ(lock.getSiblingFile("elsewhere").loadFileAsString(), "kept") << "written through the link";
        }
    }
}
