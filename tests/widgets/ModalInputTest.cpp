// Modal behaviour in a real window: clicks are injected through the window's peer.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxInputCloseComponent.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Counts the presses and releases that reach it. A press swallowed by modal blocking never gets to
// these overrides, so zero counts show that the target was shielded.
class ClickCounter : public juce::Component
{
public:
    void mouseDown(const juce::MouseEvent&) override { ++downs; }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    int downs = 0;
    int ups = 0;
};

class ModalPanel : public SxComponent
{
public:
    // Counts the call, then hands it on, so that adding the counter does not cut off what
    // SxComponent itself does with the attempt.
    void inputAttemptOutsideModal() override
    {
        ++outside;
        SxComponent::inputAttemptOutsideModal();
    }
    int outside = 0;
};

class ListenerLog : public SxModelInputCallback
{
public:
    // Keeps the pointer for comparing addresses; the log neither owns nor uses the component.
    void inputAttemptedOutside(juce::Component* c) override { told.add(c); }
    juce::Array<juce::Component*> told;
};

// A window with a plain button area on the left and a modal panel (with a child) on the right.
struct ModalScene
{
    // In window coordinates outsideTarget covers x 0 to 149, panel x 200 to 399 and panelChild x
    // 220 to 319. A click at (50, 50) therefore hits the target and one at (250, 50) hits the
    // child.
    ModalScene()
    {
        window.root.addAndMakeVisible(outsideTarget);
        outsideTarget.setBounds(0, 0, 150, 300);
        window.root.addAndMakeVisible(panel);
        panel.setBounds(200, 0, 200, 300);
        panel.addAndMakeVisible(panelChild);
        panelChild.setBounds(20, 20, 100, 100);
    }
    // Takes the member child out of the panel and ends a modal state that a test left running. The
    // check is needed because some tests never enter the modal state or end it themselves; passing
    // false asks about the whole modal stack, not just its front.
    ~ModalScene()
    {
        panel.removeChildComponent(&panelChild);
        if (panel.isCurrentlyModal(false))
            panel.exitModalState(0);
    }

    // Declared first so that it is destroyed last, after the components that sit in its root.
    TestWindow window;
    ClickCounter outsideTarget;
    ModalPanel panel;
    ClickCounter panelChild;
};
} // namespace

TEST(ModalInput, ReleaseOutsideTheModalComponentReachesNobodyAndIsReportedOnce)
{
    ModalScene scene;
    ListenerLog listener;
    scene.panel.setModalInputListener(&listener);
    // No keyboard focus, no callback and no deletion on dismissal. The last matters because the
    // panel is a member of the scene and must not be deleted by the modal machinery.
    scene.panel.enterModalState(false, nullptr, false);

    scene.window.press({50, 50});
    // Gives a report that came too early, on the press, time to show up before the count is
    // checked.
    pump(40);
    EXPECT_EQ(scene.panel.outside, 0) << "the hook waits for the release";
    scene.window.release({50, 50});
    pumpUntil([&] { return scene.panel.outside > 0; });
    // Keeps the loop running after the first report, so that a second one for the same click would
    // raise the count above 1.
    pump(30);

    EXPECT_EQ(scene.panel.outside, 1);
    EXPECT_EQ(scene.outsideTarget.downs, 0);
    EXPECT_EQ(scene.outsideTarget.ups, 0);
    ASSERT_EQ(listener.told.size(), 1);
    EXPECT_EQ(listener.told[0], &scene.panel);

    // A release over the modal component's own child reaches the child.
    scene.window.click({250, 50});
    // The point (250, 50) is (50, 50) in the panel and (30, 30) in the child, so modal blocking
    // leaves it alone and the outside count stays at 1.
    EXPECT_EQ(scene.panelChild.downs, 1);
    EXPECT_EQ(scene.panelChild.ups, 1);
    EXPECT_EQ(scene.panel.outside, 1);
}

TEST(ModalInput, WithoutAModalComponentClicksAreHandledAsUsual)
{
    ModalScene scene;
    // The same point as in the blocked case. That it counts here shows that the zeros there come
    // from the modal state and not from a misplaced target.
    scene.window.click({50, 50});
    EXPECT_EQ(scene.outsideTarget.downs, 1);
    EXPECT_EQ(scene.outsideTarget.ups, 1);
    EXPECT_EQ(scene.panel.outside, 0);
}

