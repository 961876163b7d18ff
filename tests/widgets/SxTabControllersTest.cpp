// Tab pages and their strip: page switching by clicks in a real window, the remembered tab, the
// owner told once, the self-deleting name bubble, tab ownership; and the tool strip.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxInterfaceArt.h"
#include "widgets/SxTabControllers.h"
#include "widgets/SxToolTabController.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
class FakeLayer : public SxKitLayer
{
public:
    void setRememberedTab(int index) override { remembered.add(index); }
    juce::Array<SxKitTool*> getLayerTools() override { return tools; }
    SxKitTool* getLayerCurrentTool() override { return current; }

    juce::Array<int> remembered;
    juce::Array<SxKitTool*> tools;
    SxKitTool* current = nullptr;
};

// Keeps page-shown calls in order and with repeats, so a page announced twice appears as two
// entries.
class PageLog : public SxMainTabComponentCallback
{
public:
    void tabPageShown(SxMainTabComponent* page) override { shown.add(page); }
    juce::Array<SxMainTabComponent*> shown;
};

// Looks at direct children only: a bubble's picture is added straight to the application
// component, so images nested inside the strip or the pages are not counted.
int bubblesIn(juce::Component& app)
{
    int count = 0;
    for (auto* child : app.getChildren())
        if (dynamic_cast<SxImageComponent*>(child) != nullptr)
            ++count;
    return count;
}

// JUCE returns null from getChildComponent(0) when there are no children, so a picture without a
// label is passed over and the search goes on.
SxLabel* bubbleLabel(juce::Component& app)
{
    for (auto* child : app.getChildren())
        if (auto* bubble = dynamic_cast<SxImageComponent*>(child))
            if (auto* label = dynamic_cast<SxLabel*>(bubble->getChildComponent(0)))
                return label;
    return nullptr;
}

// The shell's arrangement: a strip of tabs above the pages of one layer, linked both ways.
struct TabScene
{
    // Builds the whole arrangement and ends with page 0 shown, so a test can click at once. The
    // names array has four entries, so pageCount must not exceed 4.
    explicit TabScene(int pageCount = 3)
    {
        window.root.addAndMakeVisible(strip);
        strip.setBounds(0, 40, 256, 40);
        window.root.addAndMakeVisible(pages);
        pages.setBounds(0, 80, 256, 300);
        // Both links are needed: the pages fill the strip with their tabs, and the strip passes
        // clicks back to its owner. AStripWithoutOwnerIgnoresClicks shows what happens when the
        // second one is missing.
        pages.setTabStrip(&strip);
        strip.setOwner(&pages);
        pages.setTabIndexTarget(&layer);

        const char* names[] = {"Style", "Paper", "Color", "Signature"};
        for (int i = 0; i < pageCount; ++i)
        {
            auto page = std::make_unique<SxMainTabComponent>(false, true);
            page->setTabImages(getInterfaceArt("icon_tab_brush"), getInterfaceArt("icon_tab_brush-down"),
                               getInterfaceArt("icon_tab_brush-down"));
            // Named after setTabImages because that call replaces the page's tab button; the
            // caption then goes to the button that ends up in the strip.
            page->setName(names[i]);
            // Set before layoutTabs, so that the showing of the first page is already logged.
            page->setOwnerCallback(&log);
            // The scene owns the pages; the controller is only given raw pointers to them.
            owned.push_back(std::move(page));
        }
        pages.clearPages();
        for (auto& page : owned)
            pages.addPage(page.get());
        pages.layoutTabs();
    }

    // Members are destroyed in reverse order, so the pages in owned would go before the controller
    // that points at them. Clearing the controller first avoids that, and waiting for the bubbles
    // here keeps the window and host alive until the pictures have left the root.
    ~TabScene()
    {
        pages.clearPages();
        // The name bubble deletes itself; let it finish.
        pumpUntil([&] { return bubblesIn(window.root) == 0; }, 10000);
    }

