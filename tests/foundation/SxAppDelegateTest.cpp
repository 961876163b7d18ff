// The application names the foundation places its files by.
#include "foundation/SxAppDelegate.h"
#include "foundation/SxBackgroundRawFile.h"
#include "foundation/SxImageRgbaBytes.h"
#include "platform/KeptFile.h"
#include "platform/ProcessFolder.h"
#include "platform/ShellFolders.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/SpawnedProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct NamedData : TestAppDelegate
{
    using TestAppDelegate::TestAppDelegate;
    juce::String getDataFolderName() const override { return "TamsorData"; }
};
} // namespace

TEST(SxAppDelegate, NamesAndFolderFollowTheRegisteredApplication)
{
    EXPECT_EQ(SxAppDelegate::getInstance(), nullptr);
    EXPECT_EQ(getSxAppName(), "");
    EXPECT_EQ(getSxAppDataFolder(), juce::File());

    {
        TestAppDelegate app("Tamsor");
        EXPECT_EQ(SxAppDelegate::getInstance(), &app);
        EXPECT_EQ(getSxAppName(), "Tamsor");
        EXPECT_EQ(getSxDataFolderName(), "Tamsor") << "the data name defaults to the application name";
        EXPECT_EQ(getSxAppDataFolder(), platform::roamingAppDataFolder().getChildFile("Tamsor"));
    }
    EXPECT_EQ(SxAppDelegate::getInstance(), nullptr);

    NamedData named("Tamsor");
    EXPECT_EQ(getSxDataFolderName(), "TamsorData");
}

TEST(SxAppDelegate, NamesThatLeaveTheFolderGiveNoFolder)
{
    for (const char* name : {"", "..", ".", "a/b", "a\\b", "../x"})
    {
        TestAppDelegate app(name);
        EXPECT_EQ(getSxAppDataFolder(), juce::File()) << name;
    }
}

TEST(SxAppDelegate, ProcessFolderStaysForTheProcessAndIsClaimedAgainWhenLost)
{
    EXPECT_EQ(getSxProcessFolder(), juce::File()) << "no application registered";
    TestAppDelegate app("Tamsor-test-" + juce::Uuid().toString());
    const auto data = getSxAppDataFolder();
    const auto folder = getSxProcessFolder();
    ASSERT_TRUE(folder.isDirectory());
    EXPECT_EQ(folder.getParentDirectory(), data.getChildFile("Processes"));
    EXPECT_EQ(getSxProcessFolder(), folder);

    // A forked child (as a test with two processes makes) gets its own and leaves this one alone.
    // It ends as a killed run does, with every kind of file the program writes there left behind:
    // a swap file, the photo's copy, the copy's part and a write cut short.
    const auto fromChild = data.getChildFile("child.txt");
    const pid_t child = ::fork();
    if (child == 0)
    {
        const auto own = getSxProcessFolder();
        auto* image = new SxImageRgbaBytes(4, 4);
        SxBackgroundRawFileWriter copy;
        copy.start(*image, sxPhotoCopyFileName);
        const bool left =
            image->swapOut(true, false) && copy.finish() &&
            image->saveRawFile(juce::String(sxPhotoCopyFileName) + ".part") &&
            own.getChildFile(platform::keptTemporaryName(image->id.toStdString() + ".tmp")).replaceWithText("cut") &&
            own.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size() == 5;
        ::_exit(left && own != folder && fromChild.replaceWithText(own.getFullPathName()) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const juce::File childFolder(fromChild.loadFileAsString());
    EXPECT_NE(childFolder, folder);

    // Deleted under the process (a user clearing the folder): a new one is claimed, and the ended
    // child's folder goes then.
    ASSERT_TRUE(folder.deleteRecursively());
    const auto again = getSxProcessFolder();
    EXPECT_TRUE(again.isDirectory());
    EXPECT_NE(again, folder);
    EXPECT_FALSE(childFolder.exists());
    data.deleteRecursively();
}

TEST(SxAppDelegate, AFolderClaimedWhereLocksAreRefusedIsRecordedOpen)
{
    // Also run on its own, as a process that then ends cleanly (the test below): the application's
    // name and where to name the folder come from it.
    const auto* given = std::getenv("TAMSOR_TEST_APP_NAME");
    const juce::String name = given != nullptr ? juce::String(given) : "Tamsor-test-" + juce::Uuid().toString();
    // Asked for before any hook is set, the held folder's end record is registered first, and the
    // hooks, set after, stay in place to the end: they must still be there when the record is written.
    const bool hooksAfter = std::getenv("TAMSOR_TEST_HOOKS_AFTER_FOLDER") != nullptr;
    if (hooksAfter)
    {
        EXPECT_EQ(getSxProcessFolderProblem(), "");
    }
    const auto steps = std::make_shared<std::vector<platform::ProcessFolder::Step>>();
    platform::ProcessFolder::setTestHooks({[](int, int)
                                           {
                                               errno = ENOLCK;
                                               return -1;
                                           },
                                           [steps](platform::ProcessFolder::Step step, const std::string&)
                                           { steps->push_back(step); }});
    TestAppDelegate app(name);
    const auto own = getSxProcessFolder();
    if (!hooksAfter)
        platform::ProcessFolder::setTestHooks({});
    EXPECT_FALSE(steps->empty());
    ASSERT_TRUE(own.isDirectory());
    EXPECT_TRUE(own.getChildFile("owner.lock").loadFileAsString().endsWith(" open\n"));
    if (const auto* namedIn = std::getenv("TAMSOR_TEST_FOLDER_NAMED_IN"))
        ASSERT_TRUE(juce::File(namedIn).replaceWithText(own.getFullPathName()));
    else
        getSxAppDataFolder().deleteRecursively();
}

TEST(SxAppDelegate, ACleanEndRecordsTheProcessFolderLetGoWhereLocksAreRefused)
{
    // The folder outlives the process's own objects, so only its end can say it is let go: else a
    // holder nothing can check (another machine on the share) keeps it for good.
    // The record comes last, whether the test hooks were first used before the folder was asked
    // for or after it (their statics built after the record was registered are destroyed first).
    for (const bool hooksAfter : {false, true})
    {
        SCOPED_TRACE(hooksAfter ? "hooks set after the folder was asked for" : "hooks set first");
        test_support::TempFolder scratch;
        const auto name = "Tamsor-test-" + juce::Uuid().toString();
        const auto namedIn = scratch.file("folder.txt");
        std::vector<std::string> environment{"TAMSOR_TEST_APP_NAME=" + name.toStdString(),
                                             "TAMSOR_TEST_FOLDER_NAMED_IN=" + namedIn.getFullPathName().toStdString()};
        if (hooksAfter)
            environment.push_back("TAMSOR_TEST_HOOKS_AFTER_FOLDER=1");
        test_support::SpawnedProcess child(
            {juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString(),
             "--gtest_filter=SxAppDelegate.AFolderClaimedWhereLocksAreRefusedIsRecordedOpen"},
            environment, scratch.file("child.txt"), true);
        ASSERT_TRUE(child.started());
        const auto end = child.waitForEnd(120000);
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(end.exitCode, 0) << end.output;
        const juce::File folder(namedIn.loadFileAsString());
        ASSERT_TRUE(folder.isDirectory()) << end.output;
        EXPECT_EQ(folder.getChildFile("owner.lock").loadFileAsString(), "ended\n");
        folder.getParentDirectory().getParentDirectory().deleteRecursively();
    }
}
