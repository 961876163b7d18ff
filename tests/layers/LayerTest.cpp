// The layer base: names and keys, tabs and tools, add-ons, preset folders and the owner's services.
#include "LayerTestSupport.h"

#include "layers/AddonCallback.h"
#include "layers/SubLayer.h"

#include "tests/foundation/TestAppDelegate.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxComponent.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSettingsGate.h"
#include "widgets/SxTabControllers.h"

namespace
{
// A tool with no behaviour of its own. It adds one to a caller's counter when it is destroyed, so
// a test can tell a leak (too few) from a double delete (too many). The counter is held by bare
// pointer and must outlive the tool; with null, nothing is counted.
class FakeTool : public SxKitTool
{
public:
    explicit FakeTool(int* deletions = nullptr) : deletionCount(deletions) {}
    ~FakeTool() override
    {
        if (deletionCount != nullptr)
            ++*deletionCount;
    }

    // Set directly by the tests and returned by isActive(), which lets a test play the part of an
    // application that has already switched the tool on.
    bool active = false;
    juce::Component& getToolButton() override { return button; }
    void setToolCallback(SxToolCallback*) override {}
    juce::Component* getToolPanel() override { return nullptr; }
    bool isActive() const override { return active; }

private:
    int* deletionCount;
    juce::Component button;
};

/** A tool that is a component, as the canvas tools are: a tool panel may hold it as a child. */
class ComponentTool : public juce::Component, public FakeTool
{
public:
    // Bases are destroyed in reverse order, so the count goes up in ~FakeTool before ~Component
    // takes the tool out of its parent.
    explicit ComponentTool(int* deletions) : FakeTool(deletions) {}
};

/** Writes every notification into a shared log. */
class LoggingAddon : public AddonCallback
{
public:
    // The tests call new and often drop the pointer: the base constructor gets the layer and the
    // add-on then shows up in the layer's addons list. The log is kept by reference and is still
    // written in the destructor, so it must be declared before the layer.
    LoggingAddon(Layer* layer, juce::String tag, juce::StringArray& log) : AddonCallback(layer), tag(tag), log(log) {}
    ~LoggingAddon() override { log.add(tag + ":deleted"); }

    void controlsUpdated() override { log.add(tag + ":update"); }
    void controlChanged(juce::Component* control) override { log.add(tag + ":control " + control->getName()); }
    void buildToolPanel(Layer*) override { log.add(tag + ":toolPanel"); }
    void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions&) override
    {
        // Logging the value read from the set, not just the call, shows that the add-on gets the
        // very set the layer is loading from.
        log.add(tag + ":load name=" + set.getValue("layerName"));
    }
    void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions&) override
    {
        // The number of keys at the moment of the call tells when add-ons are asked: 0 means that
        // the layer has not yet written any key of its own.
        log.add(tag + ":save keys=" + juce::String(set.getAllProperties().size()));
    }
    void sourceImageChanged(SxImageRgbaBytes*, int value) override { log.add(tag + ":source " + juce::String(value)); }
    void clearControls() override { log.add(tag + ":clear"); }
    void imagesBroadcast(SxImageRgbaBytes*, SxImageRgbaBytes*) override { log.add(tag + ":swapped"); }
    void imagesRestoredBroadcast(SxImageRgbaBytes*, SxImageRgbaBytes*) override { log.add(tag + ":restored"); }
    void render(RenderContext*) override { log.add(tag + ":render"); }

private:
    juce::String tag;
    juce::StringArray& log;
};

// Lets a test choose the tab count and the scroll bar before the panel is built. The default of 0
// tabs is there to exercise the lower limit of one page.
class TabbedLayer : public CountingLayer
{
public:
    int tabs = 0;
    bool scrollBar = false;
    int getTabCount() override { return tabs; }
    bool showsPanelScrollBar() override { return scrollBar; }
};

class AlwaysRenderingLayer : public CountingLayer
{
public:
    bool alwaysRender() override { return true; }
};

// Records which kind of row each layer asks for. It hands back an empty row, as the test reads
// only the recorded flags.
class RowMakingOwner : public FakeOwner
{
public:
    juce::Array<bool> rows;
    LayerItemPtr createLayerItem(Layer&, bool showVisibilityButton) override
    {
        rows.add(showVisibilityButton);
        return {nullptr, nullptr};
    }
};

