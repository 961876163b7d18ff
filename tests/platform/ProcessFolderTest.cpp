// Folders of one process's own in a shared folder: apart while held, swept once their holder ends,
// and nothing swept that the program did not make.
#include "platform/ProcessFolder.h"
#include "platform/KeptFile.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

void write(const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk()) << file.getFullPathName();
    ASSERT_TRUE(file.replaceWithText(text, false, false, "\n")) << file.getFullPathName();
}

/** A folder as a claim leaves it: a lock file with `record` (nobody holds its flock) and the copy. */
void makeFolder(const juce::File& folder, const juce::String& record)
{
    write(folder.getChildFile("owner.lock"), record);
    write(folder.getChildFile("origBeforeEdit.tmp"), "copy");
}

ProcessFolder::TestHooks refusedLocks()
{
    return {[](int, int)
            {
                errno = ENOLCK;
                return -1;
            },
            {}};
}

/** The fields of this process's record, as a claim in `parent` without flock writes it ("<pid> <start>
    <system> open"); none when no folder could be claimed. */
juce::StringArray ownRecordIn(const juce::File& parent)
{
    InstalledHooks refused(refusedLocks());
    const auto held = claimIn(parent);
    juce::StringArray fields;
    if (held != nullptr)
        fields.addTokens(held->folder().getChildFile("owner.lock").loadFileAsString().trim(), " ", "");
    return fields;
}

/** The pid of a process that has ended (and been reaped). */
pid_t endedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

