// The program installs its crash handler first of all: a crash of the real program leaves a dump
// in the shared crash folder, shows its message through a fresh copy of the program and ends the
// program by that signal once the message is closed.
#include "services/crash/CrashDumpFormat.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SpawnedProcess.h"

#include <csignal>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
/** A child of `parent` whose command line holds `argument`, or 0. */
pid_t childRunning(pid_t parent, const std::string& argument)
{
    for (const auto& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        const int pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its closing bracket.
        const auto stat = entry.getChildFile("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");
        if (fields.size() < 3 || fields[2].getIntValue() != parent)
            continue;
        juce::MemoryBlock commandLine;
        entry.getChildFile("cmdline").loadFileAsData(commandLine);
        const std::string text(static_cast<const char*>(commandLine.getData()), commandLine.getSize());
        if (text.find(argument) != std::string::npos)
            return pid;
    }
    return 0;
}
/** The single-instance socket appears after the handler is in place. */
bool waitForTheHandler(const juce::File& programOutput)
{
    // The handler is in place before the application makes its window's component, which prints
    // the process ids (an automated run listens on no socket that could tell).
    for (int waited = 0; waited < 60000 && !programOutput.loadFileAsString().contains("PID: "); waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return programOutput.loadFileAsString().contains("PID: ");
}
} // namespace

TEST(CrashWiring, CrashOfTheProgramLeavesADumpAndEndsByTheSignal)
{
    app_test::ScratchUserFolders folders;
    test_support::SpawnedProcess program({TAMSOR_EXE}, {}, folders.scratch.file("program-output.txt"), true);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForTheHandler(folders.scratch.file("program-output.txt")));

    // To the main thread, as a fault of it would be.
    syscall(SYS_tgkill, program.processId(), program.processId(), SIGSEGV);
    // The message box comes from a fresh copy of the program, and the crashed one waits for it.
    pid_t message = 0;
    for (int waited = 0; waited < 60000 && message == 0; waited += 50)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        message = childRunning(program.processId(), "--crash-message");
    }
    ASSERT_NE(message, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(kill(program.processId(), 0), 0) << "the crashed program waits while its message is shown";
    EXPECT_EQ(kill(message, SIGTERM), 0); // as closing the box would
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

TEST(CrashWiring, AnAutomatedRunThatCrashesEndsWithoutWaitingForAMessage)
{
    // Nobody is there to close a message box: the run must end by the signal all the same.
    app_test::ScratchUserFolders folders;
    const auto photo = app_test::writeTestPhoto(folders.scratch.file("large photo.jpg"), 3000, 2000);
    const auto drawing = folders.scratch.file("drawing.png");
    test_support::SpawnedProcess program(
        {TAMSOR_EXE, "-r", (photo.getFullPathName() + "," + drawing.getFullPathName()).toStdString()}, {},
        folders.scratch.file("program-output.txt"), true);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForTheHandler(folders.scratch.file("program-output.txt")));
    syscall(SYS_tgkill, program.processId(), program.processId(), SIGSEGV);
    const auto end = program.waitForEnd(60000);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.signal, SIGSEGV) << end.output;
    EXPECT_TRUE(end.output.contains("The Application has encountered an error and will now close."));
    EXPECT_FALSE(drawing.exists());
}

TEST(CrashWiring, AnInterruptedDrawingRunEndsByTheSignalWithoutAReportOrADrawing)
{
    // A terminal's Ctrl+C in the middle of the render: the run ends at once by that signal, with no
    // crash report, and the drawing an earlier run left at the output name stays as it was.
    app_test::ScratchUserFolders folders;
    const auto photo = app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 1200, 800);
    const auto drawing = folders.scratch.file("drawing.png");
    ASSERT_TRUE(drawing.replaceWithText("an earlier drawing"));
    test_support::SpawnedProcess program(
        {TAMSOR_EXE, "-r", (photo.getFullPathName() + "," + drawing.getFullPathName()).toStdString()}, {},
        folders.scratch.file("program-output.txt"), true);
    ASSERT_TRUE(program.started());
    const auto rendering = [&program]
    {
        const auto tasks = juce::File("/proc/" + juce::String(program.processId()) + "/task")
                               .findChildFiles(juce::File::findDirectories, false);
        for (const auto& task : tasks)
            if (task.getChildFile("comm").loadFileAsString().trim() == "Activity Window") // the save's render
                return true;
        return false;
    };
    const auto ended = [&program]
    {
        const auto stat = juce::File("/proc/" + juce::String(program.processId()) + "/stat").loadFileAsString();
        return stat.isEmpty() || stat.fromLastOccurrenceOf(")", false, false).trimStart().startsWithChar('Z');
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    bool seen = false;
    while (!seen && !ended() && juce::Time::getMillisecondCounter() < deadline)
    {
        seen = rendering();
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen) << "the run never came to its render";
    ASSERT_EQ(kill(program.processId(), SIGINT), 0);

    const auto end = program.waitForEnd(60000);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.signal, SIGINT) << "ended with status " << end.exitCode << ": " << end.output;
    EXPECT_FALSE(end.output.contains("Dump generation")) << end.output;
    EXPECT_TRUE(folders.config.getChildFile("HalvaneCommon")
                    .getChildFile("CrashDumps")
                    .findChildFiles(juce::File::findFiles, true, "*.dmp")
                    .isEmpty());
    EXPECT_EQ(drawing.loadFileAsString(), "an earlier drawing");
    const auto left = folders.scratch.folder.findChildFiles(juce::File::findFiles, false, "*");
    EXPECT_EQ(left.size(), 3) << "the photo, the earlier drawing and the program's output; a temporary file was left";
}

TEST(CrashWiring, TheWindowEndsAtOnceByAnInterruptATerminationOrAHangUp)
{
    // As a drawing run does: by the signal, so that a save's write in progress leaves no temporary
    // file, not by the framework's quit, which an interrupt asked for.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(signalNumber);
        app_test::ScratchUserFolders folders;
        const auto output = folders.scratch.file("program-output.txt");
        test_support::SpawnedProcess program({TAMSOR_EXE}, {}, output, true);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitForTheHandler(output));
        ASSERT_EQ(kill(program.processId(), signalNumber), 0);
        const auto end = program.waitForEnd(60000);
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(end.signal, signalNumber) << "ended with status " << end.exitCode << ": " << end.output;
        EXPECT_FALSE(end.output.contains("Dump generation")) << end.output;
    }
}