// Notes which of the three forwarding routes reached it, by a word for each, so the order and the
// effect of visibility can be compared as a list of strings.
class ForwardedSubLayer : public SubLayer
{
public:
    juce::StringArray received;
    juce::String getClassName() const override { return "ForwardedSubLayer"; }
    Layer* createInstance() const override { return new ForwardedSubLayer(); }
    void receivePair(void*, void*) override { received.add("pair"); }
    void receiveFromParent(void*, void*, void*, void*, void*) override { received.add("five"); }
    void receiveFromParentEx(void*, void*, void*, void*, void*, void*) override { received.add("six"); }
};
} // namespace

// The fallback to the type name belongs to getLayerName() alone. The stored name stays empty
// through saving and loading, otherwise a round trip would turn the fallback into a name of the
// layer's own.
TEST(Layer, NamesAndTheBaseKeys)
{
    CountingLayer layer;
    EXPECT_EQ(layer.getLayerName(), "Counting") << "the type name stands in for an empty name";

    SxPropertySet saved;
    // 0.5 has an exact binary form, so both the saved text and the value read back can be compared
    // without rounding trouble.
    layer.opacity = 0.5f;
    layer.saveToPropertySet(saved, {});
    EXPECT_EQ(saved.getValue("layerName"), "");
    EXPECT_EQ(saved.getValue("layerOpacity"), "0.5");
    EXPECT_EQ(saved.getValue("visible"), "1");

    CountingLayer loaded;
    // A name and a clean state are set first so that the load has something to change: an empty
    // saved name must overwrite "Old", and the load itself must mark the layer dirty.
    loaded.name = "Old";
    loaded.setDirty(false);
    loaded.loadFromPropertySet(saved, {});
    EXPECT_EQ(loaded.name, "");
    EXPECT_EQ(loaded.getLayerName(), "Counting");
    EXPECT_FLOAT_EQ(loaded.opacity, 0.5f);
    EXPECT_TRUE(loaded.isDirty());

    struct Case
    {
        const char* visible;
        bool expected;
    };
    // A missing key means visible, "0" means hidden, and other numbers such as "7" count as
    // visible, not just "1".
    for (const Case c : {Case{nullptr, true}, Case{"0", false}, Case{"1", true}, Case{"7", true}})
    {
        SxPropertySet set;
        if (c.visible != nullptr)
            set.setValue("visible", c.visible);
        CountingLayer layerFromSet;
        layerFromSet.loadFromPropertySet(set, {});
        EXPECT_EQ(layerFromSet.isVisible(), c.expected) << (c.visible != nullptr ? c.visible : "missing");
        // None of these sets holds "layerOpacity", so the layer must come out fully opaque.
        EXPECT_FLOAT_EQ(layerFromSet.opacity, 1.0f);
    }
}

// The render count tells a kept output from a remade one. The first call renders and leaves the
// layer clean, the second returns the same image with the count still at 1, and an input 5 wide
// instead of 4 brings it to 2.
TEST(Layer, RenderIfNeededKeepsOrRemakesItsOutput)
{
    CountingLayer layer;
    ImageRef small = makePicture(4, 3);
    ImageRef large = makePicture(5, 3);
    RenderContext context;
    context.inputImage = small.get();

    SxImageRgbaBytes* first = layer.renderIfNeeded(&context);
    EXPECT_FALSE(layer.isDirty());
    EXPECT_EQ(layer.renderIfNeeded(&context), first);
    EXPECT_EQ(layer.renders, 1);

    context.inputImage = large.get();
    SxImageRgbaBytes* second = layer.renderIfNeeded(&context);
    EXPECT_EQ(layer.renders, 2) << "a clean layer renders again for an input of another size";
    EXPECT_EQ(second->width, 5);

    // Gives the layer an auxiliary image beside its output, so the change of source can be seen to
    // drop both.
    layer.allocateAuxImage(&context);
    ASSERT_NE(layer.auxImage, nullptr);
    layer.sourceImageChanged(large.get(), 0);
    EXPECT_EQ(layer.auxImage, nullptr);
    EXPECT_EQ(layer.outputImage, nullptr);
}

