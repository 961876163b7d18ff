// The plug-in with the real program under the test display: an interactive run applied by the
// user, the replay of what it recorded (also beside another open copy), the program installed by
// the install script behind the plug-in's wait window and its Cancel, Quit in the program's
// "Quit or Apply?" question, Cancel, and requests the program must refuse.
#include "tests/plugin/PluginSupport.h"
#include "tests/support/ExchangeRequests.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace
{
bool haveDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

/** Runs a command on the user's display and returns its standard output ("" when it fails or takes
    too long). Through a file, not a pipe: a program the host starts meanwhile would inherit the pipe
    and hold it open. */
juce::String runCommand(const PluginUser& user, const std::vector<std::string>& command, int timeoutMs = 10000)
{
    test_support::TempFolder folder;
    std::vector<std::string> environment;
    if (!user.display.empty())
        environment.push_back("DISPLAY=" + user.display);
    test_support::SpawnedProcess process(command, environment, folder.file("output.txt"));
    if (!process.started())
        return {};
    return process.waitForEnd(timeoutMs).output;
}

/** The id of a visible window with exactly this name on the user's display, waiting up to
    timeoutMs; "" when none. */
juce::String waitForWindow(const PluginUser& user, const juce::String& name, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto ids = juce::StringArray::fromLines(runCommand(user, {"/usr/bin/xdotool", "search", "--onlyvisible",
                                                                        "--name", ("^" + name + "$").toStdString()})
                                                          .trim());
        if (!ids.isEmpty() && ids[0].isNotEmpty())
            return ids[ids.size() - 1];
        juce::Thread::sleep(200);
    }
    return {};
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep(100);
    }
    return true;
}

/** The repository's bee photo at 480 pixels across; invalid when it cannot be read. */
juce::Image hostPicture()
{
    const auto photo =
        juce::ImageFileFormat::loadFrom(juce::File(TAMSOR_PHOTOS_DIR).getChildFile("animal-bee-2mp.jpg"));
    if (!photo.isValid())
        return {};
    const int height = photo.getHeight() * 480 / photo.getWidth();
    return photo.rescaled(480, height, juce::Graphics::highResamplingQuality).convertedToFormat(juce::Image::ARGB);
}

/** How many pixels differ (all of them for different sizes). */
int differentPixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return std::max(a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return count;
}

/** Makes the user one who has seen the tips pages: they would lie over the window the test works
    in. Settings live under the user's XDG_CONFIG_HOME. */
bool haveSeenTheTips(const PluginUser& user)
{
    const auto settings = user.file("config").getChildFile("Tamsor").getChildFile("Tamsor.plist");
    return settings.getParentDirectory().createDirectory() &&
           settings.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE "
                                    "name=\"SxInfoWizardControllerShouldOpen_tamsorStartupTips\" val=\"0\"/>\n"
                                    "</PROPERTIES>\n");
}

/** A user of the real program on a display of its own (tests side by side must not press keys in
    each other's windows) who has seen the tips pages. */
struct UserOnOwnScreen
{
    explicit UserOnOwnScreen(const std::string& program = TAMSOR_EXE) : user(program) { user.display = screen.name(); }
    bool ready() const { return !screen.name().empty() && haveSeenTheTips(user); }

    PrivateDisplay screen;
    PluginUser user;
};

/** Clicks at (x, y) of the window's content. Without a window manager the window has no title
    bar, only the framework's menu bar above the content. */
void clickInContent(const PluginUser& user, const juce::String& window, int x, int y)
{
    constexpr int menuBarHeight = 24;
    runCommand(user, {"/usr/bin/xdotool", "mousemove", "--window", window.toStdString(), std::to_string(x),
                      std::to_string(y + menuBarHeight), "click", "1"});
}

/** The test host runs in the background while the test acts on the program's window. */
struct HostInBackground
{
    HostInBackground(const PluginUser& user, const std::vector<std::string>& options, int timeoutMs)
    {
        thread = std::thread([&user, options, timeoutMs, this] { run = user.runHost(options, {}, timeoutMs); });
    }
    HostRun finish()
    {
        thread.join();
        return run;
    }
    std::thread thread;
    HostRun run;
};

