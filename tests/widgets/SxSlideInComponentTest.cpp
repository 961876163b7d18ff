// The slide-in panel and the one-time hint overlay in a real window: the slide-in timeline probed
// while the message loop runs, closing once whichever way it is closed, the document view staying
// usable, and the hint's setting read back from the settings file.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "tests/widgets/ImageListFixtures.h"

#include "widgets/SxSlideInComponent.h"

#include <gtest/gtest.h>

using widgets_test::ListHost;
using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestWindow;

namespace
{
// Notes the kind of ending together with the panel's name, so one list shows which callback came,
// in what order and how often.
class SlideOwner : public SxSlideInComponentCallback
{
public:
    void slideInClosed(SxSlideInComponent* panel) override { told.add("closed " + panel->getName()); }
    void slideInDismissed(SxSlideInComponent* panel) override { told.add("dismissed " + panel->getName()); }
    juce::StringArray told;
};

// Takes the place of the picture view and counts the presses that get past the panel.
class ClickCounter : public juce::Component
{
public:
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

struct SlideInScene
{
    SlideInScene()
    {
        window.root.addAndMakeVisible(document);
        // Covers y from 33 to 533, so a click at 300, 300 falls on the document and one at 100,
        // 580 falls below it.
        document.setBounds(0, 33, 600, 500);
        host.documentView = &document;
    }
    template <typename Panel = SxSlideInComponent> Panel* show(SxSlideInComponentCallback* callback)
    {
        // Nobody in the scene owns the panel, because it deletes itself some time after closing.
        // Use the returned pointer only while tracked is not null.
        auto* panel = new Panel("brushHelp", callback);
        auto content = std::make_unique<juce::Label>("helpText", "Strokes follow the picture's edges.");
        content->setBounds(10, 10, 200, 40);
        panel->show("Brush Help", std::move(content), "Done");
        tracked = panel;
        return panel;
    }
    bool settled()
    {
        // Anchored by timer 51 once the slide has ended.
        return pumpUntil(
            [&]
            {
                // The null checks come first because the panel may be gone and has no positioner
                // until it is anchored. The expression is compared as text, since bounds alone
                // would not tell an anchored panel from one that has merely arrived.
                return tracked != nullptr && tracked->getPositioner() != nullptr &&
                       tracked->getBoundsExpression().startsWith("parent.width - ");
            },
            10000);
    }
    juce::Point<float> centreOf(juce::Component& c) const
    {
        return window.root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }
    bool gone()
    {
        // The panel deletes itself a second after it closes, so the wait has to be well beyond
        // that.
        return pumpUntil([&] { return tracked == nullptr; }, 10000);
    }

    TestWindow window{900, 600};
    ListHost host{window};
    ClickCounter document;
    SlideOwner owner;
    juce::Component::SafePointer<SxSlideInComponent> tracked;
};
} // namespace

TEST(SlideInComponent, SlidesInAfterTheDelayAndStaysFittedToTheColumn)
{
    SlideInScene scene;
    auto* panel = scene.show(&scene.owner);
    const int height = scene.host.column.getHeight();
    EXPECT_EQ(panel->getParentComponent(), &scene.host.column);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(256, 0, 256, height)) << "just off the column's right edge";
    EXPECT_TRUE(panel->isCurrentlyModal(false));
    EXPECT_EQ(scene.host.lastFlag, 0);
    EXPECT_EQ(panel->getPanel()->getBounds(), panel->getLocalBounds());
    EXPECT_EQ(panel->getPanel()->getTitle(), "Brush Help");
    EXPECT_EQ(panel->getInsideComponent()->getName(), "PanelInsideComponent");
    // 33 pixels are kept free above the content and 33 below it, which makes the 66 taken from the
    // height.
    EXPECT_EQ(panel->getInsideComponent()->getBounds(), juce::Rectangle<int>(0, 33, 256, height - 66));
    EXPECT_EQ(panel->getInsideComponent()->getChildComponent(0)->getName(), "helpText");
    // The button is centred in the column: (256 - 100) / 2 = 78.
    EXPECT_EQ(panel->getCloseButton()->getBounds(), juce::Rectangle<int>(78, height - 30, 100, 23));
    EXPECT_EQ(panel->getCloseButton()->mCaption, "Done");

    // Nothing moves for 100 ms, then a 300 ms slide, then the anchor.
    EXPECT_FALSE(panel->getAnimator().isAnimating());
    EXPECT_EQ(panel->getTimerInterval(SxSlideInComponent::slideInTimer), 100);
    ASSERT_TRUE(scene.settled());
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 256, height));
    EXPECT_EQ(panel->getBoundsExpression(), "parent.width - 256, 0, left + parent.width, top+parent.height");
    // The anchor keeps the left edge 256 from the column's right edge, so it moves to 280 - 256 =
    // 24, while the width follows the column and becomes 280.
    scene.host.column.setSize(280, height);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(24, 0, 280, height)) << "follows the column";
    scene.host.column.setSize(256, height);
    panel->close();
    EXPECT_TRUE(scene.gone());
}

