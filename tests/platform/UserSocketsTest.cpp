// The single-instance socket talks only to a listener of this user that takes the connection in
// time, takes lines only from this user, and lives in a folder no other user can enter; of two
// instances started at the same moment exactly one listens.
#include "platform/SingleInstanceChannel.h"
#include "platform/UnixSocket.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SocketListeners.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

/** Makes `file` another user's (only root can). */
void giveToNobody(const juce::File& file)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (test_support::nobodyUser(uid, gid))
        (void)!chown(file.getFullPathName().toRawUTF8(), uid, gid);
}

/** The lines an instance was handed, in the order they came: those it acted on, once their sender
    confirmed the receipt, and those it let go, whose sender had stopped waiting. */
struct ReceivedLines
{
    std::mutex lock;
    std::condition_variable arrived;
    juce::StringArray lines;
    juce::StringArray letGo;

    platform::SingleInstanceChannel::Handler handler()
    {
        return [this](const juce::String& line) -> platform::SingleInstanceChannel::Outcome
        {
            return [this, line](bool handedOver)
            {
                std::lock_guard<std::mutex> hold(lock);
                (handedOver ? lines : letGo).add(line);
                arrived.notify_all();
            };
        };
    }
    bool waitForCount(int count, int letGoCount = 0)
    {
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::seconds(30),
                                [&] { return lines.size() >= count && letGo.size() >= letGoCount; });
    }
    /** Waits until `count` lines were either acted on or let go. */
    bool waitForOutcomes(int count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::seconds(30), [&] { return lines.size() + letGo.size() >= count; });
    }
};

/** A listener that takes every line and does nothing with it. */
platform::SingleInstanceChannel::Outcome takeAny(const juce::String&)
{
    return [](bool) {};
}

/** A listener that is ending: it takes no line. */
platform::SingleInstanceChannel::Outcome takeNone(const juce::String&)
{
    return {};
}

