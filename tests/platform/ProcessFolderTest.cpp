// Folders of one process's own in a shared folder: apart while held, swept once their holder ends,
// and nothing swept that the program did not make.
#include "platform/ProcessFolder.h"
#include "platform/KeptFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using platform::ProcessFolder;

/** The files the program writes into its folder, as the application names them. */
bool ownFile(const std::string& name)
{
    return name == "origBeforeEdit.tmp" || name == "7.tmp";
}

std::unique_ptr<ProcessFolder> claimIn(const juce::File& parent)
{
    return ProcessFolder::claim(parent, ownFile);
}

/** A child process that claims a folder in `parent`, leaves files in it (one as a write cut short
    would), tells the parent the folder's name through a pipe and then waits until the parent kills
    it. */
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
            auto held = claimIn(parent);
            std::string name;
            if (held != nullptr && held->folder().getChildFile("origBeforeEdit.tmp").replaceWithText("child") &&
                held->folder().getChildFile(platform::keptTemporaryName("7.tmp")).replaceWithText("cut"))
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

struct InstalledHooks
{
    explicit InstalledHooks(ProcessFolder::TestHooks hooks) { ProcessFolder::setTestHooks(std::move(hooks)); }
    ~InstalledHooks() { ProcessFolder::setTestHooks({}); }
};

/** Whether another open of the folder's lock file finds it locked, as another process would. */
bool lockedByOther(const juce::File& folder)
{
    const int lock = ::open(folder.getChildFile("owner.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (lock < 0)
        return false;
    const bool locked = ::flock(lock, LOCK_EX | LOCK_NB) != 0;
    ::close(lock);
    return locked;
}

void write(const juce::File& file, const char* text)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk()) << file.getFullPathName();
    ASSERT_TRUE(file.replaceWithText(text)) << file.getFullPathName();
}
} // namespace

TEST(ProcessFolder, EachHolderHasItsOwnAndOnlyEndedHoldersAreSwept)
{
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    // Another process that holds its folder, and one killed with its files still there. (Forked
    // first: a child forked later would share this process's locks.)
    HoldingChild live(parent);
    HoldingChild killed(parent);
    ASSERT_TRUE(live.folder.getChildFile("origBeforeEdit.tmp").existsAsFile());
    ASSERT_TRUE(killed.folder.getChildFile("origBeforeEdit.tmp").existsAsFile());
    killed.kill();

    auto first = claimIn(parent);
    auto second = claimIn(parent);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->folder(), second->folder());
    EXPECT_EQ(first->folder().getParentDirectory(), parent);
    EXPECT_TRUE(first->stillHeld());
    ASSERT_TRUE(first->folder().getChildFile("origBeforeEdit.tmp").replaceWithText("first"));

    // A folder let go in this process goes too.
    const auto letGo = second->folder();
    second.reset();

    auto third = claimIn(parent);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(killed.folder.exists()) << "a killed process's copy is swept";
    EXPECT_FALSE(letGo.exists());
    EXPECT_EQ(first->folder().getChildFile("origBeforeEdit.tmp").loadFileAsString(), "first");
    EXPECT_EQ(live.folder.getChildFile("origBeforeEdit.tmp").loadFileAsString(), "child")
        << "a live process's copy is never touched";
    EXPECT_TRUE(third->folder().isDirectory());

    // Once the other process ends its folder goes at the next claim.
    live.kill();
    EXPECT_NE(claimIn(parent), nullptr);
    EXPECT_FALSE(live.folder.exists());
    EXPECT_TRUE(first->folder().isDirectory());
}

