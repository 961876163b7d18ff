// The real program on a display of its own under a window manager: menus opened by a short click
// that reaches the program in one turn of its loop with the press, the release and the manager's
// later answer to it (a move or restack of the window), as happens when the machine is busy.
#include "app/SxShellLookAndFeels.h"
#include "tests/support/InProcessApp.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SpawnedProcess.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using screen_judges::showsAsBefore;
using test_support::ManagedDisplay;

/** The colour the program's menus are filled with, as its main window's look draws them. */
juce::Colour menuBackground()
{
    SxMainWindowLookAndFeel look;
    juce::Image drawn(juce::Image::RGB, 8, 8, true);
    {
        juce::Graphics g(drawn);
        look.drawPopupMenuBackground(g, 8, 8);
    }
    return drawn.getPixelAt(4, 4);
}

/** The share of the area's pixels in the menus' background colour. */
double menuBackgroundShare(const juce::Image& area)
{
    const auto background = menuBackground();
    int matching = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            matching += area.getPixelAt(x, y) == background ? 1 : 0;
    return (double)matching / (area.getWidth() * area.getHeight());
}

/** The middles of the light names or icons in a bar of the window as the screen shows them, left
    to right: runs of columns with light pixels, apart by more than a letter's gap. */
std::vector<int> lightRunMiddles(const juce::Image& bar)
{
    std::vector<int> middles;
    int runStart = -1, lastLit = -100;
    for (int x = 0; x <= bar.getWidth(); ++x)
    {
        bool lit = false;
        for (int y = 0; x < bar.getWidth() && y < bar.getHeight() && !lit; ++y)
            lit = bar.getPixelAt(x, y).getBrightness() > 0.6f;
        if (lit && runStart < 0)
            runStart = x;
        if (runStart >= 0 && !lit && x - lastLit > 10)
        {
            middles.push_back((runStart + lastLit) / 2);
            runStart = -1;
        }
        if (lit)
            lastLit = x;
    }
    return middles;
}

/** Where a window lies on the screen, from xdotool (which fails without harm once it is gone);
    empty when it is not there. */
juce::Rectangle<int> windowArea(const ManagedDisplay& display, unsigned long window)
{
    juce::String geometry;
    if (!display.xdotool({"getwindowgeometry", std::to_string(window)}, &geometry))
        return {};
    const auto position = geometry.fromFirstOccurrenceOf("Position:", false, false).trim();
    const auto size = geometry.fromFirstOccurrenceOf("Geometry:", false, false).trim();
    return {position.upToFirstOccurrenceOf(",", false, false).getIntValue(),
            position.fromFirstOccurrenceOf(",", false, false).getIntValue(),
            size.upToFirstOccurrenceOf("x", false, false).getIntValue(),
            size.fromFirstOccurrenceOf("x", false, false).getIntValue()};
}

/** The real program, its start-up tips off, on the display, given `arguments`. */
struct ProgramOnDisplay
{
    explicit ProgramOnDisplay(ManagedDisplay& display, const std::vector<std::string>& arguments = {})
        : display(display)
    {
        const auto settings = folders.settingsFile();
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                 "  <VALUE name=\"SxInfoWizardControllerShouldOpen_tamsorStartupTips\" val=\"0\"/>\n"
                                 "</PROPERTIES>\n");
        std::vector<std::string> command{TAMSOR_EXE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        program = std::make_unique<test_support::SpawnedProcess>(
            command, std::vector<std::string>{display.environmentEntry()}, folders.scratch.file("program.txt"), true);
    }
    ~ProgramOnDisplay()
    {
        if (program->started())
            kill(program->processId(), SIGCONT);
    }

    /** Its window titled `title` once framed and focused; 0 when it did not come (a sanitized start
        on a busy machine takes a while). */
    unsigned long waitForWindow(const juce::String& title = "Tamsor")
    {
        unsigned long window = 0;
        test_support::pumpUntil(
            [&] { return (window = display.findWindow(title)) != 0 && display.hasInputFocus(window); }, 120000);
        return display.hasInputFocus(window) ? window : 0;
    }

    /** Whether a menu is open below the menu bar item at `itemX` (window coordinates). */
    bool menuShownBelow(unsigned long window, int itemX)
    {
        const auto at = display.windowPosition(window);
        return menuBackgroundShare(display.grab({at.x + itemX - 5, at.y + 30, 100, 30})) > 0.5;
    }

    bool tooltipShown() const { return display.findWindow("tooltip") != 0; }

