// The layer fun-item tool: items gathered from the layers that own them, selection through the
// layer panel (click, Ctrl-click, rubber band), single and group moves with the Shift axis lock,
// corner and edge drags with their limits, the item buttons, nudging with its delayed commit, the
// Delete key, and the overlay of a single item and of a group (a golden picture).
#include "layers/SxLayerFunStuffPlacementTool.h"
#include "layers/LayerSelectionPanel.h"
#include "tests/canvas/FunItemTestSupport.h"
#include "tests/layers/LayerTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace funitem_test;

namespace
{
/** A layer that owns fun items and records what the tool tells it. */
class FunLayer : public CountingLayer, public ItemOwner
{
public:
    juce::String getClassName() const override { return "FunLayer"; }
    Layer* createInstance() const override { return new FunLayer(); }
};

/** The layer panel: selects by the layers' flags, records removals and controls. */
struct TestPanel : LayerSelectionPanel
{
    explicit TestPanel(LayerManager& stack) : manager(stack) {}

    void selectLayer(Layer* layer, bool toggle) override
    {
        if (layer == nullptr)
        {
            for (auto* each : manager.getLayers())
                each->selected = false;
            return;
        }
        if (toggle)
            layer->selected = !layer->selected;
        else
        {
            for (auto* each : manager.getLayers())
                each->selected = false;
            layer->selected = true;
        }
    }
    void removeLayer(Layer* layer) override { removed.add(layer); }
    void controlChanged(juce::Component* control) override { controls.add(control->getComponentID()); }

    LayerManager& manager;
    juce::Array<Layer*> removed;
    juce::StringArray controls;
};

/** A 400 x 300 view at zoom 1 over a 300 x 200 picture; a stack of the image layer and three fun
    layers, one item each. */
struct LayerToolFixture
{
    LayerToolFixture() : window(400, 300), host(window.root), panel(manager), tool("layerFunTool", {}, {}, {})
    {
        view = std::make_unique<GenericAppDocument>();
        host.view = view.get();
        host.documentView = view.get();
        window.root.addAndMakeVisible(view.get());
        view->setBounds(0, 0, 400, 300);
        host.source = picture.get();
        view->setDisplayImage(picture.get());
        view->zoom = 1.0f;
        view->offsetX = view->offsetY = 0.0f;

        manager.appendLayer(new StaticImageLayer());
        for (int i = 0; i < 3; ++i)
        {
            auto* layer = new FunLayer();
            manager.appendLayer(layer);
            layers.add(layer);
        }
        // Centres (60, 60), (160, 60), (160, 140); sizes 80 x 60, 120 x 80, 60 x 60.
        a = layers[0]->addCounting(60, 60, 80, 60);
        b = layers[1]->addCounting(160, 60, 120, 80);
        c = layers[2]->addCounting(160, 140, 60, 60);
        tool.layerManager = &manager;
        tool.layerController = &panel;
        mouse = std::make_unique<Mouse>(*view);
    }
    ~LayerToolFixture()
    {
        view->activateTool(nullptr);
        view.reset();
    }

    void activate() { view->activateTool(&tool); }
    void select(std::initializer_list<FunLayer*> selected)
    {
        for (auto* layer : layers)
            layer->selected = false;
        for (auto* layer : selected)
            layer->selected = true;
        tool.layerChanged();
    }
    void click(juce::Point<float> at)
    {
        mouse->down(at);
        mouse->up(at);
    }
    void dragFromTo(juce::Point<float> from, juce::Point<float> to)
    {
        mouse->down(from);
        mouse->drag(to);
        mouse->up(to);
    }

    widgets_test::TestWindow window;
    FunHost host;
    std::unique_ptr<GenericAppDocument> view;
    ImageRef picture = canvas_test::makePicture(300, 200);
    LayerManager manager;
    TestPanel panel;
    juce::Array<FunLayer*> layers;
    CountingItem *a = nullptr, *b = nullptr, *c = nullptr;
    SxLayerFunStuffPlacementTool tool;
    std::unique_ptr<Mouse> mouse;
};

const juce::KeyPress rightArrow(juce::KeyPress::rightKey);
} // namespace