TEST(ModalInput, NoListenerMeansNothingIsTold)
{
    ModalScene scene;
    scene.panel.enterModalState(false, nullptr, false);
    scene.window.click({50, 50});
    // Told from the kit's release watcher, a timer: a busy machine may run it after the click's pump.
    EXPECT_TRUE(pumpUntil([&] { return scene.panel.outside > 0; }));
    pump(30);
    EXPECT_EQ(scene.panel.outside, 1);
    EXPECT_EQ(scene.outsideTarget.ups, 0);
}

TEST(ModalInput, ModalStateEndedBeforeTheReleaseReportsNothing)
{
    ModalScene scene;
    scene.panel.enterModalState(false, nullptr, false);
    scene.window.press({50, 50});
    scene.panel.exitModalState(0);
    scene.window.release({50, 50});
    // Something that must not happen cannot be waited for with a condition, so the loop runs for a
    // fixed time before the count is read.
    pump(150);
    EXPECT_EQ(scene.panel.outside, 0);
}

TEST(SxInputCloseComponent, ClickInsideKeepsItClickOutsideClosesAndDeletesIt)
{
    TestWindow window;
    ClickCounter outsideTarget;
    window.root.addAndMakeVisible(outsideTarget);
    outsideTarget.setBounds(0, 0, 100, 100);
    TestAppHost host(window.root);

    // The safe pointer turns null when the component is deleted, which is how the test sees the
    // closing. No enterModalState call follows: the constructor has already made the component
    // modal, even before it has a parent.
    juce::Component::SafePointer<juce::Component> closer = new SxInputCloseComponent("closer");
    EXPECT_EQ(host.lastFlag, 0);
    EXPECT_TRUE(closer->isCurrentlyModal(false));
    window.root.addAndMakeVisible(closer.getComponent());
    closer->setBounds(150, 0, 250, 300);
    // Never deleted by the test: it has to go down together with the closer, which contentAlive
    // checks. It covers x 160 to 259 of the window, so the click at (200, 50) lands on it.
    auto* content = new ClickCounter();
    closer->addAndMakeVisible(content);
    content->setBounds(10, 10, 100, 100);
    juce::Component::SafePointer<juce::Component> contentAlive(content);

    window.click({200, 50});
    EXPECT_EQ(content->ups, 1);
    ASSERT_NE(closer.getComponent(), nullptr);
    EXPECT_EQ(host.removals, 0);

    window.click({50, 50});
    EXPECT_TRUE(pumpUntil([&] { return closer == nullptr; })) << "closed once the button is up (a timer)";
    EXPECT_EQ(contentAlive.getComponent(), nullptr);
    EXPECT_EQ(host.removals, 1);
    // The click that closes the component is used up by that and does not also act on what lies
    // beneath it.
    EXPECT_EQ(outsideTarget.ups, 0);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

namespace
{
// Accepts any file drag and appends what is dropped, so a drop delivered twice would show up as
// two entries.
class DropTarget : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray& files, int, int) override { dropped.addArray(files); }
    juce::StringArray dropped;
};
} // namespace

TEST(SxInputCloseComponent, DropOnABlockedTargetClosesItAndThenReachesTheTarget)
{
    TestWindow window;
    DropTarget target;
    window.root.addAndMakeVisible(target);
    target.setBounds(0, 0, 100, 100);
    TestAppHost host(window.root);

    juce::Component::SafePointer<juce::Component> closer = new SxInputCloseComponent("closer");
    window.root.addAndMakeVisible(closer.getComponent());
    closer->setBounds(150, 0, 250, 300);

    juce::ComponentPeer::DragInfo drop;
    drop.files = {"/tmp/photo.jpg"};
    // Over the target, which ends at x 100, and outside the closer, which starts at x 150.
    drop.position = {50, 50};
    window.peer().handleDragMove(drop);
    window.peer().handleDragDrop(drop);
    // Checked before any pumping, so the closing has to happen within handleDragDrop. The files
    // themselves arrive later through the message loop, hence the wait that follows.
    EXPECT_EQ(closer.getComponent(), nullptr) << "a drop needs no mouse release to close the pop-over";
    pumpUntil([&] { return !target.dropped.isEmpty(); });
    EXPECT_EQ(target.dropped, juce::StringArray{"/tmp/photo.jpg"});
}
