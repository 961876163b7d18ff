/*
 * Runs the kept-file writers and the file lock against real temporary folders, with refused system
 * calls, size limits and signals brought in by scoped guards. A write goes to a hidden temporary
 * beside its target and is renamed over it at the commit, so the tests read the outcome, then the
 * target's bytes, then the number of files left in the folder. Tables of writers and refusals
 * drive the loops, so that the whole-buffer and streamed forms meet the same demands. Guards are
 * set after the files a test prepares wherever these must not feel them, and they act until their
 * scope ends. Tests that end a process do so in a forked child, which tells its result by signal
 * or exit code.
 */
#include "platform/KeptFile.h"
#include "platform/FileLock.h"
#include "platform/ProcessInfo.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// The bytes depend on position and seed: with seed 1 they begin 0, 16, 32, from 1, 132 and 263
// shifted right by three. The sequence repeats after 2048 bytes, so the comparison of sizes
// matters as well as that of contents. Seeds next to each other differ in one byte out of eight,
// enough to tell two files apart.
juce::MemoryBlock patternBytes(size_t size, int seed)
{
    juce::MemoryBlock bytes(size);
    auto* data = static_cast<uint8_t*>(bytes.getData());
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t((i * 131 + (size_t)seed) >> 3);
    return bytes;
}

/** The two ways callers write a kept file: the whole buffer at once, or streamed in pieces. */
struct WriteForm
{
    const char* name;
    std::function<platform::KeptFileOutcome(const juce::File&, const juce::MemoryBlock&)> write;
};

// Both forms return the same kind of outcome, so a test can loop over them and hold them to one
// set of expectations.
const WriteForm writeForms[] = {
    {"whole buffer", [](const juce::File& target, const juce::MemoryBlock& bytes)
     { return platform::writeKeptFile(target, bytes.getData(), bytes.getSize()); }},
    {"stream",
     [](const juce::File& target, const juce::MemoryBlock& bytes)
     {
         platform::KeptFileOutputStream stream(target, 4096);
         const auto* data = static_cast<const char*>(bytes.getData());
         // The minimum keeps the last piece inside the block where the size is no multiple of
         // 1000: 2500 bytes would go as 1000, 1000 and 500.
         for (size_t at = 0; at < bytes.getSize(); at += 1000)
             stream.write(data + at, std::min<size_t>(1000, bytes.getSize() - at));
         // The results of the single writes are dropped above, so finish() has to report a failure
         // that came earlier too. The size-limit test relies on this when it expects the writing
         // step and EFBIG from here.
         return stream.finish();
     }},
};

juce::Array<juce::File> filesIn(const juce::File& folder)
{
    // Hidden names are listed too, as the search does not ask to leave them out. The checks for
    // leftovers need that, because the temporary names start with a dot. Subfolders are not
    // counted.
    return folder.findChildFiles(juce::File::findFiles, false, "*");
}

/** A writer that keeps a file found at its target, and how each caller's kind puts it in place. */
struct KeepingWriter
{
    // The tests own the writers through a pointer to this base, so the destructor must be virtual
    // for the wrapped writer to end and take its temporary file with it.
    virtual ~KeepingWriter() = default;
    virtual void write(const juce::MemoryBlock& bytes) = 0;
    virtual platform::KeptFileOutcome commit() = 0;
    // May follow a commit() that was refused: the bytes already written are put under the other
    // name, with no second write.
    virtual platform::KeptFileOutcome commitAs(const juce::File& other) = 0;
};

struct KeepingFileWriter : KeepingWriter
{
    // With `keep`, a file found at the target makes the commit fail with EEXIST instead of being
    // replaced.
    explicit KeepingFileWriter(const juce::File& target) : writer(target, platform::ExistingTarget::keep) {}
    void write(const juce::MemoryBlock& bytes) override { writer.write(bytes.getData(), bytes.getSize()); }
    platform::KeptFileOutcome commit() override { return writer.commit(); }
    platform::KeptFileOutcome commitAs(const juce::File& other) override { return writer.commitAs(other); }
    platform::KeptFileWriter writer;
};

// The stream's finish() and finishAs() stand in for commit() and commitAs(), so one test body can
// drive both classes.
struct KeepingStream : KeepingWriter
{
    explicit KeepingStream(const juce::File& target) : stream(target, 4096, platform::ExistingTarget::keep) {}
    void write(const juce::MemoryBlock& bytes) override { stream.write(bytes.getData(), bytes.getSize()); }
    platform::KeptFileOutcome commit() override { return stream.finish(); }
    platform::KeptFileOutcome commitAs(const juce::File& other) override { return stream.finishAs(other); }
    platform::KeptFileOutputStream stream;
};