    // No range check: the index must be below the scene's page count.
    SxTabSegmentButton& tab(int index) { return *strip.mTabs[index]; }
    // A tab's bounds are relative to the holder, so the holder's position is added to get strip
    // coordinates, which getLocalArea then turns into root coordinates. With three tabs, tab 1 is
    // at (45, 8) in a holder at x 71, so (116, 8) in the strip and (116, 48) in the root; its
    // centre is (128, 60).
    juce::Point<float> tabCentre(int index)
    {
        return window.root.getLocalArea(&strip, tab(index).getBoundsInParent() + strip.getTabHolder()->getPosition())
            .getCentre()
            .toFloat();
    }

    // The declaration order matters: the host is built from window.root, so the window must come
    // first and be destroyed last.
    TestWindow window{400, 400};
    TestAppHost host{window.root};
    SxTabSegmentController strip;
    SxMainTabController pages;
    FakeLayer layer;
    PageLog log;
    std::vector<std::unique_ptr<SxMainTabComponent>> owned;
};
} // namespace

TEST(SxTabControllers, LayingOutTheTabsShowsTheFirstPageWithoutRememberingIt)
{
    TabScene scene;
    EXPECT_EQ(scene.pages.mCurrentIndex, 0);
    EXPECT_EQ(scene.owned[0]->getAlpha(), 1.0f);
    EXPECT_EQ(scene.owned[1]->getAlpha(), 0.0f);
    EXPECT_EQ(scene.owned[2]->getAlpha(), 0.0f);
    // A page that is not shown differs only in its alpha; it is still laid out at full size.
    EXPECT_EQ(scene.owned[1]->getBounds(), scene.pages.getLocalBounds());
    // The first layout tells the owner about page 0 but writes no index to the layer; only the
    // later selections do both.
    EXPECT_TRUE(scene.layer.remembered.isEmpty());
    EXPECT_EQ(scene.log.shown, juce::Array<SxMainTabComponent*>({scene.owned[0].get()}));
    EXPECT_EQ(scene.strip.getSelectedTab(), &scene.tab(0));

    // Three 24-pixel tabs 14 apart, centred: the holder is 3 * 14 + 3 * 24 = 114 wide.
    ASSERT_NE(scene.strip.getTabHolder(), nullptr);
    // The strip is 256 wide, so its middle is 128 and the holder runs from 71 to 185.
    EXPECT_EQ(scene.strip.getTabHolder()->getBounds(), juce::Rectangle<int>(128 - 57, 0, 114, 40));
    EXPECT_TRUE(scene.strip.getTabHolder()->isVisible());
    for (int i = 0; i < 3; ++i)
    {
        // The tab's component name is its index as text, while the caption the user sees comes
        // from the page's title.
        EXPECT_EQ(scene.tab(i).getName(), juce::String(i));
        // Each tab has half a gap, 7 pixels, on both sides, which gives a step of 24 + 14 = 38 and
        // x positions 7, 45 and 83; the last tab ends at 107, and 7 more make 114. Vertically (40
        // - 24) / 2 = 8.
        EXPECT_EQ(scene.tab(i).getBounds(), juce::Rectangle<int>(7 + i * 38, 8, 24, 24));
        EXPECT_EQ(scene.tab(i).mCaption, scene.owned[(size_t)i]->mTitle);
    }
}

