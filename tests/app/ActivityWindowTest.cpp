// Work behind the modal busy overlay: the worker runs while the message loop keeps going, its status
// text reaches the overlay, the overlay closes once the work has ended, and the save windows hand
// their file to the component's writers on the worker thread; photos and projects handed over
// while such work runs open once it has ended, in the order they came.
#include "AppTestSupport.h"
#include "ShellTestSupport.h"

#include "app/AppCommands.h"
#include "app/ProjectFiles.h"
#include "app/ThreadedActivityWindow.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/SxImageLoading.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/RenderFaults.h"
#include "widgets/SxDialogs.h"
#include "widgets/SxMenuButtons.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using app_test::RealOpens;
using app_test::RunningApp;
using app_test::ScratchUserFolders;
using widgets_test::pumpUntil;

namespace
{
/** A window whose work is the given function. */
class WorkWindow : public ThreadedActivityWindow
{
public:
    WorkWindow(const juce::String& message, std::function<void(WorkWindow&)> work)
        : ThreadedActivityWindow(message, 10000), mWork(std::move(work))
    {
    }
    ~WorkWindow() override { stopThread(-1); }
    void run() override { mWork(*this); }

private:
    std::function<void(WorkWindow&)> mWork;
};

juce::String titleOf(const ThreadedActivityWindow& window)
{
    return window.getOverlay()->getTitleLabel().getText();
}

/** Calls check on the message thread every 10 ms while it lives. */
class Poll : public juce::Timer
{
public:
    explicit Poll(std::function<void()> check) : mCheck(std::move(check)) { startTimer(10); }
    ~Poll() override { stopTimer(); }
    void timerCallback() override { mCheck(); }

private:
    std::function<void()> mCheck;
};

/** Called on a worker: posts the steps to the message thread and holds the worker until they have
    all run, so that they run inside the work's loop. */
std::function<void()> duringTheWork(std::vector<std::function<void()>> steps)
{
    return [steps]
    {
        auto delivered = std::make_shared<std::atomic<bool>>(false);
        for (const auto& step : steps)
            juce::MessageManager::callAsync(step);
        juce::MessageManager::callAsync([delivered] { *delivered = true; });
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
        while (!*delivered && juce::Time::getMillisecondCounter() < giveUpAt)
            juce::Thread::sleep(5);
    };
}

// The steps look the application up when they run: a failed case's may be gone by then.

/** A later launch's hand-over of the file. */
std::function<void()> handOver(const juce::File& file)
{
    return [path = file.getFullPathName()]
    {
        if (auto* app = GenericApplication::getInstance())
            app->anotherInstanceStarted(path);
    };
}

/** The file dropped onto the window (the framework delivers a drop by a posted message). */
std::function<void()> drop(const juce::File& file)
{
    return [path = file.getFullPathName()]
    {
        if (auto* component = GenericAppComponent::getInstance())
            component->filesDropped(juce::StringArray(path), 10, 10);
    };
}

juce::Point<int> sizeOfPicture(const juce::File& file)
{
    ImageRef picture(loadImageFile(file));
    return picture != nullptr ? juce::Point<int>(picture->width, picture->height) : juce::Point<int>();
}

juce::Point<int> sizeOfProjectPhoto(const juce::File& file)
{
    ProjectContents contents;
    if (readProjectFile(file, contents) != ProjectReadStatus::opened || contents.source == nullptr)
        return {};
    return {contents.source->width, contents.source->height};
}

/** The application with a photo open and its preview drawn, and more photos to hand over. */
struct OpenPhoto
{
    /** The first photo of that size (the saves' renders are at full size). */
    explicit OpenPhoto(juce::Point<int> firstSize = {480, 360})
        : first(app_test::writeTestPhoto(folders.scratch.file("first.jpg"), firstSize.x, firstSize.y))
    {
        component().workingSizeLimit = 160.0f; // the previews stay cheap; the saves are at full size
        EXPECT_TRUE(component().openImage(first, false));
        EXPECT_TRUE(pumpUntil([this] { return component().getPreviewRenderThread() == nullptr; }, 60000));
        component().opened.clear();
    }
    app_test::RecordingComponent& component() { return running.component(); }

    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    const juce::File first;
    const juce::File second = app_test::writeTestPhoto(folders.scratch.file("second.jpg"), 200, 300);
    const juce::File third = app_test::writeTestPhoto(folders.scratch.file("third.jpg"), 320, 200);
};
} // namespace

