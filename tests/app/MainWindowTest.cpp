#include "AppTestSupport.h"
#include "ShellTestSupport.h"

#include "app/CommandLineParsing.h"
#include "app/WindowPlacement.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/FileProblems.h"
#include "gpu/GfxProcessSettings.h"
#include "layers/Layer.h"
#include "platform/FileLock.h"
#include "platform/OutsideBytes.h"
#include "platform/SingleInstanceChannel.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/ExchangeRequests.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/PictureComparison.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/SpawnedProcess.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxButtons.h"
#include "widgets/SxMenuButtons.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using app_test::RunningApp;
using app_test::ScratchUserFolders;

TEST(MainWindow, ComponentSizeFollowsTheDesktopWidth)
{
    struct Case
    {
        int desktopWidth, width, height;
    };
    const Case cases[] = {
        {2560, 1024, 601},  // w0 = 768: the height comes from 768, not from the clamped 1024
        {8000, 1920, 1560}, // w0 = 2400: the width is clamped, the height is not
        {1920, 1024, 601},  {4000, 1200, 780}, {6400, 1920, 1248},
    };
    for (const auto& c : cases)
    {
        const auto size = mainComponentSizeForDesktop(c.desktopWidth);
        EXPECT_EQ(size.x, c.width) << c.desktopWidth;
        EXPECT_EQ(size.y, c.height) << c.desktopWidth;
    }
}

TEST(MainWindow, AutomationAndPathCommandLines)
{
    // Each argument as it was given: "-r" is the flag only as an argument of its own.
    struct Case
    {
        juce::StringArray arguments;
        bool automation;
        const char* imagePath;
        const char* savePath;
    };
    const Case cases[] = {
        {{"-r", "/pics/in put.jpg,/out/drawing.jpg"}, true, "/pics/in put.jpg", "/out/drawing.jpg"},
        {{"-r", "/photos/in.jpg"}, true, "/photos/in.jpg", ""},
        {{"-r", "\"/pics/in.jpg,/out/drawing.png\""}, true, "/pics/in.jpg", "/out/drawing.png"},
        {{"-r", "/photos/in.jpg,", "/out/drawing.png"}, true, "/photos/in.jpg", "/out/drawing.png"},
        {{"-r", "/tmp/my-run/in -r.jpg,/out-r/drawing -r.png"}, true, "/tmp/my-run/in -r.jpg", "/out-r/drawing -r.png"},
        // A save path that contains the image path keeps it.
        {{"-r", "/photos/bee.jpg,/photos/bee.jpg.drawing.png"}, true, "/photos/bee.jpg", "/photos/bee.jpg.drawing.png"},
        // Relative paths are taken under the launch's folder.
        {{"-r", "photo.jpg,out/drawing.png"}, true, "/launch/photo.jpg", "/launch/out/drawing.png"},
        {{"/photos/my-run.jpg"}, false, "", ""},
        {{"/photos/a -r b.jpg"}, false, "", ""},
        {{"/photos/a\t-r\tb.jpg"}, false, "", ""},
        {{"-r"}, true, "", ""},
        // The flag counts wherever it stands; the pair is what is left.
        {{"/pics/in.jpg,/out/drawing.png", "-r"}, true, "/pics/in.jpg", "/out/drawing.png"},
        {{"/photos/in.jpg,", "-r", "/out/drawing.png"}, true, "/photos/in.jpg", "/out/drawing.png"},
        {{"/tmp/in -r.jpg,/out/drawing -r.png", "-r"}, true, "/tmp/in -r.jpg", "/out/drawing -r.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString("|"));
        EXPECT_EQ(isAutomationRun(c.arguments), c.automation);
        const auto paths = automationPathsOf(c.arguments, juce::File("/launch"));
        EXPECT_EQ(paths.imagePath, c.imagePath);
        EXPECT_EQ(paths.savePath, c.savePath);
    }

    // A run that can draw nothing is refused before it starts, with the reason.
    const juce::String form =
        "-r takes the photo and the drawing's path joined by a comma, as in: Tamsor -r photo.jpg,drawing.png";
    const juce::String types = " Pictures are saved as JPEG (.jpg, .jpeg), PNG (.png) or TIFF (.tif, .tiff).";
    const struct
    {
        juce::StringArray arguments;
        juce::File workingFolder;
        juce::String problem;
    } runs[] = {
        {{"-r"}, juce::File("/launch"), form},
        {{"-r", ",/out/drawing.png"}, juce::File("/launch"), form},
        {{"-r", "/photos/in.jpg,"}, juce::File("/launch"), form},
        {{"-r", "/photos/in.jpg", "/out/drawing.png"}, juce::File("/launch"), form},
        {{"-r", "/photos/in.jpg,/out/drawing.bmp"},
         juce::File("/launch"),
         "The picture could not be saved as \"/out/drawing.bmp\": .bmp is not a type it can be saved as." + types},
        {{"-r", "/photos/in.jpg,/out/Drawing.WebP"},
         juce::File("/launch"),
         "The picture could not be saved as \"/out/Drawing.WebP\": .WebP is not a type it can be saved as." + types},
        {{"-r", "/photos/in.jpg,/out/drawing.v2"},
         juce::File("/launch"),
         "The picture could not be saved as \"/out/drawing.v2\": its name does not end in a picture type." + types},
        {{"-r", "/photos/in.jpg,/out/drawingpng"},
         juce::File("/launch"),
         "The picture could not be saved as \"/out/drawingpng\": its name does not end in a picture type." + types},
        {{"-r", "photo.jpg,drawing.png"},
         juce::File(),
         "the paths given to -r are relative to a working folder that no longer exists."},
        {{"-r", "/photos/in.jpg,/out/Drawing.JPEG"}, juce::File("/launch"), ""},
        {{"-r", "photo.jpg,out/drawing.tif"}, juce::File("/launch"), ""},
        {{"/pics/in.jpg,/out/drawing.png", "-r"}, juce::File("/launch"), ""},
        // One run draws one photo: a second pair is not dropped without a word.
        {{"-r", "/pics/a.jpg,/out/x4.png", "-r", "/pics/b.jpg,/out/x5.png"},
         juce::File("/launch"),
         "-r draws one photo a run, and \"/pics/b.jpg,/out/x5.png\" came after its pair: start the program once "
         "for each photo."},
        {{"-r", "/pics/a.jpg,", "/out/x4.png", "b.jpg,x5.png"},
         juce::File("/launch"),
         "-r draws one photo a run, and \"b.jpg,x5.png\" came after its pair: start the program once for each "
         "photo."},
    };
    for (const auto& run : runs)
        EXPECT_EQ(automationRunProblem(automationPathsOf(run.arguments, run.workingFolder), "Tamsor"), run.problem)
            << run.arguments.joinIntoString("|");

    // A photo that names no regular file is refused before any window opens it.
    {
        test_support::TempFolder named;
        ASSERT_TRUE(test_support::makeFifo(named.file("fifo.jpg")));
        EXPECT_EQ(automationRunProblem(automationPathsOf({"-r", "fifo.jpg,out.png"}, named.folder), "Tamsor"),
                  "\"fifo.jpg\" could not be read as a picture (it is a named pipe (FIFO), not a file).");
        EXPECT_EQ(automationRunProblem(automationPathsOf({"-r", "/dev/zero,out.png"}, named.folder), "Tamsor"),
                  "\"zero\" could not be read as a picture (it is a device, not a file).");
    }

    EXPECT_EQ(unquoteCommandLinePath("\"/home/me/my photos/cat.jpg\""), "/home/me/my photos/cat.jpg");
    EXPECT_EQ(unquoteCommandLinePath("/plain/path.png"), "/plain/path.png");
    EXPECT_EQ(pathOfLaunchArgument("\"/home/me/my photos/cat.jpg\""), "/home/me/my photos/cat.jpg");

    test_support::TempFolder temp;
    temp.file("my photo.jpg").replaceWithText("x");
    const juce::StringArray given{"my photo.jpg", "photoshop ", "-r", "missing.jpg", "/abs/x.png"};
    auto expected = given;
    expected.set(0, temp.file("my photo.jpg").getFullPathName());
    EXPECT_EQ(absoluteArguments(given, temp.folder), expected);

    // What a second start hands over, and the first start reads: a relative path means something
    // only in the launch's folder, so it is made absolute there even when it names no file.
    const juce::String folder = temp.folder.getFullPathName();
    const struct
    {
        juce::String given, handedOver;
    } launches[] = {
        {"gone.jpg", folder + "/gone.jpg"},
        {"\"gone photo.jpg\"", folder + "/gone photo.jpg"}, // a launcher's quotes
        {"sub/../gone.jpg", folder + "/gone.jpg"},
        {"/abs/gone.jpg", "/abs/gone.jpg"},
        {"\"/my photos/gone.jpg\"", "\"/my photos/gone.jpg\""}, // unquoted by the reader, as before
        {"~/gone.jpg", "~/gone.jpg"},
        {"-x", "-x"},
        {"photoshop ", "photoshop "},
        {"", ""},
    };
    for (const auto& launch : launches)
        EXPECT_EQ(absoluteLaunchArgument(launch.given, temp.folder), launch.handedOver) << launch.given;
    // Without a working folder (it was deleted) there is nothing to take it under.
    EXPECT_EQ(absoluteLaunchArgument("gone.jpg", juce::File()), "gone.jpg");

    EXPECT_TRUE(isProjectPath("/a/b/Work.HRP", "hhp"));
    EXPECT_TRUE(isProjectPath("/a/b/work.hhp", "hhp"));
    EXPECT_FALSE(isProjectPath("/a/b/work.jpg", "hhp"));
}

TEST(MainWindow, StartsWithSettingsInTheApplicationDataFolderAndRestoresItsPlace)
{
    ScratchUserFolders folders;
    juce::Rectangle<int> placed;
    {
        RunningApp running;
        auto& component = running.component();
        // The first start writes the version before the window shows; the file follows.
        EXPECT_EQ(component.getSettings()->getIntValue("lastVersionNumber"), 65799);
        EXPECT_EQ(component.getStoredVersion(), 0);
        EXPECT_EQ(component.getSettings()->getFile(), folders.settingsFile());
        EXPECT_TRUE(running.window().isVisible());
        EXPECT_EQ(running.window().getName(), "Tamsor");
        // What the window manager shows from the first moment the window is on the screen.
        EXPECT_EQ(component.titleWhenFirstMapped, "Tamsor");
        EXPECT_EQ(component.getHostType(), 0);
        ASSERT_NE(component.getLayerManager(), nullptr);
        EXPECT_EQ(component.getLayerManager()->listener, static_cast<LayerManagerCallback*>(&component));

        running.window().setBounds(140, 90, 1300, 820);
        widgets_test::pump(100);
        placed = running.window().getBounds();
        EXPECT_TRUE(folders.settingsFile().existsAsFile());
    }
    auto saved = juce::parseXML(folders.settingsFile());
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(folders.settingsFile().loadFileAsString().contains("windowSavedState"));

    RunningApp second;
    EXPECT_EQ(second.component().getStoredVersion(), 65799);
    EXPECT_EQ(second.window().getBounds(), placed);
    EXPECT_EQ(second.component().titleWhenFirstMapped, "Tamsor");
}

TEST(MainWindow, AWindowQuitBeforeTheManagerFramedItComesBackWithItsSizeAndPlace)
{
    // Kept at its least size under a manager: 1024 x 660 with the frame its state names. This start
    // ends before a manager could frame the window (this display has none), when the framework's
    // state is the place it asked for, with no frame: kept, that state would have the next start
    // hold the least size for the inside alone, and the window come back larger by its frame. A
    // maximised start saves such a state too, and keeps it while maximised.
    ScratchUserFolders folders;
    folders.settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(folders.settingsFile().replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"windowSavedState\" val=\"251 170 1022 635 frame 20 1 5 1\"/>\n</PROPERTIES>\n"));
    juce::Rectangle<int> first;
    {
        RunningApp running;
        first = running.window().getBounds();
    }
    // Asked for where the frame's corner goes, which the manager puts the frame at.
    EXPECT_EQ(first.toString(), "250 150 1022 635");

    RunningApp second;
    EXPECT_EQ(second.window().getBounds().toString(), first.toString()) << folders.settingsFile().loadFileAsString();
}