TEST(SxTabControllers, ClickingATabShowsItsPageRemembersItAndTellsTheOwnerOnce)
{
    TabScene scene;
    // Drops the entry that the layout made for page 0, leaving only what the click causes.
    scene.log.shown.clear();

    scene.window.click(scene.tabCentre(2));
    EXPECT_EQ(scene.pages.mCurrentIndex, 2);
    EXPECT_EQ(scene.owned[2]->getAlpha(), 1.0f);
    EXPECT_EQ(scene.owned[0]->getAlpha(), 0.0f);
    EXPECT_EQ(scene.layer.remembered, juce::Array<int>({2}));
    EXPECT_EQ(scene.log.shown, juce::Array<SxMainTabComponent*>({scene.owned[2].get()}));
    EXPECT_EQ(scene.strip.getSelectedTab(), &scene.tab(2));
    EXPECT_TRUE(scene.tab(2).getNormalImage().isValid());

    // The selected tab lets clicks through: clicking it again changes nothing.
    scene.window.click(scene.tabCentre(2));
    // Both lists must keep the single entry from the first click; a second entry would mean that
    // the click had reached the tab again.
    EXPECT_EQ(scene.layer.remembered.size(), 1);
    EXPECT_EQ(scene.log.shown.size(), 1);

    // Selecting the shown page in code does nothing and tells nobody.
    scene.pages.selectPage(2, true);
    EXPECT_EQ(scene.log.shown.size(), 1);
    scene.pages.selectPageComponent(scene.owned[2].get());
    EXPECT_EQ(scene.log.shown.size(), 1);
    // Selecting by pointer a page that is not shown has the same effect as a click: the index
    // changes and the layer receives it, so the remembered list is now 2, 1.
    scene.pages.selectPageComponent(scene.owned[1].get());
    EXPECT_EQ(scene.pages.mCurrentIndex, 1);
    EXPECT_EQ(scene.layer.remembered.getLast(), 1);

    // Out of range: nothing.
    scene.strip.selectTab(7, true, true);
    // Valid indices are 0 to 2, so these calls try both ends, through the strip and through the
    // pages. The page index and the selected tab must stay in step at 1.
    scene.pages.selectPage(-1, true);
    scene.pages.selectPage(9, true);
    EXPECT_EQ(scene.pages.mCurrentIndex, 1);
    EXPECT_EQ(scene.strip.getSelectedTab(), &scene.tab(1));
}

TEST(SxTabControllers, TheNameBubbleShowsTheCaptionAndIsDeletedWhenDone)
{
    TabScene scene;
    auto& app = scene.window.root;
    // Taken before the first click. Comparing the total number of children catches a leftover of
    // any type, where bubblesIn would see only pictures.
    const int childrenBefore = app.getNumChildComponents();

    scene.window.press(scene.tabCentre(1));
    scene.window.release(scene.tabCentre(1));
    // It fades in over 300 ms, stays a second, fades over 300 ms and goes, with its picture.
    auto* nameBubble = scene.strip.getLatestNameBubble();
    ASSERT_NE(nameBubble, nullptr);
    // The hide timer covers the fade-in and the full second of rest, so the fade-out starts 1300
    // ms after showing and the picture is due to go at about 1600 ms.
    EXPECT_EQ(nameBubble->getTimerInterval(SxTabTextAnimationComponent::hideTimerId), 300 + 1000);
    ASSERT_EQ(bubblesIn(app), 1);
    auto* label = bubbleLabel(app);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getName(), "SxTabControllerMessageLabel");
    EXPECT_EQ(label->getText(), "Paper");

    // Above the clicked tab, centred on it.
    auto* bubble = label->getParentComponent();
    const auto tabArea = app.getLocalArea(&scene.tab(1), scene.tab(1).getLocalBounds());
    EXPECT_EQ(bubble->getWidth(), label->getTextWidth() + 30);
    // The tab's top is at 48 in the root, the strip's 40 plus 8, so the bubble's bottom is at 48 -
    // 5 - 4 = 39.
    EXPECT_EQ(bubble->getBottom(), tabArea.getY() - 5 - 4);
    // Centring in whole pixels can be off by one when the two widths are not both even or both
    // odd, hence the tolerance of 1.
    EXPECT_LE(std::abs(bubble->getBounds().getCentreX() - tabArea.getCentreX()), 1);
    // Proves that the bubble really becomes visible before it goes. After the next wait the
    // picture and its label are deleted, so neither pointer may be used again.
    ASSERT_TRUE(pumpUntil([&] { return bubble->getAlpha() > 0.5f; }));

    ASSERT_TRUE(pumpUntil([&] { return bubblesIn(app) == 0; }, 10000));
    // The result is ignored on purpose: if the wait runs out, the check that follows fails and
    // prints the actual count.
    pumpUntil([&] { return app.getNumChildComponents() == childrenBefore; }, 10000);
    EXPECT_EQ(app.getNumChildComponents(), childrenBefore) << "nothing is left in the application component";

    // Every click makes one bubble and every bubble goes.
    scene.window.click(scene.tabCentre(0));
    scene.window.click(scene.tabCentre(2));
    // The second click does not replace the first bubble; both pictures are alive at once and each
    // runs out on its own timers.
    EXPECT_EQ(bubblesIn(app), 2);
    ASSERT_TRUE(pumpUntil([&] { return bubblesIn(app) == 0; }, 10000));
    pumpUntil([&] { return app.getNumChildComponents() == childrenBefore; }, 10000);
    EXPECT_EQ(app.getNumChildComponents(), childrenBefore);
}

