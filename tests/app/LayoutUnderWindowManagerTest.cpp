// The real program on a display of its own under a window manager, driven with real pointer moves
// and judged from the screen: what the user sees while a preset is applied, the category strip after
// the window was maximised and restored, a maximised window at the next start, the window's size and
// place at every start, and the layer rows after a drag.
#include "tests/support/InProcessApp.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SpawnedProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace
{
using test_support::ManagedDisplay;
using namespace screen_judges;

std::string number(int value)
{
    return std::to_string(value);
}

/** The real program on the display, with settings of its own (its start-up tips off) that outlive
    one run, so that a second start reads what the first saved. */
struct ProgramUnderManager
{
    explicit ProgramUnderManager(ManagedDisplay& display) : display(display)
    {
        const auto settings = folders.settingsFile();
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                 "  <VALUE name=\"SxInfoWizardControllerShouldOpen_tamsorStartupTips\" val=\"0\"/>\n"
                                 "</PROPERTIES>\n");
        // No question about update checks at the second start.
        const auto updater = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
        updater.getParentDirectory().createDirectory();
        updater.replaceWithText("CheckForUpdates=0\n");
    }
    ~ProgramUnderManager()
    {
        if (program != nullptr && program->started())
            kill(program->processId(), SIGCONT);
    }

    /** Starts the program (with `photo` when given) and waits for its window titled `title`, framed
        and focused; 0 when it did not come. */
    unsigned long start(const juce::String& title, const juce::File& photo = {})
    {
        std::vector<std::string> arguments{TAMSOR_EXE};
        if (photo != juce::File())
            arguments.push_back(photo.getFullPathName().toStdString());
        program = std::make_unique<test_support::SpawnedProcess>(
            arguments, std::vector<std::string>{display.environmentEntry()},
            folders.scratch.file("program-" + juce::String(++starts) + ".txt"), true);
        if (!program->started())
            return 0;
        unsigned long window = 0;
        test_support::pumpUntil(
            [&] { return (window = display.findWindow(title)) != 0 && display.hasInputFocus(window); }, 120000);
        return window != 0 && display.hasInputFocus(window) ? window : 0;
    }

    /** The size of the window's inside. */
    juce::Point<int> size(unsigned long window) const
    {
        juce::String geometry;
        if (!display.xdotool({"getwindowgeometry", number((int)window)}, &geometry))
            return {};
        const auto text = geometry.fromFirstOccurrenceOf("Geometry:", false, false).trim();
        return {text.upToFirstOccurrenceOf("x", false, false).getIntValue(),
                text.fromFirstOccurrenceOf("x", false, false).getIntValue()};
    }

    /** The screen's pixels in `area`, given in window coordinates. */
    juce::Image grab(unsigned long window, juce::Rectangle<int> area) const
    {
        return display.screen().grab(window, area);
    }

    bool idle(unsigned long window) const { return programIdle(display.screen(), window); }

    juce::Image drawingWhenIdle(unsigned long window, juce::Rectangle<int> area) const
    {
        return screen_judges::drawingWhenIdle(display.screen(), window, area, ManagedDisplay::wait);
    }

    juce::Image settled(unsigned long window, juce::Rectangle<int> area) const
    {
        return screen_judges::settled(display.screen(), window, area, ManagedDisplay::wait);
    }

    juce::Image settledStrip(unsigned long window) const
    {
        return screen_judges::settledStrip(display.screen(), window, ManagedDisplay::wait);
    }

    bool move(unsigned long window, juce::Point<int> at) const
    {
        const auto onScreen = at + display.windowPosition(window);
        return display.xdotool({"mousemove", number(onScreen.x), number(onScreen.y)});
    }

    bool click(unsigned long window, juce::Point<int> at) const
    {
        const auto onScreen = at + display.windowPosition(window);
        return display.xdotool({"mousemove", number(onScreen.x), number(onScreen.y), "click", "1"});
    }

    /** Whether the window has the input focus, as it must before a key meant for it (Alt+F4): at
        load the manager sometimes leaves the focus on its own window after a maximise, and a user
        then clicks the window before pressing the key; the manager's activation stands in for that. */
    bool focused(unsigned long window) const
    {
        if (test_support::pumpUntil([&] { return display.hasInputFocus(window); }, 5000))
            return true;
        display.xdotool({"windowactivate", number((int)window)});
        return test_support::pumpUntil([&] { return display.hasInputFocus(window); }, 30000);
    }

    /** A double click on the middle of the title bar, which the manager answers by maximising the
        window, or by restoring a maximised one. */
    bool doubleClickTitleBar(unsigned long window) const
    {
        const auto onScreen = display.windowPosition(window) + juce::Point<int>(size(window).x / 2, -10);
        return display.xdotool(
            {"mousemove", number(onScreen.x), number(onScreen.y), "click", "--repeat", "2", "--delay", "80", "1"});
    }

    ManagedDisplay& display;
    test_support::ScratchUserFolders folders;
    std::unique_ptr<test_support::SpawnedProcess> program;
    int starts = 0;
};

