// The pop-over in a real window: how it closes, whom it tells, and where it opens.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxCallOutBox.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
class CallOutOwner : public SxControlChangedCallback
{
public:
    void controlChanged(juce::Component* control) override
    {
        told.add(control);
        if (deleteBox)
            box.reset();
    }
    juce::Array<juce::Component*> told;
    bool deleteBox = false;
    std::unique_ptr<SxCallOutBox> box;
};

class Content : public juce::Component
{
public:
    Content() { setSize(100, 80); }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    int ups = 0;
};

// A window with a host and a box pointing at a target in its middle.
struct BoxScene
{
    explicit BoxScene(juce::Rectangle<int> target = {180, 140, 40, 20}, bool verticalOnly = false)
        : window(400, 300), host(window.root)
    {
        window.root.addAndMakeVisible(holder);
        holder.setBounds(window.root.getLocalBounds());
        owner.box = std::make_unique<SxCallOutBox>(content, target, &holder, verticalOnly);
        owner.box->setOwner(&owner);
        host.showModalChild(*owner.box, 0);
    }
    ~BoxScene()
    {
        if (owner.box != nullptr && owner.box->isCurrentlyModal(false))
            owner.box->exitModalState(0);
    }

    TestWindow window;
    TestAppHost host;
    juce::Component holder;
    Content content;
    CallOutOwner owner;
};
} // namespace

TEST(SxCallOutBox, OpensVisibleAroundItsContentAndPointsAtTheTarget)
{
    BoxScene scene;
    auto& box = *scene.owner.box;
    EXPECT_TRUE(box.isShowing());
    EXPECT_EQ(box.getWidth(), 100 + 2 * SxCallOutBox::borderSize);
    EXPECT_EQ(box.getHeight(), 80 + 2 * SxCallOutBox::borderSize);
    EXPECT_EQ(scene.content.getPosition(), juce::Point<int>(20, 20));
    // Below the target: the arrow's tip touches the middle of the target's bottom edge.
    EXPECT_EQ(box.getY(), 160);
    const auto tip = box.getArrowTip() + box.getPosition().toFloat();
    EXPECT_FLOAT_EQ(tip.x, 200.0f);
    EXPECT_FLOAT_EQ(tip.y, 160.0f);
    EXPECT_EQ(scene.host.lastFlag, 0);
}

