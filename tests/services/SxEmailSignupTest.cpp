// The newsletter sign-up dialog in a real window against a local server: the exact request Return
// sends, closing without a request, one request however often Ok is clicked, and a stalled server
// that holds the dialog only until the time-out.
#include "services/online/SxEmailSignup.h"
#include "tests/services/OnlineTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include <gtest/gtest.h>

using services::SxEmailSignupDialog;
using test_support::HttpRoute;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
const char* signupPath = "/style/js/newsletterparams.php";

// A served window with a working sign-up page already in place. The shell owns the dialogs opened
// here, and a dialog pointer that turns null is the sign that the dialog has closed and been
// handed back.
struct SignupScene : online_test::ServedWindow
{
    SignupScene() : ServedWindow(800, 600) { server.setRoute(signupPath, HttpRoute::answer(200, "thanks")); }
    /** Opens the dialog and waits until it has dropped in. */
    juce::Component::SafePointer<SxEmailSignupDialog> open(bool waitForDrop = true)
    {
        // Ownership moves to the shell, so the test holds only a pointer that clears itself when
        // the dialog is deleted.
        auto dialog = shell.keep(std::make_unique<SxEmailSignupDialog>(shell));
        // Without the wait the dialog is still moving, which is the state in which Ok has to be
        // ignored.
        if (waitForDrop)
        {
            EXPECT_TRUE(pumpUntil([&] { return !dialog->getAnimator().isAnimating(); }));
        }
        return dialog;
    }
    size_t signups() const
    {
        size_t count = 0;
        // Compares only the start of the target, since the address and message follow the path as
        // a query. Requests for other paths are not counted.
        for (const auto& request : server.requests())
            count += request.target.rfind(signupPath, 0) == 0 ? 1 : 0;
        return count;
    }
};
} // namespace

TEST(EmailSignup, ReturnSendsTheTypedAddressAndTheApplicationName)
{
    SignupScene scene;
    auto dialog = scene.open();
    ASSERT_NE(dialog, nullptr);
    // At rest the dialog's top edge is 25 pixels above the window's, and it is centred across:
    // (800 - 300) / 2 = 250.
    EXPECT_EQ(dialog->getY(), -25);
    EXPECT_EQ(dialog->getBounds().withY(0), juce::Rectangle<int>(250, 0, 300, 200));
    EXPECT_TRUE(dialog->isCurrentlyModal(false));
    dialog->getEmailBox().setText("a.b+tag@example.com");
    // The whole explanation shows, clear of the address box.
    auto& explanation = dialog->getExplanation();
    EXPECT_LE(explanation.getTextHeight(), explanation.getHeight());
    EXPECT_LT(explanation.getBottom(), dialog->getEmailBox().getY());
    // Ok has to end at least 24 pixels above the dialog's bottom edge, at 176 or higher.
    EXPECT_LE(dialog->getOkButton().getBottom(), dialog->getHeight() - 24);
    const auto picture = scene.window.root.createComponentSnapshot(juce::Rectangle<int>(200, 0, 400, 200));
    test_support::writeSnapshot(picture, "newsletter_signup.png");
    EXPECT_TRUE(
        test_support::matchesGolden(picture, "services/newsletter_signup", test_support::golden::textRendering));

    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    // The host has counted one removal by the time keyPressed returns, while the dialog itself is
    // waited for below.
    EXPECT_EQ(scene.host.removals, 1);
    ASSERT_TRUE(pumpUntil([&] { return dialog == nullptr; }));
    const auto requests = scene.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The plus sign must be sent as %2B, because a bare one in a query is commonly read as a
    // space. The message ends with the name the shell reports.
    EXPECT_EQ(requests[0].target,
              std::string(signupPath) + "?email=a.b%2Btag%40example.com&message=InApp%20Email%20Signup%3ATamsor");
}

TEST(EmailSignup, EscapeAndCancelCloseWithoutARequest)
{
    SignupScene scene;
    // Both ways run in one scene and the requests are counted once at the end, so either of them
    // sending would fail the test.
    for (bool escape : {true, false})
    {
        auto dialog = scene.open();
        dialog->getEmailBox().setText("someone@example.com");
        if (escape)
            dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            dialog->getCancelButton().triggerClick();
        ASSERT_TRUE(pumpUntil([&] { return dialog == nullptr; })) << escape;
    }
    // A request sent late, after the dialog has gone, would still arrive during this wait and be
    // counted.
    pump(50);
    EXPECT_EQ(scene.signups(), 0u);
}

TEST(EmailSignup, OkSendsOnceHoweverOftenItIsClicked)
{
    SignupScene scene;
    auto dialog = scene.open(false);
    // Still dropping in: ignored.
    dialog->buttonClicked(&dialog->getOkButton());
    ASSERT_TRUE(pumpUntil([&] { return !dialog->getAnimator().isAnimating(); }));
    EXPECT_EQ(scene.host.removals, 0);
    dialog->getEmailBox().setText("x@example.com");
    dialog->buttonClicked(&dialog->getOkButton());
    pump(30);
    // The dialog has to outlive its first click here, or there would be nothing left to click a
    // second time.
    ASSERT_NE(dialog, nullptr);
    dialog->buttonClicked(&dialog->getOkButton());
    ASSERT_TRUE(pumpUntil([&] { return dialog == nullptr; }));
    pump(50);
    EXPECT_EQ(scene.signups(), 1u);

    // The address box takes at most 254 characters.
    auto second = scene.open();
    // setText may go past the limit, so only an upper bound is checked: the 300 characters already
    // there plus at most 254 more. Starting from an empty box, typing 300 characters must leave
    // exactly 254.
    second->getEmailBox().setText(juce::String::repeatedString("a", 300));
    second->getEmailBox().insertTextAtCaret(juce::String::repeatedString("b", 300));
    EXPECT_LE(second->getEmailBox().getTotalNumChars(), 254 + 300);
    second->getEmailBox().clear();
    second->getEmailBox().insertTextAtCaret(juce::String::repeatedString("b", 300));
    EXPECT_EQ(second->getEmailBox().getTotalNumChars(), 254);
    second->getCancelButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return second == nullptr; }));
}

TEST(EmailSignup, AStalledServerHoldsTheDialogOnlyUntilTheTimeOut)
{
    SignupScene scene;
    // The 30-second stall is longer than the 20 seconds the test waits, so the dialog can only
    // pass by giving up on its own.
    scene.server.setRoute(signupPath, HttpRoute::stalled("late", 30000));
    auto dialog = scene.open();
    dialog->getEmailBox().setText("slow@example.com");
    dialog->getOkButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return dialog == nullptr; }, 20000));
    EXPECT_EQ(scene.server.stallsEnded(), 0) << "closed at its time-out, before the stalled answer";
    // The request did reach the server, and it was not tried again after the time-out.
    EXPECT_EQ(scene.signups(), 1u);
}