juce::File samplePhoto()
{
    return juce::File(TAMSOR_SAMPLE_PHOTO);
}

/** The pictures a case judged, and the whole window as the case ended, written under the test
    output folder when the case failed. */
struct PicturesKeptOnFailure
{
    explicit PicturesKeptOnFailure(const ProgramUnderManager& program) : program(program) {}
    ~PicturesKeptOnFailure()
    {
        if (!::testing::Test::HasFailure())
            return;
        if (window != 0)
            keepWindow("at-the-end");
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto folder = juce::File(TAMSOR_TEST_OUTPUT_DIR)
                                .getChildFile(juce::String(test->test_suite_name()) + "." + test->name() + "-" +
                                              juce::String(juce::Time::currentTimeMillis()));
        folder.createDirectory();
        for (size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i].second.isValid())
            {
                juce::FileOutputStream out(
                    folder.getChildFile(juce::String((int)i) + "-" + pictures[i].first + ".png"));
                juce::PNGImageFormat().writeImageToStream(pictures[i].second, out);
            }
        std::cout << "The pictures judged are in " << folder.getFullPathName() << "\n";
    }
    void keep(const juce::String& name, const juce::Image& picture) { pictures.emplace_back(name, picture); }
    void keepWindow(const juce::String& name)
    {
        const auto inside = program.size(window);
        keep(name, program.grab(window, {0, 0, inside.x, inside.y}));
    }

    const ProgramUnderManager& program;
    unsigned long window = 0;
    std::vector<std::pair<juce::String, juce::Image>> pictures;
};

} // namespace

TEST(LayoutUnderWindowManager, AnAppliedPresetReplacesTheShownDrawingOnlyWithItsOwn)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramUnderManager program(display);
    PicturesKeptOnFailure kept(program);
    const auto window = kept.window = program.start("citrus.jpg", samplePhoto());
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program-1.txt").loadFileAsString();
    ASSERT_TRUE(program.move(window, restingPlace));
    auto shown = program.drawingWhenIdle(window, pictureBand);
    kept.keep("first-drawing", shown);
    ASSERT_TRUE(shown.isValid());

    // A preset first, unwatched: the program may look idle while it still shows the bare photo before
    // its first drawing, with nothing to hold yet, and the window's move may fit the view again.
    // Then two presets in turn, each a thumbnail of the browser's row (the fourth, then the second).
    for (const int thumbnailX : {206, 287, 125})
    {
        const auto applied =
            applyPreset(display.screen(), window, thumbnailX, shown, display.input(), ManagedDisplay::wait);
        const auto name = "thumbnail-" + juce::String(thumbnailX);
        kept.keep(name + "-before", applied.before);
        kept.keep(name + "-last-look", applied.looks.empty() ? juce::Image() : applied.looks.back());
        if (applied.firstNeither >= 0)
            kept.keep(name + "-first-neither", applied.looks[(size_t)applied.firstNeither]);
        ASSERT_TRUE(applied.changed) << "the thumbnail at " << thumbnailX << " never changed the picture";
        shown = applied.after;
        // In between, the old drawing or the new one, never the bare photo.
        if (thumbnailX != 206)
        {
            EXPECT_EQ(applied.neither, 0)
                << "of " << applied.looks.size() << " looks, after the thumbnail at " << thumbnailX;
        }
    }
}