TEST(MainWindow, SavedPlacesAreBroughtOntoTheScreens)
{
    using Screen = juce::Rectangle<int>;
    const juce::Array<Screen> one{Screen(0, 0, 1920, 1080)};
    // A second screen right of the first, taller, its top lower.
    const juce::Array<Screen> two{Screen(0, 0, 1920, 1080), Screen(1920, 100, 2560, 1440)};
    // Two screens side by side under a panel 27 pixels high.
    const juce::Array<Screen> paneled{Screen(0, 27, 1920, 1053), Screen(1920, 27, 1920, 1053)};
    const juce::Array<Screen> none;
    const struct
    {
        const juce::Array<Screen>& screens;
        const char* saved;
        const char* restored;
    } cases[] = {
        // On the screens: as they are.
        {one, "40 30 1100 700", "40 30 1100 700"},
        {one, "251 170 1022 635 frame 20 1 5 1", "251 170 1022 635 frame 20 1 5 1"},
        {one, "1 20 1918 1055 frame 20 1 5 1", "1 20 1918 1055 frame 20 1 5 1"},
        {two, "1500 200 1000 700", "1500 200 1000 700"},
        // Larger than the screen: its size, frame and all.
        {one, "0 0 7680 4320", "0 0 1920 1080"},
        {one, "0 0 7680 4320 frame 20 1 5 1", "1 20 1918 1055 frame 20 1 5 1"},
        {one, "-5000 -5000 99999 99999", "0 0 1920 1080"},
        {one, "  -5000   -5000 99999 99999 ", "0 0 1920 1080"},
        {one, "fs 0 0 7680 4320", "fs 0 0 1920 1080"},
        // Off the screen, or partly: moved onto it at its size.
        {one, "-5000 -5000 1100 700", "0 0 1100 700"},
        {one, "1500 900 1100 700 frame 20 1 5 1", "819 375 1100 700 frame 20 1 5 1"},
        // Onto the screen it covers most, else the first.
        {two, "3000 0 6000 3000", "1920 100 2560 1440"},
        {two, "100 1200 800 600", "100 480 800 600"},
        // Across the screens but for a panel's band or a screen's lower top: moved the least way.
        {paneled, "100 40 3000 800 frame 20 1 5 1", "100 47 3000 800 frame 20 1 5 1"},
        {paneled, "1000 500 3000 600 frame 20 1 5 1", "839 475 3000 600 frame 20 1 5 1"},
        {two, "1500 50 1000 700", "1500 100 1000 700"},
        // Nothing the framework would restore: left to it.
        {one, "0 0 0 0", "0 0 0 0"},
        {one, "12 34", "12 34"},
        // Absurd (edited by hand, or damaged): dropped for the default place, whatever the screens.
        {one, "2147483000 0 1100 700", ""},
        {one, "-2147483648 -2147483648 1100 700", ""},
        {one, "0 0 2147483647 2147483647", ""},
        {one, "99999999999 0 1100 700", ""},
        {one, "0 0 1100 700 frame 2147483647 1 5 1", ""},
        {one, "fs 0 0 1100 1e9", ""},
        {one, "0 0 1100 700x", ""},
        {none, "0 0 1100 2000000", ""},
        // A frame side is never negative; one would make the inside larger than any screen.
        {one, "100 100 800 600 frame -1000000 -1000000 -1000000 -1000000", ""},
        {one, "100 100 800 600 frame -5000 -5000 -5000 -5000", ""},
        {two, "100 100 800 600 frame 20 1 -5 1", ""},
        {one, "0 0 1100 700 frame 20 1 5", ""},
        // A frame taller than the screen leaves no inside on it.
        {one, "0 0 1100 700 frame 20 1 500000 1", ""},
        {one, "0 0 1100 700 frame 1080 0 0 0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowStateOnScreens(c.saved, c.screens), juce::String(c.restored)) << c.saved;
    EXPECT_TRUE(frameInWindowState("0 0 1100 700 frame 2147483647 1 5 1").isEmpty());
    EXPECT_TRUE(frameInWindowState("0 0 1100 700 frame -20 1 5 1").isEmpty());
    EXPECT_EQ(frameInWindowState("0 0 1100 700 frame 20 1 5 1"), juce::BorderSize<int>(20, 1, 5, 1));
}

TEST(MainWindow, APlaceSavedWithoutItsFrameIsBroughtOntoTheScreensAgainOnceFramed)
{
    using Screen = juce::Rectangle<int>;
    const juce::Array<Screen> one{Screen(0, 0, 1920, 1080)};
    const struct
    {
        const char* saved;
        const char* atStart;
        bool maximised;
        const char* framed;   ///< the framework's state once the manager framed the window
        const char* restored; ///< what the window is given then, "" for nothing
    } cases[] = {
        // Off the screen without its frame: the manager's title bar would lie above the screen.
        {"-5000 -5000 1100 700", "0 0 1100 700", false, "0 0 1100 700 frame 20 1 5 1", "1 20 1100 700 frame 20 1 5 1"},
        {"0 0 7680 4320", "0 0 1920 1080", false, "0 0 1920 1080 frame 20 1 5 1", "1 20 1918 1055 frame 20 1 5 1"},
        // Maximised by then, it lies on the screen.
        {"0 0 7680 4320", "0 0 1920 1080", true, "0 0 1920 1080 frame 20 1 5 1", ""},
        // Brought on with its frame, or on the screen: nothing to do once framed.
        {"-5000 -5000 1100 700 frame 20 1 5 1", "1 20 1100 700 frame 20 1 5 1", false,
         "-50 -50 1100 700 frame 20 1 5 1", ""},
        {"40 30 1100 700", "40 30 1100 700", false, "-50 -50 1100 700 frame 20 1 5 1", ""},
    };
    for (const auto& c : cases)
    {
        SavedWindowPlace place;
        EXPECT_EQ(place.atStart(c.saved, one), juce::String(c.atStart)) << c.saved;
        EXPECT_EQ(place.onceFramed(c.framed, c.maximised, one), juce::String(c.restored)) << c.saved;
        EXPECT_FALSE(place.isFitOwed()) << c.saved;
        EXPECT_EQ(place.onceFramed(c.framed, c.maximised, one), "") << c.saved << ": answered once";
    }
}

TEST(MainWindow, AWindowSavedLargerThanTheScreenStartsOnIt)
{
    const auto startWith = [](const char* state)
    {
        ScratchUserFolders folders;
        folders.settingsFile().getParentDirectory().createDirectory();
        EXPECT_TRUE(folders.settingsFile().replaceWithText(
            juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n") +
            "  <VALUE name=\"windowSavedState\" val=\"" + state + "\"/>\n</PROPERTIES>\n"));
        RunningApp running;
        return running.window().getBounds();
    };
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ(startWith("-5000 -5000 99999 99999").toString(), screen.toString());
    // A negative frame once made the window tens of thousands of pixels wide, and its first paint
    // crashed: the default place instead.
    const auto unframed = startWith("100 100 800 600 frame -1000000 -1000000 -1000000 -1000000");
    EXPECT_TRUE(screen.contains(unframed)) << unframed.toString();
}

TEST(MainWindow, LaysOutTheInterfaceAndWritesAScreenshot)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    const int w = component.getWidth(), h = component.getHeight();
    // The preset browser slides in at start-up and docks along the bottom edge. The column follows
    // the browser's top only once its own step after its slide has run: wait for every slide and
    // step to end, not for the browser alone.
    auto* presets = component.findChildById("presetControlComponent");
    ASSERT_NE(presets, nullptr);
    const int browserHeight = 140;
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return app_test::panelsSettled(component); }, 10000));
    EXPECT_EQ(presets->getBounds(), juce::Rectangle<int>(0, h - browserHeight, w, browserHeight));

    auto* column = component.getEffectControlComponent();
    EXPECT_EQ(column->getBounds(), juce::Rectangle<int>(w - 256, 33, 256, h - 33 - browserHeight));
    auto* topBar = component.findChildById("topBar");
    ASSERT_NE(topBar, nullptr);
    EXPECT_EQ(topBar->getBounds(), juce::Rectangle<int>(0, 0, w, 33));
    auto* strip = component.findChildById("subToolBarComp");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getBounds(), juce::Rectangle<int>(0, 33, w - 256, 30));
    auto* tools = component.findChildById("subToolInsideControlComponent");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->getX(), 10);

    // The splitter halves the column by the stored proportions: a quarter for the layer list.
    auto* layers = component.findChildById("layerContainer");
    ASSERT_NE(layers, nullptr);
    EXPECT_NEAR(layers->getHeight(), (h - 33 - browserHeight) / 4, 2);

    // The first start's browser shows the factory presets; the picture guards the layout only.
    auto* browser = component.getPresetManager();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return !browser->getImageList()->getButtons().isEmpty(); }, 10000));
    app_test::showFixedThumbnails(*browser);
    widgets_test::pumpUntil([&] { return app_test::panelsSettled(component); }, 10000);
    // Another test program's window on the shared display may hold the focus, which dims the menu
    // bar; the picture shows the window as the active one.
    auto* menuBar = running.window().getMenuBarComponent();
    ASSERT_NE(menuBar, nullptr);
    menuBar->setEnabled(true);
    const auto shot = running.window().createComponentSnapshot(running.window().getLocalBounds());
    EXPECT_TRUE(test_support::writeSnapshot(shot, "app_main_window.png"));
    EXPECT_TRUE(test_support::matchesGolden(shot, "app/main_window", test_support::golden::textRendering));
    const auto at = [&](int x, int y) { return shot.getPixelAt(x, y).withAlpha((juce::uint8)255); };
    const int top = running.window().getContentComponent()->getY();
    EXPECT_EQ(at(5, top + 5), juce::Colour(65, 65, 65));             // the top bar
    EXPECT_EQ(at(w - 100, top + 33 + 10), juce::Colour(65, 65, 65)); // the layer panel's title bar
    EXPECT_EQ(at(w - 100, top + 33 + 60), juce::Colour(77, 77, 77)); // its empty list
    EXPECT_EQ(at(2, top + h - 40), juce::Colour(77, 77, 77));        // the preset browser's row
    auto* view = component.getDocumentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 63, w - 256 + 1, h - browserHeight - 63 + 1));
    // The hand tool is the current tool and sits in the tool strip.
    EXPECT_EQ(component.getCurrentTool(), component.getPanTool());
    EXPECT_TRUE(component.getPanTool()->isActive());
    EXPECT_TRUE(tools->isParentOf(&component.getPanTool()->getToolButton()));
}