// Targets 10 pixels wide at both edges of a 300 pixel root: a bubble wider than its target and
// centred on it would stick out, so it has to be pushed back to x 0 on the left and to a right
// edge of 300.
TEST(SxTabControllers, TheBubbleStaysInsideTheApplicationsWidth)
{
    TestWindow window(300, 200);
    TestAppHost host(window.root);
    juce::Component left, right;
    window.root.addAndMakeVisible(left);
    window.root.addAndMakeVisible(right);
    left.setBounds(0, 100, 10, 10);
    right.setBounds(290, 100, 10, 10);

    // Here the test owns the animation objects, so they outlive their pictures and isFinished can
    // still be asked at the end.
    std::vector<std::unique_ptr<SxTabTextAnimationComponent>> bubbles;
    for (auto* target : {&left, &right})
    {
        bubbles.push_back(std::make_unique<SxTabTextAnimationComponent>());
        auto* bubble = bubbles.back().get();
        bubble->setText("A longer tab name");
        // The bubble's width follows its text, so the text is set before the position is worked
        // out.
        bubble->positionAbove(target, -5);
        auto* picture = bubble->mBubble.getComponent();
        ASSERT_NE(picture, nullptr);
        if (target == &left)
            EXPECT_EQ(picture->getX(), 0);
        else
            EXPECT_EQ(picture->getRight(), 300);
        // The target's top is 100, so the bottom is 100 - 5 - 4 = 91, as in the click test, and
        // with a height of 20 the top is 71.
        EXPECT_EQ(picture->getY(), 100 - 5 - 20 - 4);
        bubble->show(10);
    }
    ASSERT_TRUE(pumpUntil([&] { return bubblesIn(window.root) == 0; }, 10000));
    for (auto& bubble : bubbles)
        EXPECT_TRUE(bubble->isFinished());

    // A bubble deleted before its timers fire takes its picture with it.
    auto early = std::make_unique<SxTabTextAnimationComponent>();
    // No messages are pumped between show and reset, so no timer can fire and the destructor alone
    // has to remove the picture.
    early->show(1000);
    EXPECT_EQ(bubblesIn(window.root), 1);
    early.reset();
    EXPECT_EQ(bubblesIn(window.root), 0);
}

