// The slide-out layout panel in a real window: its build, the open and close timelines probed
// while the message loop runs, stacked buttons with auto-close on and off, the shared checkbox
// setting read back from the settings file, and deleting the component while its panel is open.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "tests/widgets/ImageListFixtures.h"

#include "widgets/SxFurtherButtons.h"
#include "widgets/SxSlideLayoutComponent.h"

#include <gtest/gtest.h>

using widgets_test::ListHost;
using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestWindow;

namespace
{
// The open panel's expected place follows from these numbers: its x is 900 - 256 = 644, and its
// bottom is 541, one pixel over the preset column that starts at 540.
const int windowWidth = 900, windowHeight = 600, presetTop = 540;

// Builds a complete slide component in its own window, so a test needs just one local. Clicks go
// through the window, and their positions are computed from where the components stand at that
// moment.
struct SlideScene
{
    // Rows and mFillBody are set before buildPanel(), because the tests read the body's size right
    // after construction without opening the panel. extraRows makes the content taller than the
    // scroller, and fillBody selects the body that follows the scroller's size.
    explicit SlideScene(int extraRows = 0, bool fillBody = false)
    {
        // The preset column runs along the bottom; the open panel reaches down to it.
        host.presets.setBounds(0, presetTop, windowWidth, windowHeight - presetTop);
        // Right-hand column: x 644, y 33, height 507. The panel is expected to open one pixel
        // below this top, at y 34.
        host.column.setBounds(windowWidth - 256, 33, 256, presetTop - 33);
        slide = std::make_unique<SxGenericSlideLayoutComponent>("moreSettings", "More Settings");
        host.column.addAndMakeVisible(*slide);
        slide->setBounds(0, 100, 256, 30);
        slide->mTitle = "More Settings";
        auto& layout = slide->getLayout();
        for (int i = 0; i < 3; ++i)
        {
            auto* row = new SxLabelComboBox("row" + juce::String(i), "Option " + juce::String(i + 1), nullptr, -1);
            row->addItem("Soft", 1);
            row->addItem("Hard", 2);
            // Gives the ids 1, 2, 1, so the rows show Soft, Hard, Soft. Setting them up sends no
            // change message.
            row->setSelectedId(1 + i % 2, juce::dontSendNotification);
            layout.addSizedRow(row, false);
        }
        applyButton = new SxThreeImageButton("applyButton", "Apply", false);
        applyButton->setSize(100, 30);
        // The slide component itself listens to the button. That is how a click on a stacked
        // button can close the panel and store the scroll position.
        applyButton->addListener(slide.get());
        layout.addRow(applyButton, true);
        for (int i = 0; i < extraRows; ++i)
            layout.addSizedRow(new SxLabelComboBox("extra" + juce::String(i), "More", nullptr, -1), false);
        slide->mFillBody = fillBody;
        slide->buildPanel();
    }
    // Runs before the members are destroyed, so the panel can still leave its modal state while it
    // exists. The slide may already be null, as in the deletion test. The argument false also
    // finds a panel that is modal but not the foremost modal component.
    ~SlideScene()
    {
        if (slide != nullptr && slide->getPanel() != nullptr && slide->getPanel()->isCurrentlyModal(false))
            slide->getPanel()->exitModalState(0);
    }
    // The result holds only as long as the component stays where it is. Ask for it again after a
    // slide or a resize.
    juce::Point<float> centreOf(juce::Component& c) const
    {
        return window.root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }
    // Waits first for the slide to end, then for the positioner that a timer attaches afterwards,
    // so callers get the final, anchored panel. A failed ASSERT leaves this helper only; the
    // calling test carries on.
    void openAndSettle()
    {
        window.click(centreOf(*slide->getMainButton()));
        ASSERT_TRUE(pumpUntil([&] { return !slide->getAnimator().isAnimating(); }));
        ASSERT_TRUE(pumpUntil([&] { return slide->getPanel()->getPositioner() != nullptr; }));
    }
    juce::PropertiesFile& settings() { return *host.properties.getUserSettings(); }

