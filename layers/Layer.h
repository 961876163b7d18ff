#pragma once
// The base of every element of the layer stack: the image layer, the drawing-media effects, the
// paper layer and the signature layer.
#include "layers/LayerCallbacks.h"
#include "layers/RenderContext.h"

#include "widgets/SxCallbacks.h"
#include "widgets/SxKitInterfaces.h"
#include "widgets/SxOwnedParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class AddonCallback;
class GenericAppDocument;
class LayerItem;
class LayerManager;
class SxComponent;
class SxImageRgbaBytes;
class SxMainTabComponent;
class SxPropertySet;
class SxUpdateComponent;

/** A float setting a control of the layer's panels sets, and the range that control allows. */
struct BoundFloatSetting
{
    const char* key; ///< the key it is saved under
    float* field;
    float minValue, maxValue;
};

/** An integer setting a control of the layer's panels sets (a row of segments, a list), and the
    range that control allows. */
struct BoundIntSetting
{
    const char* key; ///< the key it is saved under
    int* field;
    int minValue, maxValue;
};

/** Adds the setting, or gives the one listed under its key its field and range: a class whose
    control offers other choices than its base's. */
void listBoundInt(std::vector<BoundIntSetting>& settings, const BoundIntSetting& setting);

/** A layer turns the output of the layer below it into its own output image and keeps that image
    until it is marked dirty. It owns its output, finishing and auxiliary images, its control panel
    (tab pages), its canvas tools and its add-ons; it lists its sub-layers without owning them.

    Threads: everything runs on the message thread except the render operations (render to
    releaseFinishingImage, allocateAuxImage and allocateFinishingImage), which run on the thread
    that LayerManager::renderStack runs on. The layer takes no lock: parameter changes only mark it
    dirty and ask for a render, one render runs at a time, and while it runs on another thread the
    settings stay as they were when it started (changes wait at SxSettingsGate).

    Every concrete class names itself: getClassName gives the bare class name under which the
    registry finds it and stacks are saved ("ChalkEffect"), createInstance a new default object. */