TEST(LayerFunStuffPlacementTool, ItemsComeFromTheLayersThroughThePanel)
{
    LayerToolFixture f;
    EXPECT_EQ(f.tool.getAllItems(), (juce::Array<SxFunItem*>{f.a, f.b, f.c}));
    EXPECT_EQ(f.tool.findItemLayer(f.b), f.layers[1]);
    EXPECT_EQ(f.tool.findItemCallback(f.c), static_cast<SxFunStuffPlacementToolCallback*>(f.layers[2]));
    EXPECT_FALSE(f.tool.isItemLayerSelected(f.a));
    f.select({f.layers[1]});
    EXPECT_EQ(f.tool.getSelectedItems(), juce::Array<SxFunItem*>{f.b});
    const SxRect u = f.tool.unionBounds({f.a, f.c});
    EXPECT_FLOAT_EQ(u.left, 20);
    EXPECT_FLOAT_EQ(u.bottom, 169) << "boxes hold whole pixels";
    EXPECT_FLOAT_EQ(f.tool.unionBounds({}).right, 0);

    // Without a layer panel the tool sees, draws and edits nothing.
    f.tool.layerController = nullptr;
    EXPECT_TRUE(f.tool.getAllItems().isEmpty());
    EXPECT_EQ(f.tool.findItemLayer(f.b), nullptr);
    f.activate();
    f.dragFromTo({160, 60}, {200, 90});
    EXPECT_FLOAT_EQ(f.b->centreX, 160);
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    juce::Graphics g(canvas);
    f.tool.paintOverlay(g, 0, 0, 299, 199);
    EXPECT_EQ(canvas.getPixelAt(20, 30).getAlpha(), 0);
}

TEST(LayerFunStuffPlacementTool, ClickCtrlClickAndRubberBandSelectLayers)
{
    LayerToolFixture f;
    f.activate();
    f.click({160, 60});
    EXPECT_TRUE(f.layers[1]->selected);
    EXPECT_FALSE(f.layers[0]->selected || f.layers[2]->selected);
    EXPECT_FLOAT_EQ(f.b->centreX, 160) << "the selecting press does not move";

    f.mouse->keys = juce::ModifierKeys::commandModifier;
    f.click({60, 60});
    EXPECT_TRUE(f.layers[0]->selected && f.layers[1]->selected);
    EXPECT_FLOAT_EQ(f.tool.layerGroupBox.width, 200) << "the group box encloses both";
    EXPECT_FLOAT_EQ(f.tool.layerGroupBox.centreX, 119.5f);
    f.click({60, 60});
    EXPECT_FALSE(f.layers[0]->selected) << "Ctrl-click on a selected item takes its layer out";
    f.mouse->keys = 0;

    // A press on an empty spot starts a band; its release selects exactly the touched items.
    f.mouse->down({290, 190});
    EXPECT_EQ(f.tool.getDragMode(), SxDragRubberBand);
    f.mouse->drag({150, 130});
    f.mouse->up({150, 130});
    EXPECT_FALSE(f.layers[0]->selected);
    EXPECT_FALSE(f.layers[1]->selected);
    EXPECT_TRUE(f.layers[2]->selected);
    EXPECT_EQ(f.tool.getDragMode(), SxDragIdle);

    // A band with Ctrl adds to the selection.
    f.mouse->keys = juce::ModifierKeys::commandModifier;
    f.mouse->down({10, 10});
    f.mouse->drag({30, 40});
    f.mouse->up({30, 40});
    EXPECT_TRUE(f.layers[0]->selected && f.layers[2]->selected);

    // An invisible layer's items are not picked by a click.
    f.mouse->keys = 0;
    f.select({});
    f.layers[1]->visible = false;
    f.tool.rubberBandEnabled = false;
    f.click({160, 60});
    EXPECT_FALSE(f.layers[1]->selected);
}

TEST(LayerFunStuffPlacementTool, MovesWithTheShiftAxisLock)
{
    LayerToolFixture f;
    f.select({f.layers[1]});
    f.activate();
    // Pressed away from the close button, which sits 34 pixels into the item below its top edge.
    f.mouse->keys = juce::ModifierKeys::shiftModifier;
    f.mouse->down({130, 75});
    EXPECT_EQ(f.tool.getDragMode(), SxDragMove);
    f.mouse->drag({135, 77});
    EXPECT_EQ(f.tool.layerAxisLock, 0) << "undecided below 10 pixels";
    f.mouse->drag({142, 78});
    EXPECT_EQ(f.tool.layerAxisLock, 1);
    EXPECT_FLOAT_EQ(f.b->centreY, 60);
    EXPECT_FLOAT_EQ(f.b->centreX, 172);
    f.mouse->drag({150, 115});
    EXPECT_FLOAT_EQ(f.b->centreY, 60) << "locked for the whole drag";
    EXPECT_FLOAT_EQ(f.b->centreX, 180);
    f.mouse->up({150, 115});
    EXPECT_EQ(f.layers[1]->finishedChanges(), 1);
    EXPECT_FLOAT_EQ(f.layers[1]->changes.back().before.centreX, 160);
    EXPECT_EQ(f.host.undoSnapshots, 1);

    // A click without a move is a click on the item, not a commit.
    f.mouse->keys = 0;
    f.click({150, 75});
    EXPECT_EQ(f.b->clicks, 1);
    EXPECT_EQ(f.layers[1]->finishedChanges(), 1);

    // Two items move together, and their group box with them.
    f.select({f.layers[0], f.layers[2]});
    f.dragFromTo({60, 60}, {70, 75});
    EXPECT_FLOAT_EQ(f.a->centreX, 70);
    EXPECT_FLOAT_EQ(f.c->centreY, 155);
    EXPECT_FLOAT_EQ(f.tool.layerGroupBox.centreX, 114.5f);
    EXPECT_EQ(f.layers[0]->finishedChanges(), 1);
    EXPECT_EQ(f.layers[2]->finishedChanges(), 1);
    EXPECT_FLOAT_EQ(f.layers[2]->changes.back().before.centreY, 140) << "each against its own press copy";
}

