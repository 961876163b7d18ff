// The crash handler, seen from outside: a helper program crashes on purpose and the tests read
// the dump it leaves and how it died.
#include "services/crash/CrashDumpHandler.h"
#include "tests/services/TestCrashServer.h"
#include "tests/support/SpawnedProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Each test but the last two starts a separate helper program through runHelper, lets it crash in
// a chosen way and judges the handler by what is left: the ending signal or exit code, the printed
// lines and the files in a temporary folder. runHelper packs the process's end and output into a
// HelperRun, whose callbacks() picks out the handler's reports. Dump files are then opened with
// CrashDumpReader and compared with that output. The last two tests construct the handler inside
// the test process, without crashing, to look at its prepared state and its hooks.
struct HelperRun
{
    bool finished = false;
    int signal = 0;
    int exitCode = -1;
    juce::StringArray lines;
    // Half-open address range, filled from the helper's "range" line. Without such a line both
    // stay 0 and no frame can lie inside, so the backtrace check fails instead of passing by
    // accident.
    std::uintptr_t rangeStart = 0, rangeEnd = 0;

    // Strips the prefix and keeps the printed order: "callback 1 abc" becomes "1 abc". The tests
    // read the leading digit as the success flag and the rest as the dump's id.
    juce::StringArray callbacks() const
    {
        juce::StringArray found;
        for (const auto& line : lines)
            if (line.startsWith("callback "))
                found.add(line.fromFirstOccurrenceOf("callback ", false, false));
        return found;
    }
};

// Nothing is asserted here, so a caller has to check `finished` before it relies on the signal,
// exit code or lines.
HelperRun runHelper(const juce::StringArray& arguments)
{
    const test_support::TempFolder scratch; // the output, away from the dump folders
    std::vector<std::string> argv{TAMSOR_CRASH_HELPER};
    for (const auto& argument : arguments)
        argv.push_back(argument.toStdString());
    // The sanitizers' own handlers would report these crashes instead of the program's handler; the
    // thread sanitizer's other options (suppressions, exit code) stay the run's.
    const std::string handlersOff = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
    // The variable may be unset, and building a std::string from null is undefined, hence the test
    // below. Existing options go in front: "exitcode=0" becomes
    // "exitcode=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0".
    const char* threadOptions = std::getenv("TSAN_OPTIONS");
    test_support::SpawnedProcess helper(
        argv,
        {"ASAN_OPTIONS=" + handlersOff + ":detect_leaks=0",
         "TSAN_OPTIONS=" + (threadOptions != nullptr ? std::string(threadOptions) + ":" : std::string()) + handlersOff},
        scratch.file("helper-output.txt"));
    // The wait is bounded, so a handler that deadlocks shows up as an unfinished run and does not
    // block the whole test program.
    const auto end = helper.waitForEnd(60000);
    HelperRun run;
    run.finished = end.finished;
    run.signal = end.signal;
    run.exitCode = end.exitCode;
    run.lines = juce::StringArray::fromLines(end.output);
    run.lines.removeEmptyStrings();
    for (const auto& line : run.lines)
        if (line.startsWith("range "))
        {
            // "range 1000 10f0" splits into three tokens, and the last two are read as
            // hexadecimal. A missing token reads as an empty string and gives 0.
            const auto parts = juce::StringArray::fromTokens(line, " ", "");
            run.rangeStart = (std::uintptr_t)parts[1].getHexValue64();
            run.rangeEnd = (std::uintptr_t)parts[2].getHexValue64();
        }
    return run;
}

// Takes files of any name, not just *.dmp, so a leftover partial or temporary file also breaks the
// tests' counts. Sub-folders are not searched.
juce::Array<juce::File> dumpsIn(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, false, "*");
}

// Comparing the char16_t buffers directly would compare addresses; a string compares the
// characters up to the terminating zero.
std::u16string utf16(const char16_t* text)
{
    return std::u16string(text);
}

