// The single-instance socket talks only to a listener of this user that takes the connection in
// time, takes lines only from this user, and lives in a folder no other user can enter.
#include "platform/SingleInstanceChannel.h"
#include "platform/UnixSocket.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SocketListeners.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The single-instance socket of "ProbeApp" in a runtime folder of the test's own. */
struct ProbeRuntime
{
    test_support::TempFolder runtime;
    test_support::ScopedEnvironment environment{"XDG_RUNTIME_DIR", runtime.folder.getFullPathName().toRawUTF8()};
    std::string socketPath() const
    {
        return platform::SingleInstanceChannel::socketFileFor("ProbeApp").getFullPathName().toStdString();
    }
};

bool ownedByNobody(const std::string& path)
{
    uid_t uid = 0;
    gid_t gid = 0;
    struct stat info;
    return test_support::nobodyUser(uid, gid) && lstat(path.c_str(), &info) == 0 && info.st_uid == uid;
}

/** The lines an instance was handed, in the order they came. */
struct ReceivedLines
{
    std::mutex lock;
    std::condition_variable arrived;
    juce::StringArray lines;

    std::function<void(const juce::String&)> handler()
    {
        return [this](const juce::String& line)
        {
            std::lock_guard<std::mutex> hold(lock);
            lines.add(line);
            arrived.notify_all();
        };
    }
    bool waitForCount(int count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::seconds(30), [&] { return lines.size() >= count; });
    }
};
} // namespace