TEST(MainWindow, SplitterProportionsSurviveARestart)
{
    ScratchUserFolders folders;
    int layerHeight = 0;
    {
        RunningApp running;
        ASSERT_TRUE(running.waitForStartUp());
        auto& settings = *running.component().getSettings();
        settings.setValue("layerSplitterBarSize", -0.6);
        settings.setValue("controlSplitterBarSize", -0.4);
        saveSettingsIfNeeded(&settings);
    }
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto* column = running.component().getEffectControlComponent();
    layerHeight = running.component().findChildById("layerContainer")->getHeight();
    EXPECT_NEAR(layerHeight, (int)(0.6 * (column->getHeight() - 8)), 3);
}

TEST(MainWindow, SecondLaunchHandsItsPathToTheRunningInstance)
{
    ScratchUserFolders folders;
    RunningApp running;
    const auto photo = folders.scratch.file("holiday photo.jpg");
    photo.replaceWithText("not really a photo");
    const auto project = folders.scratch.file("Work.HRP");

    // Given relative to the second launch's own folder, the path still reaches the first.
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    folders.scratch.folder.setAsCurrentWorkingDirectory();
    juce::ChildProcess second;
    const bool started = second.start(juce::StringArray{TAMSOR_EXE, "holiday photo.jpg"});
    previousFolder.setAsCurrentWorkingDirectory();
    ASSERT_TRUE(started);
    ASSERT_TRUE(second.waitForProcessToFinish(20000));
    EXPECT_EQ(second.getExitCode(), 0u) << second.readAllProcessOutput();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return running.component().openedImages.size() == 1; }));
    EXPECT_EQ(running.component().openedImages[0], photo.getFullPathName());

    juce::ChildProcess third;
    ASSERT_TRUE(third.start(juce::StringArray{TAMSOR_EXE, project.getFullPathName()}));
    ASSERT_TRUE(third.waitForProcessToFinish(20000));
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return running.component().openedProjects.size() == 1; }));
    EXPECT_EQ(running.component().openedProjects[0], project.getFullPathName());

    // A project whose name is not UTF-8 (Latin-1, and bytes that are no text at all): the running
    // instance gets a path that reaches the file.
    const std::string base = folders.scratch.folder.getFullPathName().toStdString();
    for (const std::string name : {"Trav\xe4il.hrp", "x\xc3(\xff.hrp"})
    {
        const auto bytes = base + "/" + name;
        const int fd = ::open(bytes.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        test_support::SpawnedProcess launch({TAMSOR_EXE, bytes}, {}, folders.scratch.file("launch.txt"), true);
        const auto end = launch.waitForEnd(20000);
        EXPECT_EQ(end.exitCode, 0) << end.output;
        const int opened = running.component().openedProjects.size();
        ASSERT_TRUE(widgets_test::pumpUntil([&] { return running.component().openedProjects.size() == opened + 1; }));
        const juce::File received(running.component().openedProjects[opened]);
        EXPECT_EQ(platform::pathBytesOf(received), bytes);
        EXPECT_TRUE(received.existsAsFile());
        ::unlink(bytes.c_str());
    }

    // A folder is not a picture: handed over, nothing opens.
    running.app->anotherInstanceStarted(folders.scratch.folder.getFullPathName());
    EXPECT_EQ(running.component().openedImages.size(), 1);

    // A path that names no file, absolute or relative to the second launch's own folder: the open
    // window says why nothing opened.
    app_test::RealOpens real;
    const auto gone = folders.scratch.file("gone.jpg");
    for (const auto& given : {gone.getFullPathName(), juce::String("gone.jpg")})
    {
        SCOPED_TRACE(given);
        folders.scratch.folder.setAsCurrentWorkingDirectory();
        juce::ChildProcess launch;
        const bool launched = launch.start(juce::StringArray{TAMSOR_EXE, given});
        previousFolder.setAsCurrentWorkingDirectory();
        ASSERT_TRUE(launched);
        ASSERT_TRUE(launch.waitForProcessToFinish(20000));
        EXPECT_EQ(launch.getExitCode(), 0u);
        SxAlertComponent* alert = nullptr;
        ASSERT_TRUE(widgets_test::pumpUntil(
            [&]
            {
                return (alert = dynamic_cast<SxAlertComponent*>(
                            shell_test::findAlert(running.component(), "openFailedAlert"))) != nullptr;
            }));
        EXPECT_EQ(alert->getMessage().mText, "\"gone.jpg\" could not be read as a picture (the file does not exist).");
        EXPECT_EQ(running.component().openedImages[running.component().openedImages.size() - 1],
                  gone.getFullPathName());
        delete alert;
        running.component().removeModalChild(nullptr);
    }
}