/** "x,y,width,height" of the window as xdotool reports it; empty when it has gone. */
juce::String windowGeometry(const PluginUser& user, const juce::String& window)
{
    const auto report = runCommand(user, {"/usr/bin/xdotool", "getwindowgeometry", window.toStdString()});
    const auto position =
        report.fromFirstOccurrenceOf("Position:", false, false).upToFirstOccurrenceOf("(", false, false);
    const auto size = report.fromFirstOccurrenceOf("Geometry:", false, false).trim();
    if (position.isEmpty() || size.isEmpty())
        return {};
    return position.trim() + "," + size.replaceCharacter('x', ',');
}

/** The window's pixels as the screen shows them, through the X server. */
juce::Image grabWindow(const PluginUser& user, const juce::String& window)
{
    Display* display = XOpenDisplay(user.display.c_str());
    if (display == nullptr)
        return {};
    juce::Image picture;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, Window(window.getLargeIntValue()), &attributes))
        if (XImage* grabbed = XGetImage(display, Window(window.getLargeIntValue()), 0, 0, unsigned(attributes.width),
                                        unsigned(attributes.height), AllPlanes, ZPixmap))
        {
            picture = juce::Image(juce::Image::RGB, attributes.width, attributes.height, false);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const unsigned long pixel = XGetPixel(grabbed, x, y);
                    picture.setPixelAt(
                        x, y, juce::Colour(juce::uint8(pixel >> 16), juce::uint8(pixel >> 8), juce::uint8(pixel)));
                }
            XDestroyImage(grabbed);
        }
    XCloseDisplay(display);
    return picture;
}

/** Writes a request and its start flag as the plug-in would, for starting the program directly. */
void placeRequest(const PluginUser& user, const test_support::ExchangeRequest& request)
{
    ASSERT_TRUE(request.writeTo(user.exchangeFile(".HalvImg.dat").getFullPathName().toStdString()));
    ASSERT_TRUE(user.exchangeFile(".HalvFlag.dat").replaceWithText("    "));
}
} // namespace