TEST(LayoutUnderWindowManager, TheCategoryStripIsPlacedAgainWhenTheWindowComesBackFromMaximised)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramUnderManager program(display);
    PicturesKeptOnFailure kept(program);
    // With a photo open: the browser takes no choice without one.
    const auto window = kept.window = program.start("citrus.jpg", samplePhoto());
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program-1.txt").loadFileAsString();
    ASSERT_TRUE(program.move(window, restingPlace));
    ASSERT_TRUE(program.drawingWhenIdle(window, pictureBand).isValid());
    const auto normal = program.size(window);
    ASSERT_GT(normal.x, 0);
    // The strip, from the left with the right arrow, as the window first shows it.
    const auto first = program.settledStrip(window);
    kept.keep("first", first);
    ASSERT_TRUE(first.isValid());
    ASSERT_GT(accentRun(first), 100);
    ASSERT_TRUE(rightArrowShown(first));

    // As at the start once the manager maximised and restored the window: placed from the left,
    // the chosen first tile whole at the frame's left end, the right arrow shown for the tiles
    // beyond the right end.
    ASSERT_TRUE(program.doubleClickTitleBar(window));
    ASSERT_TRUE(test_support::pumpUntil([&] { return program.size(window).x > normal.x + 200; }, 30000));
    ASSERT_TRUE(program.move(window, restingPlace));
    const auto maximised = program.settledStrip(window);
    kept.keep("maximised", maximised);
    ASSERT_TRUE(maximised.isValid());
    ASSERT_TRUE(program.doubleClickTitleBar(window));
    ASSERT_TRUE(test_support::pumpUntil([&] { return program.size(window) == normal; }, 30000));
    ASSERT_TRUE(program.move(window, restingPlace));
    const auto restored = program.settledStrip(window);
    kept.keep("restored", restored);
    ASSERT_TRUE(restored.isValid());
    EXPECT_EQ(accentStart(restored), accentStart(first));
    EXPECT_EQ(accentRun(restored), accentRun(first));
    EXPECT_TRUE(rightArrowShown(restored));
}

TEST(LayoutUnderWindowManager, ATabChosenInTheMaximisedWindowStaysInViewOnceItIsRestored)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramUnderManager program(display);
    PicturesKeptOnFailure kept(program);
    const auto window = kept.window = program.start("citrus.jpg", samplePhoto());
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program-1.txt").loadFileAsString();
    ASSERT_TRUE(program.move(window, restingPlace));
    ASSERT_TRUE(program.drawingWhenIdle(window, pictureBand).isValid());
    const auto first = program.settledStrip(window);
    kept.keep("first", first);
    ASSERT_TRUE(first.isValid());
    ASSERT_GT(accentRun(first), 100);
    const auto normal = program.size(window);

    // Maximised, the last tab chosen (its middle: 40 pixels left of the tabs' last light column)
    // once the program takes clicks: the box that shows while a drawing is made takes them.
    ASSERT_TRUE(program.doubleClickTitleBar(window));
    ASSERT_TRUE(test_support::pumpUntil([&] { return program.size(window).x > normal.x + 200; }, 30000));
    const auto wide = program.size(window);
    ASSERT_TRUE(program.move(window, restingPlace));
    const auto wideStrip = program.settledStrip(window);
    kept.keep("maximised", wideStrip);
    ASSERT_TRUE(wideStrip.isValid());
    const int last = tabsExtent(wideStrip).second;
    ASSERT_GT(last, normal.x) << "the last tab lies within the restored width: nothing to show";
    ASSERT_TRUE(test_support::pumpUntil([&] { return program.idle(window); }, 180000));
    kept.keepWindow("clicked");
    ASSERT_TRUE(program.click(window, {last - 40, wide.y - 126}));
    ASSERT_TRUE(program.move(window, restingPlace));
    ASSERT_TRUE(test_support::pumpUntil(
        [&] { return accentStart(program.grab(window, stripArea(program.size(window)))) > last - 200; }, 30000));

    // Restored: the chosen tab is scrolled whole into the narrower frame.
    ASSERT_TRUE(program.doubleClickTitleBar(window));
    ASSERT_TRUE(test_support::pumpUntil([&] { return program.size(window) == normal; }, 30000));
    ASSERT_TRUE(program.move(window, restingPlace));
    const auto restored = program.settledStrip(window);
    kept.keep("restored", restored);
    ASSERT_TRUE(restored.isValid());
    EXPECT_GE(accentStart(restored), 0);
    EXPECT_NE(accentStart(restored), accentStart(first));
    EXPECT_GE(accentRun(restored), accentRun(first) - 2);
}