TEST(MainWindow, AQuitWhileTheSettingsFileIsLeasedTakesTheWindowAwayAndWritesTheSessionsChangeOnceLetGo)
{
    struct Case
    {
        const char* what;
        bool leasedAtStart;
    };
    for (const auto& each : {Case{"leased as the program starts", true}, Case{"leased once it answers", false}})
    {
        SCOPED_TRACE(each.what);
        ScratchUserFolders folders;
        const auto file = folders.settingsFile();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                         "  <VALUE name=\"userMark\" val=\"the user's\"/>\n</PROPERTIES>\n"));
        std::optional<test_support::LeaseHolder> holder;
        const auto hold = [&]
        {
            holder.emplace(file, F_WRLCK, test_support::LeaseHolder::untilTold);
            return holder->held;
        };
        if (each.leasedAtStart && !hold())
            GTEST_SKIP() << "this file system or process cannot take leases";
        RunningApp running;
        auto& component = running.component();
        const auto& wait = component.getSettingsLeaseWait();
        if (each.leasedAtStart)
        {
            ASSERT_TRUE(widgets_test::pumpUntil([&] { return wait.isWaiting(); }));
        }
        else
        {
            ASSERT_TRUE(running.waitForStartUp());
            if (!hold())
                GTEST_SKIP() << "this file system or process cannot take leases";
        }
        // The session's change, kept while the holder keeps the file.
        running.window().setBounds(120, 80, 1250, 780);
        widgets_test::pump(100);
        const auto state = component.getSettings()->getValue("windowSavedState");
        ASSERT_TRUE(state.isNotEmpty());
        ASSERT_TRUE(component.quitRequested());
        running.app->shutdown();
        EXPECT_FALSE(wait.isWaiting());
        EXPECT_EQ(wait.getNotice(), nullptr);

        // The last save, as the window goes, waits for the holder: the window off the screen, and
        // without the lock another start would wait at.
        juce::Component::SafePointer<juce::Component> window(&running.window());
        std::optional<bool> shownWhileWaiting, lockedWhileWaiting;
        {
            test_support::ScopedOpenWatcher letGo(
                file.getFullPathName().toStdString(),
                [&](int number)
                {
                    if (number != 1)
                        return;
                    shownWhileWaiting = window != nullptr && window->isOnDesktop();
                    lockedWhileWaiting = !platform::ScopedFileLock(platform::pathBytesOf(file), 0).locked();
                    holder->letGo();
                });
            running.app.reset();
        }
        EXPECT_EQ(shownWhileWaiting, std::optional<bool>(false));
        EXPECT_EQ(lockedWhileWaiting, std::optional<bool>(false));
        EXPECT_EQ(holder->end(), 0);
        const auto saved = file.loadFileAsString();
        EXPECT_TRUE(saved.contains("name=\"userMark\" val=\"the user's\"")) << saved;
        EXPECT_TRUE(saved.contains("name=\"windowSavedState\" val=\"" + state + "\"")) << saved;
    }
}

