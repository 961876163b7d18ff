// The program starts the update checker at start-up: on a fresh profile it only records that it ran;
// at the second start it asks, over the main window, whether to check automatically.
#include "app/UpdaterThreads.h"
#include "services/updater/UpdaterUITesting.h"
#include "tests/app/AppTestSupport.h"
#include "tests/services/UpdaterDialogLayout.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SpawnedProcess.h"

#include <thread>

// Runs the built program as a process of its own on scratch user folders and judges it only by the
// settings file it leaves there.
TEST(UpdaterWiring, FirstLaunchOfTheProgramOnlyRecordsThatItRan)
{
    app_test::ScratchUserFolders folders;
    test_support::SpawnedProcess program({TAMSOR_EXE}, {}, folders.scratch.file("program-output.txt"), true);
    ASSERT_TRUE(program.started());
    const auto settings = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
    // Up to 1200 polls of 50 ms, a minute of sleeping. The loop also ends when time runs out, so
    // the assertion after it tells the two apart.
    for (int waited = 0; waited < 60000 && !settings.existsAsFile(); waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(settings.existsAsFile());
    // The whole text is compared: a stored answer such as CheckForUpdates would fail here.
    EXPECT_EQ(settings.loadFileAsString().toStdString(), "DidRunOnce=1\n");
    EXPECT_EQ(updaterCanShutdownHook(), 1);
}

TEST(UpdaterWiring, TheSecondStartAsksReadablyOverTheMainWindow)
{
    using updater::UITesting::DialogView;
    app_test::ScratchUserFolders folders;
    const auto settings = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
    ASSERT_TRUE(settings.getParentDirectory().createDirectory());
    // The same text the first launch leaves behind. It has to be on disk before RunningApp is
    // constructed, or the start would count as the first.
    ASSERT_TRUE(settings.replaceWithText("DidRunOnce=1\n"));
    app_test::RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());

    // The question, at its size once the toolkit has laid it out and the server shows it so, over
    // the window.
    const auto main = running.window().getScreenBounds();
    // Kept outside the wait: each poll overwrites it, the lambda below reads it by reference, and
    // the later checks use the last one.
    DialogView view;
    // Integer halves lose up to a pixel (x 100 and width 401 give 300), which the tolerance of 2
    // absorbs.
    const auto centredOverTheWindow = [&]
    {
        const int x = view.bounds.x + view.bounds.width / 2, y = view.bounds.y + view.bounds.height / 2;
        return std::abs(x - main.getCentreX()) <= 2 && std::abs(y - main.getCentreY()) <= 2;
    };
    ASSERT_TRUE(widgets_test::pumpUntil(
        [&]
        {
            view = updater::UITesting::inspect();
            return view.permission && view.settled && centredOverTheWindow() &&
                   updater_test::controlsHaveTheirSizes(view);
        },
        30000))
        << "dialog at " << updater_test::describe(view.bounds) << ", window at " << main.toString();
    EXPECT_EQ(view.heading, "Check for updates automatically?");
    updater_test::expectReadableLayout(view);
    int buttons = 0;
    for (const auto& control : view.controls)
        buttons += control.name == "Check automatically" || control.name == "Don't check";
    EXPECT_EQ(buttons, 2);

    const auto shot = juce::File(TAMSOR_TEST_OUTPUT_DIR).getChildFile("updater_permission_over_the_program.png");
    juce::File(TAMSOR_TEST_OUTPUT_DIR).createDirectory();
    // Fatal on failure, because the golden comparison loads this file.
    ASSERT_TRUE(updater::UITesting::saveScreenshot(shot.getFullPathName().toStdString()));
    EXPECT_TRUE(test_support::matchesGolden(juce::ImageFileFormat::loadFrom(shot), "app/updater_permission",
                                            test_support::golden::textRendering));

    // Declining must be stored too: the events are pumped until the settings hold the 0.
    ASSERT_TRUE(updater::UITesting::press(updater::UITesting::Button::permissionNo));
    ASSERT_TRUE(
        widgets_test::pumpUntil([&] { return settings.loadFileAsString().contains("CheckForUpdates=0"); }, 10000));
}