TEST(ProcessFolder, TheSweepDeletesNothingItDidNotMake)
{
    // The user's folders beside the program's: in a real "Processes", and in a folder of the user's
    // that "Processes" links to.
    for (const bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "a linked parent" : "a real parent");
        test_support::TempFolder scratch;
        const auto parent = scratch.file("config/Processes");
        const auto users = linked ? scratch.file("scratch disk") : parent;
        ASSERT_TRUE(users.createDirectory().wasOk());
        ASSERT_TRUE(parent.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(!linked || users.createSymbolicLink(parent, false));

        const char* kept[] = {
            "2025 Holiday/IMG_0001.jpg",       "Nested/a.txt", "Nested/inner/b.txt", "top.txt",
            "123-0badcafe/origBeforeEdit.tmp", // a claim's name, but no lock file
            "124-0badcafe/notes.txt",          // the program's folder, with a file of the user's
            ".new-125-0badcafe/notes.txt",
        };
        for (const char* name : kept)
            write(users.getChildFile(name), name);
        write(users.getChildFile("124-0badcafe/owner.lock"), "");
        write(users.getChildFile("124-0badcafe/origBeforeEdit.tmp"), "");
        write(users.getChildFile(".new-125-0badcafe/owner.lock"), "");
        // Links named as the program's folder and files lead to the user's.
        const auto elsewhere = scratch.file("elsewhere");
        write(elsewhere.getChildFile("owner.lock"), "");
        write(elsewhere.getChildFile("origBeforeEdit.tmp"), "photo");
        ASSERT_TRUE(elsewhere.createSymbolicLink(users.getChildFile("126-0badcafe"), false));
        write(users.getChildFile("127-0badcafe/owner.lock"), "");
        ASSERT_TRUE(elsewhere.getChildFile("origBeforeEdit.tmp")
                        .createSymbolicLink(users.getChildFile("127-0badcafe/origBeforeEdit.tmp"), false));

        HoldingChild killed(parent);
        ASSERT_TRUE(killed.folder.isDirectory());
        killed.kill();
        auto held = claimIn(parent);
        ASSERT_NE(held, nullptr);

        EXPECT_FALSE(killed.folder.exists()) << "a killed process's folder is still swept";
        for (const char* name : kept)
            EXPECT_EQ(users.getChildFile(name).loadFileAsString().toStdString(), name);
        EXPECT_TRUE(elsewhere.getChildFile("owner.lock").existsAsFile());
        EXPECT_EQ(elsewhere.getChildFile("origBeforeEdit.tmp").loadFileAsString(), "photo");
        EXPECT_TRUE(users.getChildFile("126-0badcafe").isSymbolicLink());
        EXPECT_TRUE(users.getChildFile("127-0badcafe/origBeforeEdit.tmp").isSymbolicLink());
        EXPECT_TRUE(users.getChildFile("124-0badcafe/owner.lock").existsAsFile())
            << "a folder the user put files in stays known as the program's";
        EXPECT_EQ(held->folder().getParentDirectory(), parent);
    }
}

TEST(ProcessFolder, ALockFileThatCannotBeOpenedKeepsItsFolder)
{
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    const auto freeLock = scratch.file("free.lock");
    write(freeLock, "");
    const struct
    {
        const char* folder;
        std::function<bool(const juce::File&)> make;
    } cases[] = {
        {"101-00000001", [](const juce::File&) { return true; }},
        {"102-00000002", [&](const juce::File& lock) { return freeLock.createSymbolicLink(lock, false); }},
        {"103-00000003",
         [](const juce::File& lock) { return ::mkfifo(lock.getFullPathName().toRawUTF8(), 0600) == 0; }},
        {"104-00000004", [](const juce::File& lock) { return lock.createDirectory().wasOk(); }},
    };
    for (const auto& each : cases)
    {
        write(parent.getChildFile(each.folder).getChildFile("origBeforeEdit.tmp"), each.folder);
        ASSERT_TRUE(each.make(parent.getChildFile(each.folder).getChildFile("owner.lock"))) << each.folder;
    }

    ASSERT_NE(claimIn(parent), nullptr);
    for (const auto& each : cases)
        EXPECT_EQ(parent.getChildFile(each.folder).getChildFile("origBeforeEdit.tmp").loadFileAsString().toStdString(),
                  each.folder);
}

