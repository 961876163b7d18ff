// The program starts the update checker at start-up: on a fresh profile it only records that it ran.
#include "app/UpdaterThreads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SpawnedProcess.h"

#include <thread>

TEST(UpdaterWiring, FirstLaunchOfTheProgramOnlyRecordsThatItRan)
{
    app_test::ScratchUserFolders folders;
    test_support::SpawnedProcess program({TAMSOR_EXE}, {}, folders.scratch.file("program-output.txt"), true);
    ASSERT_TRUE(program.started());
    const auto settings = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
    for (int waited = 0; waited < 60000 && !settings.existsAsFile(); waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(settings.existsAsFile());
    EXPECT_EQ(settings.loadFileAsString().toStdString(), "DidRunOnce=1\n");
    EXPECT_EQ(updaterCanShutdownHook(), 1);
}
