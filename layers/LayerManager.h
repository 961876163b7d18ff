#pragma once
// The layer stack: the image layer at index 0, effect layers above it. The manager inserts,
// removes, selects and invalidates layers, renders the stack as a chain and saves and restores it.
#include "layers/LayerCallbacks.h"
#include "layers/RenderContext.h"

#include "foundation/SxPropertySet.h"
#include "widgets/SxKitInterfaces.h"

#include <atomic>
#include <memory>
#include <vector>

class Layer;
class StaticImageLayer;
class SxImageRgbaBytes;

/** What a load of a stored stack could not take as stored, for the words that tell the user. */
struct StoredStackProblems
{
    /** Stored class names this program cannot make, each once: those layers (and sub-layers) were
        left out. */
    juce::StringArray unknownClasses;

    /** A layer or sub-layer whose stored settings could not be read: it has its starting settings. */
    struct UnreadSettings
    {
        /** Which one, by its stored place: "layer 2 from the bottom (Pastel)", and for a sub-layer
            "layer 2 from the bottom (Pastel), sub-layer 1 from the bottom (Paper)". */
        juce::String layer;
        /** The reader's words ("not well-formed XML (...)"). */
        juce::String reason;
    };
    std::vector<UnreadSettings> unreadSettings;

    bool none() const { return unknownClasses.isEmpty() && unreadSettings.empty(); }
};

/** Owns its layers (index 0 at the bottom) and deletes them with itself. Everything runs on the
    thread of the manager's owner (the message thread for the application's manager), except
    renderStack, which runs on whichever thread calls it while nothing else changes the stack. */
class LayerManager : public SxKitLayerManager
{
public:
    LayerManager();
    /** Deletes every layer and the pending context. */
    virtual ~LayerManager();

    LayerManager(const LayerManager&) = delete;
    LayerManager& operator=(const LayerManager&) = delete;

    /** The one listener; not owned, null until the owner sets it. */
    LayerManagerCallback* listener = nullptr;
    /** Copied into every render's context: layers free scratch images after use and the stack
        frees outputs it no longer needs. */
    bool lowMemory = false;
    /** Settings layers publish for the layers above them (the paper layer's canvas settings); the
        manager neither reads nor saves it. The message thread and the render thread both touch it:
        a group of keys is written and read under the set's own lock (getLock), as
        publishCanvasSettings and readCanvasSettings (CanvasSettings.h) do. */
    SxPropertySet sharedSettings;
    /** Whether the user's controls may write the layers' settings while the stack renders. */
    enum class Controls
    {
        /** Nothing is checked (tests, tools, benchmarks). */
        unchecked,
        /** The document's stack: its panels write the layers' settings, so a render off the message
            thread must run behind SxSettingsGate; renderStack throws when the gate is open, and so
            does a change to the layers (adding, removing, moving, resetting, randomising, loading)
            while it is closed. */
        gated,
        /** A stack of its own that renders off the message thread without the gate (the warm-up's,
            the preset thumbnails'): no control may reach its layers. Building a panel, a tool panel
            or a layer row for one of its layers throws, and so does adding a layer that has one. */
        none
    };
    /** Set by the owner before the first render. */
    Controls controls = Controls::unchecked;

    //==============================================================================================
    // Virtual operations.