/** Runs `what` in a child that may open no more than `budget` descriptors beyond those it has. */
void withDescriptorsLeft(int budget, const std::function<void()>& what)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        int limit = 0;
        for (int free = 0; free < budget; ++limit)
            if (::fcntl(limit, F_GETFD) < 0)
                ++free;
        const rlimit few{(rlim_t)limit, (rlim_t)limit};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            ::_exit(2);
        what();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
            "2025 Holiday/IMG_0001.jpg",   "Nested/a.txt", "Nested/inner/b.txt", "top.txt",
            "123-0badcafe/notes.txt", // a claim's name, no lock file and a file of the user's
            "124-0badcafe/notes.txt", // the program's folder, with a file of the user's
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
                          [&](ProcessFolder::Step step, const std::string&)
                          {
                              if (step == ProcessFolder::Step::claimMadeLockFile && !std::exchange(ran, true))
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

TEST(ProcessFolder, ASweepCutShortLeavesAFolderALaterSweepDeletes)
{
    // A start short of descriptors: whatever step it runs out at, the killed run's folder stays one
    // the next start sweeps.
    for (int budget = 0; budget <= 8; ++budget)
    {
        SCOPED_TRACE("descriptors left: " + std::to_string(budget));
        test_support::TempFolder scratch;
        const auto parent = scratch.file("Processes");
        HoldingChild killed(parent);
        ASSERT_TRUE(killed.folder.isDirectory());
        killed.kill();
        withDescriptorsLeft(budget, [&] { claimIn(parent); });
        EXPECT_NE(claimIn(parent), nullptr);
        EXPECT_FALSE(killed.folder.exists());
    }

    // The folder swapped for a link while the sweep is at it: the link and where it leads are left,
    // the folder moved aside stays sweepable.
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    const auto elsewhere = scratch.file("elsewhere");
    write(elsewhere.getChildFile("origBeforeEdit.tmp"), "user's");
    HoldingChild killed(parent);
    ASSERT_TRUE(killed.folder.isDirectory());
    killed.kill();
    const auto movedAside = parent.getChildFile("200-00000200");
    struct stat lockFile
    {
    };
    ASSERT_EQ(::stat(killed.folder.getChildFile("owner.lock").getFullPathName().toRawUTF8(), &lockFile), 0);
    bool swapped = false;
    {
        InstalledHooks hooks({[&](int descriptor, int operation)
                              {
                                  struct stat locking
                                  {
                                  };
                                  if (!swapped && ::fstat(descriptor, &locking) == 0 &&
                                      locking.st_ino == lockFile.st_ino)
                                  {
                                      swapped = killed.folder.moveFileTo(movedAside) &&
                                                elsewhere.createSymbolicLink(killed.folder, false);
                                  }
                                  return ::flock(descriptor, operation);
                              },
                              {}});
        EXPECT_NE(claimIn(parent), nullptr);
    }
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(killed.folder.isSymbolicLink());
    EXPECT_EQ(elsewhere.getChildFile("origBeforeEdit.tmp").loadFileAsString(), "user's");
    EXPECT_NE(claimIn(parent), nullptr);
    EXPECT_FALSE(movedAside.exists()) << "the folder moved aside is swept at the next claim";
    EXPECT_EQ(elsewhere.getChildFile("origBeforeEdit.tmp").loadFileAsString(), "user's");
}

TEST(ProcessFolder, AFolderOfAClaimsNameWithoutALockFileGoesWhenOnlyTheProgramsFilesAreInIt)
{
    // As a sweep that could not delete the folder once its lock file was gone leaves it (an open
    // file deleted on FUSE is renamed ".fuse_hidden...", and is gone once closed), or a half-made
    // claim's that ended early.
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    const struct
    {
        const char* folder;
        std::vector<const char*> files;
        bool swept;
    } cases[] = {
        {"301-00000301", {}, true},
        {"302-00000302", {"origBeforeEdit.tmp", "7.tmp"}, true},
        {".new-303-00000303", {"origBeforeEdit.tmp"}, true},
        {"304-00000304", {"origBeforeEdit.tmp", ".fuse_hidden0000000300000001"}, false},
        {"305-00000305", {"notes.txt"}, false},
    };
    for (const auto& each : cases)
    {
        ASSERT_TRUE(parent.getChildFile(each.folder).createDirectory().wasOk());
        for (const char* name : each.files)
            write(parent.getChildFile(each.folder).getChildFile(name), name);
    }
    ASSERT_NE(claimIn(parent), nullptr);
    for (const auto& each : cases)
    {
        EXPECT_EQ(parent.getChildFile(each.folder).exists(), !each.swept) << each.folder;
        for (const char* name : each.files)
            if (!each.swept && !ownFile(name))
            {
                EXPECT_EQ(parent.getChildFile(each.folder).getChildFile(name).loadFileAsString(), name);
            }
    }
}

TEST(ProcessFolder, ALockFileFuseKeptUnderAHiddenNameGoesWithItsFolderOnceItsHolderEnded)
{
    // FUSE renames a file deleted while a descriptor still has it open to ".fuse_hidden...", and
    // sometimes keeps it once all are closed: a folder then holds nothing but that lock file.
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    auto fields = ownRecordIn(parent);
    ASSERT_EQ(fields.size(), 4) << fields.joinIntoString(" ");
    const auto live = fields.joinIntoString(" ") + "\n";
    fields.set(0, juce::String((int)endedPid()));
    const auto gone = fields.joinIntoString(" ") + "\n";
    const auto elsewhere = scratch.file("record.txt");
    write(elsewhere, "ended\n");
    const struct
    {
        const char* folder;
        juce::String record;
        const char* beside;
        bool swept;
    } cases[] = {
        {"501-00000501", "ended\n", nullptr, true},
        {"502-00000502", gone, nullptr, true},
        {"503-00000503", "", nullptr, true},
        {".new-504-00000504", "ended\n", "origBeforeEdit.tmp", true},
        {"505-00000505", live, nullptr, false},
        {"506-00000506", "notes\n", nullptr, false},
        {"507-00000507", "ended\n", "notes.txt", false},
        {"508-00000508", {}, nullptr, false}, // the hidden name a link to a record elsewhere
    };
    const juce::String hidden = ".fuse_hidden0000001a00000002";
    for (const bool refused : {true, false})
    {
        SCOPED_TRACE(refused ? "flock refused" : "flock free");
        for (const auto& each : cases)
        {
            const auto folder = parent.getChildFile(each.folder);
            ASSERT_TRUE(folder.createDirectory().wasOk());
            if (std::string(each.folder) == "508-00000508")
                ASSERT_TRUE(elsewhere.createSymbolicLink(folder.getChildFile(hidden), true));
            else
                write(folder.getChildFile(hidden), each.record);
            if (each.beside != nullptr)
                write(folder.getChildFile(each.beside), each.beside);
        }
        {
            std::optional<InstalledHooks> hooks;
            if (refused)
                hooks.emplace(refusedLocks());
            ASSERT_NE(claimIn(parent), nullptr);
        }
        for (const auto& each : cases)
        {
            const auto folder = parent.getChildFile(each.folder);
            EXPECT_EQ(folder.exists(), !each.swept) << each.folder;
            if (!each.swept && each.record.isNotEmpty() && each.beside == nullptr)
            {
                EXPECT_EQ(folder.getChildFile(hidden).loadFileAsString(), each.record) << each.folder;
            }
            if (!each.swept && each.beside != nullptr)
            {
                EXPECT_TRUE(folder.getChildFile(each.beside).existsAsFile()) << each.folder;
            }
            folder.deleteRecursively();
        }
        EXPECT_EQ(elsewhere.loadFileAsString(), "ended\n");
    }
}

TEST(ProcessFolder, AClaimThatCannotNameItsFolderLetsItsLockFileGoBeforeDeletingIt)
{
    // On FUSE a file deleted while a descriptor still has it open is only renamed ".fuse_hidden...",
    // which can stay for good: the claim's own descriptor must be closed by then.
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    std::optional<test_support::ScopedRenameFailure> named;
    std::string making;
    std::optional<bool> openAsDeleted;
    test_support::ScopedUnlinkFailure deleted(
        "owner.lock", EBUSY,
        [&]
        {
            // In the unlink's place: is the lock file open here? Then deleted as the unlink would.
            const auto lockFile = parent.getChildFile(juce::String(making)).getChildFile("owner.lock");
            struct stat there
            {
            };
            ASSERT_EQ(::lstat(lockFile.getFullPathName().toRawUTF8(), &there), 0);
            openAsDeleted = false;
            for (const auto& entry : juce::File("/proc/self/fd").findChildFiles(juce::File::findFiles, false, "*"))
            {
                struct stat open
                {
                };
                if (::stat(entry.getFullPathName().toRawUTF8(), &open) == 0 && open.st_dev == there.st_dev &&
                    open.st_ino == there.st_ino)
                    openAsDeleted = true;
            }
            ASSERT_TRUE(lockFile.deleteFile());
        });
    InstalledHooks hooks({{},
                          [&](ProcessFolder::Step step, const std::string& name)
                          {
                              // The first claim's rename into place fails.
                              if (step == ProcessFolder::Step::claimLocked && !named)
                              {
                                  making = name;
                                  named.emplace(name, EACCES);
                              }
                          }});
    const auto held = claimIn(parent);
    ASSERT_NE(held, nullptr) << "a second try names its folder";
    ASSERT_TRUE(openAsDeleted.has_value()) << "the first try's lock file was never deleted";
    EXPECT_FALSE(*openAsDeleted);
    EXPECT_FALSE(parent.getChildFile(juce::String(making)).exists());
}

TEST(ProcessFolder, OnlyFoldersNamedAsAClaimNamesThemAreSwept)
{
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    const char* names[] = {"0123-0badcafe",   "123-0BADCAFE",         "123-0badcafe0",  "123-0badcaf",
                           "-0badcafe",       "12345678901-0badcafe", "12a-0badcafe",   "123_0badcafe",
                           "123-0badcafg",    ".new-0badcafe",        ".new--0badcafe", ".old-123-0badcafe",
                           "new-123-0badcafe"};
    for (const char* name : names)
        makeFolder(parent.getChildFile(name), "ended\n");
    makeFolder(parent.getChildFile("123-0badcafe"), "ended\n");
    ASSERT_NE(claimIn(parent), nullptr);
    EXPECT_FALSE(parent.getChildFile("123-0badcafe").exists()) << "a claim's name is swept";
    for (const char* name : names)
        EXPECT_TRUE(parent.getChildFile(name).getChildFile("origBeforeEdit.tmp").existsAsFile()) << name;
}

TEST(ProcessFolder, TheRecordOfAHolderWithoutFlockTellsALiveOneFromAnEndedOne)
{
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    // This process's own record, as a claim without flock writes it: "<pid> <start> <system> open".
    const auto own = ownRecordIn(parent);
    ASSERT_EQ(own.size(), 4) << own.joinIntoString(" ");
    ASSERT_EQ(own[0], juce::String((int)::getpid()));
    ASSERT_EQ(own[3], "open");
    const auto record = [&](const juce::String& pid, const juce::String& start, const juce::String& system,
                            const char* how) { return pid + " " + start + " " + system + " " + how + "\n"; };
    const auto pid = own[0], start = own[1], system = own[2];
    const auto later = juce::String(start.getLargeIntValue() + 1);
    const auto ended = juce::String((int)endedPid());
    const juce::String otherSystem = "0f0f0f0f-0000-4000-8000-000000000000/pid:[4026531836]";
    // Judged where flock is refused, then again where it is offered and nobody holds it.
    const struct
    {
        const char* what;
        juce::String record;
        bool keptRefused, keptFree;
    } cases[] = {
        {"alive", record(pid, start, system, "open"), true, true},
        {"its pid now another process's", record(pid, later, system, "open"), false, false},
        {"its pid gone", record(ended, start, system, "open"), false, false},
        {"its pid gone, on another boot or pid namespace", record(ended, start, otherSystem, "open"), true, true},
        {"another's pid, on another boot or pid namespace", record(pid, later, otherSystem, "open"), true, true},
        {"let go", "ended\n", false, false},
        {"a holder of the flock, alive", record(pid, start, system, "flock"), true, false},
        {"nothing to be told", "12 x\n", true, false},
    };
    const auto folderOf = [&](size_t i) { return parent.getChildFile(juce::String(400 + i) + "-00000400"); };
    for (size_t i = 0; i < std::size(cases); ++i)
        makeFolder(folderOf(i), cases[i].record);
    for (const bool refused : {true, false})
    {
        SCOPED_TRACE(refused ? "flock refused" : "flock free");
        {
            std::optional<InstalledHooks> hooks;
            if (refused)
                hooks.emplace(refusedLocks());
            ASSERT_NE(claimIn(parent), nullptr);
        }
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(folderOf(i).exists(), refused ? cases[i].keptRefused : cases[i].keptFree) << cases[i].what;
    }
}

TEST(ProcessFolder, AClaimWhoseLockFileWasDeletedBeforeItLockedItMakesAnother)
{
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    // As a sweep that took the half-made folder's lock and deleted its lock file, but not the folder.
    bool deleted = false;
    InstalledHooks hooks({{},
                          [&](ProcessFolder::Step step, const std::string&)
                          {
                              if (step != ProcessFolder::Step::claimMadeLockFile)
                                  return;
                              for (const auto& making :
                                   parent.findChildFiles(juce::File::findDirectories, false, ".new-*"))
                                  if (!std::exchange(deleted, true))
                                  {
                                      EXPECT_TRUE(making.getChildFile("owner.lock").deleteFile());
                                  }
                          }});
    auto held = claimIn(parent);
    ASSERT_TRUE(deleted);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->stillHeld());
    EXPECT_TRUE(lockedByOther(held->folder()));
    const auto folders = parent.findChildFiles(juce::File::findDirectories, false);
    EXPECT_EQ(folders.size(), 1) << "the folder without a lock file is left to nobody";
}

