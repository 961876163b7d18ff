// The program installs its crash handler first of all: a crash of the real program leaves a dump
// in the shared crash folder and ends the program by that signal.
#include "services/crash/CrashDumpFormat.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SpawnedProcess.h"

#include <csignal>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

TEST(CrashWiring, CrashOfTheProgramLeavesADumpAndEndsByTheSignal)
{
    app_test::ScratchUserFolders folders;
    test_support::SpawnedProcess program({TAMSOR_EXE}, {}, folders.scratch.file("program-output.txt"), true);
    ASSERT_TRUE(program.started());
    // The single-instance socket appears after the handler is in place.
    const auto socket = folders.runtime.getChildFile("Tamsor.socket");
    for (int waited = 0; waited < 60000 && !socket.exists(); waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(socket.exists());

    // To the main thread, as a fault of it would be.
    syscall(SYS_tgkill, program.processId(), program.processId(), SIGSEGV);
    const auto end = program.waitForEnd(60000);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_TRUE(end.output.contains("Dump generation request succeeded")) << end.output;
    EXPECT_TRUE(end.output.contains("The Application has encountered an error and will now close."));

    const auto dumps = folders.config.getChildFile("HalvaneCommon")
                           .getChildFile("CrashDumps")
                           .findChildFiles(juce::File::findFiles, false, "*.dmp");
    ASSERT_EQ(dumps.size(), 1);
    const auto dump = crash::CrashDumpReader::fromFile(dumps[0].getFullPathName().toStdString());
    ASSERT_TRUE(dump.isValid()) << dump.getError();
    crash::CrashSignalRecord record;
    ASSERT_TRUE(dump.readSignal(record));
    EXPECT_EQ(record.signalNumber, SIGSEGV);
    crash::CrashThreadIds ids;
    ASSERT_TRUE(dump.readThreadIds(ids));
    EXPECT_EQ((pid_t)ids.requestingThreadId, program.processId());
}
