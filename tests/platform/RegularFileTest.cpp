#include "platform/RegularFile.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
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
} // namespace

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