/** Whether `condition` came true within a generous deadline. */
bool cameTrue(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/** Two launches of "ProbeApp" in processes of their own that start together: each either listens or
    hands its line "/photo-<its index>.jpg" over. Each reports through a pipe of its own: 'L' it
    listens, 'H' its line was taken, 'X' neither, and, as the listener, 'M' for the other's line
    arriving ('W' for any other line). */
class TwoStartsTogether
{
public:
    TwoStartsTogether()
    {
        // A barrier in memory both children share: each spins until the other is there too, so that
        // neither is still waking up when the other starts.
        void* shared =
            mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        int finish[2];
        if (shared == MAP_FAILED || pipe(finish) != 0)
            return;
        arrived = new (shared) std::atomic<int>(0);
        for (int index = 0; index < 2; ++index)
        {
            int reports[2];
            if (pipe(reports) != 0)
                break;
            children[index] = fork();
            if (children[index] == 0)
            {
                ::close(finish[1]);
                ::close(reports[0]);
                start(index, *arrived, reports[1], finish[0]);
            }
            ::close(reports[1]);
            this->reports[index] = reports[0];
        }
        ::close(finish[0]);
        this->finish = finish[1];
    }

    ~TwoStartsTogether()
    {
        ::close(finish);
        for (int index = 0; index < 2; ++index)
        {
            int status = 0;
            if (children[index] > 0)
                waitpid(children[index], &status, 0);
            ::close(reports[index]);
        }
        if (arrived != nullptr)
            munmap(arrived, sizeof(std::atomic<int>));
    }

    /** Reads the reports until both have started and, when one hands over to the other, the line
        has arrived (or the children stop reporting); then each child's reports. */
    std::array<std::string, 2> outcome()
    {
        const auto started = [](const std::string& got) { return got.find_first_of("LHX") != std::string::npos; };
        const auto done = [&]
        {
            if (!started(seen[0]) || !started(seen[1]))
                return false;
            for (int index = 0; index < 2; ++index)
                if (seen[index].find('L') != std::string::npos && seen[1 - index].find('H') != std::string::npos)
                    return seen[index].find_first_of("MW") != std::string::npos;
            return true;
        };
        pollfd entries[2] = {{reports[0], POLLIN, 0}, {reports[1], POLLIN, 0}};
        while (!done() && (entries[0].fd >= 0 || entries[1].fd >= 0) && poll(entries, 2, 60000) > 0)
            for (int index = 0; index < 2; ++index)
            {
                char report = 0;
                if (entries[index].revents == 0)
                    continue;
                if (read(reports[index], &report, 1) == 1)
                    seen[index] += report;
                else
                    entries[index].fd = -1; // that child has ended
            }
        return seen;
    }

private:
    [[noreturn]] static void start(int index, std::atomic<int>& arrived, int reports, int finish)
    {
        const juce::String own = "/photo-" + juce::String(index) + ".jpg";
        const juce::String other = "/photo-" + juce::String(1 - index) + ".jpg";
        const auto report = [reports](char what) { (void)!write(reports, &what, 1); };
        arrived.fetch_add(1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < giveUp)
        {
        }
        {
            platform::SingleInstanceChannel channel("ProbeApp");
            if (channel.listen(
                    [&](const juce::String& line) -> platform::SingleInstanceChannel::Outcome
                    {
                        return [&report, line, other](bool handedOver)
                        {
                            if (handedOver)
                                report(line == other ? 'M' : 'W');
                        };
                    }))
            {
                report('L');
                char ignored = 0;
                while (read(finish, &ignored, 1) > 0)
                {
                }
            }
            else
            {
                report(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", own) ? 'H' : 'X');
            }
        }
        _exit(0);
    }

    std::atomic<int>* arrived = nullptr;
    pid_t children[2] = {-1, -1};
    int reports[2] = {-1, -1};
    int finish = -1;
    std::array<std::string, 2> seen;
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
    EXPECT_TRUE(test_support::returnsUnreleased([&] { listening = second.listen(takeAny); }, [&] { busy.close(); }))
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
    EXPECT_FALSE(instance.listen(takeAny));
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
             mkdir(path.getFullPathName().toRawUTF8(), 0700);
             giveToNobody(path);
         },
         false},
    };
    bool rowLeft = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's folder" && geteuid() != 0)
        {
            rowLeft = true; // only root can give a folder away
            continue;
        }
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
    if (rowLeft)
        GTEST_SKIP() << "another user's folder needs root (chown)";
}

TEST(UserSockets, OfTwoInstancesStartedTogetherOneListensAndTheOtherHandsOver)
{
    // Two photos opened together start two launches at once. Before one listened, the other's probe
    // found its socket bound but refusing and took it for a stale one.
    ProbeRuntime probe;
    for (int trial = 1; trial <= 300; ++trial)
    {
        const auto seen = TwoStartsTogether().outcome();
        const bool firstListens = seen[0] == "LM" || seen[0] == "ML";
        const bool secondListens = seen[1] == "LM" || seen[1] == "ML";
        ASSERT_TRUE((firstListens && seen[1] == "H") || (secondListens && seen[0] == "H"))
            << "trial " << trial << ": the first reported \"" << seen[0] << "\", the second \"" << seen[1]
            << "\" (L listens, H handed over, M the other's line came, X neither)";
        ASSERT_FALSE(juce::File(probe.socketPath()).exists()) << "trial " << trial << ": the socket was left";
    }
}