    /** resetToDefaults on every layer, bottom to top. */
    virtual void resetAllLayers();
    /** randomizeDefaults on every layer. */
    virtual void randomizeAllLayers();
    /** sourceImagesSwapped on every layer. */
    virtual void broadcastImages(SxImageRgbaBytes* first, SxImageRgbaBytes* second);
    /** sourceImagesRestored on every layer. */
    virtual void broadcastImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second);
    /** Takes ownership; inserts directly above the selected layer (or above the parent of a
        selected sub-layer), on top when nothing is selected. */
    virtual void addLayer(Layer* layer);
    /** A copy of the list, index 0 first. */
    virtual juce::Array<Layer*> getLayers() const { return layers; }
    /** The layer's index; the stack size when absent; 0 for null. */
    virtual int findLayer(Layer* layer) const;
    /** Selects the layer (or sub-layer); exclusive also deselects every other layer and sub-layer
        (null with exclusive deselects all). Then tells the listener. */
    virtual void selectLayer(Layer* layer, bool exclusive);
    /** allOthers: deselects every top-level layer but this one; else deselects this one. */
    virtual void deselectLayer(Layer* layer, bool allOthers);
    /** Bottom to top: the first selected top-level layer; for one that is not, its first selected
        sub-layer; null when none. */
    virtual Layer* getSelectedLayer() const;
    /** The index of the first selected top-level layer; 0 when none. */
    virtual int getSelectedIndex() const;
    /** The selected top-level layers, bottom to top. */
    virtual juce::Array<Layer*> getSelectedLayers() const;
    /** The first paper layer from index 1 upward, or null. */
    virtual Layer* findPaperLayer() const;
    /** Moves the first paper layer to index 1 (nothing when it is there or there is none). */
    virtual void movePaperLayerToBottom();
    /** Whether any layer above this one (above its parent, for a sub-layer) is visible. */
    virtual bool hasVisibleLayerAbove(Layer* layer) const;
    virtual void markAllDirty();
    /** Marks dirty every layer above this one (above its parent, for a sub-layer), whether or not
        it depends on lower layers: for settings a layer publishes to the layers above it. */
    virtual void markLayersAboveDirty(Layer* layer);
    /** Marks dirty, from the top down to the layer, every layer that depends on lower layers, and
        the layer itself; notify then tells the listener about the whole image. */
    virtual void invalidateFrom(Layer* layer, bool notify);
    /** The same for the layers above only; true when any of them needs rendering (also when a
        layer that does not depend on lower ones was already dirty). */
    virtual bool invalidateAbove(Layer* layer, bool notify);
    /** The listener's layerStackChanged(true, region), when a listener is set. */
    virtual void notifyListener(const SxRect* region);
    /** Stores a copy of the context; the next renderStack uses it once, in place of its own. */
    virtual void setPendingRenderContext(RenderContext context);

    /** Renders the stack bottom to top, each visible layer from the output of the one below,
        reusing the outputs of clean layers, then the finishing passes. region: the pixels to bring
        up to date (null: the whole picture). take false: the result still belongs to a layer;
        take true: the caller owns it (one reference). Null for an empty stack. Throws
        std::logic_error, rendering nothing, when the stack's settings are gated and the gate is
        open on a thread other than the message thread. */
    virtual SxImageRgbaBytes* renderStack(const SxRect* region, bool regionRequestFlag, bool take);

    /** Asks the render under way (any thread may ask) to stop at its next step because a newer one
        will replace its picture: renderStack renders no further layer, leaves the layer it was in
        dirty and returns what it has. A cancel that comes before the render starts stops it at
        once: the cancel holds until clearRenderCancel. */
    void cancelRender() noexcept { renderCancelled = true; }
    /** Lets renders run to their end again; the owner calls it before it starts the render that
        replaces a cancelled one, while no render runs. */
    void clearRenderCancel() noexcept { renderCancelled = false; }
    /** For layers with long renders, to check between their steps. */
    bool isRenderCancelled() const noexcept { return renderCancelled; }

    //==============================================================================================
    // Placing and removing layers (each takes ownership of what it inserts and sets its manager).

    void appendLayer(Layer* layer);
    /** Inserts at index + 1. */
    void insertLayerAfterIndex(Layer* layer, int index);
    /** Inserts before existing; nothing is inserted when existing is not in the stack (the caller
        keeps the layer then). */
    void insertLayerBefore(Layer* layer, Layer* existing);
    /** Inserts newLayer before old, then removes and deletes old. */
    void replaceLayer(Layer* newLayer, Layer* old);
    /** With at least two layers, takes layer 1 out (deleting it when deleteOld, else the caller
        owns it again); newLayer is appended on top and marked dirty. */
    void replaceFirstEffectLayer(Layer* newLayer, bool deleteOld);
    /** Invalidates from the layer, removes and deletes it, and marks dirty the layers above its
        place that depend on lower layers. A layer not in the stack is left alone; every layer that
        depends on lower layers is marked dirty. */
    void removeAndDeleteLayer(Layer* layer);
    /** Removes the first occurrence without deleting it; the caller owns it again. */
    void detachLayer(Layer* layer);
    /** includingImageLayer: removes every layer; else every layer above the image layer, from the
        top down. deleteThem: deletes them, else only detaches them. */
    void removeAllLayers(bool includingImageLayer, bool deleteThem);
    /** Layer 1, or null with fewer than two layers. */
    Layer* firstEffectLayer() const;
    /** Layer 0 when it is a StaticImageLayer, else null. */
    StaticImageLayer* getImageLayer() const;
    int getNumLayers() const { return layers.size(); }
    Layer* getLayer(int index) const { return layers[index]; }

    //==============================================================================================
    // Persistence (LayerStackPersistence.cpp). Keys: "LayerCount", "SelectedLayer", then per layer
    // i from 1 "ClassName" + i, "EffectDictionary" + i, "SubLayerCount" + i and the sub-layer keys
    // "SubLayerClassName" + i + "Sub" + j, "SubLayerEffectDictionary" + i + "Sub" + j. The image
    // layer is never stored.

    /** Writes the stack above the image layer into the set. */
    void saveLayerStack(SxPropertySet& set, const LayerPersistOptions& options);
    /** Replaces the layers above the image layer by those the set describes, made by class name
        (unregistered names are skipped), each given callback as its owner; restores the selection.
        A layer whose stored settings cannot be read keeps its starting settings. Both are
        returned, for the caller to tell. An undo snapshot that reloadsInPlace reloads only the
        layers whose stored settings differ from it and tells the listener; the others keep their
        outputs. notify tells the listener afterwards. */
    StoredStackProblems loadLayerStack(SxPropertySet& set, LayerCallback* callback, const LayerPersistOptions& options,
                                       bool notify);
    /** Whether loadLayerStack keeps the layer objects: an undo snapshot ("ActiveUndoLayer",
        nestedSets) of a stack with the same classes, sub-layers and selection as this one. */
    bool reloadsInPlace(const SxPropertySet& set, const LayerPersistOptions& options) const;
    /** Writes the selected layers that go into presets, numbered from 0, as XML text. */
    void saveLayerPreset(SxPropertySet& set);
    /** Appends the preset's layers on top and selects the top one; false, changing nothing, when
        the stack would then hold more effect layers than the callback's getMaxLayerCount. */
    bool loadLayerPreset(SxPropertySet& set, LayerCallback* callback);

    //==============================================================================================
    // What the widget kit sees.

    int getSelectedLayerCount() override { return getSelectedLayers().size(); }
    SxKitLayer* getSelectedKitLayer() override;

private:
    /** Throws std::logic_error when the stack is gated and the gate is closed: a render off the
        message thread reads the layers. Every change to the layers or their settings asks first. */
    void refuseWhileRenderReads() const;
    void adopt(Layer* layer);

    juce::Array<Layer*> layers;
    std::unique_ptr<RenderContext> pendingRenderContext;
    std::atomic<bool> renderCancelled{false};
};

/** A new set restored from the XML text stored under key; empty when there is none or it does not
    parse. */
SxPropertySet readNestedSetFromXml(const juce::PropertySet& source, const juce::String& key);
/** As readNestedSetFromXml; a text stored under key that could not be read leaves the reason in
    error ("not well-formed XML (...)"). A missing key is no error. */
SxPropertySet readNestedSetFromXml(const juce::PropertySet& source, const juce::String& key, juce::String& error);

/** Stores the set's XML text under key. */
void writeNestedSetAsXml(const SxPropertySet& set, juce::PropertySet& target, const juce::String& key);
