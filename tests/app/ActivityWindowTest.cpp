// Work behind the modal busy overlay: the worker runs while the message loop keeps going, its status
// text reaches the overlay, the overlay closes once the work has ended, and the save windows hand
// their file to the component's writers on the worker thread.
#include "AppTestSupport.h"

#include "app/ThreadedActivityWindow.h"
#include "canvas/GenericAppDocument.h"
#include "widgets/SxMenuButtons.h"

#include <atomic>
#include <functional>

using app_test::RunningApp;
using app_test::ScratchUserFolders;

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