TEST(LayerFunStuffPlacementTool, CornerAndEdgeDrags)
{
    LayerToolFixture f;
    f.select({f.layers[1]}); // b: corners (100, 20) (220, 20) (100, 100) (220, 100)
    f.activate();
    // Shift on a corner only turns.
    f.mouse->keys = juce::ModifierKeys::shiftModifier;
    f.mouse->down({220, 100});
    EXPECT_EQ(f.tool.getDragMode(), SxDragCorner3);
    f.mouse->drag({160, 160});
    EXPECT_NEAR(f.b->orientation, -std::atan2(60.0, 40.0), 0.02);
    EXPECT_FLOAT_EQ(f.b->width, 120);
    f.mouse->up({160, 160});
    f.mouse->keys = 0;
    f.b->orientation = 0;
    f.b->updateCorners();

    // Without Shift it scales too.
    f.dragFromTo({220, 100}, {280, 140});
    EXPECT_NEAR(f.b->width, 240, 0.5);

    // The edges of an item that is not free-form are never grabbed.
    f.b->width = 120, f.b->height = 80;
    f.b->updateCorners();
    f.mouse->down({160, 98});
    EXPECT_EQ(f.tool.getDragMode(), SxDragMove) << "inside, not an edge";
    f.mouse->up({160, 98});
    // A free-form item's edge resizes it (Shift: free aspect ratio), never below 50 x 50.
    f.b->mIsFreeFormAspect = true;
    f.mouse->keys = juce::ModifierKeys::shiftModifier;
    f.mouse->down({160, 98});
    EXPECT_EQ(f.tool.getDragMode(), SxDragEdgeBottom);
    f.mouse->drag({160, 10});
    f.mouse->up({160, 10});
    f.mouse->keys = 0;
    EXPECT_GE(f.b->height, 50.0f - 0.01f);
    EXPECT_FLOAT_EQ(f.b->width, 120);

    // A group turns and scales with its box.
    f.select({f.layers[0], f.layers[2]});
    const SxPlacement box = f.tool.layerGroupBox;
    f.mouse->down({box.c3.x, box.c3.y});
    EXPECT_EQ(f.tool.getDragMode(), SxDragCorner3);
    const float ax = f.a->centreX - box.centreX, ay = f.a->centreY - box.centreY;
    f.mouse->drag({box.centreX + (box.c3.x - box.centreX) * 1.5f, box.centreY + (box.c3.y - box.centreY) * 1.5f});
    f.mouse->up({box.centreX + (box.c3.x - box.centreX) * 1.5f, box.centreY + (box.c3.y - box.centreY) * 1.5f});
    // The pointer moves in whole view pixels: the ratio is 1.5 within a pixel's worth.
    EXPECT_NEAR(f.a->width, 120, 2.0);
    EXPECT_NEAR(f.c->height, 90, 1.5);
    EXPECT_NEAR(f.a->centreX - f.tool.layerGroupBox.centreX, ax * 1.5f, 1.5f);
    EXPECT_NEAR(f.a->centreY - f.tool.layerGroupBox.centreY, ay * 1.5f, 1.5f);
}

TEST(LayerFunStuffPlacementTool, ItemButtons)
{
    LayerToolFixture f;
    f.b->mShowLockButton = f.b->mShowCloneButton = f.b->mShowResetButton = true;
    f.select({f.layers[1]});
    f.activate();
    // b's top edge is 120 long at y 20; the row sits 34 below it: close (160, 54), lock (126, 54),
    // clone (194, 54); reset at the bottom edge's midpoint (160, 100).
    const SxPoint close = f.tool.layerItemButtonPosition(*f.b, 34, 0);
    EXPECT_FLOAT_EQ(close.x, 160);
    EXPECT_FLOAT_EQ(close.y, 54);
    f.mouse->down({194, 54});
    EXPECT_EQ(f.tool.getDragMode(), SxDragCloneButton);
    f.mouse->up({194, 54});
    EXPECT_EQ(f.layers[1]->items.size(), 1) << "releasing the clone button does nothing";
    EXPECT_TRUE(f.layers[1]->changes.empty());
    f.click({126, 54});
    EXPECT_TRUE(f.b->mIsCurrentlyLocked);
    f.click({126, 54});
    EXPECT_FALSE(f.b->mIsCurrentlyLocked);
    f.click({160, 100});
    EXPECT_EQ(f.layers[1]->resets, std::vector<SxFunItem*>{f.b});
    f.click({160, 54});
    EXPECT_EQ(f.panel.removed, juce::Array<Layer*>{f.layers[1]});

    // The tool panel's reset button resets every selected item.
    f.select({f.layers[0], f.layers[2]});
    juce::TextButton reset;
    reset.setComponentID("resetToolButton");
    f.tool.buttonClicked(&reset);
    EXPECT_EQ(f.layers[0]->resets.size(), 1u);
    EXPECT_EQ(f.layers[2]->resets.size(), 1u);
}