    // The host is constructed from the window, so the window must be declared first. Destruction
    // runs the other way: slide, host, window.
    TestWindow window{windowWidth, windowHeight};
    ListHost host{window};
    std::unique_ptr<SxGenericSlideLayoutComponent> slide;
    // Handed to the layout in the constructor. The scene never deletes it, and it must not be used
    // once the slide is gone.
    SxThreeImageButton* applyButton = nullptr;
};
} // namespace

TEST(SlideLayoutComponent, BuildsTheCaptionButtonAndParksThePanel)
{
    SlideScene scene;
    auto& slide = *scene.slide;
    auto* button = slide.getMainButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getName(), "ImageButtonClosed");
    EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(8, 0, 248, 30));
    juce::Label* caption = nullptr;
    // The cast gives null if the child of that name is no label, so the assertion after the loop
    // catches a wrong type as well as a missing child.
    for (auto* child : button->getChildren())
        if (child->getName() == "randomButtonButtonLabel")
            caption = dynamic_cast<juce::Label*>(child);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getText(), "More Settings");
    EXPECT_FALSE(slide.isOpen());
    EXPECT_EQ(slide.getPanel()->getParentComponent(), nullptr) << "waits outside the tree";
    // 256 visible pixels plus 50 that hang over the window's edge, already set before the first
    // opening.
    EXPECT_EQ(slide.getPanel()->getWidth(), 306);

    // The body holds the stacked rows at the scroller's width.
    auto* body = slide.getBody();
    EXPECT_EQ(slide.getScroller()->getViewedComponent(), body);
    EXPECT_EQ(body->getWidth(), 246);
    EXPECT_EQ(body->getHeight(), slide.getLayout().mContentHeight);
    EXPECT_EQ(slide.getLayout().getBounds().getX(), 10);
    // Starting at 10, the layout ends at 244, two pixels short of the body's width of 246.
    EXPECT_EQ(slide.getLayout().getWidth(), 234);
    EXPECT_EQ(slide.getCancelButton()->getParentComponent(), slide.getPanel());
    EXPECT_EQ(slide.getAutoCloseCheckbox()->getName(), "shouldCloseImageListCheckbox");
    EXPECT_TRUE(slide.getAutoCloseCheckbox()->isChecked());
}