TEST(ProcessFolder, AnotherUsersFolderLockFileOrFilesAreNeverSwept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making files of another user needs root";
    test_support::TempFolder scratch;
    const auto parent = scratch.file("Processes");
    constexpr uid_t nobody = 65534;
    const struct
    {
        const char* folder;
        const char* record; ///< nullptr: no lock file
        std::vector<const char*> othersOwn;
    } cases[] = {
        {"501-00000501", "ended\n", {"."}},
        {"502-00000502", "ended\n", {"owner.lock"}},
        {"503-00000503", "ended\n", {"origBeforeEdit.tmp"}},
        {"504-00000504", nullptr, {"."}},
        {"505-00000505", nullptr, {"origBeforeEdit.tmp"}},
    };
    for (const auto& each : cases)
    {
        const auto folder = parent.getChildFile(each.folder);
        if (each.record != nullptr)
            makeFolder(folder, each.record);
        else
            write(folder.getChildFile("origBeforeEdit.tmp"), "copy");
        for (const char* name : each.othersOwn)
            ASSERT_EQ(::chown(folder.getChildFile(name).getFullPathName().toRawUTF8(), nobody, nobody), 0);
    }
    ASSERT_NE(claimIn(parent), nullptr);
    for (const auto& each : cases)
        EXPECT_TRUE(parent.getChildFile(each.folder).getChildFile("origBeforeEdit.tmp").existsAsFile()) << each.folder;
}