TEST(UserSockets, AListenerTakesNoLineFromAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a sender of another user needs root (setuid): in a user namespace of our own it is "
                        "still this user to the kernel, and so to the listener";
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

TEST(UserSockets, TheLockBesideTheSocketIsOnlyEverAFileOfOurs)
{
    // The lock that serialises two starts is a file of ours beside the socket; one left over blocks
    // nobody, and what was planted in its place is not used.
    struct Case
    {
        const char* what;
        std::function<void(const juce::File& lock)> plant;
        bool listens;
    };
    const Case cases[] = {
        {"left by an instance that ended", [](const juce::File& lock) { lock.replaceWithText(""); }, true},
        {"a link to a missing file",
         [](const juce::File& lock) { symlink("elsewhere", lock.getFullPathName().toRawUTF8()); }, false},
        {"a folder", [](const juce::File& lock) { lock.createDirectory(); }, false},
        {"another user's file",
         [](const juce::File& lock)
         {
             lock.replaceWithText("");
             giveToNobody(lock);
         },
         false},
    };
    bool rowLeft = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's file" && geteuid() != 0)
        {
            rowLeft = true; // only root can give a file away
            continue;
        }
        ProbeRuntime probe;
        const juce::File socket(probe.socketPath());
        c.plant(socket.getSiblingFile(socket.getFileName() + ".lock"));
        platform::SingleInstanceChannel instance("ProbeApp");
        EXPECT_EQ(instance.listen(takeAny), c.listens);
        EXPECT_EQ(socket.exists(), c.listens);
        EXPECT_FALSE(socket.getSiblingFile("elsewhere").exists()) << "a file was made through the link";
    }
    if (rowLeft)
        GTEST_SKIP() << "another user's file needs root (chown)";
}

TEST(UserSockets, AStartRefusedByAnEndingInstanceTakesTheChannelOnceItHasGone)
{
    // An instance that is ending still listens but takes no line, so the starts meanwhile run on by
    // themselves. Once it has gone exactly one of them takes the later starts' lines; the other
    // waits on, and takes them once that one has gone too.
    ProbeRuntime probe;
    auto ending = std::make_unique<platform::SingleInstanceChannel>("ProbeApp");
    ASSERT_TRUE(ending->listen(takeNone));
    std::array<ReceivedLines, 2> received;
    std::array<std::unique_ptr<platform::SingleInstanceChannel>, 2> refused;
    for (int i = 0; i < 2; ++i)
    {
        refused[i] = std::make_unique<platform::SingleInstanceChannel>("ProbeApp");
        ASSERT_FALSE(refused[i]->listen(received[i].handler()));
        refused[i]->listenOnceFree(received[i].handler());
    }
    EXPECT_FALSE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/while ending.jpg"));
    EXPECT_FALSE(refused[0]->isListening() || refused[1]->isListening()) << "the ending instance's socket was taken";

    ending.reset();
    ASSERT_TRUE(cameTrue([&] { return refused[0]->isListening() || refused[1]->isListening(); }));
    const int taker = refused[0]->isListening() ? 0 : 1;
    EXPECT_FALSE(refused[1 - taker]->isListening()) << "both took the channel";
    ASSERT_TRUE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/later.jpg"));
    ASSERT_TRUE(received[taker].waitForCount(1));

    refused[taker].reset();
    ASSERT_TRUE(cameTrue([&] { return refused[1 - taker]->isListening(); }));
    ASSERT_TRUE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/last.jpg"));
    ASSERT_TRUE(received[1 - taker].waitForCount(1));
    for (int i = 0; i < 2; ++i)
    {
        std::lock_guard<std::mutex> hold(received[i].lock);
        EXPECT_EQ(received[i].lines.joinIntoString("|"), i == taker ? "/later.jpg" : "/last.jpg");
    }
}

TEST(UserSockets, AWaitingStartTakesTheSocketOfAHolderThatDied)
{
    // A holder killed as it ended leaves its socket file as it was: nothing about the path changes.
    ProbeRuntime probe;
    sockaddr_un address;
    ASSERT_TRUE(platform::unixSocketAddress(juce::File(probe.socketPath()), address));
    const int holder = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(holder, 8), 0);
    ReceivedLines received;
    platform::SingleInstanceChannel waiting("ProbeApp");
    ASSERT_FALSE(waiting.listen(received.handler()));
    waiting.listenOnceFree(received.handler());
    // It dies once the waiting start's own try found it live (the start's probe, then the try's).
    for (int probe = 0; probe < 2; ++probe)
    {
        pollfd connecting{holder, POLLIN, 0};
        ASSERT_EQ(poll(&connecting, 1, 30000), 1);
        close(accept(holder, nullptr, nullptr));
    }
    close(holder);

    ASSERT_TRUE(cameTrue([&] { return waiting.isListening(); }));
    ASSERT_TRUE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/after the death.jpg"));
    ASSERT_TRUE(received.waitForCount(1));
}

