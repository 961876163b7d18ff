#pragma once
// What the layer panel asks of the application: new layers, the controls of the current layer,
// the add-layer list, presets, and the application-wide services the panel and its rows use (the
// picture, the layer limit, undo snapshots, the busy box of the next render, the preview thread).
// The application component answers it; tests answer it with a stand-in. Message thread only.
#include <juce_core/juce_core.h>

class Layer;
class SxPopoverComboBox;

class LayerControllerDelegate
{
public:
    virtual ~LayerControllerDelegate() = default;

    /** A new layer cloned from `prototype`, with random starting parameters, wired to the stack's
        manager and owner and told the picture, marked dirty; not in the stack. Owned by the
        caller. */
    virtual Layer* createLayer(Layer* prototype) = 0;
    /** `layer` (null: none, or several) became the current layer: its controls replace those shown.
        The panel calls it in the middle of its own selection handling, so the answer must not
        rebuild the panel's rows. */
    virtual void layerSelected(Layer* layer) = 0;
    /** Adds the names of the effects that can be added, in order. */
    virtual void fillAddLayerList(SxPopoverComboBox& list) = 0;
    /** The user chose entry `index` of the add-layer list: the answer makes the layer and hands it
        to LayerController::addLayer (layer, -1). */
    virtual void addLayerChosen(SxPopoverComboBox& list, int index) = 0;
    /** Saves the selected layers as a layer preset (asks for a name). */
    virtual void saveSelectedLayersAsPreset() = 0;

    // ---- application services -----------------------------------------------------------------
    /** Whether a picture is open; the panel ignores its buttons and the mouse while none is. */
    virtual bool hasWorkingImage() const = 0;
    /** The most effect layers a stack may hold; negative means no limit. */
    virtual int getMaxLayerCount() = 0;
    /** Pushes the current stack into the undo store. */
    virtual void recordUndoSnapshot() = 0;
    /** The next preview render shows no busy indicator (it still blocks input while it runs). */
    virtual void skipNextRenderIndicator() = 0;
    /** Called before the panel detaches or deletes layers: a running preview render is stopped
        and waited for. With `layersWillBeDeleted` the application also lets go of everything the
        layers put on the screen (controls, tools, a composite a layer owns); it may deselect
        every layer, and the panel selects one again afterwards. */
    virtual void prepareStackChange(bool layersWillBeDeleted) = 0;
    /** Sets the document up again from the photo and the stored start-up layers. */
    virtual void resetLayers() = 0;
    /** Stores the current layers as the start-up layers of every later document. */
    virtual void saveStartupLayerSettings() = 0;
    /** Whether "Save Layers as Defaults" is offered. */
    virtual bool supportsDefaultSettings() const = 0;
    /** Gives the keyboard focus back to the document view. */
    virtual void focusDocumentView() = 0;
};

/** Told whenever the panel's current layer changes. */
class LayerSelectionListener
{
public:
    virtual ~LayerSelectionListener() = default;
    /** The newly current layer, or null. */
    virtual void currentLayerChanged(Layer* layer) = 0;
};
