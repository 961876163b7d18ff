// The plug-in in a host, with a stand-in program: the request it writes, the result it copies
// back, its failures, Cancel, and the recorded action.
#include "tests/plugin/PluginSupport.h"
#include "tests/support/ExchangeRequests.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace
{
juce::String readText(const juce::File& file)
{
    // A missing file reads as an empty string, so a comparison with "" holds for an absent note as
    // well as for an empty one.
    return file.existsAsFile() ? file.loadFileAsString() : juce::String();
}

/** Every pixel of the output is the inverse of the input's (opaque input). With an alpha plane
    the alpha is inverted too, which leaves nothing of the colours to compare. */
void expectInverted(const juce::Image& input, const juce::Image& output, int tolerance = 0, bool alphaPlane = false)
{
    // The sizes must agree before the loops index both pictures. The null image that readPng gives
    // for a file it cannot open has width 0 and stops here. A failed ASSERT leaves this helper
    // only, not the test that called it.
    ASSERT_EQ(output.getWidth(), input.getWidth());
    ASSERT_EQ(output.getHeight(), input.getHeight());
    for (int y = 0; y < input.getHeight(); ++y)
        for (int x = 0; x < input.getWidth(); ++x)
        {
            const auto in = input.getPixelAt(x, y), out = output.getPixelAt(x, y);
            if (alphaPlane)
            {
                // The input is opaque, so the inverted alpha is 255 - 255 = 0, and a fully
                // transparent pixel has no colours left to check.
                ASSERT_NEAR(out.getAlpha(), 255 - in.getAlpha(), tolerance) << x << ", " << y;
                continue;
            }
            // A red of 200 must come back as 55; with a tolerance of 1, anything from 54 to 56
            // passes.
            ASSERT_NEAR(out.getRed(), 255 - in.getRed(), tolerance) << x << ", " << y;
            ASSERT_NEAR(out.getGreen(), 255 - in.getGreen(), tolerance) << x << ", " << y;
            ASSERT_NEAR(out.getBlue(), 255 - in.getBlue(), tolerance) << x << ", " << y;
        }
}
} // namespace

TEST(PluginRun, TheProgramsResultReplacesTheHostsPictureInEveryLayout)
{
    PluginUser user(TAMSOR_FAKE_PROGRAM);
    const auto input = makeInputPicture(37, 21);
    ASSERT_TRUE(writePng(input, user.file("in.png")));
    struct Case
    {
        const char* mode;
        const char* planes;
        int tolerance; // 16-bit round trips through the host's scale
    };
    // Both modes run with three and with four planes. Only the mode 11 cases may be off by one,
    // since their values go through 16 bits and back.
    for (const Case& c : {Case{"3", "3", 0}, Case{"3", "4", 0}, Case{"11", "3", 1}, Case{"11", "4", 1}})
    {
        const auto output = user.file(juce::String("out-") + c.mode + "-" + c.planes + ".png");
        // All four runs share one user, so each run after the first starts with the marker that
        // the run before it left behind.
        const auto run =
            user.runHost({"--input", user.file("in.png").getFullPathName().toStdString(), "--mode", c.mode, "--planes",
                          c.planes, "--output", output.getFullPathName().toStdString(), "--second-continue"});
        ASSERT_TRUE(run.end.finished) << run.end.output;
        EXPECT_EQ(run.result, 0) << run.end.output;
        EXPECT_EQ(run.line("result continue"), "0") << "a second continue call changes nothing";
        // The note begins with the program's process id, which differs in each run, so only its
        // end can be compared.
        EXPECT_TRUE(readText(user.data().getChildFile("fake-started")).endsWith("[photoshop ]"));
        expectInverted(input, readPng(output), c.tolerance, std::string(c.planes) == "4");
        // The finish step cleans up; the marker stays for the next run to delete.
        EXPECT_FALSE(user.exchangeFile(".HalvImg.dat").exists());
        EXPECT_FALSE(user.exchangeFile(".HalvFlag.dat").exists());
        EXPECT_TRUE(user.exchangeFile(".HalvData.dat").exists());
    }
}

TEST(PluginRun, ARefusedRequestIsRetriedWithThreePlanesAndASecondRefusalPassesThrough)
{
    PluginUser user(TAMSOR_FAKE_PROGRAM);
    const auto input = makeInputPicture(16, 9);
    ASSERT_TRUE(writePng(input, user.file("in.png")));
    const auto output = user.file("out.png");
    // The input is offered with four planes, the host turns that request down once, and the run
    // must then go on with three.
    const auto retried = user.runHost({"--input", user.file("in.png").getFullPathName().toStdString(), "--planes", "4",
                                       "--refuse-once", "--output", output.getFullPathName().toStdString()});
    EXPECT_EQ(retried.result, 0) << retried.end.output;
    // The host's last "planes" line counts, which shows the layout the run ended with. With three
    // planes there is no alpha plane, so the colours are compared below.
    EXPECT_EQ(retried.line("planes"), "3");
    expectInverted(input, readPng(output));

    const auto refused = user.runHost({"--refuse-always"});
    // When the retry is refused too, the host's own -1 has to come out of the start call
    // unchanged, not turned into the -128 of a cancelled run.
    EXPECT_EQ(refused.line("result start"), "-1") << refused.end.output;
    EXPECT_FALSE(user.exchangeFile(".HalvImg.dat").exists());
}