TEST(LayoutUnderWindowManager, AMaximisedWindowComesBackMaximisedAtTheNextStart)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramUnderManager program(display);
    auto window = program.start("Tamsor");
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program-1.txt").loadFileAsString();
    // Once the start-up is done (the preset strip drawn) and the manager has framed the window, whose
    // least size (1024 x 660 with the frame) then holds: until then the window takes the size of its
    // content, at a first start less than its least size, and at load the test saw it that small.
    ASSERT_TRUE(program.settledStrip(window).isValid());
    ASSERT_TRUE(test_support::pumpUntil(
        [&]
        {
            const auto frame = display.frameOf(window);
            const auto size = program.size(window);
            return !frame.isEmpty() && size.x >= 1024 - frame.getLeftAndRight() &&
                   size.y >= 660 - frame.getTopAndBottom();
        },
        30000))
        << program.size(window).toString();
    const auto normal = program.size(window);
    const auto place = display.windowPosition(window);
    juce::Point<int> maximised;

    // Maximised, closed and started again twice, the second time after it was restored: the place
    // it is restored to is kept with the frame it has unmaximised, not the one of a maximised window.
    for (int restart = 1; restart <= 2; ++restart)
    {
        const auto log = "program-" + juce::String(program.starts) + ".txt";
        ASSERT_TRUE(program.doubleClickTitleBar(window));
        ASSERT_TRUE(test_support::pumpUntil([&] { return program.size(window).x > normal.x + 200; }, 30000));
        if (restart == 1)
            maximised = program.size(window);

        // Closed as a user closes it (the manager's Alt+F4), then started again.
        ASSERT_TRUE(program.focused(window));
        ASSERT_TRUE(display.xdotool({"key", "alt+F4"}));
        if (!program.program->waitForEnd(60000).finished)
        {
            // What had the key, and what the program said: a window in front of it, or a busy program.
            juce::String focused;
            display.xdotool({"getwindowfocus", "getwindowname"}, &focused);
            FAIL() << "Alt+F4 left the program running; the focus was on \"" << focused.trim() << "\"\n"
                   << program.folders.scratch.file(log).loadFileAsString();
        }
        window = program.start("Tamsor");
        ASSERT_NE(window, 0u)
            << program.folders.scratch.file("program-" + juce::String(program.starts) + ".txt").loadFileAsString();
        EXPECT_TRUE(test_support::pumpUntil([&] { return program.size(window) == maximised; }, 30000))
            << "restart " << restart << ": " << program.size(window).toString() << " against " << maximised.toString();

        // Maximised by the manager, not merely as large: a double click on its title bar gives back
        // its unmaximised size and place.
        ASSERT_TRUE(program.doubleClickTitleBar(window));
        EXPECT_TRUE(test_support::pumpUntil(
            [&] { return program.size(window) == normal && display.windowPosition(window) == place; }, 30000))
            << "restart " << restart << ": " << program.size(window).toString() << " at "
            << display.windowPosition(window).toString() << " against " << normal.toString() << " at "
            << place.toString() << "\n"
            << program.folders.settingsFile().loadFileAsString();
    }
}