TEST(MainWindow, AProgramThatIsEndingTakesNoMoreHandOvers)
{
    ScratchUserFolders folders;
    RunningApp running;
    const auto photo = folders.scratch.file("bee.jpg").getFullPathName();
    // Its last settings save may still wait for another process: a start meanwhile opens its own window.
    running.app->shutdown();
    EXPECT_FALSE(platform::SingleInstanceChannel::sendToRunningInstance("Tamsor", photo));
}

TEST(MainWindow, APhotoWhoseStartWasToldItWasTakenOpensHereOrInAProgramOfItsOwn)
{
    ScratchUserFolders folders;
    RunningApp running;
    auto& component = running.component();
    component.quitsForReal = false;
    auto& gate = component.getBusyGate();
    const auto handOver = [&](const char* name)
    {
        return platform::SingleInstanceChannel::sendToRunningInstance("Tamsor",
                                                                      folders.scratch.file(name).getFullPathName());
    };
    const auto path = [&](const char* name) { return folders.scratch.file(name).getFullPathName(); };

    // A quit that waits for a save: a start meanwhile is refused and opens its own window, since
    // this program may end before it could open the photo. The save fails, the program stays, and
    // it takes photos again.
    {
        BusyGate::Scope save(gate);
        running.app->systemRequestedQuit();
        EXPECT_FALSE(handOver("refused.jpg"));
        gate.markNotDone();
        EXPECT_TRUE(handOver("after the failed save.jpg"));
    }
    ASSERT_TRUE(
        widgets_test::pumpUntil([&] { return component.openedImages.contains(path("after the failed save.jpg")); }));
    EXPECT_EQ(component.quitRequests, 0);
    EXPECT_FALSE(component.openedImages.contains(path("refused.jpg")));

    // A quit goes on while a question is open: it does not wait for the answer.
    {
        const auto question = component.holdDocumentWhileAsking();
        running.app->systemRequestedQuit();
        EXPECT_EQ(component.quitRequests, 1);
    }
    // The component refused it (the image editor's question, here the test's): photos are taken again.
    EXPECT_TRUE(handOver("after the refused quit.jpg"));
    ASSERT_TRUE(
        widgets_test::pumpUntil([&] { return component.openedImages.contains(path("after the refused quit.jpg")); }));

    // A photo taken under a question that the program ends without answering goes to a program
    // of its own; one it opened does not.
    const auto question = component.holdDocumentWhileAsking();
    EXPECT_TRUE(handOver("under the question.jpg"));
    widgets_test::pump(200);
    EXPECT_FALSE(component.openedImages.contains(path("under the question.jpg")));
    running.app->shutdown();
    EXPECT_EQ(running.app->handedOn, juce::StringArray(path("under the question.jpg")));
}

TEST(MainWindow, AnOwedPhotosProgramGetsTheNamesBytesAndNoDescriptorOfThisProgram)
{
    ScratchUserFolders folders;
    // A name that is not UTF-8 was handed over as its alias; the program must get the bytes.
    const auto nameBytes = platform::pathBytesOf(folders.scratch.folder) + "/\xff\xfe photo.jpg";
    {
        const int file = ::open(nameBytes.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    const auto alias = platform::fileFromOutside(nameBytes);
    ASSERT_NE(alias.getFullPathName().toStdString(), nameBytes);

    // The program's stand-in notes each descriptor above 2 it got (its own script's aside), looked at
    // without opening any, and then its argument.
    const auto record = folders.scratch.file("started");
    ASSERT_TRUE(record.createDirectory());
    const auto into = [&](const char* name) { return record.getChildFile(name).getFullPathName().quoted('\''); };
    const auto program = folders.scratch.file("program.sh");
    program.replaceWithText("#!/bin/sh\n"
                            "self=$(readlink -f \"$0\")\n"
                            "got=''\n"
                            "n=3\n"
                            "while [ \"$n\" -lt 1024 ]; do\n"
                            "  if [ -e /proc/$$/fd/$n ] && [ \"$(readlink /proc/$$/fd/$n)\" != \"$self\" ]; then\n"
                            "    got=\"$got $n\"\n"
                            "  fi\n"
                            "  n=$((n + 1))\n"
                            "done\n"
                            "printf '%s' \"$got\" > " +
                                into("descriptors") + "\nprintf '%s' \"$1\" > " + into("argument.part") + "\nmv " +
                                into("argument.part") + " " + into("argument") + "\n",
                            false, false, "\n");
    ASSERT_EQ(::chmod(program.getFullPathName().toRawUTF8(), 0755), 0);

    {
        RunningApp running;
        running.app->startsProgramsOfTheirOwn = true;
        GenericApplication::setProgramForHandOvers(program);
        // Taken under a question the program ends without answering: owed, so started at the end,
        // while the channel's sockets, the settings' lock and the framework's own descriptors are open.
        const auto question = running.component().holdDocumentWhileAsking();
        ASSERT_TRUE(platform::SingleInstanceChannel::sendToRunningInstance("Tamsor", alias.getFullPathName()));
        widgets_test::pump(200);
        running.app->shutdown();
        GenericApplication::setProgramForHandOvers(juce::File());
        ASSERT_EQ(running.app->handedOn, juce::StringArray(alias.getFullPathName()));
    }
    const auto argument = record.getChildFile("argument");
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return argument.existsAsFile(); }, 30000)) << "the program did not run";
    juce::MemoryBlock bytes;
    ASSERT_TRUE(argument.loadFileAsData(bytes));
    EXPECT_EQ(std::string((const char*)bytes.getData(), bytes.getSize()), nameBytes);
    EXPECT_EQ(record.getChildFile("descriptors").loadFileAsString().toStdString(), "")
        << "descriptors the program inherited";
}