namespace
{
/** One claim (with the sweep before it) on a thread of its own, as one process's start, stopped at
    its `stopAt`th step until let go. */
struct Start
{
    int stopAt = -1;
    int steps = 0;
    bool stopped = false, letGo = false, done = false;
    std::unique_ptr<ProcessFolder> held;
    std::thread thread;
};

std::mutex startsLock;
std::condition_variable startsChanged;
thread_local Start* currentStart = nullptr;

void stopIfDue()
{
    Start* start = currentStart;
    if (start == nullptr)
        return;
    std::unique_lock<std::mutex> hold(startsLock);
    if (start->steps++ != start->stopAt)
        return;
    start->stopped = true;
    startsChanged.notify_all();
    startsChanged.wait(hold, [&] { return start->letGo; });
}

/** Waits until the start is stopped or done; false after a minute (something waited). */
bool settles(Start& start)
{
    std::unique_lock<std::mutex> hold(startsLock);
    return startsChanged.wait_for(hold, std::chrono::minutes(1), [&] { return start.stopped || start.done; });
}

void run(Start& start, const juce::File& parent)
{
    start.thread = std::thread(
        [&start, parent]
        {
            currentStart = &start;
            auto held = claimIn(parent);
            currentStart = nullptr;
            std::lock_guard<std::mutex> hold(startsLock);
            start.held = std::move(held);
            start.done = true;
            startsChanged.notify_all();
        });
}

bool finishes(Start& start)
{
    {
        std::lock_guard<std::mutex> hold(startsLock);
        start.letGo = true;
        startsChanged.notify_all();
    }
    std::unique_lock<std::mutex> hold(startsLock);
    const bool done = startsChanged.wait_for(hold, std::chrono::minutes(1), [&] { return start.done; });
    hold.unlock();
    if (done)
        start.thread.join();
    else
        start.thread.detach();
    return done;
}

/** The process folders in `parent`, hidden half-made ones too. */
std::set<std::string> foldersIn(const juce::File& parent)
{
    std::set<std::string> names;
    for (const auto& folder : parent.findChildFiles(juce::File::findDirectories, false, "*"))
        names.insert(folder.getFileName().toStdString());
    return names;
}

/** What a killed run leaves: a claim's folder with the photo's copy, and a half-made one. */
void leaveKilledRuns(const juce::File& parent, bool refused)
{
    makeFolder(parent.getChildFile("900-00000900"), refused ? "ended\n" : "");
    write(parent.getChildFile(".new-901-00000901/owner.lock"), "");
}

ProcessFolder::TestHooks stepsWith(bool refused, std::function<void(ProcessFolder::Step, const std::string&)> at)
{
    auto hooks = refused ? refusedLocks() : ProcessFolder::TestHooks{};
    hooks.at = std::move(at);
    return hooks;
}
} // namespace