TEST(LayoutUnderWindowManager, TheWindowComesBackWithItsSizeAndPlaceAtEveryStart)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramUnderManager program(display);
    auto window = program.start("Tamsor");
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program-1.txt").loadFileAsString();

    // Started again after it was closed as a user closes it (the manager's Alt+F4), the window's
    // inside has the size and the place it had; the window is looked at once the manager answered.
    const auto restartsKeepTheWindow = [&](int restarts)
    {
        const auto size = program.size(window);
        const auto place = display.windowPosition(window);
        for (int restart = 1; restart <= restarts; ++restart)
        {
            const auto log = "program-" + juce::String(program.starts) + ".txt";
            ASSERT_TRUE(program.focused(window));
            ASSERT_TRUE(display.xdotool({"key", "alt+F4"}));
            ASSERT_TRUE(program.program->waitForEnd(60000).finished)
                << program.folders.scratch.file(log).loadFileAsString();
            window = program.start("Tamsor");
            ASSERT_NE(window, 0u);
            EXPECT_TRUE(test_support::pumpUntil(
                [&] { return program.size(window) == size && display.windowPosition(window) == place; }, 10000))
                << "restart " << restart << ": " << program.size(window).toString() << " at "
                << display.windowPosition(window).toString() << ", before " << size.toString() << " at "
                << place.toString() << "\n"
                << program.folders.settingsFile().loadFileAsString();
        }
    };
    // Resized once the start-up is done (the preset strip drawn): until then the window takes the size
    // of its content again.
    ASSERT_TRUE(program.settledStrip(window).isValid());
    // At its least size: 1024 x 660 with the manager's frame.
    juce::BorderSize<int> frame;
    ASSERT_TRUE(test_support::pumpUntil([&] { return !(frame = display.frameOf(window)).isEmpty(); }, 30000));
    const juce::Point<int> least(1024 - frame.getLeftAndRight(), 660 - frame.getTopAndBottom());
    ASSERT_TRUE(display.xdotool({"windowsize", number((int)window), number(least.x), number(least.y)}));
    ASSERT_TRUE(test_support::pumpUntil([&] { return program.size(window) == least; }, 30000));
    restartsKeepTheWindow(2);
    ASSERT_TRUE(program.settledStrip(window).isValid());
    // Started again, it cannot be made smaller than its least size through the manager: its least
    // size holds its frame again once it is framed. The manager answers in turn: once it has moved
    // the window it has answered the request to make it smaller.
    {
        const auto place = display.windowPosition(window) + juce::Point<int>(20, 20);
        ASSERT_TRUE(display.xdotool({"windowsize", number((int)window), number(least.x - 40), number(least.y - 40)}));
        display.moveWindowBy(window, 20, 20);
        ASSERT_TRUE(test_support::pumpUntil([&] { return display.windowPosition(window) == place; }, 30000));
        const auto size = program.size(window);
        EXPECT_TRUE(size == least) << "made " << size.toString() << " after a restart, its least size "
                                   << least.toString();
    }
    // Larger, and moved through the manager.
    ASSERT_TRUE(display.xdotool({"windowsize", number((int)window), "1200", "750"}));
    ASSERT_TRUE(test_support::pumpUntil([&] { return program.size(window) == juce::Point<int>(1200, 750); }, 30000));
    const auto moved = display.windowPosition(window) + juce::Point<int>(-150, -60);
    display.moveWindowBy(window, -150, -60);
    ASSERT_TRUE(test_support::pumpUntil([&] { return display.windowPosition(window) == moved; }, 30000));
    restartsKeepTheWindow(3);
}

namespace
{
std::string describe(const std::vector<int>& values)
{
    std::string text;
    for (const int value : values)
        text += (text.empty() ? "" : " ") + number(value);
    return text;
}

} // namespace