TEST(RealProgram, AnAppliedRunRecordsSettingsThatReplayToTheSameBytes)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display";
    UserOnOwnScreen driven;
    ASSERT_TRUE(driven.ready());
    const PluginUser& user = driven.user;
    const auto picture = hostPicture();
    ASSERT_TRUE(picture.isValid());
    ASSERT_TRUE(writePng(picture, user.file("in.png")));
    const auto input = user.file("in.png").getFullPathName().toStdString();
    const auto applied = user.file("applied.png"), replayed = user.file("replayed.png");

    // Interactive: the user looks at the drawing and applies it.
    HostInBackground interactive(user,
                                 {"--input", input, "--output", applied.getFullPathName().toStdString(), "--record",
                                  user.file("recorded.txt").getFullPathName().toStdString()},
                                 540000);
    const auto window = waitForWindow(user, "Tamsor", 120000);
    ASSERT_TRUE(window.isNotEmpty());
    EXPECT_TRUE(waitForWindow(user, "Tamsor Plugin", 10000).isNotEmpty()) << "the plug-in shows that it waits";
    // The program deletes the request once it has read the picture.
    ASSERT_TRUE(waitUntil([&] { return !user.exchangeFile(".HalvImg.dat").exists(); }, 60000));
    // Ctrl+S applies; a press while the first preview still renders is swallowed by its overlay,
    // so it is repeated until the program writes its result. "Apply to Photo" is the fallback.
    const auto resultWritten = [&]
    { return user.exchangeFile(".HalvData.dat").exists() || user.exchangeFile(".HalvImg.dat").exists(); };
    const auto applyDeadline = juce::Time::getMillisecondCounter() + 240000u;
    while (!resultWritten() && juce::Time::getMillisecondCounter() < applyDeadline)
    {
        runCommand(user, {"/usr/bin/xdotool", "windowactivate", "--sync", window.toStdString()});
        runCommand(user, {"/usr/bin/xdotool", "key", "--window", window.toStdString(), "ctrl+s"});
        if (waitUntil(resultWritten, 5000))
            break;
        clickInContent(user, window, 70, 17);
        waitUntil(resultWritten, 5000);
    }
    const auto first = interactive.finish();
    EXPECT_TRUE(waitForWindow(user, "Tamsor Plugin", 500).isEmpty()) << "and stops showing it";
    ASSERT_EQ(first.result, 0) << "signal " << first.end.signal << ", exit " << first.end.exitCode << "\n"
                               << first.end.output;
    const auto appliedPicture = readPng(applied);
    EXPECT_EQ(appliedPicture.getWidth(), picture.getWidth());
    EXPECT_EQ(appliedPicture.getHeight(), picture.getHeight());
    EXPECT_GT(differentPixels(appliedPicture, picture), picture.getWidth() * picture.getHeight() / 2)
        << "the picture came back drawn";
    const auto recorded = user.file("recorded.txt").loadFileAsString();
    EXPECT_TRUE(recorded.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << recorded;
    EXPECT_EQ(first.line("keys"), "aeSA");
    juce::File(TAMSOR_TEST_OUTPUT_DIR).createDirectory();
    applied.copyFileTo(juce::File(TAMSOR_TEST_OUTPUT_DIR).getChildFile("plugin-applied.png"));

    // The editor replays the recorded settings: the launched copy renders and hands back at once,
    // without a window the user has to answer, and the picture is the very one the user applied.
    const auto replayOf = [&](const juce::File& output)
    {
        return user.runHost({"--input", input, "--output", output.getFullPathName().toStdString(), "--play-info", "0",
                             "--stored-text", user.file("recorded.txt").getFullPathName().toStdString()},
                            {}, 300000);
    };
    const auto replay = replayOf(replayed);
    ASSERT_EQ(replay.result, 0) << replay.end.output;
    EXPECT_EQ(replay.line("keys"), "aeSA");
    replayed.copyFileTo(juce::File(TAMSOR_TEST_OUTPUT_DIR).getChildFile("plugin-replayed.png"));
    EXPECT_EQ(differentPixels(readPng(replayed), appliedPicture), 0);

    // Again while another copy is open: the launched copy does the work and leaves the other alone.
    test_support::SpawnedProcess other({TAMSOR_EXE}, user.environment(), user.file("other.txt"), true);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(waitForWindow(user, "Tamsor", 120000).isNotEmpty());
    const auto again = replayOf(user.file("again.png"));
    ASSERT_EQ(again.result, 0) << again.end.output;
    EXPECT_EQ(differentPixels(readPng(user.file("again.png")), appliedPicture), 0);
    EXPECT_EQ(kill(other.processId(), 0), 0) << "the open copy was left alone";
}