TEST(PluginRun, AMissingHostProcedureProgramOrPixelBufferEndsAsCancelledWithOneLine)
{
    for (const char* omitted : {"abort", "progress", "advance", "display"})
    {
        // A fresh user for each omitted procedure: a start note or request file left by one pass
        // would otherwise spoil the checks of the next.
        PluginUser user(TAMSOR_FAKE_PROGRAM);
        const auto run = user.runHost({"--omit", omitted});
        EXPECT_EQ(run.result, -128) << omitted << run.end.output;
        EXPECT_FALSE(user.exchangeFile(".HalvImg.dat").exists()) << omitted;
        // No start note means that the missing procedure was noticed before the program was
        // launched.
        EXPECT_FALSE(user.data().getChildFile("fake-started").exists()) << omitted;
    }
    {
        PluginUser user(TAMSOR_FAKE_PROGRAM);
        // The host has its procedures but hands over no pixel buffer. The run must end as
        // cancelled, say why, and launch nothing.
        const auto run = user.runHost({"--no-in-data"});
        EXPECT_EQ(run.result, -128) << run.end.output;
        EXPECT_TRUE(run.end.output.contains("without its pixels"));
        EXPECT_FALSE(user.data().getChildFile("fake-started").exists());
    }
    {
        // An empty path makes PluginUser leave out the link, so the data folder holds no program
        // to find.
        PluginUser user(""); // nothing installed
        const auto run = user.runHost({});
        EXPECT_EQ(run.result, -128) << run.end.output;
        const auto lines = juce::StringArray::fromLines(run.end.output);
        // Counts the lines that begin with the plug-in's prefix, because the output may hold the
        // host's own lines too. Exactly one is wanted: neither silence nor a repeated message.
        int failureLines = 0;
        for (const auto& line : lines)
            if (line.startsWith("Tamsor Plugin: "))
                ++failureLines;
        EXPECT_EQ(failureLines, 1) << run.end.output;
        // The message must name the place where the program was looked for, which is the path
        // PluginUser links it to in the other tests.
        EXPECT_TRUE(run.end.output.contains("Halvane Software/Tamsor"));
    }
}

TEST(PluginRun, WithoutTheHostsHandleProceduresTheRunUsesItsOwnMemory)
{
    PluginUser user(TAMSOR_FAKE_PROGRAM);
    const auto input = makeInputPicture(12, 8);
    ASSERT_TRUE(writePng(input, user.file("in.png")));
    // The host offers no handle procedures here, yet the picture must still come back inverted and
    // the result must be 0, so they are optional, unlike the four procedures of the test above.
    const auto run = user.runHost({"--input", user.file("in.png").getFullPathName().toStdString(), "--no-handle-procs",
                                   "--output", user.file("out.png").getFullPathName().toStdString()});
    EXPECT_EQ(run.result, 0) << run.end.output;
    expectInverted(input, readPng(user.file("out.png")));
}

TEST(PluginRun, ARunWhoseProgramWritesNothingIsCancelledEvenWithAnEarlierMarker)
{
    PluginUser user(TAMSOR_FAKE_PROGRAM);
    // An earlier run's marker and result: without the start step deleting the marker, the request
    // itself would come back as the picture.
    ASSERT_TRUE(user.exchangeFile(".HalvData.dat").replaceWithText("    "));
    // In this mode the program writes no result, so only the stale marker could make the run look
    // successful.
    const auto run = user.runHost({}, {"TAMSOR_FAKE_MODE=nothing"});
    EXPECT_EQ(run.result, -128) << run.end.output;
    // line() gives an empty string when the output has no such line, so this holds only if no
    // descriptor key was listed.
    EXPECT_EQ(run.line("keys"), "");
}