TEST(SlideInComponent, ClosesOnceWhicheverWayAndDeletesItself)
{
    // Each sequence with what the owner hears and how often the modal state is left.
    const struct
    {
        const char* name;
        std::vector<const char*> steps;
        juce::StringArray told;
    } cases[] = {
        {"close button", {"closeButton"}, {"closed brushHelp"}},
        {"close button twice", {"closeButton", "closeButton"}, {"closed brushHelp"}},
        {"outside", {"outside"}, {"dismissed brushHelp"}},
        {"close then outside", {"close", "outside"}, {"closed brushHelp"}},
        {"outside then close", {"outside", "close"}, {"dismissed brushHelp"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlideInScene scene;
        auto* panel = scene.show(&scene.owner);
        // The close button has to be at rest before it is clicked, since its centre is worked out
        // from where it is now.
        ASSERT_TRUE(scene.settled());
        // Taken after the panel is shown, so the difference below counts only what closing does.
        const int removalsBefore = scene.host.removals;
        // The copy turns each plain C string into a juce::String, so the comparisons below compare
        // text and not pointers.
        for (const juce::String step : c.steps)
        {
            // On a slow machine the panel may already have deleted itself, and then the raw
            // pointer must not be used for the remaining steps.
            if (scene.tracked == nullptr)
                break;
            if (step == "closeButton")
                scene.window.click(scene.centreOf(*panel->getCloseButton()));
            else if (step == "close")
                panel->close();
            else
            {
                // A click outside is told once its button is up again, from a timer.
                scene.window.click({300.0f, 300.0f});
                // Either sign will do, because the panel may have been deleted as well by the time
                // the condition is looked at.
                pumpUntil([&] { return scene.tracked == nullptr || scene.tracked->isClosing(); });
            }
            // Deleted a second after closing, by its own timer (seen while it has not fired yet).
            if (scene.tracked != nullptr && scene.tracked->isTimerRunning(SxSlideInComponent::deleteTimer))
            {
                EXPECT_EQ(scene.tracked->getTimerInterval(SxSlideInComponent::deleteTimer), 1000);
            }
            // Short against the one second before deletion, so the next step normally still meets
            // a panel that is closing.
            pump(30);
        }
        EXPECT_EQ(scene.owner.told, c.told);
        EXPECT_EQ(scene.host.removals, removalsBefore + 1);
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
        ASSERT_TRUE(scene.gone());
        EXPECT_EQ(scene.host.column.getNumChildComponents(), 0);
        // Checked again after the deletion, which must not be reported to the owner as a further
        // event.
        EXPECT_EQ(scene.owner.told, c.told);
    }
}

TEST(SlideInComponent, ClosingBeforeItSlidIsNotPulledBackIn)
{
    SlideInScene scene;
    auto* panel = scene.show(&scene.owner);
    panel->close(); // before the 100 ms slide-in delay is over
    // Follows the smallest x seen. It starts at 256, the column's right edge, so a smaller value
    // would mean that part of the panel had shown.
    int leftmost = panel->getX();
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            // The condition is evaluated again and again while the loop runs, which makes it a
            // handy place to sample the position.
            if (scene.tracked != nullptr)
                leftmost = juce::jmin(leftmost, scene.tracked->getX());
            return scene.tracked == nullptr;
        },
        10000));
    EXPECT_GE(leftmost, 256) << "it never came into view";
    EXPECT_EQ(scene.owner.told, juce::StringArray{"closed brushHelp"});
}

TEST(SlideInComponent, ANullCallbackIsNotCalled)
{
    SlideInScene scene;
    auto* panel = scene.show(nullptr);
    ASSERT_TRUE(scene.settled());
    scene.window.click(scene.centreOf(*panel->getCloseButton()));
    // The click has closed the panel without anyone to tell, and it must still go on to delete
    // itself.
    EXPECT_TRUE(panel->isClosing());
    EXPECT_TRUE(scene.gone());
}

TEST(SlideInComponent, OnlyTheDocumentActivePanelLetsThePictureViewTakeTheMouse)
{
    for (bool documentActive : {true, false})
    {
        SCOPED_TRACE(documentActive);
        SlideInScene scene;
        // Both kinds are held as the base type, so the same clicks can be made on either one.
        auto* panel = documentActive ? scene.show<SxSlideInComponentDocumentActive>(&scene.owner)
                                     : scene.show<SxSlideInComponent>(&scene.owner);
        ASSERT_TRUE(scene.settled());
        scene.window.click({300.0f, 300.0f});
        pump(30);
        if (documentActive)
        {
            scene.window.click({320.0f, 280.0f});
            // Both presses reached the document, so the first neither dismissed the panel nor was
            // swallowed by it.
            EXPECT_EQ(scene.document.presses, 2);
            EXPECT_TRUE(scene.owner.told.isEmpty());
            EXPECT_TRUE(panel->isCurrentlyModal(false));
            // Anything else the panel blocks still dismisses it.
            scene.window.click({100.0f, 580.0f});
            EXPECT_TRUE(pumpUntil([&] { return !scene.owner.told.isEmpty(); }));
            EXPECT_EQ(scene.owner.told, juce::StringArray{"dismissed brushHelp"});
        }
        else
        {
            EXPECT_TRUE(pumpUntil([&] { return !scene.owner.told.isEmpty(); }));
            // The ordinary panel blocks the press as well as being dismissed by it, so the
            // document does not see that click.
            EXPECT_EQ(scene.document.presses, 0);
            EXPECT_EQ(scene.owner.told, juce::StringArray{"dismissed brushHelp"});
        }
        EXPECT_TRUE(scene.gone());
    }
}

