// The drop-down alerts and the fade message: timing of the answer, presses during the animations,
// self-deletion, and the wrapped message text.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxAlerts.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Records each control it is told about, and whether the alert still held the modal slot at that
// moment, so that a test can check the order of leaving and telling.
class AlertOwner : public SxControlChangedCallback
{
public:
    void controlChanged(juce::Component* control) override
    {
        told.add(control);
        // The name is copied during the call because told keeps raw pointers, which dangle once an
        // alert has deleted itself.
        names.add(control->getName());
        // The control may be a button inside the alert, so a modal parent counts as well.
        modalWhenTold = control->isCurrentlyModal(false) ||
                        juce::Component::getCurrentlyModalComponent() == control->getParentComponent();
    }
    juce::Array<juce::Component*> told;
    juce::StringArray names;
    // Starts as true so that expecting false also fails when the owner was never told.
    bool modalWhenTold = true;
};

// The host takes the window's root, so the window must be declared first; destruction runs in
// reverse, and the window outlives the host and the owner.
struct AlertScene
{
    AlertScene() : window(900, 600), host(window.root) {}
    TestWindow window;
    TestAppHost host;
    AlertOwner owner;
};
} // namespace

TEST(SxAlertComponent, DropsInIgnoresEarlyAndRepeatedPressesAndTellsTheOwnerAfterLeavingTheModalSlot)
{
    AlertScene scene;
    // The alert gets no parent here and deletes itself later, so the test watches it through a
    // SafePointer, which turns null on deletion, instead of owning it.
    juce::Component::SafePointer<SxAlertComponent> alert = new SxAlertComponent(
        "NoLayerAlert", "No Effect Layer", "You must have an effect layer in order to save.", &scene.owner);
    EXPECT_EQ(alert->getName(), "NoLayerAlert");
    EXPECT_EQ(alert->getParentComponent(), &scene.window.root);
    EXPECT_TRUE(alert->isCurrentlyModal(false));
    EXPECT_EQ(scene.host.lastFlag, 1);
    // The y position is left out because the alert is still dropping in; x is (900 - 600) / 2 =
    // 150.
    EXPECT_EQ(alert->getBounds().withY(0), juce::Rectangle<int>(150, 0, 600, 200));

    alert->buttonClicked(&alert->getDoneButton());
    pumpUntil([&] { return !alert->getAnimator().isAnimating(); });
    EXPECT_EQ(alert->getY(), -25) << "a press while dropping in does nothing";
    pump(50);

    // Two presses in a row must give one answer; the count of told at the end shows that the
    // second adds nothing.
    alert->buttonClicked(&alert->getDoneButton());
    alert->buttonClicked(&alert->getDoneButton());
    EXPECT_TRUE(scene.owner.told.isEmpty());
    EXPECT_EQ(alert->getTimerInterval(SxAlertComponent::tellOwnerTimer), 300) << "told once it has left";
    ASSERT_TRUE(pumpUntil([&] { return !scene.owner.told.isEmpty(); }));
    EXPECT_EQ(scene.owner.told[0], alert.getComponent()) << "told with the alert, which still exists";
    EXPECT_FALSE(scene.owner.modalWhenTold);
    EXPECT_TRUE(pumpUntil([&] { return alert == nullptr; }));
    // Leaves time for a second call to arrive before the count is checked. The pointer in told is
    // stale by now, so only the size is read.
    pump(100);
    EXPECT_EQ(scene.owner.told.size(), 1);
    EXPECT_EQ(scene.window.root.getNumChildComponents(), 0);
}

TEST(SxAlertComponent, StaysCentredWhenTheWindowIsResized)
{
    AlertScene scene;
    juce::Component::SafePointer<SxAlertComponent> alert =
        new SxAlertComponent("ExceededLayers", "Too Many Layers",
                             "Cannot add this as it will exceed the maximum number of layers.", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !alert->isTimerRunning(SxAlertComponent::settledTimer); }));
    // Centring gives x = (1200 - 600) / 2 = 300 here and (1000 - 600) / 2 = 200 after the next
    // resize, while y keeps its resting value.
    scene.window.root.setSize(1200, 600);
    EXPECT_EQ(alert->getX(), 300);
    EXPECT_EQ(alert->getY(), -25);
    scene.window.root.setSize(1000, 600);
    EXPECT_EQ(alert->getX(), 200);

    // At rest y is -25, so the top 25 of the 200 rows lie above the window's edge; without them
    // the picture is 175 rows high.
    const auto image = alert->createComponentSnapshot(alert->getLocalBounds().withTrimmedTop(25), true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_alert.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/alert", test_support::golden::textRendering));

    // Without an owner the alert still leaves and deletes itself.
    pumpUntil([&] { return !alert->getAnimator().isAnimating(); });
    alert->buttonClicked(&alert->getDoneButton());
    EXPECT_TRUE(pumpUntil([&] { return alert == nullptr; }));
}

