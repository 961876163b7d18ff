// Clicks and tooltips of the canvas tools' icons in the tool strip: the buttons let the mouse through
// to the strip, which must turn a click on one into that tool's activation and offer its tooltip.
#include "tests/canvas/CanvasTestSupport.h"
#include "widgets/SxToolTabController.h"

#include <gtest/gtest.h>

#include <array>

using namespace canvas_test;

// Named: the tests of this folder are compiled in batches.
namespace tool_strip_test
{
juce::Image solid(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 8, 8, false);
    image.clear(image.getBounds(), colour);
    return image;
}

const juce::Colour idleGrey(90, 90, 90);

/** A tool drawn grey until it is active, then in a colour of its own. */
struct ColouredTool
{
    ColouredTool(const juce::String& name, juce::Colour activeColour, const juce::String& tip)
        : colour(activeColour), tool(name, solid(idleGrey), solid(idleGrey), solid(activeColour))
    {
        tool.setTooltip(tip);
    }
    juce::Colour colour;
    SxTool tool;
};

class StripHost : public CanvasHost
{
public:
    using CanvasHost::CanvasHost;
    juce::Array<SxKitTool*> getAppTools() override { return appTools; }
    SxKitTool* getDefaultTool() override { return appTools.isEmpty() ? nullptr : appTools.getFirst(); }
    juce::Array<SxKitTool*> appTools;
};

class MediaLayer : public SxKitLayer
{
public:
    void setRememberedTab(int) override {}
    juce::Array<SxKitTool*> getLayerTools() override { return tools; }
    SxKitTool* getLayerCurrentTool() override { return nullptr; }
    juce::Array<SxKitTool*> tools;
};

class OneSelectedLayer : public SxKitLayerManager
{
public:
    int getSelectedLayerCount() override { return 1; }
    SxKitLayer* getSelectedKitLayer() override { return &layer; }
    MediaLayer layer;
};

/** A window with the tool strip along its top above a document view: the hand as the application's
    tool, and a medium's restore, erase, smudge and unsmudge brushes as the selected layer's. */
struct StripFixture
{
    StripFixture() : window(400, 130), host(window.root), strip(&layers)
    {
        host.view = &view;
        window.root.addAndMakeVisible(view);
        view.setBounds(0, 30, 400, 100);
        window.root.addAndMakeVisible(strip);
        strip.setBounds(0, 0, 400, 30);
        host.appTools = {&hand.tool};
        for (auto* t : {&restore, &eraser, &smudge, &unsmudge})
            layers.layer.tools.add(&t->tool);
        strip.rebuildTools(true, true);
    }
    ~StripFixture() { view.activateTool(nullptr); }

    std::array<ColouredTool*, 5> all() { return {&hand, &restore, &eraser, &smudge, &unsmudge}; }
    juce::Point<float> centreOf(ColouredTool& t) { return t.tool.getBounds().getCentre().toFloat(); }
    /** The colour the window shows in the middle of the tool's icon. */
    juce::Colour shown(ColouredTool& t)
    {
        const auto picture = window.picture(t.tool.getBounds());
        return picture.getPixelAt(picture.getWidth() / 2, picture.getHeight() / 2);
    }
    int activeCount()
    {
        int count = 0;
        for (auto* t : all())
            count += t->tool.isActive() ? 1 : 0;
        return count;
    }

    widgets_test::TestWindow window;
    StripHost host;
    GenericAppDocument view;
    ColouredTool hand{"panTool", juce::Colours::red, "Use this to move the image within the app."};
    ColouredTool restore{"brushOnTool", juce::Colours::green,
                         "Paint back in areas that you have removed with the eraser tool (B)"};
    ColouredTool eraser{"brushOffTool", juce::Colours::blue,
                        "Use this tool to erase parts of the layer allowing layers below to show through (E)"};
    ColouredTool smudge{"brushOnTool2", juce::Colours::yellow,
                        "Use this tool to smudge the media which will give it a softer look."};
    ColouredTool unsmudge{"brushOffTool2", juce::Colours::cyan,
                          "Use this tool to restore those areas that have been smudged."};
    OneSelectedLayer layers;
    SxToolTabController strip;
};
} // namespace tool_strip_test

