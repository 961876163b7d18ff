// The top bar's buttons, the checkbox, the busy box with its indicator and the page dots.
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxMenuButtons.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Keeps one entry per notification, repeats included, so the tests can check the number of calls
// as well as the sender.
class Recorder : public SxControlChangedCallback
{
public:
    void controlChanged(juce::Component* control) override { told.add(control); }
    juce::Array<juce::Component*> told;
};

// Offers the recorder through the host. The menu button is not handed a callback; it has to ask
// the host for one, unlike the checkbox, which gets its owner in the constructor.
class HostWithCallback : public TestAppHost
{
public:
    using TestAppHost::TestAppHost;
    SxControlChangedCallback* getControlChangedCallback() override { return &recorder; }
    Recorder recorder;
};

juce::Image icon()
{
    // Cleared to transparent on creation; the next call fills just the middle square, from 8 to 40
    // on both axes.
    juce::Image image(juce::Image::ARGB, 48, 48, true);
    image.clear({8, 8, 32, 32}, juce::Colours::white);
    return image;
}
} // namespace

// Counts outside 0 to 9 are pulled to the nearer end, 12 to 9 and -1 to 0. The badge and its label
// follow the clamped count, so a negative one hides them just as 0 does.
TEST(SxNotifyButton, CountIsClampedToOneDigitAndZeroHidesTheBadge)
{
    SxNotifyButton button("newsButton", icon(), "News");
    EXPECT_EQ(button.getWidth(), 51);
    EXPECT_EQ(button.getHeight(), 30);
    EXPECT_FALSE(button.getBadge().isVisible());

    const struct
    {
        int count;
        int shown;
        bool visible;
    } cases[] = {{0, 0, false}, {3, 3, true}, {12, 9, true}, {-1, 0, false}, {9, 9, true}};
    // The same button goes through all the cases, so the badge also has to appear and vanish
    // again: the 12 shows it, the -1 hides it, the 9 brings it back.
    for (const auto& c : cases)
    {
        button.setCount(c.count);
        EXPECT_EQ(button.getCount(), c.shown) << c.count;
        EXPECT_EQ(button.getCountLabel().getText(), juce::String(c.shown)) << c.count;
        EXPECT_EQ(button.getBadge().isVisible(), c.visible) << c.count;
        EXPECT_EQ(button.getCountLabel().isVisible(), c.visible) << c.count;
    }
    EXPECT_EQ(button.getBadge().getBounds(), juce::Rectangle<int>(28, 11, 16, 16));
}

// The recorder's total runs through the whole test: 1 after the press, 2 after the release, then
// 3, 4 and 5 for press, leave and release.
TEST(SxMainMenuButton, ReportsPressReleaseAndLeavingOnlyWhenAsked)
{
    TestWindow window;
    HostWithCallback host(window.root);
    SxMainMenuButton button("originalButton", icon(), "Hold to compare");
    window.root.addAndMakeVisible(button);
    button.setTopLeftPosition(10, 10);

    // Window coordinates: with the button at (10, 10) this hits its point (20, 15), well inside
    // the 51 x 30 area.
    window.click({30, 25});
    EXPECT_TRUE(host.recorder.told.isEmpty()) << "press reporting is off by default";

    button.mReportsPress = true;
    window.press({30, 25});
    EXPECT_TRUE(button.isPressActive());
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(host.recorder.told.size(), 1);
    window.release({30, 25});
    EXPECT_EQ(host.recorder.told.size(), 2);

    // Pressed, then dragged off the button: leaving tells once more.
    window.press({30, 25});
    window.drag({200, 200});
    window.release({200, 200});
    pump(50);
    EXPECT_FALSE(button.isPressActive());
    EXPECT_EQ(host.recorder.told.size(), 5) << "press, leave, release";
    for (auto* c : host.recorder.told)
        EXPECT_EQ(c, &button);

    button.setEnabled(false);
    window.click({30, 25});
    EXPECT_EQ(host.recorder.told.size(), 5) << "a disabled button tells nobody";
}