TEST(Layer, TabsAreBuiltAndClearedWithTheToolPanel)
{
    TabbedLayer layer;
    // The tab count is still 0 here, yet one page must exist, named by its index.
    layer.buildControlPanel();
    ASSERT_EQ(layer.tabPages.size(), 1u) << "at least one page";
    EXPECT_EQ(layer.tabPages[0]->getName(), "0");
    EXPECT_TRUE(layer.tabPages[0]->isVisible());
    EXPECT_EQ(layer.tabPages[0]->getBounds(), juce::Rectangle<int>(0, 0, 256, 1000));
    layer.clearControls();
    EXPECT_TRUE(layer.tabPages.empty());
    EXPECT_EQ(layer.toolPanel, nullptr);

    layer.tabs = 3;
    layer.scrollBar = true;
    // Called directly this time, without the rest of the panel. Pages are named "0", "1" and "2",
    // only the first is shown, and each takes its scrolling from showsPanelScrollBar().
    layer.buildTabs();
    ASSERT_EQ(layer.tabPages.size(), 3u);
    ASSERT_EQ(layer.getControlComponents().size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(layer.getControlComponents()[k], layer.tabPages[size_t(k)].get());
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(layer.tabPages[size_t(k)]->getName(), juce::String(k));
        EXPECT_EQ(layer.tabPages[size_t(k)]->isVisible(), k == 0);
        EXPECT_TRUE(layer.tabPages[size_t(k)]->mScrollable);
    }

    // clearControls() above left toolPanel null, so this call has to create a panel and store it
    // again.
    SxComponent* panel = layer.buildToolPanel();
    ASSERT_NE(panel, nullptr) << "a forgotten tool panel is made anew";
    EXPECT_EQ(layer.toolPanel, panel);

    layer.setRememberedTab(2);
    EXPECT_EQ(layer.getCurrentTabIndex(), 2);
    // A negative index stands for no remembered tab and falls back to the first page.
    layer.setRememberedTab(-1);
    EXPECT_EQ(layer.getCurrentTabIndex(), 0);
}

// Follows three separate things: the layer's list of tools, its ownership of them, and the tool
// the application holds as current. Leaving the list does not delete a tool; the deletion counter
// stays at 0 until deleteTools().
TEST(Layer, ToolsCurrentToolAndTheOwnersActivation)
{
    int deletions = 0;
    FakeOwner owner;
    CountingLayer layer;
    layer.layerCallback = &owner;
    auto* first = layer.addTool(std::make_unique<FakeTool>(&deletions));
    auto* second = layer.addTool(std::make_unique<FakeTool>(&deletions));
    EXPECT_EQ(layer.getCurrentTool(), first);
    EXPECT_EQ(layer.getLayerTools(), (juce::Array<SxKitTool*>{first, second}));

    // The owner's activateTool() only records the call and leaves the tool's active flag alone, so
    // the flag is set by hand before the same tool is chosen again.
    layer.setCurrentTool(second);
    EXPECT_EQ(owner.activations, (juce::Array<SxKitTool*>{second}));
    second->active = true;
    layer.setCurrentTool(second);
    EXPECT_EQ(owner.activations.size(), 1) << "an active tool is not activated again";
    // Null is passed on to the owner as well, which is how the application learns that no tool is
    // in use.
    layer.setCurrentTool(nullptr);
    EXPECT_EQ(owner.activations.getLast(), nullptr);
    EXPECT_EQ(layer.getLayerCurrentTool(), nullptr);

    layer.removeTool(first);
    EXPECT_EQ(layer.getCurrentTool(), second) << "the first remaining tool";
    layer.removeTool(second);
    EXPECT_EQ(layer.getCurrentTool(), nullptr);
    EXPECT_FALSE(layer.hasTools());
    // Adding by bare pointer works here because removeTool() left both objects alive and still
    // owned by the layer.
    layer.addTool(first);
    layer.addTool(second);
    EXPECT_TRUE(layer.hasTools());
    // Lives on the stack and has no counter: a tool added by bare pointer is not taken over, so
    // the layer must not delete it.
    FakeTool stranger;
    layer.addTool(&stranger);
    EXPECT_EQ(layer.getLayerTools(), (juce::Array<SxKitTool*>{first, second})) << "only its own tools are listed";

    // Clearing the controls switches off the layer's tool that the application holds as current.
    owner.current = second;
    // Drops the activations recorded so far, so the one null entry expected below can only come
    // from clearControls().
    owner.activations.clear();
    layer.clearControls();
    EXPECT_EQ(owner.activations, (juce::Array<SxKitTool*>{nullptr}));

    // Deleting the tools makes the application forget the current one first.
    owner.current = first;
    layer.deleteTools();
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(owner.forgotten, 1);
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(layer.getCurrentTool(), nullptr);

    // This third tool outlives the rebuild and is deleted with the layer, so the counter is
    // declared before the layer. The count stays at 2 here.
    layer.addTool(std::make_unique<FakeTool>(&deletions));
    layer.buildControlPanel();
    EXPECT_FALSE(layer.hasTools()) << "the panel rebuild empties the list without deleting";
    EXPECT_EQ(deletions, 2);
}