TEST(UserSockets, ALineIsActedOnOnlyWhenItsSenderSawTheReceipt)
{
    // A program that was stopped longer than a start waits took that start's line when it went on,
    // while the start, given up on the receipt, had opened the photo in a window of its own.
    struct Case
    {
        const char* what;
        bool takenAfterTheSenderGaveUp;
    };
    for (const auto& c : {Case{"taken in time", false}, Case{"taken after the sender gave up", true}})
    {
        SCOPED_TRACE(c.what);
        ProbeRuntime probe;
        ReceivedLines received;
        std::promise<void> senderReturned;
        const auto returned = senderReturned.get_future().share();
        platform::SingleInstanceChannel instance("ProbeApp");
        ASSERT_TRUE(instance.listen(
            [&, returned, take = received.handler()](const juce::String& line)
            {
                if (c.takenAfterTheSenderGaveUp)
                    returned.wait_for(std::chrono::seconds(30));
                return take(line);
            }));
        const bool handedOver = platform::SingleInstanceChannel::sendToRunningInstance(
            "ProbeApp", "/photo.jpg", c.takenAfterTheSenderGaveUp ? 200 : 30000);
        senderReturned.set_value();
        EXPECT_EQ(handedOver, !c.takenAfterTheSenderGaveUp);
        ASSERT_TRUE(received.waitForOutcomes(1));
        std::lock_guard<std::mutex> hold(received.lock);
        EXPECT_EQ(received.lines.joinIntoString("|"), handedOver ? "/photo.jpg" : "")
            << "acted on other than exactly once where the sender counts it handed over";
        EXPECT_EQ(received.letGo.joinIntoString("|"), handedOver ? "" : "/photo.jpg");
    }
}

TEST(UserSockets, ASenderThatConfirmsAfterTheListenerStoppedWaitingIsToldSo)
{
    // A start stopped between the receipt and its confirmation: the listener lets the line go and
    // serves the next start, and the late confirmation fails, so that start opens the photo itself.
    ProbeRuntime probe;
    ReceivedLines received;
    platform::SingleInstanceChannel instance("ProbeApp");
    ASSERT_TRUE(instance.listen(received.handler()));
    const int late = platform::connectUnixSocket(juce::File(probe.socketPath()), SOCK_STREAM, 30000);
    ASSERT_GE(late, 0);
    // The line and its end, a zero byte; the receipt asks for a confirmation.
    const std::string line("/stopped.jpg", sizeof("/stopped.jpg"));
    ASSERT_EQ(send(late, line.data(), line.size(), MSG_NOSIGNAL), (ssize_t)line.size());
    pollfd receipt{late, POLLIN, 0};
    ASSERT_EQ(poll(&receipt, 1, 30000), 1);
    char answer = 0;
    ASSERT_EQ(recv(late, &answer, 1, 0), 1);
    EXPECT_EQ(answer, '2');

    ASSERT_TRUE(received.waitForCount(0, 1));
    ASSERT_TRUE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/next.jpg"));
    ASSERT_TRUE(received.waitForCount(1, 1));
    EXPECT_EQ(send(late, "1", 1, MSG_NOSIGNAL), -1) << "a confirmation nobody reads was taken";
    EXPECT_EQ(errno, EPIPE);
    close(late);
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_EQ(received.lines.joinIntoString("|"), "/next.jpg");
    EXPECT_EQ(received.letGo.joinIntoString("|"), "/stopped.jpg");
}