// A click toggles first and then tells the owner; `setChecked` changes the state silently, so an
// owner can set the box from its callback without being called again.
TEST(SxCheckbox, ClicksToggleAndTellTheOwnerEachTime)
{
    TestWindow window;
    Recorder recorder;
    SxCheckbox box("showTooltips", "Show Tooltips", &recorder);
    window.root.addAndMakeVisible(box);
    box.setTopLeftPosition(10, 10);
    EXPECT_EQ(box.getBounds().getWidth(), 190);
    EXPECT_EQ(box.getHeight(), 31);
    EXPECT_EQ(box.getCaptionLabel().getX(), 32) << "the caption starts right of the 31-pixel box";
    EXPECT_FALSE(box.isChecked());

    // Point (15, 15) of the checkbox, inside the drawn box and not on the caption.
    window.click({25, 25});
    EXPECT_TRUE(box.isChecked());
    window.click({25, 25});
    EXPECT_FALSE(box.isChecked());
    ASSERT_EQ(recorder.told.size(), 2);
    EXPECT_EQ(recorder.told[0], &box);

    box.setChecked(true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(recorder.told.size(), 2) << "setting the state tells nobody";

    // Without an owner a click only toggles.
    box.setCheckboxCallback(nullptr);
    // The state was set to true above, so ending at false proves that the click still toggles with
    // no owner to tell.
    window.click({25, 25});
    EXPECT_FALSE(box.isChecked());

    // The box is drawn 31 x 31 at the left edge.
    const auto image = box.createComponentSnapshot(box.getLocalBounds(), false);
    EXPECT_EQ(image.getPixelAt(15, 15).getRed(), 51);
    // This point lies right of the drawn box and above the caption's text, where the background
    // has to stay transparent.
    EXPECT_EQ(image.getPixelAt(40, 2).getAlpha(), 0);
}

TEST(SxCheckbox, FitWidthToCaption)
{
    SxCheckbox box("b", "A fairly long caption", nullptr);
    box.fitWidthToCaption();
    // The 32 is the x at which the caption starts. The 15-point font here has to match the
    // caption's own, or the measured widths part.
    EXPECT_EQ(box.getWidth(), juce::Font(15.0f).getStringWidth("A fairly long caption") + 32);
    EXPECT_EQ(box.getHeight(), 31);
}

// Each tick applies the angle of the current step and then moves the step on, so the first tick
// leaves the picture upright and the second turns it by 22.5 degrees. After 16 ticks the circle is
// complete.
TEST(ActivityIndicator, TicksTurnBySixteenthsAboutTheCentre)
{
    juce::Component parent;
    ActivityIndicator indicator;
    parent.addAndMakeVisible(indicator);
    indicator.setBounds(65, 15, 100, 100);
    indicator.stop(); // stopping a never-started indicator is harmless
    // No messages are pumped in this test, so the timer started here cannot add ticks to those
    // made by hand.
    indicator.start();
    EXPECT_TRUE(indicator.isRunning());

    // A component's transform works in its parent's coordinates, so the centre is (65 + 50, 15 +
    // 50). The corner shows the turning, while the centre must not move.
    const juce::Point<float> centre(115.0f, 65.0f), corner(65.0f, 15.0f);
    for (int tick = 0; tick < 17; ++tick)
    {
        indicator.tick();
        const float angle = (float)(tick % 16) * juce::MathConstants<float>::pi / 8.0f;
        auto moved = corner.transformedBy(indicator.getTransform());
        auto wanted = (corner - centre).rotatedAboutOrigin(angle) + centre;
        EXPECT_NEAR(moved.x, wanted.x, 1e-3f) << tick;
        EXPECT_NEAR(moved.y, wanted.y, 1e-3f) << tick;
        auto c = centre.transformedBy(indicator.getTransform());
        EXPECT_NEAR(c.x, 115.0f, 1e-3f);
        EXPECT_NEAR(c.y, 65.0f, 1e-3f);
    }
    // 17 ticks wrap round once: 17 modulo 16 is 1.
    EXPECT_EQ(indicator.getStep(), 1);

    // Finished: the rotation freezes although the timer still runs.
    const auto frozen = indicator.getTransform();
    indicator.setFinished(true);
    indicator.tick();
    indicator.tick();
    EXPECT_TRUE(indicator.getTransform() == frozen);
    EXPECT_TRUE(indicator.isRunning());
    indicator.stop();
    indicator.stop();
    EXPECT_FALSE(indicator.isRunning());

    indicator.setFinished(false);
    // Starting resets the step. Without that, the next tick would turn the corner on from where
    // the last run ended.
    indicator.start();
    indicator.tick();
    const auto back = corner.transformedBy(indicator.getTransform());
    EXPECT_NEAR(back.x, corner.x, 1e-3f) << "a restart turns from angle 0 again";
    EXPECT_NEAR(back.y, corner.y, 1e-3f);
    indicator.stop();
}

TEST(ActivityIndicator, TheTimerTurnsItAndTheFinishedPictureIsDrawn)
{
    SxActivityContainer box;
    EXPECT_EQ(box.getWidth(), 236);
    EXPECT_EQ(box.getHeight(), 169);
    EXPECT_EQ(box.getIndicator().getBounds(), juce::Rectangle<int>(65, 15, 100, 100));
    box.setTitle("Rendering...");
    EXPECT_EQ(box.getTitleLabel().getText(), "Rendering...");
    EXPECT_EQ(box.getTitleLabel().getBounds().getCentre(), juce::Point<int>(118, 135));

    box.startIndicator();
    // Step 3 means that the last tick applied was 2 x 22.5 = 45 degrees. Waiting for step 1 would
    // not do, since the first tick has angle 0 and leaves the transform an identity.
    widgets_test::pumpUntil([&] { return box.getIndicator().getStep() >= 3; });
    EXPECT_FALSE(box.getIndicator().getTransform().isIdentity());
    box.stopIndicator();
    EXPECT_FALSE(box.getIndicator().isRunning());

    // The box over a light picture, as it shows over the document view while working.
    auto shot = juce::Image(juce::Image::ARGB, 2 * (236 + 40), 2 * (169 + 40), true);
    {
        // The box is rendered at double scale, 472 x 338, into a picture of 552 x 418, which
        // leaves 40 pixels on every side. The inner block ends the drawing context before the
        // picture is written.
        juce::Graphics g(shot);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd8cfc0), 0, 0, juce::Colour(0xff8a7f70), 0,
                                               (float)shot.getHeight(), false));
        g.fillAll();
        g.drawImageAt(box.createComponentSnapshot(box.getLocalBounds(), false, 2.0f), 40, 40);
    }
    EXPECT_TRUE(test_support::writeSnapshot(shot, "widgets_activity_box.png"));

    box.setIndicatorFinished(true);
    box.hideIndicator();
    EXPECT_FALSE(box.getIndicator().isVisible());
    box.showIndicator();

    const auto finished = box.createComponentSnapshot(box.getLocalBounds(), false);
    // (115, 65) is the centre of the indicator's bounds within the box.
    EXPECT_GT(finished.getPixelAt(115, 65).getAlpha(), 0) << "the finished picture is drawn";
}