TEST(SxTabControllers, OneTabShowsNoRowAndNoHighlight)
{
    TabScene scene(1);
    ASSERT_NE(scene.strip.getTabHolder(), nullptr);
    EXPECT_FALSE(scene.strip.getTabHolder()->isVisible());
    EXPECT_EQ(scene.owned[0]->getAlpha(), 1.0f);

    // Created cleared, so an alpha of 0 afterwards means that nothing was painted there.
    juce::Image image(juce::Image::ARGB, 256, 40, true);
    {
        juce::Graphics g(image);
        // Paints the children as well, so the holder is shown to be hidden and not merely without
        // a highlight.
        scene.strip.paintEntireComponent(g, true);
    }
    for (int x = 0; x < 256; x += 5)
        EXPECT_EQ(image.getPixelAt(x, 20).getAlpha(), 0) << x;

    // Two tabs: the highlight lies behind the selected one, half a gap wider on each side.
    TabScene two(2);
    juce::Image highlighted(juce::Image::ARGB, 256, 40, true);
    {
        juce::Graphics g(highlighted);
        // Calls paint alone, so no tab image is drawn over the highlight whose pixels are read
        // below.
        two.strip.paint(g);
    }
    // Two tabs make a holder of 2 * 38 = 76, placed at 128 - 38 = 90. Tab 0 is 7 inside it, so
    // left is 90 and the highlight covers x 90 to 127; pixel 89 must still be empty.
    const int left = two.strip.getTabHolder()->getX() + two.tab(0).getX() - 7;
    EXPECT_EQ(highlighted.getPixelAt(left, 2), juce::Colour(52, 52, 52));
    EXPECT_EQ(highlighted.getPixelAt(left - 1, 2).getAlpha(), 0);
    EXPECT_EQ(highlighted.getPixelAt(left + 24 + 14 - 1, 2), juce::Colour(52, 52, 52));
}

TEST(SxTabControllers, AStripWithoutOwnerIgnoresClicks)
{
    TabScene scene;
    // The owner is removed only after the layout, so the tabs are still in place and the click
    // lands on a real one.
    scene.strip.setOwner(nullptr);
    scene.window.click(scene.tabCentre(1));
    EXPECT_EQ(scene.strip.getSelectedTab(), &scene.tab(0));
    EXPECT_EQ(bubblesIn(scene.window.root), 0);
}

// In JUCE a component with an alpha of 0 still takes mouse clicks, so transparency alone would
// leave the button covered; the pages that are not shown must also let the mouse through.
TEST(SxTabControllers, TheShownPageTakesClicksThroughTransparentPagesAboveIt)
{
    TabScene scene;
    int clicks = 0;
    auto* button = new juce::TextButton("firstPageButton");
    button->onClick = [&] { ++clicks; };
    scene.owned[0]->addAndMakeVisible(button);
    button->setBounds(20, 20, 100, 30);

    // Page 0 is shown; pages 1 and 2 lie above it, transparent.
    scene.window.click(scene.window.root.getLocalArea(button, button->getLocalBounds()).getCentre().toFloat());
    EXPECT_EQ(clicks, 1);
}

TEST(SxTabControllers, TabButtonsAreDeletedByTheirStripOrElseByTheirPage)
{
    auto page = std::make_unique<SxMainTabComponent>(true, true);
    EXPECT_EQ(page->getTabButton()->getName(), "SxHomeTabButton");
    EXPECT_EQ(page->getTabButton()->getWidth(), 24);
    // A SafePointer becomes null when its component is deleted, which lets the test watch a button
    // it does not own.
    juce::Component::SafePointer<SxTabSegmentButton> home(page->getTabButton());
    page->setTabImages(getInterfaceArt("icon_tab_adjust"), getInterfaceArt("icon_tab_adjust_active"),
                       getInterfaceArt("icon_tab_adjust_active"));
    EXPECT_EQ(home.getComponent(), nullptr) << "a replaced tab no strip holds is deleted";
    EXPECT_TRUE(page->mTitle.isEmpty());
    juce::Component::SafePointer<SxTabSegmentButton> adjust(page->getTabButton());
    page.reset();
    EXPECT_EQ(adjust.getComponent(), nullptr) << "the page deletes a tab no strip holds";

    // Held by a strip: the strip deletes it, also after the page has gone; the page still names it.
    SxTabSegmentController strip;
    auto held = std::make_unique<SxMainTabComponent>(true, true);
    juce::Component::SafePointer<SxTabSegmentButton> tab(held->getTabButton());
    // releaseTabButton hands ownership to the strip. A second call returns null, so the same
    // button cannot be given to two owners.
    strip.addTab(held->releaseTabButton());
    EXPECT_EQ(held->releaseTabButton(), nullptr) << "handed over once";
    // The page gives up ownership but keeps its link to the button, so a new name still reaches
    // the caption.
    held->setName("Renamed");
    EXPECT_EQ(tab->mCaption, "Renamed");
    // The page must not delete a button it has handed over; only clearTabs ends its life.
    held.reset();
    EXPECT_NE(tab.getComponent(), nullptr);
    strip.clearTabs();
    EXPECT_EQ(tab.getComponent(), nullptr);
}