// A tool that is a component can be reached both through the layer and through the component that
// shows it. Each scene checks the counter at the points where one of the two might delete it, so 0
// and 2 are as telling as the expected 1.
TEST(Layer, ToolsInsideTheToolPanelAreDeletedExactlyOnce)
{
    int deletions = 0;
    {
        SCOPED_TRACE("the layer forgets an unclaimed panel: its tools stay the layer's");
        CountingLayer layer;
        auto* tool = layer.addTool(std::make_unique<ComponentTool>(&deletions));
        layer.buildToolPanel()->addAndMakeVisible(tool);
        layer.clearControls();
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(layer.getLayerTools(), (juce::Array<SxKitTool*>{tool}));
        layer.deleteTools();
        EXPECT_EQ(deletions, 1);
    }
    {
        SCOPED_TRACE("a parent that shows the panel gives it back; the tools in it stay the layer's");
        deletions = 0;
        // Declared before the layer, so the host is still there when the layer gives up its panel
        // and when it is destroyed.
        SxComponent host;
        CountingLayer layer;
        auto* tool = layer.addTool(std::make_unique<ComponentTool>(&deletions));
        layer.buildToolPanel()->addAndMakeVisible(tool);
        host.addAndMakeVisible(layer.toolPanel.getComponent());
        layer.clearControls();
        // Two links are undone: the panel leaves the host, and the tool leaves the panel, which is
        // why the tool's parent is null below.
        EXPECT_EQ(host.getNumChildComponents(), 0);
        EXPECT_EQ(layer.toolPanel, nullptr);
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(tool->getParentComponent(), nullptr);
        EXPECT_EQ(layer.getLayerCurrentTool(), tool);
        layer.deleteTools();
        EXPECT_EQ(deletions, 1);
    }
    {
        SCOPED_TRACE("tools that left the list go at the panel rebuild, or with the layer while shown");
        deletions = 0;
        FakeOwner owner;
        juce::Component strip;
        {
            CountingLayer layer;
            layer.layerCallback = &owner;
            // Three tools cover the three cases: a component without a parent, a component that
            // the strip shows, and a plain tool that is no component. The rebuild deletes the
            // first; the other two wait for the layer's end, giving 1 and then 3.
            auto* unplaced = layer.addTool(std::make_unique<ComponentTool>(&deletions));
            auto* shown = layer.addTool(std::make_unique<ComponentTool>(&deletions));
            strip.addAndMakeVisible(shown);
            layer.addTool(std::make_unique<FakeTool>(&deletions));
            owner.current = unplaced;
            layer.buildControlPanel();
            EXPECT_FALSE(layer.hasTools());
            EXPECT_EQ(deletions, 1) << "only the tool that nothing shows";
            EXPECT_EQ(owner.current, nullptr) << "forgotten by the application first";
        }
        EXPECT_EQ(deletions, 3);
        // The strip outlives the layer. It ends up empty because a juce::Component removes itself
        // from its parent when destroyed.
        EXPECT_EQ(strip.getNumChildComponents(), 0);
    }
}

// One event after another is sent to two add-ons sharing a log, so the final string proves both
// the order of events and that "a", attached first, hears each one before "b".
TEST(Layer, AddonsHearEveryLayerEventInOrder)
{
    juce::StringArray log;
    ImageRef picture = makePicture(3, 3);
    {
        CountingLayer layer;
        auto* first = new LoggingAddon(&layer, "a", log);
        new LoggingAddon(&layer, "b", log);
        EXPECT_EQ(layer.addons.size(), 2);

        SxPropertySet set;
        layer.name = "Named";
        layer.saveToPropertySet(set, {});
        layer.loadFromPropertySet(set, {});
        layer.updateControls();
        juce::TextButton button("pressed");
        // Buttons and combo boxes have separate listener methods in the layer, but add-ons hear of
        // both through controlChanged(), with the control's name.
        layer.buttonClicked(&button);
        SxComboBox combo("chosen", -1, false);
        layer.comboBoxChanged(&combo);
        layer.buildToolPanel();
        layer.sourceImageChanged(picture.get(), 4);
        layer.clearControls();
        layer.sourceImagesSwapped(nullptr, nullptr);
        layer.sourceImagesRestored(nullptr, nullptr);
        RenderContext context;
        context.inputImage = picture.get();
        layer.render(&context);

        // The add-on must take itself out of the list, or the layer would delete it a second time
        // at the end of the block.
        delete first;
        EXPECT_EQ(layer.addons.size(), 1) << "an add-on detaches itself";
        // Marks the end of the block: "a:deleted" comes before it from the explicit delete,
        // "b:deleted" after it from the layer's destruction.
        log.add("-");
    }
    EXPECT_EQ(log.joinIntoString(","),
              "a:save keys=0,b:save keys=0,a:load name=Named,b:load name=Named,a:update,b:update,"
              "a:control pressed,b:control pressed,a:control chosen,b:control chosen,"
              "a:toolPanel,b:toolPanel,a:source 4,b:source 4,a:clear,b:clear,"
              "a:swapped,b:swapped,a:restored,b:restored,a:render,b:render,a:deleted,-,b:deleted");
}