TEST(LayoutUnderWindowManager, LayerRowsLieOneAfterAnotherAfterADragOverSeveralRows)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramUnderManager program(display);
    const auto window = program.start("citrus.jpg", samplePhoto());
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program-1.txt").loadFileAsString();
    ASSERT_TRUE(program.move(window, restingPlace));
    ASSERT_TRUE(program.drawingWhenIdle(window, pictureBand).isValid());
    // The window takes its size while the first drawing is made.
    const auto size = program.size(window);

    // Three more layers from the add button's list (its second entry each time), each once the
    // last one's drawing is done. A click that came while the window took no input (a render under
    // way) opens no list: it is made again, as a user would.
    auto listOpen = [&] { return addListOpen(display.screen(), window, size.x); };
    for (int added = 0, missed = 0; added < 3;)
    {
        ASSERT_TRUE(program.drawingWhenIdle(window, pictureBand).isValid()) << added << " layers added";
        ASSERT_TRUE(program.click(window, {size.x - 98, 72}));
        if (!test_support::pumpUntil(listOpen, 5000))
        {
            ASSERT_LT(++missed, 10) << "the add button's list did not open";
            continue;
        }
        ASSERT_TRUE(program.click(window, {size.x - 98, 165}));
        ASSERT_TRUE(program.move(window, restingPlace));
        ASSERT_TRUE(test_support::pumpUntil([&] { return !listOpen(); }, 30000));
        ++added;
    }
    ASSERT_TRUE(program.drawingWhenIdle(window, pictureBand).isValid());

    // The list made taller by the splitter above the adjustment panel, as a user does to see every
    // row.
    const int titleTop = adjustTitleTop(display.screen(), window, size.x);
    ASSERT_GT(titleTop, 0);
    {
        const auto splitter = display.windowPosition(window) + juce::Point<int>(size.x - 128, titleTop - 5);
        ASSERT_TRUE(
            display.xdotool({"mousemove", number(splitter.x), number(splitter.y), "mousedown", "1", "sleep", "0.2",
                             "mousemove", number(splitter.x), number(splitter.y + 60), "sleep", "0.1", "mousemove",
                             number(splitter.x), number(splitter.y + 160), "sleep", "0.2", "mouseup", "1"}));
    }
    ASSERT_TRUE(program.move(window, restingPlace));
    int listEnd = 0;
    ASSERT_TRUE(test_support::pumpUntil(
        [&]
        {
            listEnd = adjustTitleTop(display.screen(), window, size.x) - 9;
            return listEnd > titleTop + 100;
        },
        30000));
    const auto column = listColumn(size.x, listEnd);
    const auto laidOut = rowLines(program.settled(window, column));
    ASSERT_EQ(laidOut.size(), 5u) << describe(laidOut);
    for (size_t i = 1; i < laidOut.size(); ++i)
        ASSERT_EQ(laidOut[i] - laidOut[i - 1], 42) << "before the drag: " << describe(laidOut);
    ASSERT_TRUE(showsLock(display.screen(), window, size.x, laidOut[4]));
    const auto dragged = program.grab(window, rowMiddle(size.x, laidOut[3]));

    // The lowest layer's row pressed and held until it may be moved, then a first short move: the
    // row follows the pointer (over the row above, the others where they were). A press the
    // program heard only as the move came (a busy machine) scrolls instead: it is let go and made
    // again.
    const auto from = display.windowPosition(window) + juce::Point<int>(size.x - 104, laidOut[3] - 20);
    bool follows = false;
    for (int attempt = 0; attempt < 5 && !follows; ++attempt)
    {
        ASSERT_TRUE(display.xdotool({"mousemove", number(from.x), number(from.y), "mousedown", "1", "sleep", "1.5",
                                     "mousemove", number(from.x), number(from.y - 12)}));
        follows = test_support::pumpUntil(
            [&]
            {
                const auto lines = rowLines(program.grab(window, column));
                auto has = [&](int y) { return std::find(lines.begin(), lines.end(), y) != lines.end(); };
                return has(laidOut[3] - 12) && has(laidOut[1]) && has(laidOut[4]);
            },
            10000);
        if (!follows)
        {
            ASSERT_TRUE(display.xdotool({"mouseup", "1"}));
            ASSERT_TRUE(
                test_support::pumpUntil([&] { return rowLines(program.settled(window, column)) == laidOut; }, 30000));
        }
    }
    ASSERT_TRUE(follows) << "the pressed row never followed the pointer";

    // Then carried as a hand does, in large and small steps that come while the rows it passes
    // still slide aside: up over the three rows above it, held there, back down over two, up over
    // them again, and let go at the top of the list.
    std::vector<std::string> drag;
    int y = from.y - 12;
    for (const int step : {-30, -30, -20, -10, -10, -14, -14, 0, 14, 14, 14, 14, 14, 14, -20, -20, -20})
    {
        if (step == 0)
        {
            drag.insert(drag.end(), {"sleep", "0.5"});
            continue;
        }
        y += step;
        drag.insert(drag.end(), {"mousemove", number(from.x), number(y), "sleep", "0.05"});
    }
    drag.insert(drag.end(), {"sleep", "0.3", "mouseup", "1"});
    ASSERT_TRUE(display.xdotool(drag));
    ASSERT_TRUE(program.move(window, restingPlace));

    // Each row right below the one above, where the rows lay before, the Paper row last and
    // whole; the carried row first.
    std::vector<int> after;
    EXPECT_TRUE(
        test_support::pumpUntil([&] { return (after = rowLines(program.settled(window, column))) == laidOut; }, 30000))
        << "the rows' bottom lines at " << describe(after) << ", before the drag at " << describe(laidOut);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(showsLock(display.screen(), window, size.x, after.back()));
    EXPECT_TRUE(samePixels(program.grab(window, rowMiddle(size.x, after.front())), dragged));
    // Once its drawing is made again, the rows are where they were.
    ASSERT_TRUE(
        test_support::pumpUntil([&] { return idleBelow(display.screen(), window, size.x, listEnd + 9); }, 180000));
    EXPECT_EQ(rowLines(program.settled(window, column)), after);
}

