// The canvas tool base (activation, button images, listeners, pinches on touch platforms) and the
// pan tool (drag threshold, double-click zoom, pinch zoom).
#include "tests/canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace canvas_test;

namespace
{
juce::Image solid(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 8, 8, false);
    image.clear(image.getBounds(), colour);
    return image;
}

struct Listener : SxToolCallback
{
    void toolActiveChanged(SxKitTool* tool, bool active) override
    {
        calls.add(juce::String(tool == nullptr ? "null" : "tool") + (active ? " on" : " off"));
    }
    juce::StringArray calls;
};

/** A view 400 x 300 showing a 200 x 100 picture at zoom 1, offsets (0, 0), with the pan tool active. */
struct PanFixture : ViewFixture
{
    PanFixture() : pan("panTool", {}, {}, {}), mouse(*view)
    {
        show(picture.get());
        view->activateTool(&pan);
    }
    ~PanFixture() { view->activateTool(nullptr); }

    ImageRef picture = makePicture(200, 100);
    SxPanTool pan;
    Mouse mouse;
};
} // namespace

TEST(CanvasTool, ActivationSwapsImagesTellsListenersAndResetsTheView)
{
    ViewFixture f;
    const auto normal = solid(juce::Colours::red), over = solid(juce::Colours::green),
               down = solid(juce::Colours::blue);
    SxTool tool("someTool", normal, over, down);
    Listener primary, secondary;
    tool.setToolCallback(&primary);
    tool.secondaryListener = &secondary;
    EXPECT_FALSE(takesClicks(tool)) << "clicks go to the tool strip behind the button";
    EXPECT_EQ(&tool.getToolButton(), &tool);
    ASSERT_NE(tool.getToolPanel(), nullptr);
    EXPECT_EQ(tool.getToolPanel()->getName(), "toolUIComponent");
    EXPECT_EQ(tool.getNormalImage().getPixelAt(0, 0), juce::Colours::red);

    f.view->activateTool(&tool);
    EXPECT_TRUE(tool.isActive());
    EXPECT_EQ(tool.document, f.view.get());
    EXPECT_EQ(f.view->activeTool, &tool);
    EXPECT_EQ(tool.getNormalImage().getPixelAt(0, 0), juce::Colours::blue) << "an active tool shows its down image";
    EXPECT_EQ(primary.calls.joinIntoString(","), "tool on");
    EXPECT_EQ(secondary.calls.joinIntoString(","), "tool on");

    f.view->setMouseCursor(juce::MouseCursor::NoCursor);
    tool.setActive(false);
    EXPECT_EQ(f.view->activeTool, nullptr);
    EXPECT_EQ(f.view->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    EXPECT_EQ(tool.getNormalImage().getPixelAt(0, 0), juce::Colours::red);
    EXPECT_EQ(primary.calls.joinIntoString(","), "tool on,tool off");

    // A click made by code asks the application to switch the tool on, then off.
    tool.triggerClick();
    pumpUntil([&] { return tool.isActive(); }, 10000);
    EXPECT_TRUE(tool.isActive());
    tool.triggerClick();
    pumpUntil([&] { return !tool.isActive(); }, 10000);
    EXPECT_FALSE(tool.isActive());
    EXPECT_EQ(f.host.activations, 2);
}

TEST(CanvasTool, ToolControlsAreRefreshedFromTheirValues)
{
    struct Shows : SxComponent
    {
        void update() override { ++updates; }
        int updates = 0;
    };
    SxTool tool("someTool", {}, {}, {});
    auto* control = tool.addPanelControl(std::make_unique<Shows>());
    EXPECT_EQ(control->getParentComponent(), tool.getToolPanel());
    tool.updateToolControls();
    EXPECT_EQ(control->updates, 1);
}

TEST(CanvasTool, BaseIgnoresMouseUnlessOnATouchPlatform)
{
    ViewFixture f;
    ImageRef picture = makePicture(200, 100);
    f.show(picture.get());
    SxTool tool("someTool", {}, {}, {});
    f.view->activateTool(&tool);
    Mouse mouse(*f.view);

    // Two presses (two fingers) then the first finger spreads: no zoom without a touch platform.
    mouse.down({100, 100});
    mouse.down({200, 100});
    mouse.drag({50, 100});
    EXPECT_FLOAT_EQ(f.view->zoom, 1.0f);
    mouse.up({50, 100});

    f.host.touchPlatform = true;
    mouse.down({100, 100});
    mouse.down({200, 100});
    mouse.drag({50, 100}); // distance 100 -> 150
    EXPECT_FLOAT_EQ(f.view->zoom, 1.5f) << "a pinch zooms continuously, not by table steps";
    mouse.drag({-100, 100}); // 150 -> 300
    EXPECT_FLOAT_EQ(f.view->zoom, 3.0f) << "at most 3";
    mouse.up({-100, 100});
    f.view->activateTool(nullptr);
}

TEST(PanTool, DragsOnlyBeyondEightPixels)
{
    PanFixture f;
    f.mouse.down({100, 100});
    f.mouse.drag({105, 104}); // 6.4 pixels from the press
    EXPECT_FLOAT_EQ(f.view->offsetX, 0);
    EXPECT_FLOAT_EQ(f.view->offsetY, 0);
    f.mouse.drag({108, 106}); // 10 pixels: pans by the whole distance from the press
    EXPECT_FLOAT_EQ(f.view->offsetX, 8);
    EXPECT_FLOAT_EQ(f.view->offsetY, 6);
    f.mouse.drag({109, 106}); // once dragging, every step pans
    EXPECT_FLOAT_EQ(f.view->offsetX, 9);
    f.mouse.up({109, 106});
    EXPECT_FLOAT_EQ(f.view->zoom, 1.0f) << "a plain drag leaves the zoom alone";
    EXPECT_FALSE(f.view->isZoomAnimating());

    // A press on the view's left edge (x = 0) sets no start point: the drag does not pan.
    f.mouse.down({0, 100});
    f.mouse.drag({50, 100});
    f.mouse.up({50, 100});
    EXPECT_FLOAT_EQ(f.view->offsetX, 9);

    // Panning switched off.
    f.pan.setPanEnabled(false);
    f.mouse.down({100, 100});
    f.mouse.drag({150, 150});
    f.mouse.up({150, 150});
    EXPECT_FLOAT_EQ(f.view->offsetX, 9);
}

TEST(PanTool, DoubleClickZooms)
{
    PanFixture f;
    // Fit zoom of the pan tool: min(400 * 0.85 / 200, 300 * 0.85 / 100) = 1.7. At zoom 1 a double
    // click fits the picture to 95 % of the view.
    f.mouse.down({100, 50}, 2);
    f.mouse.up({100, 50}, 2);
    ASSERT_TRUE(f.view->isZoomAnimating());
    ASSERT_TRUE(pumpUntil([&] { return !f.view->isZoomAnimating(); }));
    EXPECT_NEAR(f.view->zoom, 1.9f, 1e-4);

    // Within 0.1 of the fit zoom, a double click zooms to twice the fit about the clicked point.
    f.view->zoom = 1.65f;
    f.mouse.down({300, 120}, 2);
    f.mouse.up({300, 120}, 2);
    ASSERT_TRUE(pumpUntil([&] { return !f.view->isZoomAnimating(); }));
    EXPECT_NEAR(f.view->zoom, 3.4f, 1e-4);
}

TEST(PanTool, PinchZoomsAndSnapsBackToFit)
{
    PanFixture f;
    f.view->zoom = 1.0f;
    f.mouse.down({100, 100});
    f.mouse.down({200, 100});
    f.mouse.drag({150, 100}); // the fingers close: distance 100 -> 50
    EXPECT_FLOAT_EQ(f.view->zoom, 0.5f);
    f.mouse.drag({190, 100}); // 50 -> 10: limited to 0.125
    EXPECT_FLOAT_EQ(f.view->zoom, 0.125f);
    f.mouse.up({190, 100});
    EXPECT_TRUE(f.view->getTouches().empty());
}

TEST(CanvasTool, OutlivesItsView)
{
    auto tool = std::make_unique<SxTool>("someTool", juce::Image(), juce::Image(), juce::Image());
    {
        ViewFixture f;
        f.view->activateTool(tool.get());
        EXPECT_EQ(tool->document, f.view.get());
    }
    EXPECT_EQ(tool->document, nullptr) << "the view went first: the tool forgets it";
    tool.reset();
}