// While the gate is closed, changes are put off and then delivered in the order they came. That
// has to hold for each route: slider, button, combo box and a direct controlChanged().
TEST(Layer, HearsOfAControlChangedDuringARenderOnceTheRenderHasEnded)
{
    juce::StringArray log;
    CountingLayer layer;
    new LoggingAddon(&layer, "a", log);
    auto slider = std::make_unique<juce::Slider>("strength");
    auto gone = std::make_unique<juce::Slider>("gone");
    juce::TextButton button("invert");
    SxComboBox choice("style", -1, false);
    juce::Label panelOwn("chosenColour");

    // Held by pointer so that the test can open the gate in the middle of its body, by destroying
    // the object.
    auto closed = std::make_unique<SxSettingsGate::Closed>();
    layer.sliderValueChanged(slider.get());
    layer.sliderValueChanged(gone.get());
    layer.buttonClicked(&button);
    layer.comboBoxChanged(&choice);
    layer.controlChanged(&panelOwn); // as a panel's own control or a bound row tells it
    EXPECT_TRUE(log.isEmpty()) << "the render under way reads the settings as they were";
    // The slider must go before the gate opens: its change is already waiting, and delivering it
    // would read the name of a deleted control.
    gone.reset();
    closed.reset();
    EXPECT_EQ(log.joinIntoString(","), "a:control strength,a:control invert,a:control style,a:control chosenColour")
        << "a slider deleted meanwhile is forgotten";

    // The log held four entries after the gate opened; this fifth one must be there as soon as the
    // call returns.
    layer.sliderValueChanged(slider.get());
    EXPECT_EQ(log.size(), 5) << "without a render, at once";
}

TEST(Layer, OwnerServices)
{
    RowMakingOwner owner;
    CountingLayer layer;
    AlwaysRenderingLayer always;
    // Asked before layerCallback is set, so the layer has to cope without an owner and return an
    // empty row.
    EXPECT_EQ(layer.createLayerItem().get(), nullptr) << "no owner, no row";
    layer.layerCallback = &owner;
    always.layerCallback = &owner;
    layer.createLayerItem();
    always.createLayerItem();
    EXPECT_EQ(owner.rows, (juce::Array<bool>{true, false})) << "a layer that always renders has no visibility button";

    layer.notifyOwner();
    EXPECT_EQ(owner.undoSnapshots, 1);

    // Without an output there is no area to ask for, so the request must be dropped, not sent on
    // with an empty rectangle.
    layer.requestFullRender(false);
    EXPECT_TRUE(owner.regionRenders.isEmpty()) << "nothing before the first render";
    ImageRef picture = makePicture(6, 4);
    RenderContext context;
    context.inputImage = picture.get();
    layer.renderIfNeeded(&context);
    layer.requestFullRender(true);
    layer.requestRegionRender({1, 1, 2, 2}, false);
    ASSERT_EQ(owner.regionRenders.size(), 2);
    // The full area is given by its first and last pixel, both included: a 6 x 4 picture gives 5
    // and 3. The region in the second request is passed on unchanged.
    EXPECT_EQ(owner.regionRenders[0], SxRect(0, 0, 5, 3));
    EXPECT_EQ(owner.regionRenders[1], SxRect(1, 1, 2, 2));

    // The interval of ten seconds keeps the timer from firing by itself during the test. The
    // callback is called by hand and must stop its own timer, so it acts once per start.
    layer.startTimer(7, 10000);
    layer.timerCallback(7);
    EXPECT_FALSE(layer.isTimerRunning(7));
}