TEST(RealProgram, TheInstalledProgramRunsBehindTheWaitWindowWhoseCancelEndsTheRun)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display";
    UserOnOwnScreen driven("");
    ASSERT_TRUE(driven.ready());
    const PluginUser& user = driven.user;

    // The install script puts the program and its content bundle where the plug-in looks.
    test_support::SpawnedProcess install({"/bin/bash", TAMSOR_INSTALL_SCRIPT, TAMSOR_BUILD_DIR}, user.environment(),
                                         user.file("install.txt"), true);
    const auto installed = install.waitForEnd(120000);
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    const auto programs = user.data().getChildFile("Halvane Software");
    EXPECT_TRUE(installed.output.contains(programs.getChildFile("Tamsor").getFullPathName())) << installed.output;
    EXPECT_FALSE(programs.getChildFile("Tamsor").isSymbolicLink());
    EXPECT_EQ(access(programs.getChildFile("Tamsor").getFullPathName().toRawUTF8(), X_OK), 0);
    EXPECT_EQ(programs.getChildFile("Tamsor.bin").getSize(),
              juce::File(TAMSOR_EXE).getSiblingFile("Tamsor.bin").getSize());

    ASSERT_TRUE(writePng(makeInputPicture(120, 90), user.file("in.png")));
    HostInBackground run(user,
                         {"--input", user.file("in.png").getFullPathName().toStdString(), "--output",
                          user.file("out.png").getFullPathName().toStdString()},
                         300000);
    // The wait window over the host (which names no window: over the screen, centred across less
    // the caption allowance, a third down) while the installed program starts and reads the picture.
    const auto wait = waitForWindow(user, "Tamsor Plugin", 60000);
    ASSERT_TRUE(wait.isNotEmpty());
    EXPECT_EQ(windowGeometry(user, wait), "782,386,332,41");
    ASSERT_TRUE(waitForWindow(user, "Tamsor", 120000).isNotEmpty());
    ASSERT_TRUE(waitUntil([&] { return !user.exchangeFile(".HalvImg.dat").exists(); }, 60000));
    // Without a window manager the program's window opens over it: the user brings it up again.
    runCommand(user, {"/usr/bin/xdotool", "windowraise", wait.toStdString()});
    juce::Thread::sleep(500); // it repaints what was covered
    const auto shot = grabWindow(user, wait);
    ASSERT_TRUE(shot.isValid());
    juce::File(TAMSOR_TEST_OUTPUT_DIR).createDirectory();
    writePng(shot, juce::File(TAMSOR_TEST_OUTPUT_DIR).getChildFile("plugin-wait-window.png"));
    // The face, the bar's frame and the button's frame are where the dialog has them.
    EXPECT_EQ(shot.getPixelAt(5, 5), juce::Colour(240, 240, 240));
    EXPECT_EQ(shot.getPixelAt(16, 20), juce::Colour(188, 188, 188));
    EXPECT_EQ(shot.getPixelAt(265, 20), juce::Colour(173, 173, 173));

    // Cancel, clicked: the program ends, the host sees the run cancelled and the window goes.
    runCommand(user, {"/usr/bin/xdotool", "mousemove", "--window", wait.toStdString(), "290", "21", "click", "1"});
    const auto end = run.finish();
    EXPECT_EQ(end.result, -128) << end.end.output;
    EXPECT_FALSE(user.exchangeFile(".HalvData.dat").exists()) << "no result was handed back";
    EXPECT_TRUE(waitForWindow(user, "Tamsor", 1000).isEmpty()) << "the program has gone";
    EXPECT_TRUE(waitForWindow(user, "Tamsor Plugin", 1000).isEmpty()) << "the wait window has gone";
}

TEST(RealProgram, QuitInTheQuitOrApplyQuestionEndsTheRunAsCancelled)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display";
    UserOnOwnScreen driven;
    ASSERT_TRUE(driven.ready());
    const PluginUser& user = driven.user;
    ASSERT_TRUE(writePng(makeInputPicture(120, 90), user.file("in.png")));
    HostInBackground run(user,
                         {"--input", user.file("in.png").getFullPathName().toStdString(), "--output",
                          user.file("out.png").getFullPathName().toStdString()},
                         300000);
    const auto window = waitForWindow(user, "Tamsor", 120000);
    ASSERT_TRUE(window.isNotEmpty());
    ASSERT_TRUE(waitUntil([&] { return !user.exchangeFile(".HalvImg.dat").exists(); }, 60000));

    // Ctrl+Q asks to quit; the question drops in at the top centre of the window, its Quit button
    // 66 to 163 pixels right of the centre and 110 to 141 down. A press while the first preview
    // still renders is swallowed by its overlay, so both are repeated until the program has gone.
    const auto size =
        juce::StringArray::fromTokens(runCommand(user, {"/usr/bin/xdotool", "getwindowgeometry", window.toStdString()})
                                          .fromFirstOccurrenceOf("Geometry:", false, false)
                                          .trim(),
                                      "x", "");
    ASSERT_EQ(size.size(), 2);
    const int width = size[0].getIntValue();
    const auto ended = [&] { return user.file("host-output.txt").loadFileAsString().contains("\nadvance calls"); };
    const auto deadline = juce::Time::getMillisecondCounter() + 180000u;
    while (!ended() && juce::Time::getMillisecondCounter() < deadline)
    {
        runCommand(user, {"/usr/bin/xdotool", "windowactivate", "--sync", window.toStdString()});
        runCommand(user, {"/usr/bin/xdotool", "key", "--window", window.toStdString(), "ctrl+q"});
        juce::Thread::sleep(1500); // the drop takes 300 ms
        clickInContent(user, window, width / 2 + 114, 125);
        waitUntil(ended, 5000);
    }
    const auto end = run.finish();
    EXPECT_EQ(end.result, -128) << end.end.output;
    EXPECT_FALSE(user.exchangeFile(".HalvData.dat").exists()) << "no result was handed back";
    EXPECT_TRUE(waitForWindow(user, "Tamsor", 1000).isEmpty()) << "the program has gone";
}

