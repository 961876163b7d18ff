#pragma once
// The layer panel in a test window over a small stack of render-counting layers, with a stand-in
// for the application that records what the panel asks of it.
#include "app/layerpanel/LayerController.h"
#include "layers/SubLayer.h"
#include "tests/layers/LayerTestSupport.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxPopoverComboBox.h"
#include "widgets/SxScroller.h"

#include <gtest/gtest.h>

namespace layer_panel_test
{
/** A counting layer with a display name of its own ("Chalk", "Pastel" ...). */
class NamedLayer : public CountingLayer
{
public:
    explicit NamedLayer(const juce::String& typeName = "Chalk") : typeName(typeName) {}
    juce::String getClassName() const override { return "NamedLayer"; }
    Layer* createInstance() const override { return new NamedLayer(typeName); }
    juce::String getTypeName() const override { return typeName; }
    juce::String typeName;
};

/** A paper layer that counts its renders. */
class PaperLayer : public NamedLayer
{
public:
    PaperLayer() : NamedLayer("Paper") {}
    Layer* createInstance() const override { return new PaperLayer(); }
    bool isPaperLayer() override { return true; }
};

/** A layer whose row carries the opacity slider. */
class OpacityLayer : public NamedLayer
{
public:
    OpacityLayer() : NamedLayer("Glaze") { opacitySliderShown = true; }
    Layer* createInstance() const override { return new OpacityLayer(); }
};

/** A layer that renders even when hidden: its row has no visibility box. */
class AlwaysRenderedLayer : public NamedLayer
{
public:
    AlwaysRenderedLayer() : NamedLayer("Signature") {}
    Layer* createInstance() const override { return new AlwaysRenderedLayer(); }
    bool alwaysRender() override { return true; }
};

/** A sub-layer that counts how often its row flipped its visibility. */
class TestSubLayer : public SubLayer
{
public:
    int visibilityChanges = 0;
    juce::String getClassName() const override { return "TestSubLayer"; }
    Layer* createInstance() const override { return new TestSubLayer(); }
    juce::String getTypeName() const override { return "Grain"; }
    void visibilityChanged() override { ++visibilityChanges; }
};

/** What the application would answer, recording every question. */
class StandInDelegate : public LayerControllerDelegate
{
public:
    LayerController* panel = nullptr;
    LayerManager* manager = nullptr;
    bool picture = true;
    int maxLayers = 10;
    bool defaults = true;

    int layerSelectedCalls = 0;
    Layer* lastSelected = nullptr;
    int undoSnapshots = 0;
    int skippedIndicators = 0;
    int resets = 0;
    int presetSaves = 0;
    int defaultSaves = 0;
    int focusCalls = 0;
    /** The stack size each time the panel was about to change the stack, and whether it deletes. */
    juce::Array<int> stackSizesBeforeChange;
    juce::Array<bool> deletingChanges;
    /** Made by resetLayers in place of the stack's effect layers. */
    juce::StringArray resetNames{"Reset"};