const struct
{
    const char* name;
    // Making the writer already starts the save: its temporary file is in the folder before the
    // first write.
    std::function<std::unique_ptr<KeepingWriter>(const juce::File&)> make;
} keepingWriters[] = {
    {"KeptFileWriter", [](const juce::File& target) { return std::make_unique<KeepingFileWriter>(target); }},
    {"KeptFileOutputStream", [](const juce::File& target) { return std::make_unique<KeepingStream>(target); }},
};

/** What a folder's file system does with the calls of a rename that never replaces. */
struct Refusal
{
    const char* name;
    int renameError; ///< of a rename asked not to replace; 0: it does it
    int linkError;   ///< of a hard link; 0: it makes it
};

// Has a name of its own because the test of the keeping writers uses it beside the first entry of
// the table below.
const Refusal fat{"no flag, no links (FAT)", EINVAL, EPERM};

// The entry that refuses nothing must stay first, as a test takes it by its index. The others pair
// an error for the rename with what a hard link then does, so that each way of falling back is
// reached.
const Refusal refusals[] = {
    {"the no-replace flag", 0, 0},
    {"no flag: a link and a removal", EINVAL, 0},
    fat,
    {"an old kernel, links refused by a FUSE file system", ENOSYS, ENOSYS},
    {"a share that offers no links", EINVAL, EXDEV},
    {"a sandbox that refuses both calls", EPERM, EOPNOTSUPP},
};

// The refusal lasts as long as the caller keeps the returned value, so it must be held in a named
// variable. An empty optional means that nothing is refused, and linkError is then not looked at.
// The guard is built in place inside the optional and is neither copied nor moved on its way out.
std::optional<test_support::ScopedNoReplaceRefused> refuse(const Refusal& refusal)
{
    using Refused = std::optional<test_support::ScopedNoReplaceRefused>;
    return refusal.renameError != 0 ? Refused(std::in_place, refusal.renameError, refusal.linkError) : Refused();
}

// A file that can't be read gives an empty block or what was read of it, not a failure of its own.
// The comparisons with non-empty patterns then fail in the test that asked.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

// Follows a symbolic link to the file behind it. The mask drops the file type and keeps the
// permission, set-id and sticky bits: a regular file's 0100640 becomes 0640. A failed stat gives
// 0, which none of the expected modes equals under a usual umask.
unsigned permissionsOf(const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 ? (unsigned)(status.st_mode & 07777) : 0u;
}
} // namespace

// The old file has 3 bytes and the new one 250000, so leftovers of the old or a write cut short
// would show in the comparison.
TEST(KeptFile, WritesTheWholeFileInPlaceOfTheOld)
{
    for (const auto& form : writeForms)
    {
        test_support::TempFolder temp;
        const auto target = temp.file("settings.bin");
        ASSERT_TRUE(target.replaceWithText("old"));
        const auto bytes = patternBytes(250000, 1);
        const auto outcome = form.write(target, bytes);
        EXPECT_TRUE(outcome.succeeded()) << form.name << ": " << outcome.describe();
        juce::MemoryBlock written;
        ASSERT_TRUE(target.loadFileAsData(written));
        EXPECT_EQ(written, bytes) << form.name;
        EXPECT_EQ(filesIn(temp.folder).size(), 1) << form.name << ": a temporary file was left";
    }
}

// Runs both writers with the no-replace rename working and with both it and hard links refused.
// The refused commit must not use up the written file, since the same writer then puts it under
// another name.
TEST(KeptFile, AFileThatAppearsAtTheTargetOfAWriterThatKeepsItStaysAndTheNewFileTakesAnotherName)
{
    for (const auto& refusal : {refusals[0], fat})
        for (const auto& kind : keepingWriters)
        {
            SCOPED_TRACE(std::string(kind.name) + ", " + refusal.name);
            // Held to the end of the round, so the refusal covers the commit, the commit under
            // another name and the second writer below.
            const auto calls = refuse(refusal);
            test_support::TempFolder temp;
            const auto target = temp.file("drawing.png");
            const auto other = temp.file("drawing (1).png");
            const auto theirs = patternBytes(5000, 5);
            const auto mine = patternBytes(150000, 6);
            {
                // The name was free as the writer started; another process's file takes it meanwhile.
                auto writer = kind.make(target);
                writer->write(mine);
                ASSERT_TRUE(target.replaceWithData(theirs.getData(), theirs.getSize()));

                const auto refused = writer->commit();
                // The bytes were written in full and only the last step was refused, so the caller
                // can tell a taken name from a failed write.
                EXPECT_EQ(refused.failedStep, platform::KeptFileOutcome::Step::renaming);
                EXPECT_EQ(refused.error, EEXIST);
                EXPECT_FALSE(refused.replaced());
                EXPECT_EQ(bytesOf(target), theirs) << "the file that appeared was replaced";
                EXPECT_EQ(filesIn(temp.folder).size(), 2) << "the written file waits beside it";

                const auto put = writer->commitAs(other);
                EXPECT_TRUE(put.succeeded()) << put.describe();
                EXPECT_EQ(bytesOf(other), mine);
                EXPECT_EQ(bytesOf(target), theirs);
                // A further commitAs() after a successful one reports success but does nothing: no
                // file appears under the third name, and the one already put is not moved.
                EXPECT_TRUE(writer->commitAs(temp.file("again.png")).succeeded()) << "once put, it stays put";
                EXPECT_FALSE(temp.file("again.png").exists());
            }
            EXPECT_EQ(filesIn(temp.folder).size(), 2) << "a temporary file was left";

            // Taken again and never put elsewhere: the writer's end removes its file.
            {
                // This time the name is taken before the writer starts. That is no error when it
                // is made; the refusal comes at the commit, as it does for a file that appears
                // later.
                auto writer = kind.make(other);
                writer->write(mine);
                EXPECT_EQ(writer->commit().error, EEXIST);
            }
            // The two are drawing.png and drawing (1).png; a third would be the temporary of the
            // writer that just ended.
            EXPECT_EQ(filesIn(temp.folder).size(), 2) << "a temporary file was left";
        }
}