TEST(LayerFunStuffPlacementTool, NudgesAndTheDeleteKey)
{
    LayerToolFixture f;
    f.select({f.layers[0], f.layers[1]});
    f.activate();
    for (int i = 0; i < 22; ++i)
        EXPECT_TRUE(f.tool.canvasKeyPressed(rightArrow));
    EXPECT_FLOAT_EQ(f.a->centreX, 60 + 20 + 2 * 5) << "1 pixel for 20 repeats, then 5";
    EXPECT_FLOAT_EQ(f.b->centreX, 160 + 30);
    EXPECT_TRUE(f.tool.layerNudging);

    // A press during a nudge sequence does nothing.
    f.mouse->down({190, 60});
    EXPECT_EQ(f.tool.getDragMode(), SxDragIdle);
    f.mouse->up({190, 60});
    EXPECT_FLOAT_EQ(f.b->centreX, 190);
    EXPECT_TRUE(f.layers[1]->changes.empty());

    EXPECT_TRUE(f.tool.canvasKeyStateChanged(false));
    EXPECT_EQ(f.tool.layerNudgeRepeatCount, 0);
    // The commit waits for the tool's own timer, not for the release.
    EXPECT_EQ(f.tool.getTimerInterval(SxPlacementTool::nudgeTimerId), SxLayerFunStuffPlacementTool::nudgeCommitMs);
    EXPECT_EQ(f.layers[0]->finishedChanges(), 0);
    ASSERT_TRUE(pumpUntil([&] { return !f.tool.layerNudging; }, 10000));
    ASSERT_EQ(f.layers[0]->finishedChanges(), 1);
    EXPECT_FLOAT_EQ(f.layers[0]->changes.back().before.centreX, 60) << "against the state before the first nudge";
    EXPECT_EQ(f.host.undoSnapshots, 1);
    EXPECT_FALSE(f.tool.canvasKeyStateChanged(false)) << "no nudge waiting";

    // Delete has the panel remove the selected layers and reports the key unused.
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(f.panel.controls, juce::StringArray("removeLayerButton"));
    EXPECT_FALSE(f.tool.canvasKeyPressed(juce::KeyPress('x')));
}

TEST(LayerFunStuffPlacementTool, LayerChangesShowThePanelForOneItem)
{
    LayerToolFixture f;
    f.host.toolStrip = true;
    f.select({f.layers[1]});
    EXPECT_EQ(f.tool.getToolPanel()->getAlpha(), 1.0f);
    EXPECT_EQ(f.host.stripRebuilds, std::vector<bool>{true});
    f.select({f.layers[0], f.layers[1]});
    EXPECT_EQ(f.tool.getToolPanel()->getAlpha(), 0.0f);
    EXPECT_EQ(f.host.stripRebuilds.back(), false);
    f.activate();
    EXPECT_FLOAT_EQ(f.tool.layerGroupBox.width, 200);
}

TEST(LayerFunStuffPlacementTool, OverlayOfOneItemAndOfAGroup)
{
    LayerToolFixture f;
    f.b->mShowLockButton = f.b->mShowCloneButton = f.b->mShowResetButton = true;
    f.b->mIsFreeFormAspect = true;
    f.c->mIsCurrentlyLocked = true;
    f.tool.layerOutlineAll = true;
    f.select({f.layers[1]});
    f.activate();
    const juce::Image single = f.view->createComponentSnapshot({0, 0, 300, 200}, true, 1.0f);
    f.select({f.layers[0], f.layers[2]});
    const juce::Image group = f.view->createComponentSnapshot({0, 0, 300, 200}, true, 1.0f);
    juce::Image sheet(juce::Image::ARGB, 610, 200, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colours::black);
        g.drawImageAt(single, 0, 0);
        g.drawImageAt(group, 310, 0);
    }
    test_support::writeSnapshot(sheet, "layer_fun_item_tool_overlay.png");
    EXPECT_TRUE(test_support::matchesGolden(sheet, "layers/layer_fun_item_tool_overlay",
                                            test_support::golden::cpuFloatRounding));
}