//==============================================================================
namespace
{
// The button and panel are plain members, so the strip may attach and detach them but must never
// delete them.
class FakeTool : public SxKitTool
{
public:
    explicit FakeTool(const juce::String& name) : button(name), panel(name + "Panel") {}
    juce::Component& getToolButton() override { return button; }
    void setToolCallback(SxToolCallback* newCallback) override { callback = newCallback; }
    juce::Component* getToolPanel() override { return &panel; }
    bool isActive() const override { return active; }

    juce::TextButton button;
    SxComponent panel;
    SxToolCallback* callback = nullptr;
    // Stays false throughout: the tests call toolActiveChanged on the strip directly, which does
    // not touch this flag. That is why the remembered tool counts as inactive in the last rebuild
    // of the placement test.
    bool active = false;
};

class ToolHost : public TestAppHost
{
public:
    using TestAppHost::TestAppHost;
    juce::Array<SxKitTool*> getAppTools() override { return tools; }
    SxKitTool* getDefaultTool() override { return tools.isEmpty() ? nullptr : tools.getFirst(); }
    // Records the calls in order, so a tool activated twice would be noticed.
    void setActiveTool(SxKitTool* tool) override { activated.add(tool); }

    juce::Array<SxKitTool*> tools;
    juce::Array<SxKitTool*> activated;
};

class FakeLayers : public SxKitLayerManager
{
public:
    int getSelectedLayerCount() override { return count; }
    // Also returns the layer when two are selected, so the empty-strip test passes only if the
    // strip looks at the count and does not wait for a null layer.
    SxKitLayer* getSelectedKitLayer() override { return count > 0 ? &layer : nullptr; }
    int count = 1;
    FakeLayer layer;
};
} // namespace

TEST(SxToolTabController, WithoutToolsTheStripStaysEmpty)
{
    juce::Component app;
    ToolHost host(app);
    FakeLayers layers;
    layers.count = 2; // no single selection: the layer's tools do not count
    FakeTool layerTool("layerTool");
    layers.layer.tools.add(&layerTool);
    SxToolTabController strip(&layers);
    strip.setSize(400, 30);
    strip.rebuildTools(true, true);
    // Not even a divider or an empty panel may be added when there are no tools.
    EXPECT_EQ(strip.getNumChildComponents(), 0);
    EXPECT_TRUE(host.activated.isEmpty());
}