// Each refusal gets the same two calls: one with the target taken, which must change neither file,
// and one with it free, which must move the file and leave no old name.
TEST(KeptFile, ARenameWithoutReplacingThroughAnOpenFolderKeepsAFileThere)
{
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.name);
        test_support::TempFolder temp;
        const auto from = temp.file(".written"), to = temp.file("drawing.png");
        ASSERT_TRUE(from.replaceWithText("mine"));
        ASSERT_TRUE(to.replaceWithText("theirs"));
        // O_PATH gives a descriptor that serves as a starting point for names but can't be read.
        // The source is named relative to it, while the target is a full path.
        const int folder = ::open(temp.folder.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        const auto calls = refuse(refusal);
        const auto target = to.getFullPathName().toStdString();
        // The error is the return value, with 0 for success, so errno is not consulted.
        EXPECT_EQ(platform::renameWithoutReplacing(folder, ".written", target), EEXIST);
        EXPECT_EQ(to.loadFileAsString(), "theirs");
        EXPECT_EQ(from.loadFileAsString(), "mine");
        ASSERT_TRUE(to.deleteFile());
        // The same refusals are still in force, so success here shows that the fallback really
        // moves the file and does not merely report that the name is taken.
        EXPECT_EQ(platform::renameWithoutReplacing(folder, ".written", target), 0);
        EXPECT_EQ(to.loadFileAsString(), "mine");
        EXPECT_FALSE(from.exists());
        ::close(folder);
    }
}