class Layer : public GenericImageListCallback,
              public SegmentControllerCallback,
              public juce::Button::Listener,
              public SxControlChangedCallback,
              public juce::Slider::Listener,
              public juce::MultiTimer,
              public SxMainTabComponentCallback,
              public SxComboBoxCallback,
              public SxKitLayer
{
public:
    Layer();
    /** Deletes the output, finishing and auxiliary images, the add-ons, the tools (deleteTools),
        the tab pages and a tool panel that nobody took over; the sub-layers stay alive. */
    ~Layer() override;

    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    //==============================================================================================
    // Fields. The application, the manager and the effects read and write them directly.

    /** Saved as "layerOpacity". */
    float opacity = 1.0f;
    /** The layer panel row shows a "layerOpacitySlider" (hasOpacitySlider). */
    bool opacitySliderShown = false;
    /** The layer panel row includes the rows of the sub-layers in its height. */
    bool showsSubLayers = false;
    /** Saved as "layerName"; empty means that the type name is shown. */
    juce::String name;
    /** The tool that is active for this layer, or null; one of tools. */
    SxKitTool* currentTool = nullptr;
    /** The layer's tools in order, every one owned by the layer (addTool). deleteTools deletes
        them; a tool that leaves the list (removeTool, buildControlPanel) stays owned and goes with
        the layer. */
    juce::Array<SxKitTool*> tools;
    /** Attached add-ons, in attachment order; deleted with the layer. */
    juce::Array<AddonCallback*> addons;
    /** The control panel's pages; deleted by clearControls. */
    std::vector<std::unique_ptr<SxMainTabComponent>> tabPages;
    /** The controls the layer makes for its pages (rows and what sits in them); deleted by
        clearControls before the pages. */
    SxOwnedParts controlParts;
    /** Further controls refreshed by updateControls; not owned. */
    juce::Array<SxUpdateComponent*> updateComponents;
    /** The tab to show first; -1 lets getDefaultTabIndex decide. */
    int currentTabIndex = -1;
    /** The cached output; owned (one reference). */
    SxImageRgbaBytes* outputImage = nullptr;
    /** The image of the finishing pass (paper layer); owned. */
    SxImageRgbaBytes* finishingImage = nullptr;
    /** Scratch image of the size of the input; owned. */
    SxImageRgbaBytes* auxImage = nullptr;
    /** The owner, told of every user change; not owned, may be null. */
    LayerCallback* layerCallback = nullptr;
    /** The stack the layer belongs to; set when it is inserted. Not owned. */
    LayerManager* manager = nullptr;
    /** A copy of the context of the layer's last stack render. */
    RenderContext renderContext;
    /** The wall time the last stack render spent in this layer (its render, compositing and
        finishing pass), in milliseconds; read by the benchmarks. */
    double lastStackRenderMs = 0.0;
    bool selected = false;
    /** Saved as "visible". */
    bool visible = true;
    /** The output must be rendered again. A render takes the flag before it starts, so that a
        mark made meanwhile is kept for the next. */
    std::atomic<bool> dirty{true};
    /** The layer is marked dirty when a layer below it changes (the media effects clear it). */
    bool dependsOnLowerLayers = true;
    /** The layer is written into layer presets. */
    bool includeInLayerPresets = true;
    /** Container of the layer's tool panel (an SxComponent with an empty name that never deletes
        the tools it shows). The layer owns it: a parent may show it but never deletes it;
        clearControls takes it out of its parent and deletes it, buildToolPanel makes a new one. */
    juce::Component::SafePointer<SxComponent> toolPanel;
    /** The layer panel row is drawn in its expanded height. */
    bool panelRowExpanded = true;
    /** The sub-layers, in order; not owned. */
    juce::Array<Layer*> subLayers;
    /** Set on a sub-layer; not owned. */
    Layer* parentLayer = nullptr;

    //==============================================================================================
    // Identity.

    /** The bare class name under which the registry creates the layer and stacks store it. */
    virtual juce::String getClassName() const = 0;

    /** A new default object of the same class, owned by the caller. */
    virtual Layer* createInstance() const = 0;

    //==============================================================================================
    // Virtual operations (in the order of the original class).

    /** No-op. */
    void imageChosen(GenericImageList* list, int index) override {}

    /** Deletes every tool of the list (forgetting it first when it is the owner's current tool)
        and empties the list; currentTool becomes null. */
    virtual void deleteTools();

    /** Copies the other layer's settings and sub-layers through its saved keys; see
        LayerStackPersistence.cpp. */
    virtual void copyFrom(Layer* other);

    /** A new layer panel row for this layer from the owner (null without an owner); a layer that
        always renders gets a row without a visibility button. */
    virtual LayerItemPtr createLayerItem();

    /** Add-ons' clearControls; with an owner that has canvas tools, switches off the layer's tools
        that are current; deletes every tab page with its controls and the tool panel. */
    virtual void clearControls();

    /** The application calls it after it added the layer to the stack and selected it. */
    virtual void layerAdded() {}

    virtual bool hasOpacitySlider() { return opacitySliderShown; }
    virtual void resetToDefaults() {}
    virtual void randomizeDefaults() {}

    /** The display name: "Layer" here; each class its own ("Chalk", "Paper" ...). */
    virtual juce::String getTypeName() const { return "Layer"; }
    virtual juce::String getTypeNameCopy() const { return getTypeName(); }
    /** name, or getTypeName when name is empty. */
    virtual juce::String getLayerName() const;

    /** Takes the tool over and appends it; currentTool becomes the first tool of the list. */
    template <typename Tool> Tool* addTool(std::unique_ptr<Tool> tool)
    {
        Tool* added = tool.get();
        adoptTool(std::move(tool));
        return added;
    }
    /** Appends a tool the layer owns already (one that left the list); any other is ignored. */
    virtual void addTool(SxKitTool* tool);
    /** Removes every occurrence (without deleting); currentTool becomes the first remaining tool or
        null. */
    virtual void removeTool(SxKitTool* tool);
    virtual SxKitTool* getCurrentTool() { return currentTool; }
    virtual bool hasTools() { return !tools.isEmpty(); }

    /** Add-ons' buildToolPanel; effects build their tool panels into toolPanel. Returns the tool
        panel (made anew when the last one was forgotten or deleted). */
    virtual SxComponent* buildToolPanel();

    /** Asked before the application activates a tool; false keeps the current tool. */
    virtual bool acceptsTool(SxKitTool* tool) { return true; }

    /** A tool that is not active is handed to the owner's tool activation, null as null;
        currentTool becomes the tool. */
    virtual void setCurrentTool(SxKitTool* tool);

    virtual void addAddon(AddonCallback* addon);
    /** Removes the first occurrence, if any. */
    virtual void removeAddon(AddonCallback* addon);

    /** Empties the tool list, then buildTabs. Tools that no component holds any more are deleted
        (the owner forgets its current tool first); the others stay the layer's. */
    virtual void buildControlPanel();
    /** The application calls it after it showed the panel. */
    virtual void controlPanelShown() {}
    /** Each tab page shows its vertical scroll bar. */
    virtual bool showsPanelScrollBar() { return false; }
    /** Creates max(getTabCount, 1) tab pages named "0", "1" ..., 256 x 1000, only the first
        visible. */
    virtual void buildTabs();
    virtual int getTabCount() { return 0; }
    /** Every tab page's update, then updateComponents, then the add-ons. */
    virtual void updateControls();
    /** The owner's undo snapshot, when an owner is set. */
    virtual void notifyOwner();
    /** The pages of tabPages, still owned by the layer. */
    virtual juce::Array<SxMainTabComponent*> getControlComponents();
    /** The owner's pan tool, or null. */
    virtual SxKitTool* getPanTool();

    /** Whether the layer's preset folder (<app data>/<app>/EffectPresets/<type name>) holds more
        than one visible file. */
    virtual bool hasUserPresets();

    /** Add-ons save first, then "layerName", "layerOpacity" and "visible". Subclasses call this
        first and append their own keys. */
    virtual void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options);
    /** Drops the auxiliary image, add-ons load, then "layerName" (default empty), "layerOpacity"
        (1.0) and "visible" (1); the layer becomes dirty. Subclasses call this last: it then holds
        every bound float and integer setting within its control's range (holdBoundFloatsInRange,
        holdBoundIntsInRange). */
    virtual void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options);

    /** The layer's float settings that its panels' controls set, with their ranges; each class
        adds its own after its base's ("layerOpacity" 0..1 here). */
    virtual void listBoundFloats(std::vector<BoundFloatSetting>& settings);
    /** Holds every bound float setting within its range, a value that is not finite at the low
        end: a value read from a file is then one the panels could have set, and no render sees a
        size or strength they could not. */
    void holdBoundFloatsInRange();

    /** The layer's integer settings that its panels' controls set, with their ranges; each class
        adds its own after its base's (listBoundInt). */
    virtual void listBoundInts(std::vector<BoundIntSetting>& settings);
    /** Holds every bound integer setting within its range: a choice read from a file is one the
        panels offer, and no render indexes or computes with one they could not set. */
    void holdBoundIntsInRange();

    virtual void markDirty() { setDirty(true); }
    /** Drops the auxiliary image, tells the add-ons, releases the output. */
    virtual void sourceImageChanged(SxImageRgbaBytes* image, int value);
    /** Drops the auxiliary image, then releases the output. */
    virtual void releaseCachedImages();
    /** The image a full-resolution render starts from (called on layer 1); the argument here. An
        image returned that is not the argument belongs to the caller. */
    virtual SxImageRgbaBytes* prepareFullResolutionSource(SxImageRgbaBytes* image) { return image; }
    /** Add-ons' imagesBroadcast. */
    virtual void sourceImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second);
    /** Add-ons' imagesRestoredBroadcast. */
    virtual void sourceImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second);

    /** region null: the manager's invalidateFrom(this, true); else invalidateFrom(this, false) and
        the manager's notifyListener(region). Nothing without a manager. */
    virtual void invalidate(const SxRect* region);

    virtual bool isPaperLayer() { return false; }
    virtual bool isSelected() { return selected; }
    virtual void setSelected(bool shouldBeSelected) { selected = shouldBeSelected; }
    /** currentTabIndex, or getDefaultTabIndex when it is -1. */
    virtual int getCurrentTabIndex();
    virtual int getDefaultTabIndex() { return 0; }
    virtual bool isVisible() { return visible; }
    virtual void setVisible(bool shouldBeVisible) { visible = shouldBeVisible; }
    virtual bool isDirty() { return dirty; }
    /** Sets the flag here and on every sub-layer. */
    virtual void setDirty(bool shouldBeDirty);

    //==============================================================================================
    // Render operations (render thread).

    /** Add-ons' render, then allocateOutputImage. */
    virtual void render(RenderContext* context);
    /** The cached output when clean and of the input's size; otherwise clear dirty, render and
        return the output. */
    virtual SxImageRgbaBytes* renderIfNeeded(RenderContext* context);
    /** Keeps the output when it has the input's size; else replaces it by a cleared image of that
        size (none without an input). */
    virtual void allocateOutputImage(RenderContext* context);
    virtual void releaseOutputImage();
    /** True makes the stack render the layer even when it is hidden. */
    virtual bool alwaysRender() { return false; }
    virtual bool needsFinishingPass() { return false; }
    /** A replacement for the stack's result, or null for none. */
    virtual SxImageRgbaBytes* renderFinishingPass(RenderContext* context) { return nullptr; }
    virtual void releaseFinishingImage();

    //==============================================================================================
    // Document view, keys and renders on request (message thread).

    /** Drawn over the document view for the one selected layer. */
    virtual void paintOverDocument(juce::Graphics& g, GenericAppDocument* document, SxRect pictureOnScreen,
                                   SxRect viewBounds)
    {
    }
    /** True when the layer used the key; offered before the active tool gets it. */
    virtual bool keyPressed(const juce::KeyPress& key) { return false; }
    virtual bool keyStateChanged(bool isKeyDown) { return false; }
    virtual RenderContext* getRenderContext() { return &renderContext; }
    /** The owner's renderRegionNow(region, flag). */
    virtual void requestRegionRender(SxRect region, bool regionRequestFlag);
    /** The owner's renderRegionNow over the whole output; nothing before the first render. */
    virtual void requestFullRender(bool regionRequestFlag);
    /** As allocateOutputImage, for auxImage. */
    virtual void allocateAuxImage(RenderContext* context);

    //==============================================================================================
    // Sub-layers.

    virtual void addSubLayer(Layer* layer);
    /** Inserts at index + 1 (appends past the end). */
    virtual void insertSubLayerAfter(Layer* layer, int index);
    virtual void removeSubLayer(Layer* layer);
    /** sourceImagesSwapped on every sub-layer. */
    virtual void forwardImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second);
    /** sourceImagesRestored on every sub-layer. */
    virtual void forwardImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second);
    /** SubLayer::receivePair on every sub-layer that is a SubLayer. */
    virtual void forwardPairToSubLayers(void* first, void* second);
    /** SubLayer::receiveFromParent on every visible sub-layer that is a SubLayer. */
    virtual void forwardToVisibleSubLayers(void* a, void* b, void* c, void* d, void* e);
    /** SubLayer::receiveFromParentEx on every visible sub-layer that is a SubLayer. */
    virtual void forwardToVisibleSubLayersEx(void* a, void* b, void* c, void* d, void* e, void* f);

    //==============================================================================================
    // Two-thread split render (LayerSplitRender.cpp), for layer classes whose per-pixel work
    // reaches no farther than the overlap. The band operations run on two worker threads at once:
    // each writes only its copy and reads only its view, and neither may use the GPU context.

    /** Renders the work image in two horizontal bands on two threads and joins them: Layer::render,
        prepareSplitRender, the bands, then the join (the bottom band wins from half the height
        on). Blocks until both bands are done. */
    void renderSplitInTwoThreads(RenderContext* context);

    /** Renders the top band into copy; view shows the same rows of the work image. No-op here. */
    virtual void renderTopHalf(RenderContext* context, SxImageRgbaBytes* copy, SxImageRgbaBytes* view) {}
    /** The same for the bottom band. No-op here. */
    virtual void renderBottomHalf(RenderContext* context, SxImageRgbaBytes* copy, SxImageRgbaBytes* view) {}
    /** The bands' overlap in pixels at render scale 1; 0 here. */
    virtual float getSplitOverlap() { return 0.0f; }
    /** The image the split works on: outputImage here. */
    virtual SxImageRgbaBytes* getSplitWorkImage() { return outputImage; }
    /** Prepares the work image: here a copy of the context's input. */
    virtual void prepareSplitRender(RenderContext* context);

    //==============================================================================================
    // Callbacks of the controls: every control notification becomes controlChanged.

    void segmentChanged(int index, juce::Component* controller) override {}
    void buttonClicked(juce::Button* button) override { controlChanged(button); }
    /** applyControl at once, or, while a render reads the settings (SxSettingsGate closed), once it
        has ended; dropped if the control (or, with none, the layer) is gone by then. Final, so that
        every control of every effect waits at the gate. */
    void controlChanged(juce::Component* control) final;
    /** controlChanged. */
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider*) override {}
    /** What a control's change does to the layer, behind the gate: hands the control to every
        add-on; effects override it and dispatch on the control's name. */
    virtual void applyControl(juce::Component* control);
    /** Runs a change a panel's own callback makes to the settings (a chosen picture, typed text)
        at once, or once no render reads them (SxSettingsGate); dropped if the layer is gone. */
    void holdSettingChange(std::function<void()> change);
    /** Stops the timer whose id it got. */
    void timerCallback(int timerID) override { stopTimer(timerID); }
    void tabPageShown(SxMainTabComponent* page) override {}
    void comboBoxChanged(SxComboBox* comboBox) override;

    //==============================================================================================
    // What the widget kit sees of a layer.

    void setRememberedTab(int index) override { currentTabIndex = index; }
    /** The tools still alive. */
    juce::Array<SxKitTool*> getLayerTools() override;
    /** currentTool while it is alive, else null. */
    SxKitTool* getLayerCurrentTool() override;

    //==============================================================================================
    // Non-virtual helpers.

    /** render; a render that throws leaves the layer dirty. */
    void renderMarkingDirtyOnFailure(RenderContext* context);

    /** Whether the layer's panel or its tools were built and not yet cleared. */
    bool hasControls() const;

    /** Throws std::logic_error when the layer belongs to a stack that no control may reach
        (LayerManager::Controls::none); every builder of a control for the layer calls it first. */
    void checkControlsAllowed() const;

    /** As allocateOutputImage, for finishingImage (the paper layer's finishing pass). */
    void allocateFinishingImage(RenderContext* context);

    /** Writes size bytes at data as the file `fileName` in the layer's preset folder (subFolder, when
        not empty, takes the type name's place), creating the folder. False when a name is not a
        plain file or folder name (no separators, no ".."), when there is no application folder, or
        when writing fails. */
    bool writeUserPresetFile(const juce::String& fileName, const void* data, size_t size,
                             const juce::String& subFolder);

    /** The layer's preset folder under the application's data folder: "EffectPresets" / the type
        name (or subFolder when not empty). Invalid when there is no application folder or the
        name is not a plain folder name. */
    juce::File getUserPresetFolder(const juce::String& subFolder = {}) const;

private:
    /** Every tool the layer owns, listed or not. */
    std::vector<std::unique_ptr<SxKitTool>> ownedTools;
    std::unique_ptr<SxComponent> ownedToolPanel;

    void adoptTool(std::unique_ptr<SxKitTool> tool);
    bool ownsTool(const SxKitTool* tool) const;
    /** The owner forgets it first when it is its current tool. */
    void deleteOwnedTool(SxKitTool* tool);
    /** Takes the tool panel out of its parent and deletes it; the tools in it stay. */
    void deleteToolPanel();

    JUCE_DECLARE_WEAK_REFERENCEABLE(Layer)
};