// Each dot takes a slot of 12 pixels, so four need 48 and start at (200 - 48) / 2 = 76. Vertically
// the holder, 10 high, sits at (40 - 10) / 2 = 15.
TEST(SxCircleTabsComponent, DotsAreCentredAndTheFirstIsLit)
{
    SxCircleTabsComponent tabs(4);
    tabs.buildTabs();
    EXPECT_EQ(tabs.getDotHolder(), nullptr) << "nothing while the width is 0";

    tabs.setSize(200, 40);
    tabs.buildTabs();
    ASSERT_NE(tabs.getDotHolder(), nullptr);
    EXPECT_EQ(tabs.getDotHolder()->getBounds(), juce::Rectangle<int>(76, 15, 48, 10));
    ASSERT_EQ(tabs.getDots().size(), 4u);
    EXPECT_EQ(tabs.getDots()[1]->getBounds(), juce::Rectangle<int>(12, 0, 7, 7));
    // Comparing `juce::Image` objects asks whether they share the same pixel data, not whether
    // they look alike. These checks therefore need every lit dot to use the one lit image.
    const auto on = tabs.getDots()[0]->getImage();
    EXPECT_FALSE(tabs.getDots()[1]->getImage() == on);

    tabs.setCurrentTab(2);
    EXPECT_TRUE(tabs.getDots()[2]->getImage() == on);
    EXPECT_FALSE(tabs.getDots()[0]->getImage() == on);

    // A new count rebuilds the dots without a call to `buildTabs`: two slots of 12 make 24. The
    // holder and dots are fetched afresh, not kept from before.
    tabs.setTabCount(2);
    EXPECT_EQ(tabs.getDots().size(), 2u);
    EXPECT_EQ(tabs.getDotHolder()->getWidth(), 24);
}