    /** Rests the pointer on the toolbar's Get Photo button; true once its tooltip shows. The
        framework shows none while it counts the application as in the background. A pointer that
        came while the program still laid its window out is moved again, as a user's hand would. */
    bool hoverUntilTooltip(unsigned long window)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            // The toolbar's first button as the screen shows it, in the row below the menu bar.
            const auto at = display.windowPosition(window);
            std::vector<int> buttons;
            if (!test_support::pumpUntil(
                    [&] {
                        return !(buttons = lightRunMiddles(display.grab({at.x, at.y + 32, 200, 26}))).empty();
                    }))
                return false;
            const auto over = at + juce::Point<int>(buttons.front() + attempt % 2, 45);
            if (!display.xdotool({"mousemove", std::to_string(over.x), std::to_string(over.y), "mousemove",
                                  std::to_string(over.x + 1), std::to_string(over.y + 1)}))
                return false;
            if (test_support::pumpUntil([&] { return tooltipShown(); }, 2000))
                return true;
        }
        return false;
    }

    ManagedDisplay& display;
    test_support::ScratchUserFolders folders;
    std::unique_ptr<test_support::SpawnedProcess> program;
};
} // namespace

TEST(MenusUnderWindowManager, AShortClickInOneBusyTurnWithTheWindowMovedOpensEachMenu)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramOnDisplay program(display);
    ASSERT_TRUE(program.program->started());
    const auto window = program.waitForWindow();
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program.txt").loadFileAsString();
    const pid_t pid = program.program->processId();
    // The program is up and counts itself in the foreground (the other test shows that it does so
    // without a click).
    ASSERT_TRUE(program.hoverUntilTooltip(window));

    struct Menu
    {
        const char* name;
        int itemX; ///< the middle of its name on the bar, in window coordinates
    };
    // The bar's first three names, found on the screen.
    std::vector<int> middles;
    ASSERT_TRUE(test_support::pumpUntil(
        [&]
        {
            const auto at = display.windowPosition(window);
            return (middles = lightRunMiddles(display.grab({at.x, at.y + 4, 400, 16}))).size() >= 3;
        }));
    for (const Menu menu : {Menu{"File", middles[0]}, Menu{"Edit", middles[1]}, Menu{"Window", middles[2]}})
    {
        ASSERT_FALSE(program.menuShownBelow(window, menu.itemX)) << menu.name;
        // The program is stopped while the press, the release and the manager's move of its window
        // queue up, and then meets them in one turn: the menu shows only when the move, handled
        // after the menu opened, left it open.
        const auto at = display.windowPosition(window);
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(
            display.xdotool({"mousemove", std::to_string(at.x + menu.itemX), std::to_string(at.y + 12), "click", "1"}));
        display.moveWindowBy(window, 8, 0);
        EXPECT_TRUE(test_support::pumpUntil([&] { return display.windowPosition(window) != at; })) << menu.name;
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        EXPECT_TRUE(test_support::pumpUntil([&] { return program.menuShownBelow(window, menu.itemX); })) << menu.name;

        // A click on the empty picture area closes it (again when the first click came too soon).
        bool closed = false;
        for (int attempt = 0; attempt < 5 && !closed; ++attempt)
        {
            const auto picture = display.windowPosition(window) + juce::Point<int>(400 + attempt, 400);
            ASSERT_TRUE(
                display.xdotool({"mousemove", std::to_string(picture.x), std::to_string(picture.y), "click", "1"}));
            closed = test_support::pumpUntil([&] { return !program.menuShownBelow(window, menu.itemX); }, 2000);
        }
        EXPECT_TRUE(closed) << menu.name;
    }
}

TEST(MenusUnderWindowManager, AToolbarTooltipShowsAndLeavesWithThePointerThroughEachEdge)
{
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramOnDisplay program(display);
    ASSERT_TRUE(program.program->started());
    const auto window = program.waitForWindow();
    ASSERT_NE(window, 0u);
    // The window has its title from its first showing, while the start-up still lays it out: the
    // screen before each tip is read once the layout is done (the preset strip drawn and settled).
    ASSERT_TRUE(screen_judges::settledStrip(display.screen(), window, ManagedDisplay::wait).isValid());
    const auto windowOnScreen = windowArea(display, window);
    const int width = windowOnScreen.getWidth(), height = windowOnScreen.getHeight();
    ASSERT_GT(width, 0);
    // The pointer rests outside the window before each tip, as after each exit.
    const auto firstOutside = display.windowPosition(window) + juce::Point<int>(width + 30, 45);
    ASSERT_TRUE(display.xdotool({"mousemove", std::to_string(firstOutside.x), std::to_string(firstOutside.y)}));
    struct Exit
    {
        const char* edge;
        juce::Point<int> to; ///< in window coordinates, beyond the frame
        bool grabbed;        ///< another client holds a pointer grab while the pointer leaves
    };
    for (const Exit exit :
         {Exit{"top", {40, -40}, false}, Exit{"left", {-30, 45}, false}, Exit{"right", {width + 30, 45}, false},
          Exit{"bottom", {40, height + 30}, false}, Exit{"right, grabbed", {width + 30, 45}, true}})
    {
        // The screen before the tip came, with the pointer off the window: where the tip shows, the
        // screen must show this again once the pointer left, as a user sees it.
        const auto screenSize = display.screen().size();
        ASSERT_TRUE(display.xdotool({"mousemove", std::to_string(screenSize.x - 1), std::to_string(screenSize.y - 1)}));
        const auto before = display.grab({0, 0, screenSize.x, screenSize.y});
        // Shown without any click or key first: the window manager focused the window.
        ASSERT_TRUE(program.hoverUntilTooltip(window)) << exit.edge;
        const auto tip = display.findWindow("tooltip");
        const juce::Rectangle<int> tipArea(display.windowPosition(tip),
                                           display.windowPosition(tip) + display.screen().windowSize(tip));
        ASSERT_FALSE(tipArea.isEmpty()) << exit.edge;
        EXPECT_TRUE(test_support::pumpUntil([&] { return !showsAsBefore(display.screen(), tipArea, before); }))
            << exit.edge << ": the tip's window is up but its picture never showed";
        const auto away = display.windowPosition(window) + exit.to;
        if (exit.grabbed)
            display.grabPointer(true);
        ASSERT_TRUE(display.xdotool({"mousemove", std::to_string(away.x), std::to_string(away.y)}));
        if (exit.grabbed)
            display.grabPointer(false);
        EXPECT_TRUE(test_support::pumpUntil([&] { return showsAsBefore(display.screen(), tipArea, before); }))
            << exit.edge << ": the tip's picture stays";
        // And it stays away: a tip hidden while the program still counts the pointer on its button
        // comes back a moment later, and a user sees it stay.
        EXPECT_FALSE(test_support::pumpUntil([&] { return !showsAsBefore(display.screen(), tipArea, before); }, 3000))
            << exit.edge;
    }
}