namespace
{
/** A start that finds no program listening at the entry point while another start, begun at the same
    moment, listens first: it must hand its path over and end before it shows a window. Ends the
    process with 0 when it did; the message loop's quit is left to the end of this process. */
[[noreturn]] void startBesideAStartThatListensFirst()
{
    ::alarm(60); // a loop that never quits fails instead of hanging
    ScratchUserFolders folders;
    std::mutex lock;
    juce::StringArray received;
    platform::SingleInstanceChannel other("Tamsor");
    if (!other.listen(
            [&](const juce::String& message) -> platform::SingleInstanceChannel::Outcome
            {
                return [&, message](bool handedOver)
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    if (handedOver)
                        received.add(message);
                };
            }))
    {
        std::fputs("the other start does not listen\n", stderr);
        std::_Exit(2);
    }
    const auto photo = folders.scratch.file("bee.jpg").getFullPathName();
    RunningApp start(juce::StringArray{photo});
    if (start.app->getMainWindow() != nullptr)
    {
        std::fputs("the start showed a window of its own\n", stderr);
        std::_Exit(1);
    }
    // The listener's thread takes the line after the receipt went back: it is waited for.
    for (int wait = 0; wait < 3000; ++wait)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (!received.isEmpty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (received != juce::StringArray(photo))
        {
            std::fprintf(stderr, "the other start got \"%s\"\n", received.joinIntoString("|").toRawUTF8());
            std::_Exit(1);
        }
    }
    // It asked to end: the loop returns.
    juce::MessageManager::getInstance()->runDispatchLoop();
    std::_Exit(0);
}
} // namespace

TEST(MainWindow, AStartThatLosesTheRaceToListenHandsItsPathOverAndShowsNoWindow)
{
    // In a process of its own: the quit it asks for would end every later test's message loop.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startBesideAStartThatListensFirst(), testing::ExitedWithCode(0), "");
}

TEST(MainWindow, AStartAnEndingProgramRefusedTakesTheLaterStartsOnceThatOneHasGone)
{
    ScratchUserFolders folders;
    // The ending program still listens but takes no line: the start opens a window of its own.
    auto ending = std::make_unique<platform::SingleInstanceChannel>("Tamsor");
    ASSERT_TRUE(ending->listen([](const juce::String&) { return platform::SingleInstanceChannel::Outcome(); }));
    const auto first = folders.scratch.file("first.jpg").getFullPathName();
    RunningApp start(juce::StringArray{first});
    ASSERT_NE(start.app->getMainWindow(), nullptr);
    EXPECT_EQ(start.component().openedImages, juce::StringArray(first));

    ending.reset();
    const auto later = folders.scratch.file("later.jpg").getFullPathName();
    ASSERT_TRUE(widgets_test::pumpUntil(
        [&] { return platform::SingleInstanceChannel::sendToRunningInstance("Tamsor", later); }, 30000))
        << "no later start was taken";
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return start.component().openedImages.contains(later); }));
}

TEST(MainWindow, CommandLinePathOpensAndAMissingOneIsTold)
{
    ScratchUserFolders folders;
    const auto photo = folders.scratch.file("a cat.png");
    photo.replaceWithText("x");
    {
        RunningApp running(juce::StringArray{photo.getFullPathName()});
        EXPECT_EQ(running.component().openedImages, juce::StringArray(photo.getFullPathName()));
        EXPECT_FALSE(running.component().hasAutomation());
    }
    {
        RunningApp running(
            juce::StringArray{"-r", photo.getFullPathName() + "," + folders.scratch.file("out.jpg").getFullPathName()});
        EXPECT_TRUE(running.component().hasAutomation());
        EXPECT_EQ(running.component().getAutomationImagePath(), photo.getFullPathName());
        EXPECT_EQ(running.component().getAutomationSavePath(), folders.scratch.file("out.jpg").getFullPathName());
    }
    {
        // The flag after the pair.
        RunningApp running(
            juce::StringArray{photo.getFullPathName() + "," + folders.scratch.file("out.jpg").getFullPathName(), "-r"});
        EXPECT_TRUE(running.component().hasAutomation());
        EXPECT_EQ(running.component().getAutomationImagePath(), photo.getFullPathName());
        EXPECT_EQ(running.component().getAutomationSavePath(), folders.scratch.file("out.jpg").getFullPathName());
    }
    {
        // A launcher's quotes around the path, as a second start's hand-over takes them.
        RunningApp running(juce::StringArray{"\"" + photo.getFullPathName() + "\""});
        EXPECT_EQ(running.component().openedImages, juce::StringArray(photo.getFullPathName()));
        running.app->anotherInstanceStarted("\"" + photo.getFullPathName() + "\"");
        EXPECT_EQ(running.component().openedImages.size(), 2);
    }

    // A path that names no file, absolute or under the launch's folder, with the arguments as the
    // entry point gives them: the window says why nothing opened.
    app_test::RealOpens real;
    const auto gone = folders.scratch.file("gone photo.jpg");
    const auto base = folders.scratch.folder.getFullPathName().toStdString();
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    for (const auto& given : {gone.getFullPathName().toStdString(), std::string("gone photo.jpg")})
    {
        SCOPED_TRACE(given);
        const char* argv[] = {"Tamsor", given.c_str()};
        folders.scratch.folder.setAsCurrentWorkingDirectory();
        RunningApp running(launchArguments(2, argv, base));
        previousFolder.setAsCurrentWorkingDirectory();
        SxAlertComponent* alert = nullptr;
        EXPECT_TRUE(widgets_test::pumpUntil(
            [&]
            {
                return (alert = dynamic_cast<SxAlertComponent*>(
                            shell_test::findAlert(running.component(), "openFailedAlert"))) != nullptr;
            }));
        if (alert == nullptr)
            continue;
        EXPECT_EQ(alert->getMessage().mText,
                  "\"gone photo.jpg\" could not be read as a picture (the file does not exist).");
        EXPECT_EQ(running.component().openedImages, juce::StringArray(gone.getFullPathName()));
        delete alert;
        running.component().removeModalChild(nullptr);
    }
}

TEST(MainWindow, AFileNamedOnTheCommandLineOpensByItsExactName)
{
    // Names a shell loop over a CRLF list, or a careless download, gives: each is one argument and
    // must reach the file of exactly that name, neither an automated run nor the launch's folder.
    ScratchUserFolders folders;
    const auto base = folders.scratch.folder.getFullPathName().toStdString();
    for (const std::string name : {"photo.jpg\r", "photo.jpg\n", "photo.jpg\v", "photo.jpg\f", "\r", "a\t-r\tb.jpg",
                                   "odd \"quote.jpg", "\"quoted\".jpg\"", " blank.jpg "})
    {
        SCOPED_TRACE(juce::String(name).replace("\r", "<CR>"));
        const auto bytes = base + "/" + name;
        const int fd = ::open(bytes.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        const char* argv[] = {"Tamsor", name.c_str()};
        const auto arguments = launchArguments(2, argv, base);
        ASSERT_EQ(arguments.size(), 1);
        EXPECT_EQ(arguments[0].toStdString(), bytes);
        {
            RunningApp running(arguments);
            EXPECT_FALSE(running.component().hasAutomation());
            ASSERT_EQ(running.component().openedImages.size(), 1);
            EXPECT_EQ(running.component().openedImages[0].toStdString(), bytes);
        }
        ::unlink(bytes.c_str());
    }
}

TEST(MainWindow, StartUpCompletesOnceThoughAnEarlierApplicationEndedBeforeItsCompletion)
{
    ScratchUserFolders folders;
    // Ended at once: its completion message is still waiting in the queue.
    {
        RunningApp first;
    }
    RunningApp second;
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return second.component().startUpCompletions > 0; }));
    // Everything posted before this marker has been delivered once it arrives.
    bool markerArrived = false;
    juce::MessageManager::callAsync([&] { markerArrived = true; });
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return markerArrived; }));
    // A second completion would read the editor's request again after it was used and deleted.
    EXPECT_EQ(second.component().startUpCompletions, 1);
}