TEST(ProcessFolder, ClaimsNeverWaitAndNeverLoseTheirFolderToASweep)
{
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    // Another claim, with its sweep, runs while this one has made its lock file but not yet
    // locked it.
    std::unique_ptr<ProcessFolder> between;
    bool ran = false;
    InstalledHooks hooks({{},
                          [&]
                          {
                              if (!std::exchange(ran, true))
                                  between = claimIn(parent);
                          }});
    auto first = claimIn(parent);
    ASSERT_TRUE(ran);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(between, nullptr);
    for (const auto* held : {first.get(), between.get()})
    {
        EXPECT_TRUE(held->stillHeld()) << held->folder().getFullPathName();
        EXPECT_TRUE(lockedByOther(held->folder())) << held->folder().getFullPathName();
    }

    // Another process in the middle of its sweep (or stopped there) holds the sweep lock.
    const int sweeping = ::open(parent.getChildFile("sweep.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(sweeping, 0);
    ASSERT_EQ(::flock(sweeping, LOCK_EX | LOCK_NB), 0);
    auto during = claimIn(parent);
    ::close(sweeping);
    ASSERT_NE(during, nullptr);
    EXPECT_TRUE(lockedByOther(during->folder()));
    EXPECT_TRUE(first->stillHeld());
}

TEST(ProcessFolder, WhereLocksAreRefusedLiveHoldersAreToldFromEndedOnes)
{
    const struct
    {
        const char* fileSystem;
        std::function<int(int, int)> flock;
    } cases[] = {
        {"no locks at all",
         [](int, int)
         {
             errno = ENOLCK;
             return -1;
         }},
        {"exclusive locks only on a writable descriptor",
         [](int descriptor, int operation)
         {
             if ((operation & LOCK_EX) != 0 && (::fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_RDONLY)
             {
                 errno = EBADF;
                 return -1;
             }
             return ::flock(descriptor, operation);
         }},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.fileSystem);
        InstalledHooks hooks({each.flock, {}});
        test_support::TempFolder scratch;
        const auto parent = scratch.file("Processes");
        HoldingChild live(parent);
        HoldingChild killed(parent);
        ASSERT_TRUE(live.folder.isDirectory());
        ASSERT_TRUE(killed.folder.isDirectory());
        killed.kill();

        auto own = claimIn(parent);
        auto letGo = claimIn(parent);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(letGo, nullptr);
        EXPECT_TRUE(own->stillHeld());
        ASSERT_TRUE(own->folder().getChildFile("origBeforeEdit.tmp").replaceWithText("own"));
        const auto letGoFolder = letGo->folder();
        letGo.reset();

        EXPECT_NE(claimIn(parent), nullptr);
        EXPECT_FALSE(killed.folder.exists()) << "a killed process's copy is swept";
        EXPECT_FALSE(letGoFolder.exists());
        EXPECT_EQ(live.folder.getChildFile("origBeforeEdit.tmp").loadFileAsString(), "child");
        EXPECT_EQ(own->folder().getChildFile("origBeforeEdit.tmp").loadFileAsString(), "own");

        live.kill();
        EXPECT_NE(claimIn(parent), nullptr);
        EXPECT_FALSE(live.folder.exists());
        EXPECT_TRUE(own->stillHeld());
    }
}

TEST(ProcessFolder, AFolderDeletedUnderItsHolderIsNoLongerHeld)
{
    test_support::TempFolder scratch;
    auto held = claimIn(scratch.file("Processes"));
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->folder().deleteRecursively());
    EXPECT_FALSE(held->stillHeld());
    ASSERT_TRUE(held->folder().getChildFile("owner.lock").create().wasOk());
    EXPECT_FALSE(held->stillHeld()) << "a lock file made again is not the one held";

    EXPECT_EQ(claimIn(juce::File()), nullptr);
    ASSERT_TRUE(scratch.file("file").replaceWithText("not a folder"));
    EXPECT_EQ(claimIn(scratch.file("file")), nullptr);
}