TEST(DialogsUnderWindowManager, TheOpenAndSaveDialogsTakeTypedKeysEscapeAndAFullPathWithOneReturn)
{
    test_support::TempFolder files;
    const auto writePhoto = [](const juce::File& file)
    {
        juce::Image picture(juce::Image::RGB, 160, 120, true);
        juce::Graphics(picture).fillCheckerBoard({0.0f, 0.0f, 160.0f, 120.0f}, 20.0f, 20.0f, juce::Colours::orange,
                                                 juce::Colours::white);
        juce::FileOutputStream out(file);
        return out.openedOk() && juce::JPEGImageFormat().writeImageToStream(picture, out);
    };
    const auto photo = files.file("photo.jpg");
    ASSERT_TRUE(writePhoto(photo));
    ManagedDisplay display;
    ASSERT_TRUE(display.running());
    ProgramOnDisplay program(display, {photo.getFullPathName().toStdString()});
    ASSERT_TRUE(program.program->started());
    const auto window = program.waitForWindow("photo.jpg");
    ASSERT_NE(window, 0u) << program.folders.scratch.file("program.txt").loadFileAsString();

    struct Dialog
    {
        const char* key;
        const char* title;
        juce::String typedPath;          ///< a folder that is not the dialog's first one
        std::function<bool()> wasChosen; ///< the program opened or saved the typed file
    };
    // A name with a dot inside and no picture ending takes the preselected type's (the photo's).
    const auto typedDrawing = files.file("drawings").getChildFile("Mr. Smith portrait");
    const auto drawing = files.file("drawings").getChildFile("Mr. Smith portrait.jpg");
    const auto other = files.file("photos").getChildFile("another photo.jpg");
    ASSERT_TRUE(drawing.getParentDirectory().createDirectory() && other.getParentDirectory().createDirectory() &&
                writePhoto(other));
    for (const Dialog& dialog : {Dialog{"ctrl+s", "Save Image Location", typedDrawing.getFullPathName(),
                                        [&] { return drawing.getSize() > 0; }},
                                 Dialog{"ctrl+o", "Image Selection", other.getFullPathName(),
                                        [&] { return display.findWindow(other.getFileName()) != 0; }}})
    {
        // Pressed again while the program still draws and takes no command, as a user does; then
        // the keys come once the dialog holds the X focus, the state a user sees before typing.
        const auto open = [&]
        {
            unsigned long shown = 0;
            for (int press = 0; press < 20 && shown == 0; ++press)
            {
                if (!display.xdotool({"key", dialog.key}))
                    return 0ul;
                test_support::pumpUntil(
                    [&] { return (shown = display.findWindow(dialog.title)) != 0 && display.hasInputFocus(shown); },
                    5000);
            }
            return shown;
        };
        ASSERT_NE(open(), 0u) << dialog.title;
        ASSERT_TRUE(display.xdotool({"key", "Escape"}));
        EXPECT_TRUE(test_support::pumpUntil([&] { return display.findWindow(dialog.title) == 0; }, 60000))
            << dialog.title << ": Escape left it open";

        if (display.findWindow(dialog.title) == 0)
        {
            ASSERT_NE(open(), 0u) << dialog.title;
        }
        ASSERT_TRUE(display.xdotool({"type", "--delay", "20", dialog.typedPath.toStdString()}));
        ASSERT_TRUE(display.xdotool({"key", "Return"}));
        EXPECT_TRUE(test_support::pumpUntil(dialog.wasChosen, 60000)) << dialog.title << ": " << dialog.typedPath;
        if (display.findWindow(dialog.title) != 0)
        {
            display.xdotool({"key", "Escape"});
            test_support::pumpUntil([&] { return display.findWindow(dialog.title) == 0; }, 60000);
        }
    }
}