TEST(SxToolTabController, PlacesAppAndLayerToolsThenTheDividerAndTheCurrentToolsPanel)
{
    juce::Component app;
    ToolHost host(app);
    FakeTool pan("panTool"), zoom("zoomTool"), brush("brushTool"), eraser("eraserTool");
    host.tools = {&pan, &zoom};
    FakeLayers layers;
    layers.layer.tools = {&brush, &eraser};

    {
        // The inner scope destroys the strip before the tools, so the checks after it can see what
        // the strip left behind.
        SxToolTabController strip(&layers);
        strip.setSize(500, 30);
        strip.rebuildTools(true, true);

        // The step is 39: a 24 pixel button and 15 to the next. Four tools end at 4 * 39 = 156,
        // from which the panel's x is counted: 156 + 3 + 20 = 179.
        const int xs[] = {0, 39, 78, 117};
        FakeTool* tools[] = {&pan, &zoom, &brush, &eraser};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(tools[i]->button.getParentComponent(), &strip);
            EXPECT_EQ(tools[i]->button.getBounds(), juce::Rectangle<int>(xs[i], 3, 24, 24));
            EXPECT_EQ(tools[i]->callback, &strip);
        }
        ASSERT_NE(strip.getToolPanel(), nullptr);
        EXPECT_EQ(strip.getToolPanel()->getName(), "toolInsideUIComponent");
        EXPECT_EQ(strip.getToolPanel()->getX(), 156 + 3 + 20);
        EXPECT_EQ(strip.getCurrentTool(), &pan) << "the application's default tool";
        EXPECT_EQ(host.activated, juce::Array<SxKitTool*>({&pan}));
        EXPECT_EQ(pan.panel.getParentComponent(), strip.getToolPanel());

        // Switching a tool on shows its panel; an application tool becomes the remembered tool.
        strip.toolActiveChanged(&brush, true);
        // A layer tool gets its panel shown in place of the previous one, but pan stays the
        // current tool; zoom, an application tool, does replace it.
        EXPECT_EQ(brush.panel.getParentComponent(), strip.getToolPanel());
        EXPECT_EQ(pan.panel.getParentComponent(), nullptr);
        EXPECT_EQ(strip.getCurrentTool(), &pan);
        strip.toolActiveChanged(&zoom, true);
        EXPECT_EQ(strip.getCurrentTool(), &zoom);
        strip.toolActiveChanged(&zoom, false);
        EXPECT_EQ(strip.getToolPanel()->getNumChildComponents(), 0);

        // The layer's current tool wins over a remembered tool that is not active.
        layers.layer.current = &eraser;
        // At this point zoom is remembered but reports itself inactive, so the layer's eraser is
        // chosen.
        strip.rebuildTools(false, false);
        EXPECT_EQ(strip.getCurrentTool(), &eraser);
        EXPECT_EQ(brush.button.getParentComponent(), nullptr) << "layer tools left out";
        EXPECT_FALSE(strip.getToolPanel()->isVisible());
    }
    // The strip has gone; the tools' buttons and panels are their own.
    EXPECT_EQ(pan.button.getParentComponent(), nullptr);
    EXPECT_EQ(eraser.panel.getParentComponent(), nullptr);
    // The strip withdraws its callback when it goes; otherwise the tool would keep a pointer to a
    // deleted strip.
    EXPECT_EQ(pan.callback, nullptr);
}

TEST(SxToolTabController, ADisabledStripIsCovered)
{
    juce::Component app;
    ToolHost host(app);
    FakeTool pan("panTool");
    host.tools = {&pan};
    // A null layer manager is allowed: the strip then has only the application's tools.
    SxToolTabController strip(nullptr);
    strip.setSize(300, 30);
    strip.rebuildTools(true, true);

    strip.setEnabled(false);
    ASSERT_NE(strip.getBlockingComponent(), nullptr);
    EXPECT_EQ(strip.getBlockingComponent()->getName(), "blockingComponent");
    EXPECT_EQ(strip.getBlockingComponent()->getBounds(), strip.getLocalBounds());
    EXPECT_FALSE(strip.isEnabled());

    strip.rebuildTools(true, true);
    EXPECT_EQ(strip.getBlockingComponent()->getParentComponent(), &strip) << "still covered after a rebuild";
    // The last child is the topmost in JUCE. A rebuild adds the tool buttons again, so the cover
    // must be back above them to keep blocking the mouse.
    EXPECT_EQ(strip.getIndexOfChildComponent(strip.getBlockingComponent()), strip.getNumChildComponents() - 1);

    strip.setEnabled(true);
    // Enabling removes the cover altogether instead of hiding it.
    EXPECT_EQ(strip.getBlockingComponent(), nullptr);
    EXPECT_TRUE(strip.isEnabled());
}