TEST(SxCallOutBox, EscapeReleaseOutsideAndHidingTheParentEachDismissOnceAndTellTheOwner)
{
    enum class Way
    {
        escape,
        releaseOutside,
        hideParent
    };
    for (auto way : {Way::escape, Way::releaseOutside, Way::hideParent})
    {
        SCOPED_TRACE((int)way);
        BoxScene scene;
        auto* box = scene.owner.box.get();
        if (way == Way::escape)
        {
            EXPECT_TRUE(box->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
            EXPECT_FALSE(box->keyPressed(juce::KeyPress('a')));
        }
        else if (way == Way::releaseOutside)
        {
            scene.window.press({10, 10});
            pump(30);
            EXPECT_TRUE(scene.owner.told.isEmpty()) << "the press alone closes nothing";
            scene.window.release({10, 10});
            pumpUntil([&] { return !scene.owner.told.isEmpty(); });
        }
        else
            scene.holder.setVisible(false);
        pump(30);

        ASSERT_EQ(scene.owner.told.size(), 1);
        EXPECT_EQ(scene.owner.told[0], box);
        EXPECT_TRUE(box->isDismissed());
        EXPECT_FALSE(box->isVisible());
        EXPECT_FALSE(box->isCurrentlyModal(false));
        EXPECT_EQ(scene.host.removals, 1);

        // A second dismissal repeats the removal but tells nobody.
        box->dismiss();
        EXPECT_EQ(scene.owner.told.size(), 1);
    }
}

TEST(SxCallOutBox, AReleaseInsideTheContentKeepsItOpen)
{
    BoxScene scene;
    const auto inContent =
        scene.content.getScreenPosition() - scene.window.root.getScreenPosition() + juce::Point<int>(10, 10);
    scene.window.click(inContent.toFloat());
    EXPECT_EQ(scene.content.ups, 1);
    EXPECT_TRUE(scene.owner.told.isEmpty());
    EXPECT_TRUE(scene.owner.box->isCurrentlyModal(false));
}

TEST(SxCallOutBox, TheOwnerMayDeleteTheBoxWhenTold)
{
    BoxScene scene;
    scene.owner.deleteBox = true;
    scene.window.click({10, 10});
    pumpUntil([&] { return scene.owner.box == nullptr; });
    EXPECT_EQ(scene.owner.box, nullptr);
    EXPECT_EQ(scene.owner.told.size(), 1);
    EXPECT_EQ(scene.content.getParentComponent(), nullptr) << "the content survives its box";
}

TEST(SxCallOutBox, AfterAQuitRequestEscapeLeavesItOpenAndTellsNobody)
{
    BoxScene scene;
    scene.host.quitRequested = true;
    scene.owner.box->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(scene.owner.told.isEmpty());
    EXPECT_TRUE(scene.owner.box->isVisible());
    EXPECT_TRUE(scene.owner.box->isCurrentlyModal(false));
    EXPECT_EQ(scene.host.removals, 0);
}

TEST(SxCallOutBox, VerticalOnlyNeverOpensBesideTheTarget)
{
    // A target at the right edge, vertically in the middle: free to choose, the box goes to its left.
    const juce::Rectangle<int> target(370, 130, 30, 40);
    {
        BoxScene scene(target, false);
        EXPECT_LE(scene.owner.box->getRight(), target.getX());
    }
    BoxScene scene(target, true);
    auto& box = *scene.owner.box;
    EXPECT_TRUE(box.getY() >= target.getBottom() || box.getBottom() <= target.getY());
    EXPECT_FALSE(box.getBounds().intersects(target));
    EXPECT_LE(box.getRight(), 400);

    // Near the bottom edge it opens above.
    BoxScene low({180, 270, 40, 20}, true);
    EXPECT_LE(low.owner.box->getBottom(), 270);
}

TEST(SxCallOutBox, TheArrowShowsWhereverTheTargetSits)
{
    // Targets in the corners and along the edges of a 400 x 300 window: the box must not slide so
    // far along a side that its arrow runs into a rounded corner and is left out.
    const juce::Rectangle<int> targets[] = {{0, 0, 40, 30},     {360, 0, 40, 30},   {0, 270, 40, 30},
                                            {360, 270, 40, 30}, {370, 130, 30, 40}, {0, 130, 30, 40},
                                            {180, 0, 40, 20},   {180, 280, 40, 20}, {180, 140, 40, 20}};
    for (const auto& target : targets)
    {
        BoxScene scene(target, false);
        auto& box = *scene.owner.box;
        const auto tip = box.getArrowTip();
        // The arrow's tip touches the target...
        const auto absolute = tip + box.getPosition().toFloat();
        EXPECT_LE(target.toFloat().expanded(1.0f).getConstrainedPoint(absolute).getDistanceFrom(absolute), 0.0f)
            << target.toString();
        // ...and the outline reaches it: a point just inside the tip lies in the arrow, outside the
        // rounded body.
        juce::Point<float> inward(0.0f, 0.0f);
        if (tip.y < 1.0f)
            inward = {0.0f, 3.0f};
        else if (tip.y > (float)box.getHeight() - 1.0f)
            inward = {0.0f, -3.0f};
        else if (tip.x < 1.0f)
            inward = {3.0f, 0.0f};
        else
            inward = {-3.0f, 0.0f};
        const auto inside = (tip + inward).toInt();
        EXPECT_TRUE(box.hitTest(inside.x, inside.y)) << target.toString() << " tip " << tip.toString();
        EXPECT_FALSE(box.getBounds().intersects(target)) << target.toString();
    }
}