TEST(MainWindow, ProgramWithoutADisplayEndsWithAClearMessage)
{
    ScratchUserFolders folders;
    // The child inherits this process's environment: take the display away for it alone. Without
    // DISPLAY the framework tries ":0", which another program's server may hold: name one no server
    // has instead.
    const juce::String display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
    setenv("DISPLAY", ":9999", 1);
    juce::ChildProcess program;
    const bool started =
        program.start(juce::StringArray{TAMSOR_EXE}, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (display.isNotEmpty())
        setenv("DISPLAY", display.toRawUTF8(), 1);
    else
        unsetenv("DISPLAY");
    ASSERT_TRUE(started);
    const auto output = program.readAllProcessOutput();
    ASSERT_TRUE(program.waitForProcessToFinish(20000));
    EXPECT_EQ(program.getExitCode(), 1u);
    EXPECT_TRUE(output.contains("no display could be opened")) << output;
}

TEST(ProductComponent, SizeLimitsFollowTheTextureSizeAndRenderSize)
{
    ScratchUserFolders folders;
    RunningApp running;
    auto& component = running.component();
    const int saved = maxTextureSize;
    maxTextureSize = 8192;
    EXPECT_EQ(component.getMaxRenderDimension(), 12288);
    maxTextureSize = saved;

    struct Case
    {
        int renderSize;
        float side;
    };
    const float largest = juce::SystemStats::getNumCpus() == 1 ? 1600.0f : 2000.0f;
    for (const Case c : {Case{0, 850.0f}, Case{1, 1400.0f}, Case{2, largest}, Case{7, largest}})
    {
        component.getSettings()->setValue("RenderSize", c.renderSize);
        EXPECT_EQ(component.getPreviewSizeLimit().right, c.side) << c.renderSize;
    }
    EXPECT_EQ(component.getThumbnailSizeLimit().right, 1350.0f);
    EXPECT_EQ(component.getAppName(), "Tamsor");
    EXPECT_EQ(component.getBundleId(), "com.halvane.Tamsor");
    EXPECT_EQ(component.getHashTag(), "#TAMSOR");
}

TEST(ProductComponent, QuittingStandaloneDeletesTheRawCopy)
{
    ScratchUserFolders folders;
    RunningApp running;
    const auto rawCopy = running.component().getRawCopyFile();
    ASSERT_EQ(rawCopy.getParentDirectory().getParentDirectory(), folders.config.getChildFile("Tamsor/Processes"));
    ASSERT_TRUE(rawCopy.replaceWithText("raw"));
    EXPECT_TRUE(running.component().quitRequested());
    EXPECT_FALSE(rawCopy.exists());
}

TEST(MainWindow, PluginStartWithoutExchangeFilesEndsWithItsExitCode)
{
    ScratchUserFolders folders;
    // The plug-in passes "photoshop " as one argument, trailing blank included. The first launch
    // and a later one (whose update checker would start its interface thread) both end with the
    // code, not with a crash.
    const auto updaterSettings = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
    for (bool ranBefore : {false, true})
    {
        if (ranBefore)
        {
            ASSERT_TRUE(updaterSettings.getParentDirectory().createDirectory());
            ASSERT_TRUE(updaterSettings.replaceWithText("DidRunOnce=1\n", false, false, "\n"));
        }
        juce::ChildProcess program;
        ASSERT_TRUE(program.start(juce::StringArray{TAMSOR_EXE, "photoshop "}));
        ASSERT_TRUE(program.waitForProcessToFinish(60000)) << ranBefore;
        EXPECT_EQ(program.getExitCode(), 174u) << ranBefore << program.readAllProcessOutput();
    }

    // With the request and its start flag in place the program stays to work for the editor.
    ASSERT_TRUE(test_support::writeSmallHostStart(folders.scratch.file("data").getFullPathName().toStdString()));
    juce::ChildProcess hosted;
    ASSERT_TRUE(hosted.start(juce::StringArray{TAMSOR_EXE, "photoshop "}, 0));
    EXPECT_FALSE(hosted.waitForProcessToFinish(4000));
    hosted.kill();
}

TEST(MainWindow, TooltipWindowFollowsTheSetting)
{
    ScratchUserFolders folders;
    {
        RunningApp running;
        EXPECT_NE(running.component().getTooltipWindow(), nullptr); // on by default
        running.component().getSettings()->setValue("showToolTips", false);
        saveSettingsIfNeeded(running.component().getSettings());
    }
    RunningApp running;
    EXPECT_EQ(running.component().getTooltipWindow(), nullptr);
    running.component().getSettings()->setValue("showToolTips", true);
    EXPECT_TRUE(running.component().setShowTooltipsFromSettings());
    EXPECT_NE(running.component().getTooltipWindow(), nullptr);
    running.component().removeTooltipWindow();
    EXPECT_EQ(running.component().getTooltipWindow(), nullptr);
}

TEST(MainWindow, StartedByTheFilterPluginOffersApplyToPhotoAndRefusesToQuit)
{
    ScratchUserFolders folders;
    ASSERT_TRUE(test_support::writeSmallHostStart(folders.scratch.file("data").getFullPathName().toStdString()));
    RunningApp running(pluginCommandLine);
    auto& component = running.component();
    EXPECT_EQ(component.getHostType(), 2);
    EXPECT_TRUE(component.isHostType(1));
    EXPECT_FALSE(component.isHostType(0));

    juce::Component* apply = nullptr;
    for (auto* child : component.getChildren())
        if (child->getName() == "savePhotoButton")
            apply = child;
    ASSERT_NE(apply, nullptr);
    EXPECT_NE(dynamic_cast<SxRoundRectangleButton*>(apply), nullptr);
    EXPECT_EQ(apply->getBounds(), juce::Rectangle<int>(15, 5, 130, 24));
    EXPECT_EQ(component.findChildById("presetControlComponent")->getHeight(), 140);
    EXPECT_TRUE(test_support::writeSnapshot(running.window().createComponentSnapshot(running.window().getLocalBounds()),
                                            "app_main_window_plugin.png"));

    // The editor waits for a result: quitting is refused while it is attached, and the user is
    // asked instead, once however often the request comes.
    const auto openQuestions = [&]
    {
        std::vector<SxPluginAlertComponent*> alerts;
        for (auto* child : component.getChildren())
            if (auto* alert = dynamic_cast<SxPluginAlertComponent*>(child))
                alerts.push_back(alert);
        return alerts;
    };
    EXPECT_FALSE(component.quitRequested());
    EXPECT_TRUE(component.isQuitRequested());
    EXPECT_FALSE(component.quitRequested());
    auto alerts = openQuestions();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "pluginQuitAlert");
    // Cancel takes the question away; the next request asks again.
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return !alerts[0]->getAnimator().isAnimating(); }, 10000));
    alerts[0]->buttonClicked(&alerts[0]->getCancelButton());
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return openQuestions().empty(); }, 10000));
    EXPECT_FALSE(component.quitRequested());
    EXPECT_EQ(openQuestions().size(), 1u);
}