TEST(PluginRun, CancelEndsOnlyTheLaunchedProgram)
{
    PluginUser user(TAMSOR_FAKE_PROGRAM);
    // Another copy, also named Tamsor, was open before the filter started.
    const auto decoyFolder = user.file("elsewhere");
    decoyFolder.createDirectory();
    // The link has the same file name as the installed program, so a plug-in that picked its
    // target by name would end this copy too.
    juce::File(TAMSOR_FAKE_PROGRAM).createSymbolicLink(decoyFolder.getChildFile("Tamsor"), true);
    // The data folder given here replaces the user's own in environment(), so this copy leaves its
    // notes in decoyFolder and they cannot be mistaken for those of the launched one.
    test_support::SpawnedProcess decoy(
        {decoyFolder.getChildFile("Tamsor").getFullPathName().toStdString()},
        user.environment({"TAMSOR_FAKE_MODE=decoy", "XDG_DATA_HOME=" + decoyFolder.getFullPathName().toStdString()}),
        user.file("decoy.txt"));
    ASSERT_TRUE(decoy.started());

    // Cancelled once the launched copy has noted its start, which comes after its SIGTERM handler:
    // a cancel after a fixed time could reach a copy still starting on a busy machine.
    const auto started = user.data().getChildFile("fake-started").getFullPathName().toStdString();
    // In this mode the program stays open until it is ended, so the run can finish only through
    // the cancel.
    const auto run = user.runHost({"--cancel-when-exists", started}, {"TAMSOR_FAKE_MODE=wait"});
    EXPECT_EQ(run.result, -128) << run.end.output;
    EXPECT_TRUE(user.data().getChildFile("fake-terminated").exists()) << "the launched copy got SIGTERM";
    // Signal 0 delivers nothing and only asks whether the process exists; 0 means that it does.
    EXPECT_EQ(kill(decoy.processId(), 0), 0) << "the other copy still runs";
    EXPECT_FALSE(decoyFolder.getChildFile("fake-terminated").exists());
    // The launched copy was reaped: no zombie of it is left (the host has ended, so its children
    // would have been re-parented; what matters is that the wait returned only after the end).
    const auto startedNote = readText(user.data().getChildFile("fake-started"));
    // The note starts with the process id and a space. An empty note would give 0, and kill with 0
    // addresses the test's own process group, hence the check before the id is used.
    const pid_t launched = startedNote.upToFirstOccurrenceOf(" ", false, false).getIntValue();
    ASSERT_GT(launched, 0);
    // The call fails once the id is gone. A zombie still holds its id and would make it return 0.
    EXPECT_NE(kill(launched, 0), 0);
}

TEST(PluginRun, ReplayWithoutDialogSendsTheRecordedTextAndRecordsOnlyTheNewOne)
{
    PluginUser user(TAMSOR_FAKE_PROGRAM);
    const juce::String stored = "<settings>\n  <layer name=\"chalk\"/>\n</settings>";
    // Written with plain "\n" line ends and no byte order mark, so the host reads exactly the text
    // that is compared later.
    ASSERT_TRUE(user.file("stored.txt").replaceWithText(stored, false, false, "\n"));
    const auto storedPath = user.file("stored.txt").getFullPathName().toStdString();

    // Play info 0 asks for a replay without the dialog. The extra key puts something else in the
    // descriptor, which must be gone from the keys listed at the end.
    const auto replay = user.runHost({"--play-info", "0", "--stored-text", storedPath, "--extra-key", "--record",
                                      user.file("recorded.txt").getFullPathName().toStdString()});
    EXPECT_EQ(replay.result, 0) << replay.end.output;
    EXPECT_EQ(readText(user.data().getChildFile("fake-seen-action")), stored);
    // Read as raw bytes, so the line ends are compared exactly as written: the stored text has
    // "\n" and the file for the program has "\r\n".
    const auto actionFile =
        test_support::readFileBytes(user.exchangeFile(".HalvActionData.dat").getFullPathName().toStdString());
    EXPECT_EQ(std::string(actionFile.begin(), actionFile.end()),
              "<settings>\r\n  <layer name=\"chalk\"/>\r\n</settings>");
    EXPECT_EQ(replay.line("keys"), "aeSA") << "the descriptor ends with only the recorded text";
    // What is recorded is the action the program returned, not the one replayed, and its line ends
    // are plain "\n" again.
    EXPECT_EQ(readText(user.file("recorded.txt")), "<fake>\n  <inverted/>\n</fake>");

    // With the dialog asked for, the same descriptor gives an interactive run.
    user.exchangeFile(".HalvActionData.dat").deleteFile();
    const auto interactive = user.runHost({"--play-info", "1", "--stored-text", storedPath});
    EXPECT_EQ(interactive.result, 0) << interactive.end.output;
    // The replay above left the stored text in this note, so finding it empty shows that this run
    // passed no action on.
    EXPECT_EQ(readText(user.data().getChildFile("fake-seen-action")), "");
    // The file was deleted just before this run, so its absence shows that an interactive run
    // writes none.
    EXPECT_FALSE(user.exchangeFile(".HalvActionData.dat").exists());

    // A replay without a recorded text is interactive too.
    const auto empty = user.runHost({"--play-info", "0"});
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(readText(user.data().getChildFile("fake-seen-action")), "");
    EXPECT_FALSE(user.exchangeFile(".HalvActionData.dat").exists());
}

