#include "platform/RegularFile.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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
        bound = descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                ::listen(descriptor, 1) == 0;
    }
    ~BoundSocket()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int descriptor;
    bool bound = false;
};
/** A child process holding a lease of the given type on file, as a file-sync program or a file
    server's oplock does: asked to let go (SIGIO), it lets go a moment later and ends with 0; it
    ends with 1 when nobody asks within a minute. */
struct LeaseHolder
{
    LeaseHolder(const juce::File& file, int leaseType)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        const std::string path = file.getFullPathName().toStdString();
        pid = ::fork();
        if (pid == 0)
        {
            ::close(ready[0]);
            sigset_t leaseBreak;
            sigemptyset(&leaseBreak);
            sigaddset(&leaseBreak, SIGIO);
            ::sigprocmask(SIG_BLOCK, &leaseBreak, nullptr);
            const int descriptor = ::open(path.c_str(), (leaseType == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            const char held = descriptor >= 0 && ::fcntl(descriptor, F_SETLEASE, leaseType) == 0 ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1 || held != 'y')
                ::_exit(2);
            const timespec patience{60, 0}, aMoment{0, 100 * 1000 * 1000};
            if (::sigtimedwait(&leaseBreak, nullptr, &patience) != SIGIO)
                ::_exit(1);
            ::nanosleep(&aMoment, nullptr);
            ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 0;
        held = pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    /** How the holder ended: 0 when it was asked to let go and did. */
    int end()
    {
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~LeaseHolder()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            end();
        }
    }
    pid_t pid = -1;
    bool held = false;
};
} // namespace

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
            char text[11] = {};
            EXPECT_EQ(std::fread(text, 1, 10, stream), 10u);
            EXPECT_STREQ(text, "0123456789");
            std::fclose(stream);
        }
        else
        {
            platform::RegularFileInputStream stream(photo);
            EXPECT_EQ(stream.problem(), "");
            ASSERT_TRUE(stream.openedOk());
            EXPECT_EQ(stream.readEntireStreamAsString(), "0123456789");
        }
        EXPECT_EQ(holder.end(), 0) << "the holder was asked to let go and did";
    }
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
        if (stream.openedOk())
        {
            EXPECT_EQ(stream.readEntireStreamAsString(), "0123456789");
        }
        EXPECT_EQ(watch.readersLetGo(), 0) << "an open waited for a writer";
    }
}