TEST(ProcessFolder, NoInterleavingOfTwoStartsLosesALiveFolderOrKeepsAnEndedOne)
{
    // Two starts on one Processes, each stopped at every one of its steps in turn while the other
    // runs to every one of its own, then let go in either order: claims, sweeps of killed runs'
    // folders and sweeps of the other's half-made folder meet at every point.
    for (const bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "flock refused" : "flock offered");
        InstalledHooks hooks(stepsWith(refused, [](ProcessFolder::Step, const std::string&) { stopIfDue(); }));
        for (int first = 0;; ++first)
        {
            bool firstRanOut = false;
            for (int second = 0;; ++second)
            {
                bool secondRanOut = false;
                for (const bool firstGoesOnFirst : {true, false})
                {
                    const auto schedule = "first stopped at step " + std::to_string(first) + ", second at " +
                                          std::to_string(second) +
                                          (firstGoesOnFirst ? ", first let go first" : ", second let go first");
                    SCOPED_TRACE(schedule);
                    test_support::TempFolder scratch;
                    const auto parent = scratch.file("Processes");
                    leaveKilledRuns(parent, refused);
                    Start a, b;
                    a.stopAt = first;
                    b.stopAt = second;
                    run(a, parent);
                    ASSERT_TRUE(settles(a));
                    run(b, parent);
                    ASSERT_TRUE(settles(b));
                    {
                        std::lock_guard<std::mutex> hold(startsLock);
                        firstRanOut = a.done;
                        secondRanOut = b.done;
                    }
                    ASSERT_TRUE(finishes(firstGoesOnFirst ? a : b)) << "a start waited for the other";
                    ASSERT_TRUE(finishes(firstGoesOnFirst ? b : a)) << "a start waited for the other";
                    ASSERT_NE(a.held, nullptr);
                    ASSERT_NE(b.held, nullptr);
                    ASSERT_NE(a.held->folder(), b.held->folder());

                    for (auto* held : {a.held.get(), b.held.get()})
                    {
                        EXPECT_TRUE(held->stillHeld()) << held->folder().getFileName();
                        EXPECT_TRUE(refused || lockedByOther(held->folder())) << held->folder().getFileName();
                        write(held->folder().getChildFile("7.tmp"), held->folder().getFileName());
                    }
                    // Two ordinary starts later the killed runs' folders are gone and the live ones
                    // keep their files.
                    auto third = claimIn(parent);
                    auto fourth = claimIn(parent);
                    ASSERT_NE(fourth, nullptr);
                    std::set<std::string> live;
                    for (auto* held : {a.held.get(), b.held.get(), third.get(), fourth.get()})
                        live.insert(held->folder().getFileName().toStdString());
                    EXPECT_EQ(foldersIn(parent), live);
                    for (auto* held : {a.held.get(), b.held.get()})
                    {
                        EXPECT_TRUE(held->stillHeld()) << held->folder().getFileName();
                        EXPECT_EQ(held->folder().getChildFile("7.tmp").loadFileAsString(),
                                  held->folder().getFileName());
                    }
                    a.held.reset();
                    b.held.reset();
                    third.reset();
                    auto last = claimIn(parent);
                    ASSERT_NE(last, nullptr);
                    EXPECT_EQ(foldersIn(parent), (std::set<std::string>{fourth->folder().getFileName().toStdString(),
                                                                        last->folder().getFileName().toStdString()}));
                    if (testing::Test::HasFailure())
                        return;
                }
                if (secondRanOut)
                    break;
            }
            if (firstRanOut)
                break;
        }
    }
}