// One row of the parameterised test: the mode passed to the helper and what must come of it. The
// signal and the record code are separate because a process can die by SIGABRT while its dump
// carries a more specific code.
struct CrashCase
{
    const char* how;
    int signal;         ///< the signal the helper dies by
    std::uint32_t code; ///< the dump's record code
    // Zero means that the dump must hold no assertion record at all; the test then expects
    // readAssertion to return false.
    std::uint32_t assertionType;
};

// GoogleTest finds this by argument-dependent lookup and prints the mode in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CrashCase& crashCase, std::ostream* out)
{
    *out << crashCase.how;
}

class CrashHelperTest : public ::testing::TestWithParam<CrashCase>
{
};
} // namespace

TEST_P(CrashHelperTest, LeavesOneDumpThatReadsBackAndDiesByTheSignal)
{
    const auto& expected = GetParam();
    test_support::TempFolder scratch;
    const auto dumps = scratch.file("dumps");
    ASSERT_TRUE(dumps.createDirectory());

    // The folder is passed with a trailing slash here and without one in several tests below, so
    // the handler has to build a correct file path from both spellings.
    const auto run = runHelper({expected.how, dumps.getFullPathName() + "/"});
    ASSERT_TRUE(run.finished) << "the helper hung";
    EXPECT_EQ(run.signal, expected.signal) << run.lines.joinIntoString("\n");
    // Has to be an ASSERT, as the next line reads the first entry.
    ASSERT_EQ(run.callbacks().size(), 1) << run.lines.joinIntoString("\n");
    const auto callback = run.callbacks()[0];
    EXPECT_TRUE(callback.startsWith("1 ")) << callback;
    const auto id = callback.fromFirstOccurrenceOf(" ", false, false);
    // The id is a lower-case UUID of 36 characters in groups of 8-4-4-4-12. Index 14 (8 + 1 + 4 +
    // 1) is the first digit of the third group, which holds the version; 4 stands for a random
    // UUID.
    EXPECT_TRUE(id.containsOnly("0123456789abcdef-") && id.length() == 36 && id[14] == '4') << id;

    const auto files = dumpsIn(dumps);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].getFileName(), id + ".dmp");
    const auto dump = crash::CrashDumpReader::fromFile(files[0].getFullPathName().toStdString());
    ASSERT_TRUE(dump.isValid()) << dump.getError();

    crash::CrashThreadIds ids;
    ASSERT_TRUE(dump.readThreadIds(ids));
    EXPECT_EQ(ids.validityFlags, 3u);
    EXPECT_NE(ids.requestingThreadId, 0u);
    EXPECT_NE(ids.dumpThreadId, ids.requestingThreadId) << "the dump is written by its own thread";

    crash::CrashSignalRecord record;
    ASSERT_TRUE(dump.readSignal(record));
    EXPECT_EQ(record.code, expected.code);

    crash::CrashAssertionRecord assertion;
    EXPECT_EQ(dump.readAssertion(assertion), expected.assertionType != 0);
    if (expected.assertionType != 0)
    {
        EXPECT_EQ(assertion.type, expected.assertionType);
    }

    crash::CrashArchitecture architecture;
    std::vector<std::uint64_t> registers;
    ASSERT_TRUE(dump.readRegisters(architecture, registers));
    EXPECT_EQ(architecture, crash::thisArchitecture());
    ASSERT_FALSE(registers.empty());

    std::vector<std::uint64_t> frames;
    ASSERT_TRUE(dump.readBacktrace(frames));
    EXPECT_LE(frames.size(), 64u);
    // One frame inside the crashing function is enough, at any depth. For an abort, say, the
    // innermost frames belong to the C library, so demanding the function at the top would fail.
    bool throughCrashingFunction = false;
    for (auto frame : frames)
        throughCrashingFunction |= frame >= run.rangeStart && frame < run.rangeEnd;
    EXPECT_TRUE(throughCrashingFunction) << frames.size() << " frames";

    std::uint64_t codeStart = 0;
    std::vector<std::uint8_t> code;
    ASSERT_TRUE(dump.readCodeBytes(codeStart, code));
    // Together with the next check: the saved bytes must cover the crashing instruction. A block
    // of 256 bytes from 0x1000 covers 0x1000 to 0x10FF, so an instruction at 0x1100 would fail.
    EXPECT_LE(codeStart, record.instructionAddress);
    EXPECT_GT(codeStart + code.size(), record.instructionAddress);
    EXPECT_LE(code.size(), 256u);

    const auto maps = dump.memoryMap();
    EXPECT_NE(maps.find("crash_helper"), std::string::npos);
    EXPECT_LE(maps.size(), crash::maxMemoryMapBytes);
}