TEST(Layer, UserPresetFolder)
{
    // The delegate is global, so the one in place is kept and put back at the end; tests that run
    // later in the same process depend on it.
    SxAppDelegate* const previousNames = SxAppDelegate::getInstance();
    auto app = std::make_unique<TestAppDelegate>("TamsorLayerPresetTest");
    CountingLayer layer;
    const juce::File folder = getSxAppDataFolder().getChildFile("EffectPresets").getChildFile("Counting");
    // Files left by a run that was broken off would upset the counts below.
    folder.deleteRecursively();
    EXPECT_EQ(layer.getUserPresetFolder(), folder);
    EXPECT_FALSE(layer.hasUserPresets()) << "no folder";

    EXPECT_TRUE(layer.writeUserPresetFile("One.pre", "abc", 3, {}));
    EXPECT_EQ(folder.getChildFile("One.pre").loadFileAsString(), "abc");
    // Presets are reported only from the second visible file on: One.pre alone gives false,
    // .hidden does not change that, and Two.pre turns it to true.
    EXPECT_FALSE(layer.hasUserPresets()) << "exactly one file";
    folder.getChildFile(".hidden").replaceWithText("x");
    EXPECT_FALSE(layer.hasUserPresets()) << "hidden files are not counted";
    EXPECT_TRUE(layer.writeUserPresetFile("Two.pre", "de", 2, {}));
    EXPECT_TRUE(layer.hasUserPresets());

    // A named folder takes the place of the type's own and lies beside it under EffectPresets.
    EXPECT_TRUE(layer.writeUserPresetFile("Group.prel", "g", 1, "Layer_Presets"));
    EXPECT_TRUE(folder.getSiblingFile("Layer_Presets").getChildFile("Group.prel").existsAsFile());

    // A file name must be one plain name: steps to a parent, either kind of slash and an empty
    // name are refused with false.
    for (const char* unsafe : {"../escape.pre", "a/b.pre", "a\\b.pre", "..", ""})
        EXPECT_FALSE(layer.writeUserPresetFile(unsafe, "x", 1, {})) << unsafe;
    // The file name is fine here, so the refusal comes from the folder name, which is held to the
    // same rule about parent steps.
    EXPECT_FALSE(layer.writeUserPresetFile("ok.pre", "x", 1, "../Elsewhere"));
    EXPECT_FALSE(folder.getParentDirectory().getSiblingFile("escape.pre").exists());
    getSxAppDataFolder().deleteRecursively();
    app.reset();
    SxAppDelegate::setInstance(previousNames);
}

TEST(Layer, SubLayersAndForwarding)
{
    CountingLayer parent;
    ForwardedSubLayer visibleSub;
    ForwardedSubLayer hiddenSub;
    CountingLayer plainSub;
    hiddenSub.setVisible(false);
    parent.addSubLayer(&visibleSub);
    parent.addSubLayer(&plainSub);
    // The index names the entry to insert after: 0 puts the hidden layer between the two already
    // there.
    parent.insertSubLayerAfter(&hiddenSub, 0);
    EXPECT_EQ(parent.subLayers, (juce::Array<Layer*>{&visibleSub, &hiddenSub, &plainSub}));

    // The pair goes to sub-layers whether visible or not, while the two longer forms skip hidden
    // ones. That is why hiddenSub ends up with "pair" alone.
    parent.forwardPairToSubLayers(nullptr, nullptr);
    parent.forwardToVisibleSubLayers(nullptr, nullptr, nullptr, nullptr, nullptr);
    parent.forwardToVisibleSubLayersEx(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(visibleSub.received, juce::StringArray({"pair", "five", "six"}));
    EXPECT_EQ(hiddenSub.received, juce::StringArray({"pair"}));

    parent.setDirty(false);
    EXPECT_FALSE(plainSub.isDirty());
    // Removed while clean, so the next setDirty(true) shows the difference: it still reaches
    // hiddenSub but no longer plainSub.
    parent.removeSubLayer(&plainSub);
    parent.setDirty(true);
    EXPECT_FALSE(plainSub.isDirty());
    EXPECT_TRUE(hiddenSub.isDirty());
    // The sub-layers are locals declared after the parent and are destroyed before it. Emptying
    // the list keeps the parent from ending its life with pointers to them.
    parent.subLayers.clear();
}