TEST(RealProgram, CancelEndsTheProgramWithItsCodeAndTheHostSeesCancelled)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display";
    {
        PluginUser user(TAMSOR_EXE);
        const auto run = user.runHost({"--cancel-after", "8000"});
        EXPECT_EQ(run.result, -128) << run.end.output;
        EXPECT_FALSE(user.exchangeFile(".HalvData.dat").exists());
    }
    // The program itself: SIGTERM in plug-in mode ends it with 175.
    PluginUser user("");
    placeRequest(
        user, test_support::ExchangeRequest::picture(
                  3, 3, 64, 48, [](int x, int y, int plane) { return uint16_t((x * 3 + y * 5 + plane * 60) & 255); }));
    test_support::SpawnedProcess program({TAMSOR_EXE, "photoshop "}, user.environment(), user.file("program.txt"),
                                         true);
    ASSERT_TRUE(waitUntil([&] { return !user.exchangeFile(".HalvImg.dat").exists(); }, 120000));
    kill(program.processId(), SIGTERM);
    const auto end = program.waitForEnd(30000);
    EXPECT_EQ(end.exitCode, 175) << end.output;
}

TEST(RealProgram, AnUnusableRequestEndsTheProgramWithOneLineAndWritesNothing)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display";
    struct Case
    {
        const char* name;
        void (*forge)(test_support::ExchangeRequest&);
    };
    const Case cases[] = {
        {"huge rectangle", [](auto& r) { r.inLeft = -32768, r.inRight = 32767, r.inBottom = 32767; }},
        {"pixel block beyond the file", [](auto& r) { r.pixelLength = 0x7FFFFFFF; }},
        {"row shorter than its pixels", [](auto& r) { r.inRowBytes = 10; }},
        {"name length near 2^31", [](auto& r) { r.productNameLength = 0x7FFFFFF0; }},
    };
    for (const auto& c : cases)
    {
        PluginUser user("");
        auto request = test_support::ExchangeRequest::picture(3, 3, 16, 8, [](int, int, int) { return uint16_t(9); });
        c.forge(request);
        placeRequest(user, request);
        test_support::SpawnedProcess program({TAMSOR_EXE, "photoshop "}, user.environment(), user.file("program.txt"),
                                             true);
        const auto end = program.waitForEnd(120000);
        EXPECT_EQ(end.exitCode, 174) << c.name << end.output;
        int lines = 0;
        for (const auto& line : juce::StringArray::fromLines(end.output))
            if (line.startsWith("Tamsor: "))
                ++lines;
        EXPECT_EQ(lines, 1) << c.name << end.output;
        EXPECT_FALSE(user.exchangeFile(".HalvData.dat").exists()) << c.name;
        EXPECT_FALSE(user.exchangeFile(".HalvActionData.dat").exists()) << c.name;
    }
    // And a start without the flag file: the same code.
    PluginUser user("");
    ASSERT_TRUE(test_support::ExchangeRequest::picture(3, 3, 4, 4, [](int, int, int) { return uint16_t(1); })
                    .writeTo(user.exchangeFile(".HalvImg.dat").getFullPathName().toStdString()));
    test_support::SpawnedProcess program({TAMSOR_EXE, "photoshop "}, user.environment(), user.file("program.txt"),
                                         true);
    const auto end = program.waitForEnd(120000);
    EXPECT_EQ(end.exitCode, 174) << end.output;
    EXPECT_TRUE(end.output.contains(".HalvFlag.dat"));
}