TEST(KeptFile, TheSameFileIsKnownThroughAHardLinkAndOnlyWhenAskedThroughASymbolicOne)
{
    test_support::TempFolder temp;
    const auto file = temp.file("program"), other = temp.file("other");
    // Both files hold the same text, so a comparison of contents would wrongly match them; only
    // the identity of the file tells them apart.
    ASSERT_TRUE(file.replaceWithText("a"));
    ASSERT_TRUE(other.replaceWithText("a"));
    const auto path = [](const juce::File& f) { return f.getFullPathName().toStdString(); };
    ASSERT_EQ(::link(path(file).c_str(), path(temp.file("hard")).c_str()), 0);
    ASSERT_EQ(::symlink(path(file).c_str(), path(temp.file("soft")).c_str()), 0);
    const int descriptor = ::open(path(file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // The row for the symbolic link is where the two forms part: by paths it leads to the program,
    // while by descriptor the link itself is compared and is another file. A missing path counts
    // as not the same, not as an error.
    const struct
    {
        const char* name;
        bool byPaths;      // two paths, links followed
        bool byDescriptor; // the open file and a path, a link never followed
    } cases[] = {{"program", true, true},
                 {"hard", true, true},
                 {"soft", true, false},
                 {"other", false, false},
                 {"missing", false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::isSameFile(path(file), path(temp.file(c.name))), c.byPaths);
        // The paths are absolute, so the folder argument has no effect on which file is found.
        EXPECT_EQ(platform::isSameFile(descriptor, AT_FDCWD, path(temp.file(c.name))), c.byDescriptor);
    }
    ::close(descriptor);
}

TEST(KeptFile, ALinkedFileWhoseOldNameStaysKeepsAFileThatTookTheNewNameMeanwhile)
{
    // No no-replace flag: a link, then the old name's removal, which fails while another save puts
    // its file at the new name.
    test_support::TempFolder temp;
    const auto from = temp.file(".written"), to = temp.file("drawing.png"), theirs = temp.file(".theirs");
    ASSERT_TRUE(from.replaceWithText("mine"));
    ASSERT_TRUE(theirs.replaceWithText("theirs"));
    const int folder = ::open(temp.folder.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    {
        // The flag is refused with EINVAL and the link is allowed, which leads to the link and
        // removal this test is about.
        test_support::ScopedNoReplaceRefused noFlag(EINVAL, 0);
        // After the link, .written and drawing.png both name "mine". As the removal of .written is
        // tried, the callback renames .theirs over drawing.png, and the removal then fails with
        // EBUSY.
        test_support::ScopedUnlinkFailure stays(
            ".written", EBUSY,
            [&] { EXPECT_EQ(::rename(theirs.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()), 0); });
        // Success in spite of the failed removal, because the file did reach its new name. Undoing
        // the link by removing drawing.png at this point would delete the other save's file.
        EXPECT_EQ(platform::renameWithoutReplacing(folder, ".written", to.getFullPathName().toStdString()), 0);
    }
    ::close(folder);
    EXPECT_EQ(to.loadFileAsString(), "theirs") << "another save's file is never taken away";
    // The old name still holds the bytes, so neither save has lost its contents.
    EXPECT_EQ(from.loadFileAsString(), "mine");
}

// With one failure a later try within the same save gets through and one name is left. With two
// the save still succeeds but leaves the hidden name, which the next save of that file has to
// clear.
TEST(KeptFile, ATemporaryNameLeftOnTheSavedFileGoesAtTheEndOfTheSaveOrAtTheNextSave)
{
    // No no-replace flag: the new file is linked to the target and its temporary name removed.
    // Where that removal fails, the hidden name is a second one of the saved file.
    for (const int failures : {1, 2})
    {
        SCOPED_TRACE(juce::String(failures) + " failed removals");
        test_support::TempFolder temp;
        const auto target = temp.file("drawing.png");
        {
            test_support::ScopedNoReplaceRefused noFlag(EINVAL, 0);
            platform::KeptFileWriter writer(target, platform::ExistingTarget::keep);
            // The temporary name is made up by the writer, so it is read from the folder, where it
            // is the one file so far, before the guard can be told which removal to fail.
            const auto made = filesIn(temp.folder);
            ASSERT_EQ(made.size(), 1);
            // The last argument is how many removals fail. The guard is declared after the writer
            // and so ends before it does, which means that the failures must be used up by the
            // commit.
            test_support::ScopedUnlinkFailure stays(made[0].getFileName().toStdString(), EBUSY, nullptr, failures);
            writer.write("saved", 5);
            EXPECT_TRUE(writer.commit().succeeded());
        }
        if (failures > 1)
        {
            ASSERT_EQ(filesIn(temp.folder).size(), 2) << "removed neither time: left to the next save of the file";
            // Beside it, what is not such a name: another writer's temporary still at work, a link
            // to the target under a temporary's name, a second name of it for another file.
            ASSERT_TRUE(temp.file(".drawing.png_tempdeadbeef").replaceWithText("another save"));
            ASSERT_TRUE(target.createSymbolicLink(temp.file(".drawing.png_tempcafebabe"), false));
            ASSERT_EQ(::link(target.getFullPathName().toRawUTF8(),
                             temp.file(".other.png_temp01234567").getFullPathName().toRawUTF8()),
                      0);
            // This save has to remove one name out of four hidden ones: the leftover, which both
            // looks like a temporary of this target and is a hard link to it. Each of the other
            // three lacks one of these marks.
            EXPECT_TRUE(platform::writeKeptFile(target, "again", 5).succeeded());
            EXPECT_EQ(temp.file(".drawing.png_tempdeadbeef").loadFileAsString(), "another save");
            EXPECT_TRUE(temp.file(".drawing.png_tempcafebabe").isSymbolicLink());
            // Still "saved", because the hard link holds on to the old file while drawing.png now
            // names a new one with "again".
            EXPECT_EQ(temp.file(".other.png_temp01234567").loadFileAsString(), "saved");
            // The three decoys go, so that the check after this block can expect one file in both
            // rounds.
            ASSERT_TRUE(temp.file(".drawing.png_tempdeadbeef").deleteFile());
            ASSERT_TRUE(temp.file(".drawing.png_tempcafebabe").deleteFile());
            ASSERT_TRUE(temp.file(".other.png_temp01234567").deleteFile());
        }
        const auto left = filesIn(temp.folder);
        EXPECT_EQ(left.size(), 1);
        EXPECT_TRUE(left.contains(target));
        EXPECT_EQ(target.loadFileAsString(), failures > 1 ? "again" : "saved");
    }
}

TEST(KeptFile, AReplacedFileKeepsItsPermissionsAndANewOneHasTheUsualOnes)
{
    // The umask can be read only by setting it, so it is set to 0 and put back at once. A new file
    // is expected to have 0644 less the umask: 022 gives 0644, and 027 gives 0640.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const unsigned usual = 0644u & ~(unsigned)umask;
    enum class Before
    {
        file,
        nothing,
        pipe,
        linkToPipe,
        linkToDevice,
    };
    struct Case
    {
        const char* name;
        Before before;
        unsigned bits;
        // The mode the new file must have. It equals the bits above only where a regular file was
        // there before.
        unsigned after;
    };
    // Only a file lends its bits. A pipe or a device is nobody's file, and the mode of a link is no
    // file's; neither is ever opened (a pipe's open waits for the other end).
    const Case cases[] = {
        {"a 0600 file", Before::file, 0600, 0600},
        {"a 0640 file", Before::file, 0640, 0640},
        {"nothing", Before::nothing, 0, usual},
        {"a 0620 pipe", Before::pipe, 0620, usual},
        {"a link to a 0620 pipe", Before::linkToPipe, 0620, usual},
        {"a link to the null device", Before::linkToDevice, 0, usual},
    };
    for (const auto& form : writeForms)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(form.name) + ", " + c.name);
            test_support::TempFolder temp;
            const auto target = temp.file("Tamsor.plist");
            const auto targetPath = target.getFullPathName().toStdString();
            // The pipe either is the target itself or lies beside it under another name, for the
            // link to lead to.
            const auto pipePath = temp.file(c.before == Before::pipe ? "Tamsor.plist" : "pipe").getFullPathName();
            switch (c.before)
            {
            case Before::file:
                ASSERT_TRUE(target.replaceWithText("old"));
                ASSERT_EQ(::chmod(targetPath.c_str(), (mode_t)c.bits), 0);
                break;
            case Before::nothing:
                break;
            case Before::pipe:
            case Before::linkToPipe:
                ASSERT_EQ(::mkfifo(pipePath.toRawUTF8(), (mode_t)c.bits), 0) << std::strerror(errno);
                // mkfifo takes the umask off the mode it is given, so 0620 under a umask of 022
                // would be 0600. chmod sets the bits exactly.
                ASSERT_EQ(::chmod(pipePath.toRawUTF8(), (mode_t)c.bits), 0);
                if (c.before == Before::linkToPipe)
                {
                    ASSERT_EQ(::symlink(pipePath.toRawUTF8(), targetPath.c_str()), 0);
                }
                break;
            case Before::linkToDevice:
                ASSERT_EQ(::symlink("/dev/null", targetPath.c_str()), 0);
                break;
            }
            // Both ends held open, so that an open of the pipe by the writer shows instead of waiting.
            int pipeEnds = -1, opens = -1;
            if (c.before == Before::pipe || c.before == Before::linkToPipe)
            {
                // On Linux, opening a pipe for reading and writing does not wait for another
                // process. It also gives the pipe both ends, so the writer could open it without
                // hanging the test.
                pipeEnds = ::open(pipePath.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(pipeEnds, 0) << std::strerror(errno);
                opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
                ASSERT_GE(opens, 0);
                // The watch is added after the test's own open, which would otherwise be counted
                // as the writer's.
                ASSERT_GE(::inotify_add_watch(opens, pipePath.toRawUTF8(), IN_OPEN), 0);
            }

            const auto outcome = form.write(target, patternBytes(3000, 7));
            ASSERT_TRUE(outcome.succeeded()) << outcome.describe();
            EXPECT_EQ(permissionsOf(target), c.after) << std::oct << permissionsOf(target);
            // The mode above was read through any link, so this check is what shows that the link
            // or pipe itself gave way to a regular file.
            EXPECT_TRUE(target.existsAsFile() && !target.isSymbolicLink()) << "what was there was not replaced";
            if (opens >= 0)
            {
                char events[4096];
                // The inotify descriptor does not block: with no event waiting the read fails,
                // while an open of the pipe would give a positive count of bytes.
                EXPECT_LT(::read(opens, events, sizeof events), 0) << "the pipe was opened";
                ::close(opens);
                ::close(pipeEnds);
            }
        }
}

TEST(KeptFile, AWritePastTheFileSizeLimitKeepsTheOldFileAndSaysWhy)
{
    for (const auto& form : writeForms)
        for (const bool oldFileThere : {true, false})
        {
            SCOPED_TRACE(std::string(form.name) + (oldFileThere ? ", over an old file" : ", new file"));
            test_support::TempFolder temp;
            const auto target = temp.file("kept.bin");
            // The old file's 200000 bytes lie under the limit of 300000 and the new 400000 go past
            // it, so the failure falls in the middle of the write.
            const auto old = patternBytes(200000, 2);
            if (oldFileThere)
            {
                ASSERT_TRUE(target.replaceWithData(old.getData(), old.getSize()));
            }

            platform::KeptFileOutcome outcome;
            {
                // Set after the old file is made and lifted before the checks, so it bears on the
                // write under test alone.
                test_support::ScopedFileSizeLimit limit(300000);
                ASSERT_TRUE(limit.limited());
                outcome = form.write(target, patternBytes(400000, 3));
            }
            EXPECT_FALSE(outcome.succeeded());
            EXPECT_FALSE(outcome.replaced());
            EXPECT_EQ(outcome.failedStep, platform::KeptFileOutcome::Step::writing);
            EXPECT_EQ(outcome.error, EFBIG);
            // The message must name the file the user asked for, not the hidden temporary where
            // the write really failed.
            EXPECT_TRUE(outcome.describe().contains(target.getFullPathName())) << outcome.describe();
            EXPECT_TRUE(outcome.describe().contains(std::strerror(EFBIG))) << outcome.describe();
            if (oldFileThere)
            {
                juce::MemoryBlock kept;
                ASSERT_TRUE(target.loadFileAsData(kept));
                EXPECT_EQ(kept, old);
            }
            // Where there was no old file, a failed write must not leave a partial one under the
            // target's name.
            EXPECT_EQ(target.exists(), oldFileThere);
            EXPECT_EQ(filesIn(temp.folder).size(), oldFileThere ? 1 : 0) << "a temporary file was left";
        }
}

TEST(KeptFile, AFolderMovedAwayDuringTheWriteKeepsNoTemporaryFile)
{
    test_support::TempFolder temp;
    const auto folder = temp.file("drawings");
    ASSERT_TRUE(folder.createDirectory());
    const auto target = folder.getChildFile("kept.bin");
    ASSERT_TRUE(target.replaceWithText("old"));
    const auto moved = temp.file("moved");

    platform::KeptFileOutputStream stream(target, 4096);
    const auto bytes = patternBytes(100000, 4);
    ASSERT_TRUE(stream.write(bytes.getData(), bytes.getSize()));
    // Moves the old file and the temporary together, while the stream is still under way with a
    // target path that no longer leads anywhere.
    ASSERT_EQ(std::rename(folder.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
    const auto outcome = stream.finish();

    EXPECT_EQ(outcome.failedStep, platform::KeptFileOutcome::Step::renaming);
    EXPECT_EQ(outcome.error, ENOENT);
    EXPECT_TRUE(outcome.describe().contains(target.getFullPathName())) << outcome.describe();
    // The one file is the old kept.bin. The temporary has to be removed from the folder at its new
    // place, which its original path would no longer reach.
    EXPECT_EQ(filesIn(moved).size(), 1) << "the temporary file stayed in the moved folder";
    EXPECT_EQ(moved.getChildFile("kept.bin").loadFileAsString(), "old");
    // The commit must fail and not make the missing folder again to have somewhere to put the
    // file.
    EXPECT_FALSE(folder.exists());
}

TEST(KeptFile, AMissingFolderIsNamedAndAnUnfinishedStreamChangesNothing)
{
    test_support::TempFolder temp;
    const auto missing = temp.file("no such folder").getChildFile("kept.bin");
    const auto noFolder = platform::writeKeptFile(missing, "x", 1);
    // A missing folder fails at the first step, before any byte is written, and the message names
    // the full target path.
    EXPECT_EQ(noFolder.failedStep, platform::KeptFileOutcome::Step::opening);
    EXPECT_EQ(noFolder.error, ENOENT);
    EXPECT_TRUE(noFolder.describe().contains(missing.getFullPathName())) << noFolder.describe();

    // An unfinished stream leaves the target as it was, and nothing beside it.
    const auto target = temp.file("kept.bin");
    ASSERT_TRUE(target.replaceWithText("old"));
    {
        platform::KeptFileOutputStream stream(target);
        stream.write("new", 3);
        // A flush is not a commit. Without finish(), the end of the stream throws the written
        // bytes away.
        stream.flush();
    }
    EXPECT_EQ(target.loadFileAsString(), "old");
    EXPECT_EQ(filesIn(temp.folder).size(), 1);
}

namespace
{
/** How a child process that ended was meant to end: by `signal`, or (0) with `exitCode`. */
void expectEnd(int status, int signal, int exitCode)
{
    // The status is tested for its kind before the signal or code is read, since each macro has a
    // meaning for its own kind alone. A failed ASSERT leaves this helper but not the caller, whose
    // checks of the folder still run.
    if (signal != 0)
    {
        ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
    }
    else
    {
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), exitCode);
    }
}
} // namespace

// The child reports by how it ends: exit code 2 means that the two writes were not set up, and 3
// that the signal did not end it. It leaves through _exit, so no destructor runs there and the
// temporaries can only have been removed by the signal's handling.
TEST(KeptFile, AnEndAtOnceBySignalTakesTheWritesInProgressAway)
{
    // As the program installs them: interrupts, SIGTERM and a hang-up end it by the signal; a
    // window the plug-in started ends on SIGTERM with the code the plug-in waits for.
    constexpr int pluginCode = 7;
    const struct
    {
        int signal;
        bool forPlugin;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const auto& end : cases)
    {
        SCOPED_TRACE(testing::Message() << "signal " << end.signal << (end.forPlugin ? ", for the plug-in" : ""));
        test_support::TempFolder temp;
        const auto replaced = temp.file("drawing.png");
        ASSERT_TRUE(replaced.replaceWithText("earlier drawing"));
        const pid_t child = ::fork();
        if (child == 0)
        {
            // Comes before the plug-in's call, so that the exit code set there is what SIGTERM
            // leads to in the last case, while the other cases end by the signal.
            platform::endAtOnceOnInterrupt();
            if (end.forPlugin)
                platform::exitOnTerminationSignal(pluginCode);
            // Two writes under way, one over an earlier file and one of a new file.
            platform::KeptFileWriter over(replaced);
            platform::KeptFileOutputStream fresh(temp.file("settings.xml"), 16);
            const auto bytes = patternBytes(100000, 5);
            // Three files are the earlier drawing and one temporary for each write. Without this
            // check the test could pass with nothing there to take away.
            if (!over.write(bytes.getData(), bytes.getSize()) || !fresh.write(bytes.getData(), bytes.getSize()) ||
                filesIn(temp.folder).size() != 3)
                ::_exit(2);
            ::raise(end.signal);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A signal of 0 tells expectEnd to look for the exit code instead, which is 7 for the
        // plug-in's window.
        expectEnd(status, end.forPlugin ? 0 : end.signal, pluginCode);
        EXPECT_EQ(filesIn(temp.folder).size(), 1) << "a temporary file was left";
        EXPECT_EQ(replaced.loadFileAsString(), "earlier drawing");
    }
}

// The child's exit codes name the step that went wrong: 2, the writer never began its file; 3, it
// finished without ending the process; 4, the handler did not come back; 5, the writer got past
// its constructor; 6, the late writer made something.
TEST(KeptFile, AnEndAtOnceNeverWaitsForAWriterMakingItsFile)
{
    // The writer may need a lock the interrupted thread holds (the allocator's): the handler comes
    // back at once, a write started after it makes nothing, and the writer ends the process by
    // the signal once its file is made, taking it away.
    test_support::TempFolder temp;
    const auto target = temp.file("drawing.png");
    ASSERT_TRUE(target.replaceWithText("earlier drawing"));
    const pid_t child = ::fork();
    if (child == 0)
    {
        platform::endAtOnceOnInterrupt();
        std::atomic<bool> making{false}, handlerBack{false};
        // The callback runs on the thread that makes the file and holds it there until the main
        // thread is back from the handler. Both flags are atomic because the two threads share
        // them.
        const test_support::ScopedCreateWatcher watcher(
            [&](const std::string& name)
            {
                // Lets the creation of other files pass, such as one for settings.xml, which would
                // otherwise stall the main thread.
                if (name.find("drawing.png_temp") == std::string::npos)
                    return;
                making = true;
                // Gives up after 20000 sleeps of a millisecond, about 20 seconds, so a handler
                // that waits for the writer ends in exit code 4 and not in a test that hangs.
                for (int waited = 0; !handlerBack && waited < 20000; ++waited)
                    ::usleep(1000);
                if (!handlerBack)
                    ::_exit(4);
            });
        std::thread writer(
            [&]
            {
                platform::KeptFileWriter held(target);
                ::_exit(5);
            });
        // The signal must come while the writer is held in the middle of making its file, so the
        // main thread waits for that first.
        for (int waited = 0; !making && waited < 20000; ++waited)
            ::usleep(1000);
        if (!making)
            ::_exit(2);
        ::raise(SIGTERM);
        // raise() returned on this same thread, so the handler is done, yet the process still
        // lives. The late writer must have no descriptor, and the folder must show just the
        // earlier drawing, as the held file is not made yet.
        const platform::KeptFileWriter late(temp.file("settings.xml"));
        if (late.descriptor() >= 0 || filesIn(temp.folder).size() != 1)
            ::_exit(6);
        // Lets the writer go on. The process should end by SIGTERM during the join, so the line
        // after it is reached only if that did not happen.
        handlerBack = true;
        writer.join();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Names this one failure plainly before expectEnd reports the general one.
    if (WIFEXITED(status))
        EXPECT_NE(WEXITSTATUS(status), 4) << "the end waited for the writer making its file";
    expectEnd(status, SIGTERM, 0);
    EXPECT_EQ(filesIn(temp.folder).size(), 1) << "a temporary file was left";
    EXPECT_EQ(target.loadFileAsString(), "earlier drawing");
}

TEST(FileLock, AHolderThatKeepsTheLockIsWaitedForAWhileAndALinkIsNeverFollowed)
{
    const test_support::TempFolder scratch;
    const auto target = scratch.file("Tamsor.plist").getFullPathName().toStdString();
    const auto lockPath = target + ".lock";
    {
        // Another process holds it (a descriptor of its own, which flock tells apart) and never lets go.
        const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const platform::ScopedFileLock waited(target, 50);
        // Giving up after the wait is not fatal to the object: it exists unlocked and keeps the
        // reason in error().
        EXPECT_FALSE(waited.locked());
        EXPECT_EQ(waited.error(), EWOULDBLOCK);
        ::close(held);
        // The first lock object is still in scope but holds nothing, so it does not stand in the
        // way of this one.
        const platform::ScopedFileLock next(target, 50);
        EXPECT_TRUE(next.locked()) << "free once the holder let go";
    }

    // A link planted at the lock's name: the folder is locked instead, and nothing is made elsewhere.
    ASSERT_EQ(::unlink(lockPath.c_str()), 0);
    const auto elsewhere = scratch.file("elsewhere").getFullPathName().toStdString();
    // The link leads to a name that does not exist, so an open that followed it while creating the
    // lock file would make that file. The last check of this test looks for it.
    ASSERT_EQ(::symlink(elsewhere.c_str(), lockPath.c_str()), 0);
    {
        const platform::ScopedFileLock linked(target, 50);
        EXPECT_TRUE(linked.locked());
        const int folder = ::open(scratch.folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // flock sets two separate opens against each other even within one process, so the test's
        // own descriptor is refused while `linked` holds the folder.
        EXPECT_NE(::flock(folder, LOCK_EX | LOCK_NB), 0) << "the folder is what is locked";
        ::close(folder);
    }
    EXPECT_FALSE(scratch.file("elsewhere").exists());
}

TEST(FileLock, TheDefaultWaitOutlastsAHolderThatLetsGoAfterAWhile)
{
    const test_support::TempFolder scratch;
    const auto target = scratch.file("Tamsor.plist").getFullPathName().toStdString();
    int held = ::open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The holder (another descriptor, which flock tells apart) lets go once the waiter found the
    // lock held a few times: a default of no wait would have given up at the first.
    int refusals = 0;
    {
        // Called for each refused try of the waiter. The third call closes the holder's
        // descriptor, which frees the lock, so a later try gets it; -1 marks the descriptor as
        // closed for the end of the test.
        test_support::ScopedLockRefusalWatcher letGo(
            [&](int)
            {
                if (++refusals == 3)
                {
                    ::close(held);
                    held = -1;
                }
            });
        const platform::ScopedFileLock waited(target);
        EXPECT_TRUE(waited.locked());
    }
    // Shows that the lock was really found held and tried again, not simply free from the start.
    EXPECT_GE(refusals, 3);
    if (held >= 0)
        ::close(held);
}

TEST(FileLock, TheGenerationIsKeptForTheNextHolderAndNeedsALockFileOfOurs)
{
    const test_support::TempFolder scratch;
    const auto target = scratch.file("Tamsor.plist").getFullPathName().toStdString();
    {
        platform::ScopedFileLock first(target);
        // A lock file with nothing kept in it counts as generation 0, which differs from no value
        // at all: that means there is no file to keep one in.
        EXPECT_EQ(first.generation(), std::optional<std::uint64_t>(0)) << "none kept yet";
        EXPECT_TRUE(first.setGeneration(100));
    }
    {
        // The first holder is gone by the end of its block, so the 100 can only have come through
        // the lock file. Were it still alive, this lock would have to wait for it.
        platform::ScopedFileLock next(target);
        EXPECT_EQ(next.generation(), std::optional<std::uint64_t>(100));
        EXPECT_TRUE(next.setGeneration(101));
    }
    EXPECT_EQ(platform::ScopedFileLock(target).generation(), std::optional<std::uint64_t>(101));

    // A link at the lock's name: the folder is locked, and there is nowhere to keep it.
    const auto lockPath = target + ".lock";
    ASSERT_EQ(::unlink(lockPath.c_str()), 0);
    ASSERT_EQ(::symlink(scratch.file("elsewhere").getFullPathName().toRawUTF8(), lockPath.c_str()), 0);
    platform::ScopedFileLock linked(target);
    ASSERT_TRUE(linked.locked());
    // Being locked is thus no promise that a generation can be kept: callers have to check the
    // optional and the result of setGeneration().
    EXPECT_EQ(linked.generation(), std::nullopt);
    EXPECT_FALSE(linked.setGeneration(8));
    EXPECT_FALSE(scratch.file("elsewhere").exists());
}