TEST(ActivityWindow, OverlayTakesThePreviewIndicatorsPlaceAndClosesWhenTheWorkEnds)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    ASSERT_NE(component.getDocumentView(), nullptr);
    component.showActivityIndicator("Rendering...", true, true);
    ASSERT_NE(component.getActivityIndicator(), nullptr);

    // A worker that has nothing to do ends before the first tick.
    WorkWindow window("Working...", [](WorkWindow&) {});
    EXPECT_EQ(component.getActivityIndicator(), nullptr);
    EXPECT_EQ(window.getOverlay()->getParentComponent(), component.getDocumentView());
    EXPECT_EQ(titleOf(window), "Working...");
    EXPECT_TRUE(window.getOverlay()->isCurrentlyModal(false));

    EXPECT_TRUE(window.runActivity(5));
    EXPECT_FALSE(window.isThreadRunning());
    EXPECT_FALSE(window.getOverlay()->isVisible());
    EXPECT_FALSE(window.getOverlay()->isCurrentlyModal(false));
    EXPECT_FALSE(window.isTimerRunning());
}

TEST(ActivityWindow, StatusTextFromTheWorkerReachesTheOverlayWhileItWorks)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());

    std::atomic<bool> seen{false};
    WorkWindow window("Saving...",
                      [&seen](WorkWindow& self)
                      {
                          self.setStatusText("Writing layers");
                          // The worker goes on until the overlay has shown its text (or gives up).
                          const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
                          while (!seen && juce::Time::getMillisecondCounter() < giveUpAt)
                              juce::Thread::sleep(10);
                      });
    Poll poll(
        [&]
        {
            if (window.isThreadRunning() && titleOf(window) == "Writing layers")
                seen = true;
        });
    EXPECT_TRUE(window.runActivity(5));
    EXPECT_TRUE(seen.load());
    EXPECT_EQ(window.getStatusText(), "Writing layers");
}

TEST(ActivityWindow, SaveWindowsHandTheirFileToTheWritersOnTheWorker)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    const juce::File project = folders.scratch.file("drawing.hhp");

    {
        SaveProjectActivityWindow window(&component);
        EXPECT_EQ(titleOf(window), "Saving Project...");
        window.projectFile = project;
        EXPECT_TRUE(window.runActivity(5));
    }
    {
        SavePresetActivityWindow window;
        EXPECT_EQ(titleOf(window), "Saving Preset...");
        window.component = &component;
        window.presetName = "Soft Morning";
        window.presetKind = 1;
        EXPECT_TRUE(window.runActivity(5));
    }
    {
        // Without a component there is nothing to write, and the overlay still closes.
        SavePresetActivityWindow window;
        EXPECT_TRUE(window.runActivity(5));
    }
    const juce::ScopedLock lock(component.writeLock);
    juce::StringArray expected;
    expected.add("project " + project.getFullPathName());
    expected.add("preset Soft Morning 1");
    EXPECT_EQ(component.writes, expected);
    EXPECT_EQ(component.writesOnMessageThread, 0);
}

TEST(ActivityWindow, PhotosAndProjectsHandedOverOrDroppedDuringASaveOpenAfterItInTheOrderTheyCame)
{
    OpenPhoto app;
    auto& component = app.component();
    const auto project = app.folders.scratch.file("kept.hhp");
    component.writeProjectFile(project);
    ASSERT_TRUE(project.existsAsFile());

    const auto target = app.folders.scratch.file("drawing.jpg");
    component.saveTarget = target;
    {
        // The full-size render reaches the paper's last pass while the settings gate is closed.
        // A key of the menus that would open a project's dialog reaches the window meanwhile too.
        auto openProjectActive = std::make_shared<std::atomic<int>>(-1);
        test_support::ScopedRenderFault handOvers(
            "paper finishing pass", duringTheWork({handOver(app.second), handOver(project), drop(app.third),
                                                   [openProjectActive]
                                                   {
                                                       if (auto* component = GenericAppComponent::getInstance())
                                                           *openProjectActive =
                                                               component->isCommandActive(AppCommands::openProject);
                                                   }}));
        component.saveImage();
        EXPECT_GE(handOvers.reached(), 1);
        EXPECT_EQ(openProjectActive->load(), 0);
    }
    // The save was written whole, at the photo's full size, before anything else opened.
    EXPECT_EQ(component.getLastWrittenPicture(), target);
    EXPECT_EQ(sizeOfPicture(target), juce::Point<int>(480, 360));
    EXPECT_TRUE(component.opened.isEmpty()) << component.opened.joinIntoString(", ");

    ASSERT_TRUE(pumpUntil([&] { return component.opened.size() == 3; }, 60000));
    EXPECT_EQ(component.opened,
              juce::StringArray(app.second.getFullPathName(), project.getFullPathName(), app.third.getFullPathName()));
    EXPECT_EQ(component.getCurrentImageFile(), app.third);
    ASSERT_TRUE(pumpUntil([&] { return component.getPreviewRenderThread() == nullptr; }, 60000));
    EXPECT_EQ(component.getLastRenderProblem(), "");
    ASSERT_NE(component.getWorkingImage(), nullptr);
    // The last photo's, fitted into the working size, and its drawing on the screen.
    EXPECT_NEAR(component.getWorkingImage()->width, 160, 1);
    EXPECT_NEAR(component.getWorkingImage()->height, 100, 1);
    ASSERT_NE(component.getLastComposite(), nullptr);
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());
    EXPECT_EQ(component.getLastComposite()->width, component.getWorkingImage()->width);
}