TEST(PluginRun, TheRequestHoldsTheHostsHeaderPixelsAndSelection)
{
    PluginUser user(TAMSOR_FAKE_PROGRAM);
    // The program writes no result but leaves a copy of the request it was given, which is read
    // back below after the run has ended.
    const auto run = user.runHost(
        {"--size", "20x10", "--mode", "1", "--planes", "2", "--row-padding", "3", "--selection", "4,2,14,9"},
        {"TAMSOR_FAKE_MODE=nothing"});
    EXPECT_EQ(run.result, -128) << "no result was written";
    const auto bytes =
        test_support::readFileBytes(user.data().getChildFile("fake-request.dat").getFullPathName().toStdString());
    const auto request = test_support::parseExchangeRequest(bytes);
    // The fields below are read through the optional, so a request that does not parse has to stop
    // the test here.
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->productName, "Tamsor");
    EXPECT_EQ(request->actionText, "");
    // The last number is the row length: 20 pixels of 2 one-byte planes make 40 bytes, and the
    // padding of 3 makes 43.
    EXPECT_EQ(std::vector<int>({request->inHiPlane, request->inLoPlane, request->inLeft, request->inTop,
                                request->inRight, request->inBottom, request->imageMode, request->inRowBytes}),
              std::vector<int>({1, 0, 0, 0, 20, 10, 1, 43}));
    // The selection 4,2,14,9 is 10 wide and 7 high. Its rows are 10 bytes long, so the picture's
    // row padding does not apply to the mask.
    EXPECT_EQ(std::vector<int>({request->haveMask, request->maskLeft, request->maskTop, request->maskRight,
                                request->maskBottom, request->maskRowBytes}),
              std::vector<int>({1, 4, 2, 14, 9, 10}));
    // Whole rows are sent, padding included: 43 bytes for each of 10 rows, 430 in all.
    EXPECT_EQ(request->pixels.size(), 43u * 10u);
    // The size must hold before the mask is indexed; 10 by 7 gives 70 bytes, and the highest index
    // used below is 35.
    ASSERT_EQ(request->mask.size(), 10u * 7u);
    // Row 3, column 5 of the mask is the picture's pixel 9, 5, because the mask begins at 4, 2.
    EXPECT_EQ(request->mask[3 * 10 + 5], 255) << "the middle of the selection";
    EXPECT_EQ(request->mask[0], 0) << "its corner";
    // Grey and alpha of the pattern's first pixel: grey (0 + 0 + 0) / 3, alpha 128.
    EXPECT_EQ(request->pixels[0], 0);
    // The second byte is the first pixel's alpha, so the planes are interleaved pixel by pixel
    // rather than stored one after the other.
    EXPECT_EQ(request->pixels[1], 128);
}

TEST(PluginRun, ALayoutTheProgramCannotConvertIsRefusedBeforeItStarts)
{
    const std::vector<std::vector<std::string>> layouts = {
        {"--mode", "1", "--planes", "3"},
        {"--mode", "10", "--planes", "3"},
        {"--mode", "3", "--planes", "2"},
        {"--mode", "11", "--planes", "5"},
        {"--mode", "4", "--planes", "4"},
        // The retry of a refused request asks for three planes, which grey has not.
        {"--mode", "10", "--planes", "2", "--refuse-once"},
    };
    for (const auto& options : layouts)
    {
        // Takes the mode and the planes by position, for example "10/3", so each layout above has
        // to begin with those two options in that order.
        const std::string name = options[1] + "/" + options[3];
        PluginUser user(TAMSOR_FAKE_PROGRAM);
        const auto run = user.runHost(options);
        // The start call itself must give -128, before any pixels are asked for or a program is
        // launched.
        EXPECT_EQ(run.line("result start"), "-128") << name << run.end.output;
        EXPECT_TRUE(run.end.output.contains("Tamsor Plugin: the host's picture has a layout Tamsor does not take"))
            << name << run.end.output;
        EXPECT_FALSE(user.data().getChildFile("fake-started").exists()) << name;
        EXPECT_FALSE(user.exchangeFile(".HalvImg.dat").exists()) << name;
    }
    // The grey layouts with transparency are taken.
    for (const char* mode : {"1", "10"})
    {
        // The same two modes appear among the refused layouts with three planes; with two they
        // must run to the end and launch the program.
        PluginUser user(TAMSOR_FAKE_PROGRAM);
        const auto run = user.runHost({"--mode", mode, "--planes", "2"});
        EXPECT_EQ(run.result, 0) << mode << run.end.output;
        EXPECT_TRUE(user.data().getChildFile("fake-started").exists()) << mode;
    }
}
