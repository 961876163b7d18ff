// The window's alert of the user's settings problems: what arrives together shows in one alert, and
// a text already waiting for the next alert, or showing, is not added again.
#include "app/FileProblemAlerts.h"
#include "foundation/FileProblems.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WidgetTestWindow.h"
#include "widgets/SxAlerts.h"

#include <gtest/gtest.h>

namespace
{
/** The message of the alert showing, once it has dropped in, then closes it; empty when none
    comes. */
juce::String closeAlert(FileProblemAlerts& alerts)
{
    if (!test_support::pumpUntil([&] { return alerts.getAlert() != nullptr; }, 5000))
        return {};
    juce::Component::SafePointer<SxAlertComponent> alert(alerts.getAlert());
    const auto message = alert->getMessage().mText;
    // An alert still dropping in ignores its button.
    test_support::pumpUntil([&]
                            { return alert == nullptr || !alert->getAnimator().isAnimating(alert.getComponent()); });
    if (alert != nullptr)
        alert->buttonClicked(&alert->getDoneButton());
    test_support::pumpUntil([&] { return alert == nullptr; });
    return message;
}
} // namespace

TEST(FileProblemAlerts, ATextAlreadyWaitingOrShowingIsNotAddedAgain)
{
    // What earlier cases of this program left held.
    setFileProblemNotices([](const juce::String&) {});
    setFileProblemNotices({});
    widgets_test::TestWindow window(800, 600);
    widgets_test::TestAppHost host(window.root);
    {
        FileProblemAlerts alerts;
        reportFileProblem("the first");
        test_support::pumpUntil([&] { return alerts.getAlert() != nullptr; });
        // While it shows: the text shown, and one told twice together and once more later.
        reportFileProblem("the first");
        reportFileProblem("the second");
        reportFileProblem("the second");
        test_support::flushMessages();
        reportFileProblem("the second");
        test_support::flushMessages();
        EXPECT_EQ(closeAlert(alerts), "The first.");
        EXPECT_EQ(closeAlert(alerts), "The second.");
        test_support::flushMessages();
        EXPECT_EQ(alerts.getAlert(), nullptr) << alerts.getAlert()->getMessage().mText;
    }
    setFileProblemNotices({});
}