TEST(ActivityWindow, APhotoHandedOverDuringAPresetOrProjectWriteOpensOnceItIsWritten)
{
    OpenPhoto app;
    auto& component = app.component();

    // The preset's worker holds the settings gate closed as a full-size render does.
    component.duringWrites = duringTheWork({handOver(app.second)});
    component.showSavePresetDialog();
    // As the dialog does once it has slid away: hands the name over, then goes.
    std::unique_ptr<SxNamingDialog> dialog(component.getCurrentPresetDialog());
    component.namingDialogFinished("Kept", dialog.get());
    dialog.reset();
    {
        const juce::ScopedLock lock(component.writeLock);
        EXPECT_EQ(component.writes, juce::StringArray("preset Kept 0"));
    }
    EXPECT_TRUE(component.opened.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return component.opened.size() == 1; }, 60000));
    EXPECT_EQ(component.getCurrentImageFile(), app.second);
    ASSERT_TRUE(pumpUntil([&] { return component.getPreviewRenderThread() == nullptr; }, 60000));

    // The project's worker reads the stack and the photo: the one written is the photo open when
    // the write began.
    const auto project = app.folders.scratch.file("work.hhp");
    component.getSettings()->setValue("ImagePath", project.getFullPathName());
    component.duringWrites = duringTheWork({handOver(app.third)});
    component.saveProjectAs(false);
    component.duringWrites = nullptr;
    EXPECT_EQ(sizeOfProjectPhoto(project), juce::Point<int>(200, 300));
    EXPECT_EQ(component.opened.size(), 1);
    ASSERT_TRUE(pumpUntil([&] { return component.opened.size() == 2; }, 60000));
    EXPECT_EQ(component.opened[1], app.third.getFullPathName());
    EXPECT_EQ(component.getCurrentImageFile(), app.third);
    ASSERT_TRUE(pumpUntil([&] { return component.getPreviewRenderThread() == nullptr; }, 60000));
}

TEST(ActivityWindow, AQuitAskedForDuringASaveEndsTheProgramOnlyOnceThePictureIsWritten)
{
    OpenPhoto app({96, 64});
    auto& component = app.component();
    component.quitsForReal = false;
    const auto quit = []
    {
        if (auto* application = GenericApplication::getInstance())
            application->systemRequestedQuit();
    };
    struct Case
    {
        const char* what;
        juce::File target;
        bool written;
    };
    // The written one last: what it writes is kept as the next save's proposal.
    const Case cases[] = {
        {"a folder that is not there", app.folders.scratch.file("gone/drawing.png"), false},
        {"a name that can be written", app.folders.scratch.file("drawing.png"), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        component.quitRequests = 0;
        component.saveTarget = c.target;
        {
            test_support::ScopedRenderFault quitDuringTheRender("paper finishing pass", duringTheWork({quit}));
            component.saveImage();
            EXPECT_GE(quitDuringTheRender.reached(), 1);
        }
        EXPECT_EQ(component.quitRequests, 0) << "the quit waits for the save's end";
        test_support::flushMessages();
        test_support::flushMessages();
        EXPECT_EQ(component.quitRequests, c.written ? 1 : 0);
        EXPECT_EQ(c.target.existsAsFile(), c.written);
        // What went wrong stays on the screen, with the drawing, to be saved again.
        auto* alert = shell_test::findAlert(component, "saveFailedAlert");
        EXPECT_EQ(alert != nullptr, !c.written);
        delete alert;
        EXPECT_NE(component.getLastComposite(), nullptr);
    }
}