namespace
{
/** The tool strip's icons with a medium selected, in their order: the hand, then the medium's
    restore, erase, smudge and unsmudge brushes. */
enum ToolIcon
{
    handIcon,
    restoreIcon,
    eraserIcon,
    smudgeIcon,
    unsmudgeIcon,
    toolIconCount
};
const char* const toolIconNames[] = {"hand", "restore brush", "eraser", "smudge", "unsmudge"};

/** The add button's list entry "Fill Brush" (window y): the eighth, each entry 35 pixels high. */
const int fillBrushEntryY = 375;

/** Where the icon lies in the window: 24 pixels square, 39 apart, the hand's where `idle` looks. */
juce::Rectangle<int> toolIconArea(int icon)
{
    return {13 + 39 * icon, 60, 24, 24};
}

/** The icons that show highlighted (their glyph in the accent colour, as the active tool's is), as
    a text such as "eraser". */
juce::String highlightedIcons(const ProgramUnderManager& program, unsigned long window)
{
    juce::StringArray names;
    for (int icon = 0; icon < toolIconCount; ++icon)
    {
        const auto picture = program.grab(window, toolIconArea(icon));
        int lit = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                lit += accent(picture.getPixelAt(x, y)) ? 1 : 0;
        if (lit >= 8)
            names.add(toolIconNames[icon]);
    }
    return names.joinIntoString(", ");
}

/** The share of the pixels that differ by more than 8 in some channel. */
double changedShare(const juce::Image& a, const juce::Image& b)
{
    int changed = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            changed += std::abs(p.getRed() - q.getRed()) > 8 || std::abs(p.getGreen() - q.getGreen()) > 8 ||
                               std::abs(p.getBlue() - q.getBlue()) > 8
                           ? 1
                           : 0;
        }
    return (double)changed / (a.getWidth() * a.getHeight());
}
} // namespace