    Layer* createLayer(Layer* prototype) override { return prototype->createInstance(); }
    void layerSelected(Layer* layer) override
    {
        ++layerSelectedCalls;
        lastSelected = layer;
    }
    void fillAddLayerList(SxPopoverComboBox& list) override
    {
        for (const char* name : {"Pastel", "Chalk", "Charcoal"})
            list.addItem(name);
    }
    void addLayerChosen(SxPopoverComboBox& list, int index) override
    {
        const juce::StringArray names{"Pastel", "Chalk", "Charcoal"};
        panel->addLayer(new NamedLayer(names[index]), -1);
    }
    void saveSelectedLayersAsPreset() override { ++presetSaves; }
    bool hasWorkingImage() const override { return picture; }
    int getMaxLayerCount() override { return maxLayers; }
    void recordUndoSnapshot() override { ++undoSnapshots; }
    void skipNextRenderIndicator() override { ++skippedIndicators; }
    void prepareStackChange(bool layersWillBeDeleted) override
    {
        stackSizesBeforeChange.add(manager->getNumLayers());
        deletingChanges.add(layersWillBeDeleted);
    }
    void resetLayers() override
    {
        ++resets;
        manager->removeAllLayers(false, true);
        for (const auto& name : resetNames)
            manager->appendLayer(new NamedLayer(name));
    }
    void saveStartupLayerSettings() override { ++defaultSaves; }
    bool supportsDefaultSettings() const override { return defaults; }
    void focusDocumentView() override { ++focusCalls; }
};

/** The stack's listener: every notification renders the stack at once, as a preview would. */
class RenderingListener : public LayerManagerCallback
{
public:
    LayerManager* manager = nullptr;
    int renders = 0;
    void layerStackChanged(bool, const SxRect*) override
    {
        ++renders;
        manager->renderStack(nullptr, false, false);
    }
};

/** Counts what selection listeners are told. */
class CountingSelectionListener : public LayerSelectionListener
{
public:
    int calls = 0;
    Layer* last = nullptr;
    void currentLayerChanged(Layer* layer) override
    {
        ++calls;
        last = layer;
    }
};

/** The panel (256 wide) in a window, over an image layer and the named layers given bottom to
    top ("Paper" makes a paper layer). */
struct PanelScene
{
    explicit PanelScene(const juce::StringArray& names, int panelHeight = 440)
        : window(300, panelHeight + 20), host(window.root)
    {
        delegate.manager = &manager;
        listener.manager = &manager;
        manager.listener = &listener;
        imageLayer->picture = picture.get();
        manager.appendLayer(imageLayer);
        for (const auto& name : names)
            manager.appendLayer(name == "Paper" ? static_cast<Layer*>(new PaperLayer()) : new NamedLayer(name));
        manager.renderStack(nullptr, false, false);
        panel = std::make_unique<LayerController>(&delegate, &manager);
        delegate.panel = panel.get();
        panel->addSelectionListener(&selectionListener);
        window.root.addAndMakeVisible(panel.get());
        panel->setBounds(0, 0, 256, panelHeight);
        panel->update();
        settle();
    }

    ~PanelScene()
    {
        panel.reset();
        // The manager deletes the layers; a leftover alert goes with the window.
    }

    /** Runs the message loop until no row moves or fades any more. */
    void settle()
    {
        widgets_test::pumpUntil(
            [this]
            { return !panel->getAnimator().isAnimating() && !panel->isTimerRunning(LayerController::fadeInTimer); },
            10000);
        widgets_test::pumpUntil([this] { return !panel->getAnimator().isAnimating(); }, 10000);
        widgets_test::pump(30);
    }

    NamedLayer& layer(int stackIndex) { return *dynamic_cast<NamedLayer*>(manager.getLayer(stackIndex)); }
    LayerItem& row(int index) { return *panel->getRow(index); }

    /** A point on row `index` in window coordinates, `x` and `y` inside the row. */
    juce::Point<float> onRow(int index, int x = 50, int y = 20)
    {
        return window.root.getLocalPoint(&row(index), juce::Point<int>(x, y)).toFloat();
    }
    juce::Point<float> centreOf(juce::Component& component)
    {
        return window.root.getLocalPoint(&component, component.getLocalBounds().getCentre()).toFloat();
    }

    /** Names of the stack's layers above the image layer, bottom to top. */
    juce::StringArray stackNames() const
    {
        juce::StringArray names;
        for (int i = 1; i < manager.getNumLayers(); ++i)
            names.add(manager.getLayer(i)->getLayerName());
        return names;
    }
    /** Names of the rows, row 0 first. */
    juce::StringArray rowNames() const
    {
        juce::StringArray names;
        for (int i = 0; i < panel->getNumRows(); ++i)
            names.add(panel->getRow(i)->getLayer().getLayerName());
        return names;
    }
    juce::StringArray selectedNames() const
    {
        juce::StringArray names;
        for (auto* layer : manager.getSelectedLayers())
            names.add(layer->getLayerName());
        return names;
    }
    int rendersOf(int stackIndex) const { return dynamic_cast<CountingLayer*>(manager.getLayer(stackIndex))->renders; }

    widgets_test::TestWindow window;
    widgets_test::TestAppHost host;
    ImageRef picture = makePicture(8, 6);
    LayerManager manager;
    StaticImageLayer* imageLayer = new StaticImageLayer();
    RenderingListener listener;
    StandInDelegate delegate;
    CountingSelectionListener selectionListener;
    std::unique_ptr<LayerController> panel;
};
} // namespace layer_panel_test