TEST(ToolStripClicks, EachIconClickedBecomesTheHighlightedToolAndTheActiveOneSwitchesAllOff)
{
    tool_strip_test::StripFixture f;
    ASSERT_TRUE(f.hand.tool.isActive()) << "the application's default tool at the start";

    for (auto* clicked : {&f.restore, &f.eraser, &f.smudge, &f.unsmudge, &f.hand})
    {
        f.window.click(f.centreOf(*clicked));
        ASSERT_TRUE(pumpUntil([&] { return clicked->tool.isActive(); })) << clicked->tool.getName();
        EXPECT_EQ(f.activeCount(), 1) << clicked->tool.getName();
        EXPECT_EQ(f.view.activeTool, &clicked->tool);
        EXPECT_EQ(clicked->tool.getToolPanel()->getParentComponent(), f.strip.getToolPanel());
        for (auto* t : f.all())
            EXPECT_EQ(f.shown(*t), t == clicked ? t->colour : tool_strip_test::idleGrey)
                << t->tool.getName() << " after a click on " << clicked->tool.getName();
    }

    // Pressed on one icon and let go over another: no click.
    const int before = f.host.activations;
    f.window.press(f.centreOf(f.restore));
    f.window.release(f.centreOf(f.eraser));
    ASSERT_TRUE(test_support::flushMessages());
    EXPECT_EQ(f.host.activations, before);
    EXPECT_TRUE(f.hand.tool.isActive());

    // The active tool clicked again: every tool goes off.
    f.window.click(f.centreOf(f.hand));
    ASSERT_TRUE(pumpUntil([&] { return !f.hand.tool.isActive(); }));
    EXPECT_EQ(f.activeCount(), 0);
    EXPECT_EQ(f.view.activeTool, nullptr);
    EXPECT_EQ(f.shown(f.hand), tool_strip_test::idleGrey);
}

TEST(ToolStripClicks, ADisabledStripTakesNoClickUntilItIsEnabledAgain)
{
    tool_strip_test::StripFixture f;
    const int before = f.host.activations;
    f.strip.setEnabled(false);
    f.window.click(f.centreOf(f.restore));
    ASSERT_TRUE(test_support::flushMessages());
    EXPECT_FALSE(f.restore.tool.isActive());
    EXPECT_TRUE(f.hand.tool.isActive());

    // Disabled between the press and the release, as when a render starts meanwhile.
    f.strip.setEnabled(true);
    f.window.press(f.centreOf(f.eraser));
    f.strip.setEnabled(false);
    f.window.release(f.centreOf(f.eraser));
    ASSERT_TRUE(test_support::flushMessages());
    EXPECT_FALSE(f.eraser.tool.isActive());
    EXPECT_EQ(f.host.activations, before);

    f.strip.setEnabled(true);
    f.window.click(f.centreOf(f.restore));
    EXPECT_TRUE(pumpUntil([&] { return f.restore.tool.isActive(); }));
}

TEST(ToolStripClicks, TheIconUnderThePointerOffersItsTooltip)
{
    tool_strip_test::StripFixture f;
    // What a tooltip window shows: the tip of the component the mouse is over (while the program
    // is in front, which a test window is not).
    auto offered = []
    {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        auto* client = dynamic_cast<juce::TooltipClient*>(under);
        return client != nullptr ? client->getTooltip() : juce::String();
    };
    for (auto* t : f.all())
    {
        f.window.hover(f.centreOf(*t));
        EXPECT_EQ(offered(), t->tool.getTooltip()) << t->tool.getName();
    }
    // Between the icons, and on the covered strip, no tip.
    f.window.hover(f.centreOf(f.hand) + juce::Point<float>(20.0f, 0.0f));
    EXPECT_EQ(offered(), "");
    f.strip.setEnabled(false);
    f.window.hover(f.centreOf(f.restore));
    EXPECT_EQ(offered(), "");
}