TEST(LayoutUnderWindowManager, EachToolIconTakesItsClickAndTheRestoreBrushPaintsAFillBrushLayer)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramUnderManager program(display);
    PicturesKeptOnFailure kept(program);
    const auto window = kept.window = program.start("citrus.jpg", samplePhoto());
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program-1.txt").loadFileAsString();
    ASSERT_TRUE(program.move(window, restingPlace));
    ASSERT_TRUE(program.drawingWhenIdle(window, pictureBand).isValid());
    const auto size = program.size(window);

    // A Fill Brush layer from the add button's list (its eighth entry). A click that came while the
    // window took no input opens no list: it is made again, as a user would.
    auto listOpen = [&]
    {
        const auto entries = program.grab(window, {size.x - 130, 155, 71, 1});
        return entries.getPixelAt(0, 0) == juce::Colour(58, 58, 58) &&
               entries.getPixelAt(70, 0) == juce::Colour(58, 58, 58);
    };
    for (int missed = 0;; ++missed)
    {
        ASSERT_LT(missed, 10) << "the add button's list did not open";
        ASSERT_TRUE(program.drawingWhenIdle(window, pictureBand).isValid());
        ASSERT_TRUE(program.click(window, {size.x - 98, 72}));
        if (test_support::pumpUntil(listOpen, 5000))
            break;
    }
    ASSERT_TRUE(program.click(window, {size.x - 98, fillBrushEntryY}));
    ASSERT_TRUE(program.move(window, restingPlace));
    ASSERT_TRUE(test_support::pumpUntil([&] { return !listOpen(); }, 30000));
    const auto unpainted = program.drawingWhenIdle(window, pictureBand);
    kept.keep("unpainted", unpainted);
    ASSERT_TRUE(unpainted.isValid());
    kept.keepWindow("with-the-layer");
    // The new medium starts with the eraser.
    ASSERT_TRUE(test_support::pumpUntil([&] { return highlightedIcons(program, window) == "eraser"; }, 30000))
        << highlightedIcons(program, window);

    // Each icon clicked in turn is the one shown highlighted, the active one clicked again none;
    // the restore brush last.
    const std::pair<int, const char*> clicks[] = {{smudgeIcon, "smudge"}, {unsmudgeIcon, "unsmudge"},
                                                  {handIcon, "hand"},     {eraserIcon, "eraser"},
                                                  {eraserIcon, ""},       {restoreIcon, "restore brush"}};
    for (const auto& [icon, expected] : clicks)
    {
        ASSERT_TRUE(program.click(window, toolIconArea(icon).getCentre()));
        ASSERT_TRUE(program.move(window, restingPlace));
        EXPECT_TRUE(test_support::pumpUntil([&] { return highlightedIcons(program, window) == expected; }, 30000))
            << "clicked the " << toolIconNames[icon] << ", shown highlighted: \"" << highlightedIcons(program, window)
            << "\", expected \"" << expected << "\"";
        kept.keep(juce::String("clicked-") + toolIconNames[icon], program.grab(window, {0, 55, 400, 35}));
    }

    // Its tooltip shows while the pointer rests on it.
    const auto restore = toolIconArea(restoreIcon).getCentre() + display.windowPosition(window);
    ASSERT_TRUE(display.xdotool({"mousemove", number(restore.x), number(restore.y), "mousemove", number(restore.x + 1),
                                 number(restore.y + 1)}));
    EXPECT_TRUE(test_support::pumpUntil([&] { return display.findWindow("tooltip") != 0; }, 30000));

    // Strokes across the picture band with the restore brush chosen by its click: the medium shows
    // where they went.
    const auto at = display.windowPosition(window) + pictureBand.getPosition();
    std::vector<std::string> strokes;
    for (const int y : {15, 35})
    {
        strokes.insert(strokes.end(), {"mousemove", number(at.x + 20), number(at.y + y), "mousedown", "1"});
        for (int x = 40; x <= pictureBand.getWidth() - 20; x += 20)
            strokes.insert(strokes.end(), {"sleep", "0.03", "mousemove", number(at.x + x), number(at.y + y)});
        strokes.insert(strokes.end(), {"mouseup", "1", "sleep", "0.2"});
    }
    ASSERT_TRUE(display.xdotool(strokes));
    ASSERT_TRUE(program.move(window, restingPlace));
    juce::Image painted;
    EXPECT_TRUE(test_support::pumpUntil(
        [&]
        {
            painted = program.drawingWhenIdle(window, pictureBand);
            return painted.isValid() && changedShare(painted, unpainted) > 0.2;
        },
        180000))
        << "changed: " << (painted.isValid() ? changedShare(painted, unpainted) : -1.0);
    kept.keep("painted", painted);
}
