// A second run of the factory preset generator gives the very files the build made, byte for byte:
// the layers' random defaults, the strokes and the thumbnails depend on the presets' seeds alone.
// The second run draws the first two presets of each category (every medium, with and without a
// painted edge), in an order the full run never used: whatever one preset left behind for the next
// would show as different bytes.
#include "GeneratorRuns.h"

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
/** An X display that nothing should open: a listener on the socket an X client tries first for
    display :n, which counts the connections and closes each at once (the client then gives up). */
class CountingXDisplay
{
public:
    CountingXDisplay()
    {
        for (int n = 700; n < 800 && listener < 0; ++n)
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The abstract name: a leading zero byte, then the path the X server would use.
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            std::copy(path.begin(), path.end(), address.sun_path + 1);
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 8) == 0)
            {
                listener = fd;
                number = n;
            }
            else if (fd >= 0)
                ::close(fd);
        }
        if (listener >= 0)
            acceptor = std::thread([this] { acceptUntilStopped(); });
    }

    ~CountingXDisplay()
    {
        stopping = true;
        if (acceptor.joinable())
            acceptor.join();
        if (listener >= 0)
            ::close(listener);
    }

    bool isListening() const { return listener >= 0; }
    juce::String name() const { return ":" + juce::String(number); }
    int connections() const { return accepted.load(); }

private:
    void acceptUntilStopped()
    {
        while (!stopping)
        {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) > 0)
                if (const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); client >= 0)
                {
                    ++accepted;
                    ::close(client);
                }
        }
    }

    int listener = -1;
    int number = 0;
    std::atomic<int> accepted{0};
    std::atomic<bool> stopping{false};
    std::thread acceptor;
};
} // namespace

// The build runs the generator with no display; where DISPLAY is unset the framework would fall
// back to ":0.0", which may be another user's X server, gone before the generator ends. So the run
// is given a display of its own that counts who connects: nobody may.
TEST(PresetGenerator, ASecondRunWithoutADisplayWritesTheSameBytes)
{
    const juce::File built(TAMSOR_PRESETS_DIR);
    ASSERT_TRUE(built.isDirectory());
    juce::TemporaryFile scratch;
    const juce::File again = scratch.getFile();

    CountingXDisplay display;
    ASSERT_TRUE(display.isListening());

    ASSERT_TRUE(tools_test::runGenerator(
        {"env", "DISPLAY=" + display.name(), TAMSOR_PRESETS_EXE, again.getFullPathName(), TAMSOR_PRESETS_PHOTO, "2"},
        600000));
    EXPECT_EQ(display.connections(), 0) << "the generator connected to the X display";
    int categories = 0;
    for (const juce::File& folder : built.findChildFiles(juce::File::findDirectories, false))
        if (folder.getFileName() != "counts")
            ++categories;
    EXPECT_GT(categories, 5);
    int compared = 0;
    for (const juce::File& file : again.findChildFiles(juce::File::findFiles, true, "*.jpg;*.pre"))
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE(file.loadFileAsData(a));
        ASSERT_TRUE(built.getChildFile(file.getRelativePathFrom(again)).loadFileAsData(b))
            << file.getRelativePathFrom(again);
        EXPECT_TRUE(a == b) << file.getRelativePathFrom(again);
        ++compared;
    }
    EXPECT_EQ(compared, categories * 2 * 2);
    again.deleteRecursively();
}

TEST(PresetGenerator, AMissingPhotoFailsWithoutWritingTheLists)
{
    juce::TemporaryFile scratch;
    const juce::File again = scratch.getFile();
    juce::ChildProcess generator;
    ASSERT_TRUE(generator.start(juce::StringArray{TAMSOR_PRESETS_EXE, again.getFullPathName(),
                                                  again.getSiblingFile("no-such-photo.jpg").getFullPathName()}));
    EXPECT_TRUE(generator.readAllProcessOutput().contains("cannot read the photo"));
    ASSERT_TRUE(generator.waitForProcessToFinish(60000));
    EXPECT_NE(generator.getExitCode(), 0u);
    EXPECT_FALSE(again.getChildFile("presets.list").exists());
}