TEST(UserSockets, AListenerWithAFullQueueIsNotWaitedForWithoutEnd)
{
    ProbeRuntime probe;
    test_support::FullQueueListener busy(probe.socketPath(), SOCK_STREAM);
    ASSERT_TRUE(busy.full());

    bool handedOver = true;
    EXPECT_TRUE(test_support::returnsUnreleased(
        [&] { handedOver = platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/a.jpg", 200); },
        [&] { busy.close(); }))
        << "the hand-over waited for the full queue";
    EXPECT_FALSE(handedOver);

    // A new instance takes the busy listener for a live one: it neither waits for it nor takes its path.
    bool listening = true;
    platform::SingleInstanceChannel second("ProbeApp");
    EXPECT_TRUE(test_support::returnsUnreleased([&] { listening = second.listen([](const juce::String&) {}); },
                                                [&] { busy.close(); }))
        << "the new instance waited for the full queue";
    EXPECT_FALSE(listening);
    EXPECT_TRUE(platform::isOwnSocketFile(juce::File(probe.socketPath())));
}

TEST(UserSockets, ASocketOrAListenerOfAnotherUserIsNeverUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making files and processes of another user needs root";
    using Foreign = test_support::OtherUserListener::Foreign;
    for (const auto what : {Foreign::socketFile, Foreign::process})
    {
        SCOPED_TRACE(what == Foreign::socketFile ? "socket file of another user" : "listener of another user");
        ProbeRuntime probe;
        test_support::OtherUserListener other(probe.socketPath(), SOCK_STREAM, what);
        ASSERT_TRUE(other.ready());
        EXPECT_FALSE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/a.jpg"));
        EXPECT_EQ(other.messagesTaken(), 0) << "the line reached another user's program";
        EXPECT_LT(platform::connectUnixSocket(juce::File(probe.socketPath()), SOCK_STREAM, 1000), 0);
        EXPECT_EQ(errno, EPERM);
    }

    // A socket of another user is not taken over as a stale one, even when nobody listens on it.
    ProbeRuntime probe;
    {
        sockaddr_un address;
        ASSERT_TRUE(platform::unixSocketAddress(juce::File(probe.socketPath()), address));
        const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(dead);
        uid_t uid = 0;
        gid_t gid = 0;
        ASSERT_TRUE(test_support::nobodyUser(uid, gid));
        ASSERT_EQ(chown(address.sun_path, uid, gid), 0);
    }
    platform::SingleInstanceChannel instance("ProbeApp");
    EXPECT_FALSE(instance.listen([](const juce::String&) {}));
    EXPECT_TRUE(ownedByNobody(probe.socketPath())) << "another user's socket was removed";
}

TEST(UserSockets, WithoutARuntimeFolderTheSocketsLieInAPrivateFolder)
{
    const std::string tooLong = "/" + std::string(120, 'r');
    for (const char* runtime : {static_cast<const char*>(nullptr), "relative/runtime", tooLong.c_str()})
    {
        SCOPED_TRACE(runtime == nullptr ? "unset" : runtime);
        test_support::ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime);
        const auto socket = platform::SingleInstanceChannel::socketFileFor("ProbeApp");
        const auto folder = socket.getParentDirectory();
        EXPECT_EQ(folder.getParentDirectory(), juce::File("/tmp"));
        EXPECT_EQ(socket.getFileName(), "ProbeApp.socket");
        struct stat info;
        ASSERT_EQ(lstat(folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(info.st_mode & 077, 0u) << "other users can enter the socket folder";
    }
}

TEST(UserSockets, APrivateFolderIsOnlyEverOneOfOurs)
{
    const juce::String name = "tamsor-" + juce::String((juce::int64)geteuid());
    struct Case
    {
        const char* what;
        std::function<void(const juce::File& path)> plant;
        bool usable;
    };
    const Case cases[] = {
        {"missing", [](const juce::File&) {}, true},
        {"ours, open to others", [](const juce::File& path) { mkdir(path.getFullPathName().toRawUTF8(), 0777); }, true},
        {"a link to a folder of ours",
         [](const juce::File& path)
         {
             path.getSiblingFile("elsewhere").createDirectory();
             symlink("elsewhere", path.getFullPathName().toRawUTF8());
         },
         false},
        {"a file", [](const juce::File& path) { path.replaceWithText("x"); }, false},
        {"another user's folder",
         [](const juce::File& path)
         {
             uid_t uid = 0;
             gid_t gid = 0;
             mkdir(path.getFullPathName().toRawUTF8(), 0700);
             if (test_support::nobodyUser(uid, gid))
                 (void)!chown(path.getFullPathName().toRawUTF8(), uid, gid);
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's folder" && geteuid() != 0)
            continue; // only root can give a folder away
        test_support::TempFolder base;
        const auto path = base.file(name);
        c.plant(path);
        const auto folder = platform::privateFolderIn(base.folder, "tamsor");
        EXPECT_EQ(folder == path, c.usable);
        EXPECT_EQ(folder == juce::File(), !c.usable);
        struct stat info;
        ASSERT_EQ(lstat(path.getFullPathName().toRawUTF8(), &info), 0);
        if (c.usable)
        {
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        else
        {
            EXPECT_FALSE(S_ISDIR(info.st_mode) && info.st_uid == geteuid()) << "the planted path was replaced";
        }
    }
}

TEST(UserSockets, AListenerTakesNoLineFromAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a sender of another user needs root (setuid)";
    ProbeRuntime probe;
    ReceivedLines received;
    platform::SingleInstanceChannel instance("ProbeApp");
    ASSERT_TRUE(instance.listen(received.handler()));
    // Opened to every user, so that only the listener's own check can keep the other user out.
    ASSERT_EQ(chmod(probe.runtime.folder.getFullPathName().toRawUTF8(), 0711), 0);
    ASSERT_EQ(chmod(probe.socketPath().c_str(), 0777), 0);

    EXPECT_EQ(test_support::sendAsOtherUser(probe.socketPath(), "/from/nobody.jpg"),
              test_support::OtherUserSend::noReceipt);
    // The listener serves one connection after another: once our line is in, the other's was judged.
    ASSERT_TRUE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/from/us.jpg"));
    ASSERT_TRUE(received.waitForCount(1));
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_EQ(received.lines.joinIntoString("|"), "/from/us.jpg") << "a line of another user was handed on";
}
