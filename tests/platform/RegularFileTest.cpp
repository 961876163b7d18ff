/*
 * Checks what opening a path does when the file is under a lease or is not a regular file. A lease
 * makes a conflicting open wait for its holder, so the tests keep one on a temporary file and
 * check both outcomes: the open that waits and then reads, and the open that is refused at once
 * while a LeaseWaiting(false) scope is alive on the thread. A refusal shows up as problem text and
 * as a note that takeLeaseRefusal hands out once, so the order of opens and takes matters. Lease
 * tests skip where no lease can be had.
 */
#include "platform/RegularFile.h"
#include "platform/DurableReplace.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using test_support::LeaseHolder;

namespace
{
/** A listening socket bound at file, closed with the object. */
struct BoundSocket
{
    explicit BoundSocket(const juce::File& file) : descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, file.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
        // The chain stops at the first failure, so bound is true only once the socket exists, its
        // node has been made at the path and it listens. The path was copied into a zeroed array
        // one byte short of full, which keeps it terminated.
        bound = descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                ::listen(descriptor, 1) == 0;
    }
    // Closing does not unlink the node that bind made; it stays in the folder.
    ~BoundSocket()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int descriptor;
    bool bound = false;
};
} // namespace

// The two lease types conflict with different opens. F_WRLCK stands in the way of a plain read,
// while F_RDLCK lets readers through and is broken only by an open for writing, which is why that
// case opens for update.
TEST(RegularFile, AFileLeasedByAnotherProcessOpensOnceTheHolderLetsGo)
{
    test_support::TempFolder temp;
    const auto photo = temp.file("photo.jpg");
    ASSERT_TRUE(photo.replaceWithText("0123456789"));
    const struct
    {
        const char* what;
        int leaseType;
        bool forUpdate; // opened as a C stream for update, else read through the stream
    } cases[] = {
        {"a write lease, the file read", F_WRLCK, false},
        {"a read lease, the file opened for update", F_RDLCK, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LeaseHolder holder(photo, c.leaseType);
        if (!holder.held)
            GTEST_SKIP() << "this file system or process cannot take leases";
        if (c.forUpdate)
        {
            std::FILE* stream = platform::openRegularFileStream(photo.getFullPathName().toRawUTF8(), true);
            ASSERT_NE(stream, nullptr);
            // Ten digits are read into eleven zeroed bytes, so the last one ends the string for
            // the comparison.
            char text[11] = {};
            EXPECT_EQ(std::fread(text, 1, 10, stream), 10u);
            EXPECT_STREQ(text, "0123456789");
            std::fclose(stream);
        }
        else
        {
            platform::RegularFileInputStream stream(photo);
            // Checked before the assertion below, so a failed open prints its reason before the
            // test ends.
            EXPECT_EQ(stream.problem(), "");
            ASSERT_TRUE(stream.openedOk());
            EXPECT_EQ(stream.readEntireStreamAsString(), "0123456789");
        }
        EXPECT_EQ(holder.end(), 0) << "the holder was asked to let go and did";
    }
}

// The holder keeps its lease until letGo near the end, so an open before that is either refused or
// still waiting. This thread is refused first, then a std::thread and a juce::Thread are left
// waiting on the same file.
TEST(RegularFile, AThreadWhoseOpensDoNotWaitIsRefusedAtOnceWhileAnotherThreadWaitsForTheHolder)
{
    test_support::TempFolder temp;
    const auto photo = temp.file("photo.jpg");
    ASSERT_TRUE(photo.replaceWithText("0123456789"));
    const auto fifo = temp.file("fifo.jpg");
    ASSERT_TRUE(test_support::makeFifo(fifo));
    LeaseHolder holder(photo, F_WRLCK, LeaseHolder::untilTold);
    if (!holder.held)
        GTEST_SKIP() << "this file system or process cannot take leases";
    const juce::String leased = "another program holds the file and has not let go of it";

    std::atomic<bool> workerOpened{false};
    std::thread worker;
    {
        const platform::LeaseWaiting noWait(false);
        // Starts from no pending note, so one taken later comes from an open made here.
        EXPECT_FALSE(platform::takeLeaseRefusal());
        EXPECT_TRUE(platform::isLeaseHeldElsewhere(photo));

        // A holder that never lets go: each way of opening returns, with the lease told.
        juce::String problem;
        EXPECT_EQ(platform::openRegularFileForReading(photo, problem), -1);
        EXPECT_EQ(problem, leased);
        EXPECT_TRUE(platform::takeLeaseRefusal());
        EXPECT_FALSE(platform::takeLeaseRefusal()) << "the note is taken once";
        EXPECT_EQ(platform::openRegularFileStream(photo.getFullPathName().toRawUTF8(), true), nullptr);
        EXPECT_TRUE(platform::takeLeaseRefusal());
        {
            platform::RegularFileInputStream stream(photo);
            EXPECT_FALSE(stream.openedOk());
            EXPECT_EQ(stream.problem(), leased);
            EXPECT_TRUE(platform::takeLeaseRefusal());
        }
        // A FIFO is still refused for what it is, and is no lease.
        {
            // Set up before the stream so that it covers the open. A blocking read-only open of a
            // FIFO waits for a writer, and none comes here.
            test_support::FifoWatch watch(fifo);
            platform::RegularFileInputStream stream(fifo);
            EXPECT_EQ(stream.problem(), "it is a named pipe (FIFO), not a file");
            EXPECT_FALSE(platform::takeLeaseRefusal());
            EXPECT_FALSE(platform::isLeaseHeldElsewhere(fifo));
            EXPECT_EQ(watch.readersLetGo(), 0) << "an open waited for a writer";
        }
        // A scope inside ends with the choice of the one around it.
        {
            // Destroyed at the closing brace. The next open must be refused again, which shows
            // that the inner scope restores false rather than the default of waiting.
            const platform::LeaseWaiting waits(true);
        }
        EXPECT_EQ(platform::openRegularFileForReading(photo, problem), -1);
        EXPECT_TRUE(platform::takeLeaseRefusal());

        // A read inside another keeps the outer read's refusal, and tells it its own.
        const auto refusedOpen = [&] { platform::openRegularFileForReading(photo, problem); };
        const auto nothing = [] {};
        struct Nested
        {
            bool outerMeetsFirst;
            std::function<void()> inner;
            bool innerRefused;
        };
        // In the first case only the outer read is refused: the inner call must answer false
        // without wiping the outer's refusal. In the second only the inner one is refused, and
        // both must answer true. In the third both are.
        for (const auto& nested :
             {Nested{true, nothing, false}, Nested{false, refusedOpen, true}, Nested{true, refusedOpen, true}})
        {
            bool innerRefused = false;
            const bool outerRefused =
                platform::leaseRefusedDuring(false,
                                             [&]
                                             {
                                                 if (nested.outerMeetsFirst)
                                                     refusedOpen();
                                                 innerRefused = platform::leaseRefusedDuring(false, nested.inner);
                                             });
            EXPECT_EQ(innerRefused, nested.innerRefused);
            EXPECT_TRUE(outerRefused);
        }
        // The refusals met inside leaseRefusedDuring went into its results and leave no note
        // behind on the thread.
        EXPECT_FALSE(platform::takeLeaseRefusal());

        // Another thread still waits as every thread does, until the holder lets go.
        worker = std::thread(
            [&]
            {
                // This thread starts while the noWait scope is still alive, yet its open must wait
                // and succeed, so the choice belongs to a thread and not to the process.
                platform::RegularFileInputStream stream(photo);
                EXPECT_EQ(stream.problem(), "");
                EXPECT_EQ(stream.readEntireStreamAsString(), "0123456789");
                EXPECT_FALSE(platform::takeLeaseRefusal());
                workerOpened = true;
            });
    }
    EXPECT_FALSE(workerOpened) << "the worker opened a file still leased";

    // A framework thread waiting so gives the wait up once asked to end, as the window asks it
    // to while the holder keeps the file.
    struct Reader : juce::Thread
    {
        explicit Reader(const juce::File& file) : juce::Thread("lease reader"), file(file) {}
        // The note is taken here because it belongs to the thread that met the refusal. The plain
        // fields are read by the test only after stopThread has seen this thread finish.
        void run() override
        {
            platform::RegularFileInputStream stream(file);
            problem = stream.problem();
            refused = platform::takeLeaseRefusal();
            ended = true;
        }
        juce::File file;
        juce::String problem;
        bool refused = false;
        std::atomic<bool> ended{false};
    } reader(photo);
    ASSERT_TRUE(reader.startThread());
    EXPECT_FALSE(reader.waitForThreadToExit(300)) << "the reader did not wait for the holder";
    // Asks the thread to exit, then waits with no time limit, so the open has to notice the
    // request by itself. The lease check below shows that it was not the holder that freed it.
    EXPECT_TRUE(reader.stopThread(-1));
    EXPECT_TRUE(reader.ended);
    EXPECT_EQ(reader.problem, leased);
    EXPECT_TRUE(reader.refused);
    EXPECT_TRUE(platform::isLeaseHeldElsewhere(photo)) << "the reader ended only once the lease went";

    // Must come before the join, since the worker's open returns only when the lease goes.
    holder.letGo();
    worker.join();
    EXPECT_TRUE(workerOpened);
    EXPECT_EQ(holder.end(), 0);
    EXPECT_FALSE(platform::isLeaseHeldElsewhere(photo));
    juce::String problem;
    const int descriptor = platform::openRegularFileForReading(photo, problem);
    EXPECT_GE(descriptor, 0) << problem;
    ::close(descriptor);
}

// The lease is on the new file, not on the target. Syncing that file is the step that fails, so
// the replace stops before the target changes and the old text survives.
TEST(RegularFile, ADurableReplaceOfAHeldFileIsRefusedAtOnceWhereOpensDoNotWait)
{
    test_support::TempFolder folder;
    const auto written = folder.file("drawing.part");
    const auto target = folder.file("drawing.png");
    ASSERT_TRUE(written.replaceWithText("new"));
    ASSERT_TRUE(target.replaceWithText("old"));
    LeaseHolder holder(written, F_WRLCK, LeaseHolder::untilTold);
    if (!holder.held)
        GTEST_SKIP() << "this file system or process cannot take leases";
    platform::ReplaceOutcome outcome;
    {
        // Frees the holder after ten seconds, so a sync that wrongly waits ends in a failed check
        // instead of a hang. It has to be asked inside this block, before it is destroyed.
        const test_support::LetGoAfter watchdog(holder, std::chrono::seconds(10));
        const platform::LeaseWaiting windowsOpens(false);
        outcome = platform::replaceFileDurably(written.getFullPathName().toStdString(),
                                               target.getFullPathName().toStdString());
        EXPECT_FALSE(watchdog.fired()) << "the sync waited for the holder";
    }
    EXPECT_EQ(outcome.failedStep, platform::ReplaceOutcome::Step::syncingFile);
    EXPECT_EQ(outcome.error, EWOULDBLOCK);
    EXPECT_EQ(target.loadFileAsString(), "old");
}

TEST(RegularFile, OnlyARegularFileOpensAndNothingWaitsOnAFifo)
{
    test_support::TempFolder temp;
    const auto photo = temp.file("photo.jpg");
    ASSERT_TRUE(photo.replaceWithText("0123456789"));
    const auto fifo = temp.file("fifo.jpg");
    ASSERT_TRUE(test_support::makeFifo(fifo));
    const BoundSocket socket(temp.file("socket.jpg"));
    ASSERT_TRUE(socket.bound);
    ASSERT_TRUE(temp.file("folder.jpg").createDirectory());
    ASSERT_TRUE(photo.createSymbolicLink(temp.file("link to photo.jpg"), true));
    ASSERT_TRUE(fifo.createSymbolicLink(temp.file("link to fifo.jpg"), true));

    const struct
    {
        juce::File file;
        juce::String problem; // empty: it opens
        // Kept apart from problem because of the missing file: notRegularFileProblem stays silent
        // about it, yet opening it fails with "the file does not exist".
        bool regular;         // notRegularFileProblem has nothing to say
    } cases[] = {
        {photo, "", true},
        {temp.file("link to photo.jpg"), "", true},
        {fifo, "it is a named pipe (FIFO), not a file", false},
        {temp.file("link to fifo.jpg"), "it is a named pipe (FIFO), not a file", false},
        {temp.file("socket.jpg"), "it is a socket, not a file", false},
        {juce::File("/dev/zero"), "it is a device, not a file", false},
        {temp.file("folder.jpg"), "it is a folder, not a file", false},
        {temp.file("missing.jpg"), "the file does not exist", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFullPathName());
        EXPECT_EQ(platform::notRegularFileProblem(c.file), c.regular ? juce::String() : c.problem);

        test_support::FifoWatch watch(fifo);
        // Filled beforehand so that a successful open has to clear it: for the photo the expected
        // text is empty.
        juce::String problem = "stale";
        const int descriptor = platform::openRegularFileForReading(c.file, problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(descriptor >= 0, c.problem.isEmpty());
        if (descriptor >= 0)
        {
            // Reads wait for the disk as usual, and the descriptor does not outlive an exec.
            EXPECT_EQ(::fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
            ::close(descriptor);
        }

        platform::RegularFileInputStream stream(c.file);
        EXPECT_EQ(stream.openedOk(), c.problem.isEmpty());
        EXPECT_EQ(stream.problem(), c.problem);
        // Refused paths are not read; /dev/zero, for one, would never reach an end.
        if (stream.openedOk())
        {
            EXPECT_EQ(stream.readEntireStreamAsString(), "0123456789");
        }
        // One check for both opens above, by descriptor and by stream.
        EXPECT_EQ(watch.readersLetGo(), 0) << "an open waited for a writer";
    }
}