// In the pure-call and invalid-parameter rows the process dies by SIGABRT, but the record has its
// own code and an assertion type. In the other rows the code equals the signal number and no
// assertion is expected.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashHelperTest,
    ::testing::Values(CrashCase{"bad-write", SIGSEGV, SIGSEGV, 0}, CrashCase{"stack-overflow", SIGSEGV, SIGSEGV, 0},
                      CrashCase{"division", SIGFPE, SIGFPE, 0}, CrashCase{"trap", SIGILL, SIGILL, 0},
                      CrashCase{"bus", SIGBUS, SIGBUS, 0}, CrashCase{"abort", SIGABRT, SIGABRT, 0},
                      CrashCase{"exception", SIGABRT, SIGABRT, 0},
                      CrashCase{"pure-call", SIGABRT, crash::pureCallCode, crash::pureCallAssertion},
                      CrashCase{"invalid-parameter", SIGABRT, crash::invalidParameterCode,
                                crash::invalidParameterAssertion},
                      CrashCase{"second-thread", SIGSEGV, SIGSEGV, 0}),
    [](const auto& info)
    {
        // GoogleTest does not accept hyphens in parameter names, so "stack-overflow" becomes
        // "stackoverflow". The names must still differ from each other once the hyphens are gone.
        juce::String name(info.param.how);
        return name.removeCharacters("-").toStdString();
    });

TEST(CrashHandler, InvalidParameterDumpKeepsTheReportedTexts)
{
    test_support::TempFolder scratch;
    const auto run = runHelper({"invalid-parameter", scratch.folder.getFullPathName()});
    ASSERT_EQ(dumpsIn(scratch.folder).size(), 1);
    const auto dump = crash::CrashDumpReader::fromFile(dumpsIn(scratch.folder)[0].getFullPathName().toStdString());
    crash::CrashAssertionRecord assertion;
    ASSERT_TRUE(dump.readAssertion(assertion));
    EXPECT_EQ(utf16(assertion.expression), u"buffer != nullptr");
    EXPECT_EQ(utf16(assertion.function), u"copyText");
    EXPECT_EQ(utf16(assertion.file), u"TextCopy.cpp");
    EXPECT_EQ(assertion.line, 42u);
    crash::CrashSignalRecord record;
    ASSERT_TRUE(dump.readSignal(record));
    // The line number is stored twice, in the assertion record and as the last of the three record
    // parameters; both have to agree.
    EXPECT_EQ(record.parameterCount, 3u);
    EXPECT_EQ(record.parameters[2], 42u);
}

TEST(CrashHandler, BreakpointIsNotDumpedAndGoesToThePreviousHandler)
{
    test_support::TempFolder scratch;
    const auto run = runHelper({"breakpoint", scratch.folder.getFullPathName()});
    ASSERT_TRUE(run.finished);
    // Dying by SIGTRAP shows that the handler passed the signal on and did not swallow it.
    EXPECT_EQ(run.signal, SIGTRAP);
    EXPECT_TRUE(run.callbacks().isEmpty());
    EXPECT_TRUE(dumpsIn(scratch.folder).isEmpty());
}