TEST(ProcessFolder, AStartKilledAtAnyStepLeavesNothingTwoLaterStartsKeep)
{
    // A start that sweeps killed runs' folders, claims, writes its files and quits, killed at each
    // of its steps in turn: where flock is refused its record alone tells, so it must never be
    // left empty or cut.
    for (const bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "flock refused" : "flock offered");
        for (int killedAt = 0;; ++killedAt)
        {
            SCOPED_TRACE("killed at step " + std::to_string(killedAt));
            test_support::TempFolder scratch;
            const auto parent = scratch.file("Processes");
            leaveKilledRuns(parent, refused);
            const pid_t child = ::fork();
            if (child == 0)
            {
                int steps = 0;
                ProcessFolder::setTestHooks(stepsWith(refused,
                                                      [&](ProcessFolder::Step, const std::string&)
                                                      {
                                                          if (steps++ == killedAt)
                                                              ::_exit(9);
                                                      }));
                {
                    auto held = claimIn(parent);
                    if (held == nullptr || !held->folder().getChildFile("7.tmp").replaceWithText("child"))
                        ::_exit(1);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 9 || WEXITSTATUS(status) == 0)) << status;

            std::optional<InstalledHooks> hooks;
            if (refused)
                hooks.emplace(refusedLocks());
            auto first = claimIn(parent);
            auto second = claimIn(parent);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(foldersIn(parent), (std::set<std::string>{first->folder().getFileName().toStdString(),
                                                                second->folder().getFileName().toStdString()}));
            if (WEXITSTATUS(status) == 0 || testing::Test::HasFailure())
                break;
        }
    }
}