TEST(MainWindow, TopBarButtonsSitAroundTheCentre)
{
    ScratchUserFolders folders;
    {
        RunningApp running;
        auto& component = running.component();
        const int w = component.getWidth();
        const auto named = [&](const char* name) -> juce::Component*
        {
            for (auto* child : component.getChildren())
                if (child->getName() == name)
                    return child;
            return nullptr;
        };
        struct Case
        {
            const char* name;
            int x;
        };
        // The six tool buttons: (width / 2 - 25) - offset + 140.
        for (const Case c : {Case{"cropButton", -320}, Case{"zoomInButton", -260}, Case{"undoButton", -200},
                             Case{"redoButton", -140}, Case{"zoomOutButton", -80}, Case{"originalButton", -20}})
        {
            auto* button = named(c.name);
            ASSERT_NE(button, nullptr) << c.name;
            EXPECT_EQ(button->getBounds(), juce::Rectangle<int>((w / 2 - 25) + c.x + 140, 1, 50, 30)) << c.name;
        }
        EXPECT_EQ(named("getPhotoButton")->getBounds(), juce::Rectangle<int>(16, 1, 50, 30));
        EXPECT_TRUE(named("getPhotoButton")->isVisible());
        EXPECT_EQ(named("savePhotoButton")->getBounds(), juce::Rectangle<int>(82, 1, 50, 30));
        EXPECT_EQ(named("infoButton")->getX(), w - 180);
        EXPECT_EQ(named("productsButton")->getX(), w - 126);
        EXPECT_FALSE(named("newsButton")->isVisible()); // until news arrive
        EXPECT_FALSE(named("randomizeButton")->isVisible());
        EXPECT_FALSE(named("renderButton")->isVisible());
        EXPECT_FALSE(named("cropButton")->isEnabled());
        EXPECT_FALSE(component.areControlsEnabled()); // no picture yet
        auto* checkbox = dynamic_cast<SxCheckbox*>(named("renderingModeCheckbox"));
        ASSERT_NE(checkbox, nullptr);
        EXPECT_FALSE(checkbox->isChecked());
        // A bare box (its tooltip says what it switches), and the Render button beside it clears the
        // tool buttons.
        EXPECT_EQ(checkbox->getBounds(), juce::Rectangle<int>(82 + 50 + 20, 4, 30, 24));
        EXPECT_EQ(checkbox->getCaptionLabel().getText(), "");
        EXPECT_LE(named("renderButton")->getRight(), named("cropButton")->getX());
        auto* topBar = component.findChildById("topBar");
        EXPECT_TRUE(test_support::writeSnapshot(component.createComponentSnapshot(topBar->getBounds().withWidth(w / 2)),
                                                "app_top_bar.png"));

        component.getSettings()->setValue("manualRedraw", true);
        saveSettingsIfNeeded(component.getSettings());
    }
    // With manual redraw the box starts checked and the Render button shows.
    RunningApp running;
    for (auto* child : running.component().getChildren())
    {
        if (child->getName() == "renderButton")
        {
            EXPECT_TRUE(child->isVisible());
        }
        if (auto* checkbox = dynamic_cast<SxCheckbox*>(child))
        {
            EXPECT_TRUE(checkbox->isChecked());
        }
    }
}

TEST(MainWindow, ActivityIndicatorOverTheDocumentView)
{
    ScratchUserFolders folders;
    RunningApp running;
    auto& component = running.component();
    component.showActivityIndicator("Rendering...", true, false); // made, not shown
    ASSERT_NE(component.getActivityIndicator(), nullptr);
    EXPECT_EQ(component.getActivityIndicator()->getParentComponent(), nullptr);

    component.showActivityIndicator("Rendering...", true, true);
    auto* box = component.getActivityIndicator();
    EXPECT_EQ(box->getParentComponent(), component.getDocumentView());
    EXPECT_EQ(box->getBounds().getCentre(), component.getDocumentView()->getLocalBounds().getCentre());
    EXPECT_EQ(box->getTitleLabel().getText(), "Rendering...");
    EXPECT_TRUE(box->getIndicator().isRunning());

    component.hideActivityIndicator();
    EXPECT_EQ(component.getActivityIndicator(), nullptr);
    EXPECT_EQ(component.getDocumentView()->getNumChildComponents() > 0 &&
                  dynamic_cast<SxActivityContainer*>(component.getDocumentView()->getChildComponent(0)) != nullptr,
              false);
}

TEST(MainWindow, TheRandomEffectButtonBesideAdjustRandomisesTheSelectedLayer)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto* manager = component.getLayerManager();
    const auto selected = manager->getSelectedLayers();
    ASSERT_EQ(selected.size(), 1);
    Layer* layer = selected[0];
    ASSERT_NE(layer, manager->getLayer(0)) << "an effect layer is selected";
    const auto settingsOf = [&]
    {
        SxPropertySet set;
        layer->saveToPropertySet(set, LayerPersistOptions{});
        return set.createXml()->toString();
    };
    const auto before = settingsOf();
    const int undoBefore = component.getUndoStore().getCurrent();

    // The right column's own button (the preset browser keeps a hidden one of the same name).
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(component, all);
    juce::Component* button = nullptr;
    for (auto* child : all)
        if (child->getName() == "randomizeEffectButton" && child->isShowing())
            button = child;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    app_test::WindowMouse(program.running.window()).click(*button);

    EXPECT_TRUE(widgets_test::pumpUntil([&] { return component.getUndoStore().getCurrent() == undoBefore + 1; }));
    EXPECT_NE(settingsOf(), before);
    EXPECT_EQ(manager->getSelectedLayers(), selected);
}

TEST(MainWindow, EachClickOnTheToolbarZoomButtonsZoomsTheShownPicture)
{
    ScratchUserFolders folders;
    app_test::RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    // The photo as opened is shown, undrawn: zooming needs no drawing. Fitted, it is some three
    // times its working size, so that two steps in stay below the top of the zoom table.
    component.suppressRenders();
    component.workingSizeLimit = 160.0f;
    ASSERT_TRUE(component.openImage(shell_test::writePhoto(folders.scratch.file("photo.jpg"), 64, 48), false));
    auto* view = component.getDocumentView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getDocumentImage(), nullptr);
    const auto toolbarButton = [&](const char* name) -> juce::Component*
    {
        for (auto* child : component.getChildren())
            if (child->getName() == name)
                return child;
        return nullptr;
    };
    const auto widthOnScreen = [&]
    {
        const auto bounds = view->getImageBoundsOnScreen();
        return bounds.right - bounds.left;
    };
    const auto shown = [&] { return view->createComponentSnapshot(view->getLocalBounds()); };

    app_test::WindowMouse mouse(running.window());
    struct Click
    {
        const char* button;
        bool in;
    };
    // Again and again, not only the first click: each one takes a step of its own.
    for (const Click click : {Click{"zoomInButton", true}, Click{"zoomInButton", true}, Click{"zoomOutButton", false},
                              Click{"zoomOutButton", false}, Click{"zoomOutButton", false}})
    {
        SCOPED_TRACE(juce::String(click.button) + " from zoom " + juce::String(view->zoom));
        auto* button = toolbarButton(click.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isShowing() && button->isEnabled());
        const float zoomBefore = view->zoom;
        const float widthBefore = widthOnScreen();
        const auto before = shown();

        mouse.click(*button);
        ASSERT_TRUE(widgets_test::pumpUntil([&] { return view->zoom != zoomBefore; })) << "the view did not zoom";
        EXPECT_EQ(view->zoom > zoomBefore, click.in);
        EXPECT_EQ(widthOnScreen() > widthBefore, click.in);
        EXPECT_FALSE(samePixels(before, shown())) << "the view shows the same pixels";
    }
}