TEST(CrashHandler, MissingFolderTellsTheCallbackFalseAndTheCrashGoesOn)
{
    test_support::TempFolder scratch;
    const auto run = runHelper({"bad-write", scratch.file("not-there").getFullPathName()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.signal, SIGSEGV);
    ASSERT_EQ(run.callbacks().size(), 1);
    EXPECT_TRUE(run.callbacks()[0].startsWith("0 "));
    // The handler must not create the missing folder itself.
    EXPECT_FALSE(scratch.file("not-there").exists());
}

TEST(CrashHandler, ADumpCutByTheFileSizeLimitTellsTheCallbackFalseAndLeavesNoFile)
{
    test_support::TempFolder scratch;
    const auto dumps = scratch.file("dumps");
    ASSERT_TRUE(dumps.createDirectory());
    const auto run = runHelper({"size-limited", dumps.getFullPathName() + "/"});
    ASSERT_TRUE(run.finished);
    // The original signal has to survive the failed write: by default, exceeding the file size
    // limit would end the process with SIGXFSZ instead.
    EXPECT_EQ(run.signal, SIGSEGV);
    ASSERT_EQ(run.callbacks().size(), 1) << run.lines.joinIntoString("\n");
    EXPECT_TRUE(run.callbacks()[0].startsWith("0 "));
    EXPECT_TRUE(dumpsIn(dumps).isEmpty()) << "a cut dump would be offered to be sent at the next start";
}

TEST(CrashHandler, FilterThatRefusesMeansNoDumpAndNoCallback)
{
    test_support::TempFolder scratch;
    const auto run = runHelper({"filtered", scratch.folder.getFullPathName()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.signal, SIGSEGV);
    // This line proves that the filter was consulted. Without it, the empty results below could
    // also mean that the handler never ran.
    EXPECT_TRUE(run.lines.contains("filter asked"));
    EXPECT_TRUE(run.callbacks().isEmpty());
    EXPECT_TRUE(dumpsIn(scratch.folder).isEmpty());
}

TEST(CrashHandler, SecondCrashAfterAResumingPreviousHandlerFindsTheNameTaken)
{
    test_support::TempFolder scratch;
    const auto run = runHelper({"resume", scratch.folder.getFullPathName()});
    ASSERT_TRUE(run.finished);
    // An exit code instead of a signal: the helper lives through both crashes and ends by itself.
    EXPECT_EQ(run.exitCode, 3) << run.lines.joinIntoString("\n");
    ASSERT_EQ(run.callbacks().size(), 2);
    EXPECT_TRUE(run.callbacks()[0].startsWith("1 "));
    // The second dump would need the file name the first one already uses, so it is reported as
    // failed and the first file stays the only one.
    EXPECT_TRUE(run.callbacks()[1].startsWith("0 "));
    EXPECT_EQ(dumpsIn(scratch.folder).size(), 1);
}

TEST(CrashHandler, NewerHandlerThatFailsPassesTheCrashToTheOlderOne)
{
    test_support::TempFolder scratch;
    const auto run = runHelper({"stacked", scratch.folder.getFullPathName()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.signal, SIGSEGV);
    ASSERT_EQ(run.callbacks().size(), 2) << run.lines.joinIntoString("\n");
    EXPECT_TRUE(run.callbacks()[0].startsWith("0 "));
    EXPECT_TRUE(run.callbacks()[1].startsWith("1 "));
    const auto dumps = dumpsIn(scratch.folder);
    ASSERT_EQ(dumps.size(), 1);
    // The surviving file must carry the id from the second, successful callback, which ties it to
    // the older handler.
    EXPECT_EQ(dumps[0].getFileNameWithoutExtension(), run.callbacks()[1].fromFirstOccurrenceOf(" ", false, false));
}

TEST(CrashHandler, TwoThreadsCrashingAtOnceGiveOneDumpAndNoHang)
{
    test_support::TempFolder scratch;
    // How the two threads interleave varies from run to run, so a few attempts give a race more
    // chances to show.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // A fresh folder per attempt (dumps0, dumps1, dumps2) keeps the expected count at one.
        const auto dumps = scratch.file("dumps" + juce::String(attempt));
        dumps.createDirectory();
        const auto run = runHelper({"two-threads", dumps.getFullPathName()});
        ASSERT_TRUE(run.finished) << "hung";
        EXPECT_EQ(run.signal, SIGSEGV);
        ASSERT_EQ(dumpsIn(dumps).size(), 1);
        EXPECT_TRUE(crash::CrashDumpReader::fromFile(dumpsIn(dumps)[0].getFullPathName().toStdString()).isValid());
        // Whether the second thread also gets to report is left open; only the first report has to
        // be a success.
        EXPECT_TRUE(run.callbacks().size() >= 1 && run.callbacks()[0].startsWith("1 "));
    }
}

TEST(CrashHandler, CrashServerServesTheDumpAndADyingServerFailsIt)
{
    static int serial = 0;
    for (auto answer : {TestCrashServer::Answer::dumpDone, TestCrashServer::Answer::dieOnRequest})
    {
        test_support::TempFolder scratch;
        // The process id keeps test programs running in parallel apart, and the serial number
        // separates the two rounds of this loop.
        const juce::String pipeName =
            "\\\\.\\pipe\\CrashTests\\Server-" + juce::String(getpid()) + "-" + juce::String(++serial);
        // Has to be listening before the helper starts, because the handler looks for its server
        // while it is being set up.
        TestCrashServer server(pipeName, answer);
        const auto run = runHelper({"bad-write", scratch.folder.getFullPathName(), pipeName});
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.lines.contains("server 1")) << run.lines.joinIntoString("\n");
        EXPECT_TRUE(server.waitForRequest(5000));
        EXPECT_EQ(server.signalRecord().signalNumber, SIGSEGV);
        EXPECT_NE(server.requestingThreadId(), 0u);
        ASSERT_EQ(run.callbacks().size(), 1);
        // A server that dies on the request yields a callback with 0. The handler does not fall
        // back to writing its own dump then, so the folder stays empty in both rounds.
        const bool served = answer == TestCrashServer::Answer::dumpDone;
        EXPECT_EQ(run.callbacks()[0].startsWith("1"), served);
        EXPECT_EQ(run.signal, SIGSEGV);
        EXPECT_TRUE(dumpsIn(scratch.folder).isEmpty()) << "the server's dump, not the process's";
    }
}

TEST(CrashHandler, WithoutAServerTheHandlerWritesItsOwnDumps)
{
    test_support::TempFolder scratch;
    crash::CrashDumpHandler handler(scratch.folder.getFullPathName(), nullptr, nullptr, nullptr, 0, 0,
                                    "\\\\.\\pipe\\CrashTests\\NobodyListens");
    EXPECT_FALSE(handler.hasCrashServer());
    EXPECT_TRUE(handler.hasDumpWriterThread());
    // The id and the full path are already settled after construction, before any crash.
    EXPECT_EQ(juce::String(handler.getDumpPath()),
              scratch.folder.getChildFile(juce::String(handler.getDumpId()) + ".dmp").getFullPathName());
}

TEST(CrashHandler, InstallingAndRemovingPutsThePreviousHooksBack)
{
    struct sigaction before;
    sigaction(SIGSEGV, nullptr, &before);
    // The setter returns the previous handler, so the current one is read by swapping in null and
    // putting it back at once.
    const auto pureBefore = crash::setPureCallHandler(nullptr);
    crash::setPureCallHandler(pureBefore);
    {
        // The inner scope destroys the handler before the hooks are read again below.
        test_support::TempFolder scratch;
        crash::CrashDumpHandler handler(scratch.folder.getFullPathName(), nullptr, nullptr, nullptr,
                                        crash::handleEverything, 0);
        struct sigaction installed;
        sigaction(SIGSEGV, nullptr, &installed);
        EXPECT_EQ(installed.sa_sigaction, &crash::CrashDumpHandler::onUnhandledException);
        // A handler can only run after a stack overflow if it has an alternate stack, which this
        // flag asks for.
        EXPECT_NE(installed.sa_flags & SA_ONSTACK, 0);
        // Setting the same function again returns what was installed and leaves the state
        // unchanged.
        EXPECT_EQ(crash::setPureCallHandler(&crash::CrashDumpHandler::onPureCall),
                  &crash::CrashDumpHandler::onPureCall);
    }
    struct sigaction after;
    sigaction(SIGSEGV, nullptr, &after);
    // On Linux sa_handler and sa_sigaction share storage, so this comparison holds for either kind
    // of handler.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(crash::setPureCallHandler(pureBefore), pureBefore);
}
