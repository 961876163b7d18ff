// Folders of one process's own in a shared folder: apart while held, swept once their holder ends.
#include "platform/ProcessFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A child process that claims a folder in `parent`, leaves a file in it, tells the parent the
    folder's name through a pipe and then waits until the parent kills it. */
struct HoldingChild
{
    explicit HoldingChild(const juce::File& parent)
    {
        int names[2];
        if (::pipe(names) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::close(names[0]);
            auto held = platform::ProcessFolder::claim(parent);
            std::string name;
            if (held != nullptr && held->folder().getChildFile("origBeforeEdit.tmp").replaceWithText("child"))
                name = held->folder().getFileName().toStdString();
            name += "\n";
            if (::write(names[1], name.data(), name.size()) != (ssize_t)name.size())
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(names[1]);
        std::string line;
        char c = 0;
        while (::read(names[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(names[0]);
        folder = line.empty() ? juce::File() : parent.getChildFile(juce::String(line));
    }

    /** Ends the child as a crash or a kill would: nothing of it cleans up. */
    void kill()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~HoldingChild() { kill(); }

    pid_t pid = -1;
    juce::File folder;
};
} // namespace

TEST(ProcessFolder, EachHolderHasItsOwnAndOnlyEndedHoldersAreSwept)
{
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    // Another process that holds its folder, and one killed with its file still there. (Forked
    // first: a child forked later would share this process's locks.)
    HoldingChild live(parent);
    HoldingChild killed(parent);
    ASSERT_TRUE(live.folder.getChildFile("origBeforeEdit.tmp").existsAsFile());
    ASSERT_TRUE(killed.folder.getChildFile("origBeforeEdit.tmp").existsAsFile());
    killed.kill();

    auto first = platform::ProcessFolder::claim(parent);
    auto second = platform::ProcessFolder::claim(parent);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->folder(), second->folder());
    EXPECT_EQ(first->folder().getParentDirectory(), parent);
    EXPECT_TRUE(first->stillHeld());
    ASSERT_TRUE(first->folder().getChildFile("origBeforeEdit.tmp").replaceWithText("first"));

    // Beside them: a folder let go in this process, a folder left half made (no lock file), and
    // things a sweep must not follow or take for folders.
    const auto letGo = second->folder();
    second.reset();
    ASSERT_TRUE(parent.getChildFile("half-made").createDirectory());
    const auto outside = scratch.file("outside");
    ASSERT_TRUE(outside.getChildFile("keep.txt").create().wasOk());
    ASSERT_TRUE(outside.createSymbolicLink(parent.getChildFile("link"), false));
    ASSERT_TRUE(parent.getChildFile("stray.txt").replaceWithText("stray"));

    auto third = platform::ProcessFolder::claim(parent);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(killed.folder.exists()) << "a killed process's copy is swept";
    EXPECT_FALSE(letGo.exists());
    EXPECT_FALSE(parent.getChildFile("half-made").exists());
    EXPECT_EQ(first->folder().getChildFile("origBeforeEdit.tmp").loadFileAsString(), "first");
    EXPECT_EQ(live.folder.getChildFile("origBeforeEdit.tmp").loadFileAsString(), "child")
        << "a live process's copy is never touched";
    EXPECT_TRUE(outside.getChildFile("keep.txt").existsAsFile());
    EXPECT_TRUE(parent.getChildFile("stray.txt").existsAsFile());
    EXPECT_TRUE(third->folder().isDirectory());

    // Once the other process ends its folder goes at the next claim.
    live.kill();
    EXPECT_NE(platform::ProcessFolder::claim(parent), nullptr);
    EXPECT_FALSE(live.folder.exists());
    EXPECT_TRUE(first->folder().isDirectory());
}

TEST(ProcessFolder, AFolderDeletedUnderItsHolderIsNoLongerHeld)
{
    test_support::TempFolder scratch;
    auto held = platform::ProcessFolder::claim(scratch.file("Processes"));
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->folder().deleteRecursively());
    EXPECT_FALSE(held->stillHeld());
    ASSERT_TRUE(held->folder().getChildFile("owner.lock").create().wasOk());
    EXPECT_FALSE(held->stillHeld()) << "a lock file made again is not the one held";

    EXPECT_EQ(platform::ProcessFolder::claim(juce::File()), nullptr);
    ASSERT_TRUE(scratch.file("file").replaceWithText("not a folder"));
    EXPECT_EQ(platform::ProcessFolder::claim(scratch.file("file")), nullptr);
}