//==============================================================================
namespace
{
juce::Image hintPicture()
{
    // The image starts out cleared, so the corners outside the rounded rectangle stay transparent
    // and whatever lies behind the hint shows through them.
    juce::Image image(juce::Image::ARGB, 400, 240, true);
    juce::Graphics g(image);
    g.setColour(juce::Colour(39, 39, 39));
    g.fillRoundedRectangle(0.0f, 0.0f, 400.0f, 240.0f, 14.0f);
    g.setColour(juce::Colour(81, 196, 212));
    g.fillEllipse(150.0f, 40.0f, 100.0f, 100.0f);
    g.setColour(juce::Colour(250, 250, 250));
    g.setFont(juce::Font(26.0f));
    g.drawText("Drag on the picture to paint", 0, 160, 400, 40, juce::Justification::centred);
    return image;
}

bool storedShouldOpen(juce::PropertiesFile& settings, const juce::String& name)
{
    // Read back from the file on disk.
    juce::PropertiesFile::Options options;
    // The file is passed in explicitly, so this name does not decide which file is read.
    options.applicationName = "reader";
    juce::PropertiesFile onDisk(settings.getFile(), options);
    // The default of true means that a name not yet stored still counts as wanting its hint.
    return onDisk.getBoolValue(SxWizardController::settingKey(name), true);
}
} // namespace

TEST(WizardController, ShowsOncePerNameUnlessForcedAndEndsAtTheFirstPress)
{
    TestWindow window(640, 400);
    ListHost host(window);
    auto& settings = *host.properties.getUserSettings();
    const auto picture = hintPicture();

    // The steps share one settings file and depend on their order: the second is refused only
    // because the first has turned the setting off.
    const struct
    {
        const char* name;
        bool force;
        bool shown;
    } steps[] = {
        {"brushes", false, true},  // first time: shown, the setting turns false
        {"brushes", false, false}, // not again
        {"brushes", true, true},   // unless forced
        {"papers", false, true},   // another name has its own setting
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(juce::String(step.name) + (step.force ? " forced" : ""));
        // savedWhileShown starts as true so that a step with no overlay, where it is not measured,
        // passes the check below.
        bool sawOverlay = false, savedWhileShown = true, pressed = false;
        juce::Image snapshot;
        // The overlay blocks in its own loop: look at it and press it from inside that loop.
        juce::MessageManager::callAsync(
            [&]
            {
                for (auto* child : window.root.getChildren())
                    if (auto* overlay = dynamic_cast<SxWizardController*>(child))
                    {
                        sawOverlay = true;
                        EXPECT_EQ(overlay->getBounds(), window.root.getLocalBounds());
                        EXPECT_TRUE(overlay->isCurrentlyModal(false));
                        // The 400 x 240 picture is shown at half size and centred: (640 - 200) / 2
                        // = 220 and (400 - 120) / 2 = 140.
                        EXPECT_EQ(overlay->pictureArea(), juce::Rectangle<int>(220, 140, 200, 120));
                        savedWhileShown = !storedShouldOpen(settings, step.name);
                        // Must be taken before the press, which brings the overlay down.
                        snapshot = window.root.createComponentSnapshot(window.root.getLocalBounds());
                    }
                if (sawOverlay)
                {
                    // The point is well outside the picture, so a press anywhere on the overlay is
                    // enough. Only the press is sent, to show that the overlay does not wait for
                    // the release.
                    window.press({30.0f, 30.0f});
                    pressed = true;
                }
            });
        const bool shown = SxWizardController::showIfWanted(picture, step.name, step.force);
        pump(30);
        // Balances the press made inside the overlay's loop, so the next step does not begin with
        // the button held down.
        if (pressed)
            window.release({30.0f, 30.0f});
        EXPECT_EQ(shown, step.shown);
        EXPECT_EQ(sawOverlay, step.shown);
        EXPECT_TRUE(savedWhileShown) << "the setting is written before the loop runs";
        // Holds after each step, the forced one included: forcing a hint must not switch its
        // setting back on.
        EXPECT_FALSE(storedShouldOpen(settings, step.name));
        EXPECT_EQ(window.root.getNumChildComponents(), 2) << "only the columns are left";
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
        // One picture is enough for the comparison, and this step is one of those that show the
        // overlay.
        if (juce::String(step.name) == "papers")
        {
            ASSERT_TRUE(snapshot.isValid());
            test_support::writeSnapshot(snapshot, "widgets_wizard_overlay.png");
            EXPECT_TRUE(
                test_support::matchesGolden(snapshot, "widgets/wizard_overlay", test_support::golden::textRendering));
        }
    }
    EXPECT_TRUE(settings.getFile().existsAsFile());
}
