#include "ShellTestSupport.h"

#include "app/FileDialogTypes.h"
#include "app/TestAutomatedAddon.h"

using app_test::RunningApp;
using app_test::ScratchUserFolders;

namespace
{
/** The exerciser, noting each code it runs. */
class LoggingExerciser : public TestAutomatedAddon
{
public:
    void performAction(int code) override
    {
        codes.add(code);
        TestAutomatedAddon::performAction(code);
        if (actionLabel != nullptr)
            shown.add(juce::String(code) + " " + actionLabel->getText());
    }
    juce::Array<int> codes;
    /** Each code with the action it showed: a failure's story. */
    juce::StringArray shown;
};

/** Ticks the exerciser every 40 ms, as a build that wants it would. */
class Ticker : public juce::Timer
{
public:
    Ticker(TestAutomatedAddon& addon, int actionLimit) : exerciser(addon), limit(actionLimit) { startTimer(40); }
    ~Ticker() override { stopTimer(); }
    void timerCallback() override
    {
        // Ticks go on inside an action's modal loop (an open's or a save's activity window), where the
        // test cannot look: one started there after the last action's start would be one too many. A
        // crop waiting for its confirmation is no new action.
        if (exerciser.getActionCount() + depth >= limit && !exerciser.cropPending && !exerciser.cropConfirmationPending)
            return;
        ++depth;
        ++ticks;
        exerciser.tick();
        --depth;
    }
    TestAutomatedAddon& exerciser;
    const int limit;
    int depth = 0;
    int ticks = 0;
};

/** The dialog helper's answer: a new picture file in the folder for each save. */
struct SaveAnswers
{
    explicit SaveAnswers(juce::File folder) : where(std::move(folder))
    {
        setFileDialogTestAnswer(
            [this](const SxFileDialogRequest& request)
            {
                titles.add(request.title);
                return where.getChildFile("soak " + juce::String(titles.size()) + ".png");
            });
    }
    ~SaveAnswers() { setFileDialogTestAnswer(nullptr); }
    juce::File where;
    juce::StringArray titles;
};
} // namespace

TEST(Exerciser, TheSequenceAndItsTickRules)
{
    LoggingExerciser exerciser;
    const juce::Array<int> cycle{2, 2, 4, 3, 5, 12, 4, 13, 6, 4, 7, 8, 2, 3, 2, 6, 4, 4, 2, 0, 1};
    EXPECT_EQ(exerciser.buildActionList(), cycle);
    EXPECT_EQ(cycle[19], 0);
    EXPECT_EQ(cycle[20], 1);

    // No application: actions find nothing to do, but the rules of the tick hold.
    juce::Label counter, action;
    exerciser.counterLabel = &counter;
    exerciser.actionLabel = &action;
    exerciser.paused = true;
    exerciser.tick();
    EXPECT_EQ(exerciser.getActionCount(), 0);
    exerciser.paused = false;
    exerciser.delayTicks = 2;
    exerciser.tick();
    exerciser.tick();
    EXPECT_EQ(exerciser.getActionCount(), 0);
    EXPECT_EQ(exerciser.delayTicks, 0);
    exerciser.tick();
    EXPECT_EQ(exerciser.getActionCount(), 1);
    EXPECT_EQ(exerciser.getPendingActions().size(), 20u) << "the list was filled and its first code taken";
    EXPECT_EQ(counter.getText(), "Testing Action Count : 1");

    exerciser.cropPending = true;
    exerciser.tick();
    EXPECT_TRUE(exerciser.cropPending) << "the last action's clicks are still on their way";
    widgets_test::pump(50);
    exerciser.tick();
    EXPECT_EQ(exerciser.getActionCount(), 1) << "the crop confirmation is not an action";
    EXPECT_FALSE(exerciser.cropPending);
    EXPECT_FALSE(exerciser.cropConfirmationPending) << "no Apply button was there to click";
}

TEST(Exerciser, ThreeCyclesOnTheRunningProgram)
{
    ScratchUserFolders folders;
    app_test::RealOpens real;
    app_test::RecordingComponent::usesDialogHelper = true;
    {
        RunningApp running;
        ASSERT_TRUE(running.waitForStartUp());
        auto& component = running.component();
        ASSERT_TRUE(shell_test::openSmallPhoto(running, folders, 64.0f));
        const int childrenBefore = component.getNumChildComponents();
        SaveAnswers answers(folders.scratch.folder);

        LoggingExerciser exerciser;
        juce::Label counter, action;
        exerciser.counterLabel = &counter;
        exerciser.actionLabel = &action;
        {
            Ticker ticker(exerciser, 63);
            // Half an hour: the thread-sanitizer build on a loaded machine took more than ten minutes.
            ASSERT_TRUE(widgets_test::pumpUntil([&] { return exerciser.getActionCount() >= 63; }, 1800000));
        }
        ASSERT_TRUE(shell_test::waitForPreview(component));
        widgets_test::pump(300);

        juce::Array<int> expected;
        for (int cycle = 0; cycle < 3; ++cycle)
            expected.addArray(exerciser.buildActionList());
        EXPECT_EQ(exerciser.codes, expected);
        EXPECT_EQ(counter.getText(), "Testing Action Count : 63");
        // Each cycle's save went through the dialog helper and wrote its picture.
        EXPECT_EQ(answers.titles,
                  juce::StringArray({"Save Image Location", "Save Image Location", "Save Image Location"}))
            << exerciser.shown.joinIntoString("\n");
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(folders.scratch.file("soak " + juce::String(i) + ".png").existsAsFile()) << i;
        // Nothing is left modal or piled up.
        auto* modal = juce::Component::getCurrentlyModalComponent();
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0)
            << (modal != nullptr ? typeid(*modal).name() : "");
        EXPECT_EQ(component.getNumChildComponents(), childrenBefore);
        EXPECT_TRUE(component.areControlsEnabled());
        // Each cycle's crop went through Apply and "Crop Image?": the whole photo was kept.
        EXPECT_EQ(component.getCropRect(), SxRect(0.0f, 0.0f, 1.0f, 1.0f));
    }
    app_test::RecordingComponent::usesDialogHelper = false;
}