TEST(SxPluginAlertComponent, EachButtonAnswersAsItShould)
{
    enum class Press
    {
        apply,
        quit,
        cancel
    };
    for (auto press : {Press::apply, Press::quit, Press::cancel})
    {
        SCOPED_TRACE((int)press);
        // An answered alert cannot be pressed again, so each button gets its own scene and alert.
        AlertScene scene;
        juce::Component::SafePointer<SxPluginAlertComponent> alert = new SxPluginAlertComponent(
            "pluginQuitAlert", "Quit or Apply?", "Plugin is active, would you like to Quit or Apply?", &scene.owner);
        EXPECT_EQ(alert->getApplyButton().getBounds(), juce::Rectangle<int>(473, 135, 97, 31));
        EXPECT_EQ(alert->getQuitButton().getX(), 366);
        EXPECT_EQ(alert->getCancelButton().getX(), 194);
        pumpUntil([&] { return !alert->getAnimator().isAnimating(); });
        pump(50);

        auto& button = press == Press::apply  ? alert->getApplyButton()
                       : press == Press::quit ? alert->getQuitButton()
                                              : alert->getCancelButton();
        alert->buttonClicked(&button);
        EXPECT_FALSE(alert->isCurrentlyModal(false)) << "the modal slot is left at once";
        if (press == Press::apply)
        {
            ASSERT_EQ(scene.owner.names, juce::StringArray{"pluginQuitAlertApplyButton"}) << "told at once";
            // Well beyond the 300 ms after which the plain alert tells its owner, so a
            // self-deletion would show up here.
            pump(800);
            EXPECT_NE(alert, nullptr) << "kept for the application to end";
        }
        else if (press == Press::quit)
        {
            EXPECT_TRUE(scene.owner.told.isEmpty());
            ASSERT_TRUE(pumpUntil([&] { return !scene.owner.told.isEmpty(); }));
            EXPECT_EQ(scene.owner.names, juce::StringArray{"pluginQuitAlertQuitButton"});
            pump(500);
            EXPECT_NE(alert, nullptr);
        }
        else
        {
            // Cancel passes the alert itself, as its name shows, while the other two answers pass
            // the button that was pressed.
            ASSERT_TRUE(pumpUntil([&] { return !scene.owner.told.isEmpty(); }));
            EXPECT_EQ(scene.owner.names, juce::StringArray{"pluginQuitAlert"});
            EXPECT_TRUE(pumpUntil([&] { return alert == nullptr; }));
        }
        // After apply and quit the alert is still alive and nobody else frees it; after cancel the
        // pointer is null and the delete does nothing. It must happen while the scene still
        // exists.
        delete alert.getComponent();
    }
}

TEST(SxAlertPaintComponent, LongMessagesShrinkToEightLinesButNotBelowEightPoints)
{
    SxAlertPaintComponent painter;
    painter.setSize(435, 90);
    painter.mText = "Short.";
    auto layout = painter.layoutText();
    EXPECT_FLOAT_EQ(layout.fontHeight, 17.0f);
    EXPECT_EQ(layout.lines.size(), 1);

    // The 120 words come to 850 characters with their spaces, far too many for eight lines of a
    // 435-pixel width at 17 points.
    juce::String longText;
    for (int i = 0; i < 120; ++i)
        longText << "word" << i << " ";
    painter.mText = longText;
    layout = painter.layoutText();
    EXPECT_LE(layout.lines.size(), 8);
    EXPECT_GE(layout.fontHeight, 8.0f);
    // Strictly below the starting height of 17, which proves that the text was shrunk and not just
    // cut to eight lines.
    EXPECT_LT(layout.fontHeight, 17.0f);

    painter.mText = "A message that needs a second line when the width is narrow.";
    painter.setSize(200, 90);
    layout = painter.layoutText();
    EXPECT_GE(layout.lines.size(), 2);
    // Lines are spaced at 0.85 of the font height: at 17 points six lines take 86.7 pixels and fit
    // in 90, while seven would need 101.15.
    EXPECT_LE((float)layout.lines.size() * layout.fontHeight * 0.85f, 90.0f);
    for (auto& line : layout.lines)
        EXPECT_LE(juce::Font(layout.fontHeight).getStringWidthFloat(line), 200.0f);
}

TEST(SxAlertFadeMessage, CoversTheApplicationFadesAndDeletesItselfOrGoesAtOnceWhenPressed)
{
    AlertScene scene;
    juce::Component::SafePointer<SxAlertFadeMessage> message =
        new SxAlertFadeMessage("sxInfoWizardFadeMessage", "Registered", 0, 100, nullptr);
    EXPECT_EQ(message->getParentComponent(), &scene.window.root);
    EXPECT_EQ(message->getBounds(), scene.window.root.getLocalBounds());
    // The message can delete itself while the loop pumps, so the null check must come before
    // getAlpha.
    pumpUntil([&] { return message != nullptr && message->getAlpha() > 0.5f; }, 10000);
    EXPECT_GT(message->getAlpha(), 0.5f);
    EXPECT_TRUE(pumpUntil([&] { return message == nullptr; }, 10000));

    juce::Component::SafePointer<SxAlertFadeMessage> pressed =
        new SxAlertFadeMessage("m", "Registered", 0, 100, &scene.window.root);
    pump(200);
    scene.window.press({10, 10});
    // Checked without pumping in between, so the deletion has to happen inside the press itself;
    // the release then arrives with the message already gone.
    EXPECT_EQ(pressed, nullptr) << "a press outside the box deletes it at once";
    scene.window.release({10, 10});
    pump(2000); // no timer of the deleted message fires
}