TEST(SlideLayoutComponent, OpensAndClosesOnTheirTimelines)
{
    SlideScene scene;
    auto& slide = *scene.slide;
    auto* panel = slide.getPanel();
    // Written after the panel was built with its box ticked. The box can therefore be found
    // unticked below only if opening reads the setting again.
    scene.settings().setValue("shouldCloseImageList", false);

    scene.window.click(scene.centreOf(*slide.getMainButton()));
    // At once: on the application component just past its right edge, modal, named open.
    EXPECT_TRUE(slide.isOpen());
    EXPECT_EQ(panel->getParentComponent(), &scene.window.root);
    EXPECT_EQ(panel->getY(), 34);
    // 541 - 34 = 507, so the panel covers the first pixel row of the preset column.
    EXPECT_EQ(panel->getHeight(), presetTop + 1 - 34);
    EXPECT_TRUE(panel->isCurrentlyModal(false));
    EXPECT_EQ(scene.host.lastFlag, 0);
    EXPECT_EQ(slide.getMainButton()->getName(), "ImageButtonOpened");
    EXPECT_FALSE(slide.getAutoCloseCheckbox()->isChecked()) << "ticked from the setting at each opening";

    ASSERT_TRUE(pumpUntil([&] { return !slide.getAnimator().isAnimating(); }));
    EXPECT_EQ(panel->getX(), windowWidth - 256) << "256 in from the right edge, 50 hanging beyond it";
    EXPECT_EQ(panel->getWidth(), 306);
    EXPECT_EQ(panel->getRight() - windowWidth, 50);
    // Timer 100 anchors it to the window's right edge.
    ASSERT_TRUE(pumpUntil([&] { return panel->getPositioner() != nullptr; }));
    // Without the positioner the panel would stay at 644; with it, it moves to 684. The old size
    // is restored because the closing checks count from windowWidth.
    scene.window.root.setSize(windowWidth + 40, windowHeight);
    EXPECT_EQ(panel->getX(), windowWidth + 40 - 256);
    scene.window.root.setSize(windowWidth, windowHeight);

    // Closing: slides 256 to the right, then leaves the parent and the modal state.
    const int removalsBefore = scene.host.removals;
    scene.window.press(scene.centreOf(*slide.getCancelButton()));
    scene.window.release(scene.centreOf(*slide.getCancelButton()));
    EXPECT_FALSE(slide.isOpen());
    EXPECT_EQ(slide.getMainButton()->getName(), "ImageButtonClosed");
    // Asks for the animation's target, 644 + 256 = 900, so the check need not wait for the panel
    // to get there.
    EXPECT_EQ(slide.getAnimator().getComponentDestination(panel).getX(), windowWidth);
    // Both wait for the slide's own timers, not for the click.
    EXPECT_EQ(panel->getParentComponent(), &scene.window.root);
    EXPECT_TRUE(panel->isCurrentlyModal(false));
    // A timer that is not running reports 0, so this also shows that both were started by the
    // click.
    for (int timer : {SxGenericSlideLayoutComponent::closedTimer, SxGenericSlideLayoutComponent::leaveModalTimer})
        EXPECT_EQ(slide.getTimerInterval(timer), SxGenericSlideLayoutComponent::slideMilliseconds);
    // Two separate timers end the two states, so a single wait covers both, whichever fires first.
    ASSERT_TRUE(
        pumpUntil([&] { return panel->getParentComponent() == nullptr && !panel->isCurrentlyModal(false); }, 10000));
    EXPECT_EQ(scene.host.removals, removalsBefore + 1);
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
    // With the positioner gone, the wait in the next openAndSettle() really waits for a newly
    // attached one.
    EXPECT_EQ(panel->getPositioner(), nullptr);

    // Once the slide has ended it opens again where it opened before.
    ASSERT_TRUE(pumpUntil([&] { return !slide.getAnimator().isAnimating(); }));
    scene.openAndSettle();
    EXPECT_EQ(panel->getX(), windowWidth - 256);
}

TEST(SlideLayoutComponent, StackedButtonsCloseThePanelOnlyWithAutoCloseOn)
{
    for (bool autoClose : {true, false})
    {
        SCOPED_TRACE(autoClose);
        SlideScene scene;
        // Must come before the opening, which is when the checkbox takes over the setting.
        scene.settings().setValue("shouldCloseImageList", autoClose);
        scene.openAndSettle();
        auto* panel = scene.slide->getPanel();
        const auto openBounds = panel->getBounds();
        scene.window.click(scene.centreOf(*scene.applyButton));
        // isOpen() changes with the click itself, while the panel is still on the window, so no
        // waiting is needed here.
        EXPECT_EQ(scene.slide->isOpen(), !autoClose);
        // Closing slides the panel away first: wait for it to go, or give it as long to (not) move.
        if (autoClose)
            pumpUntil([&] { return panel->getParentComponent() == nullptr; }, 10000);
        else
            pump(700);
        // The result of the wait above is dropped on purpose: a timeout shows up here as a failed
        // expectation.
        if (autoClose)
        {
            EXPECT_EQ(panel->getParentComponent(), nullptr);
            EXPECT_FALSE(panel->isCurrentlyModal(false));
        }
        else
        {
            EXPECT_EQ(panel->getBounds(), openBounds);
            EXPECT_TRUE(panel->isCurrentlyModal(false));
        }
    }
}

TEST(SlideLayoutComponent, AClickOutsideClosesAndTheCheckboxSettingIsSavedAtOnce)
{
    SlideScene scene;
    scene.openAndSettle();
    auto* checkbox = scene.slide->getAutoCloseCheckbox();
    // Unticks the box. No message loop is pumped before the file is read, so a delayed save would
    // fail the test.
    scene.window.click(scene.centreOf(checkbox->getBoxButton()));
    EXPECT_FALSE(checkbox->isChecked());
    // Read back from the file on disk, not from the settings in memory.
    juce::PropertiesFile::Options options;
    options.applicationName = "reader";
    juce::PropertiesFile onDisk(scene.settings().getFile(), options);
    EXPECT_TRUE(onDisk.containsKey("shouldCloseImageList"));
    // The fallback is true, the opposite of what is expected, so a missing key cannot pass as a
    // saved false.
    EXPECT_FALSE(onDisk.getBoolValue("shouldCloseImageList", true));

    // Left of the panel, which starts at x 644, and above the presets at y 540. Auto-close has
    // just been switched off, so this closing does not depend on it.
    scene.window.click({50.0f, 300.0f});
    ASSERT_TRUE(pumpUntil([&] { return scene.slide->getPanel()->getParentComponent() == nullptr; }));
    EXPECT_FALSE(scene.slide->isOpen());
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST(SlideLayoutComponent, DeletingTheComponentWhileOpenLeavesNoPanelAndNoModalChild)
{
    // Covers the panel at rest with its positioner attached, and the panel with its animation
    // still running.
    for (bool settled : {true, false})
    {
        SCOPED_TRACE(settled);
        SlideScene scene;
        if (settled)
            scene.openAndSettle();
        else
            scene.slide->pressMainButton(); // still sliding in
        // Turns null when the panel is deleted, so it can still be asked after the component is
        // gone.
        juce::Component::SafePointer<juce::Component> panel(scene.slide->getPanel());
        ASSERT_TRUE(panel->isCurrentlyModal(false));
        scene.slide.reset();
        // While open, the panel is a child of the window's root and not of the slide component, so
        // the component has to delete it itself.
        EXPECT_EQ(panel.getComponent(), nullptr);
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
        for (auto* child : scene.window.root.getChildren())
            EXPECT_NE(child->getName(), "slideComponent");
        pump(500); // no timer of the deleted component fires
    }
}

TEST(SlideLayoutComponent, EveryOpeningRestoresTheScrollPositionOfTheLastChoice)
{
    SlideScene scene(30);
    scene.settings().setValue("shouldCloseImageList", true);
    scene.openAndSettle();
    auto* scroller = scene.slide->getScroller();
    ASSERT_GT(scene.slide->getBody()->getHeight(), scroller->getHeight()) << "the rows must scroll";
    scroller->setViewPosition(0, 60);
    scene.window.click(scene.centreOf(*scene.applyButton)); // remembers the position, then closes
    EXPECT_EQ(scene.slide->getSavedViewPosition(), juce::Point<int>(0, 60));
    ASSERT_TRUE(pumpUntil([&] { return scene.slide->getPanel()->getParentComponent() == nullptr; }));
    // Moves the view away while the panel is closed, so the 60 found after reopening must come
    // from the stored position.
    scroller->setViewPosition(0, 0);
    ASSERT_TRUE(pumpUntil([&] { return !scene.slide->getAnimator().isAnimating(); }));
    scene.openAndSettle();
    EXPECT_EQ(scroller->getViewPosition(), juce::Point<int>(0, 60));

    // A filling body takes the scroller's size instead of the rows' height.
    SlideScene filled(30, true);
    EXPECT_EQ(filled.slide->getBody()->getBounds(), filled.slide->getScroller()->getLocalBounds());
}

TEST(SlideLayoutComponent, OpenPanelSnapshot)
{
    SlideScene scene;
    scene.openAndSettle();
    auto* panel = scene.slide->getPanel();
    // The panel's bounds are already in root coordinates, since root is its parent. Cutting the
    // width to 256 leaves out the 50 pixels beyond the window.
    const auto image = scene.window.root.createComponentSnapshot(panel->getBounds().withWidth(256));
    // Written before the comparison, so the picture is there to look at when the comparison fails.
    test_support::writeSnapshot(image, "widgets_slide_layout_panel.png");
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/slide_layout_panel", test_support::golden::textRendering));
}
