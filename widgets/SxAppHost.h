#pragma once
// How the widget kit reaches the one application component without depending on the application:
// the application component implements this interface and publishes itself at construction; tests
// publish their own. Everything here is called on the message thread only.
#include "foundation/SxRect.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SxControlChangedCallback;
class SxImageRgbaBytes;
class SxKitTool;

class SxAppHost
{
public:
    /** The published application component, or null before one is published. Not owned. */
    static SxAppHost* getInstance();

    /** Publishes `host` (null withdraws it). The host must outlive its publication. */
    static void setInstance(SxAppHost* host);

    /** Tells the published application component (its SxControlChangedCallback) about `control`;
        nothing without a host or callback. */
    static void tellControlChanged(juce::Component* control);

    /** The application component itself: the parent of the kit's window-wide overlays (added with
        z-order -1); its size sizes them. */
    virtual juce::Component& getAppComponent() = 0;

    /** Puts `child`, already visible in the window, into the framework's modal state (no keyboard
        focus taken, no completion callback, not deleted when the state ends) and disables the
        window's tool and command buttons until no modal child is left. `flag` is kept by the
        application (1 for drop-down dialogs, 0 for pop-overs and panels). */
    virtual void showModalChild(juce::Component& child, int flag) = 0;

    /** Takes `child` (may be null) out of the modal state; when none is left, re-enables the
        window's buttons. Neither hides nor deletes it. */
    virtual void removeModalChild(juce::Component* child) = 0;

    /** Holds back what would change the document (a photo handed over, a drop) while the returned
        hold lives: a question about the document, shown now, is answered about the document the
        user saw when asked. Null when the host holds nothing back. */
    virtual std::shared_ptr<void> holdDocumentWhileAsking() { return nullptr; }

    /** As holdDocumentWhileAsking, for what the user confirmed and the document still has to do
        (a name entered, to be saved once its dialog has gone): a quit asked for meanwhile waits
        for it to be done. Null when the host holds nothing back. */
    virtual std::shared_ptr<void> holdDocumentForConfirmedWork() { return nullptr; }

    /** Set once a quit was asked for (also when it was then refused); never cleared. */
    virtual bool isQuitRequested() const = 0;

    /** The application's main window, which parents call-out boxes pointed at controls. */
    virtual juce::Component* getMainWindow() = 0;

    /** The effect control column (component ID "effectControlComponent", 256 wide), or null
        before the interface is built. The application also holds a child with the ID
        "presetControlComponent"; layout expressions name both. */
    virtual juce::Component* getEffectControlComponent() = 0;

    /** The application's settings; the kit reads and writes its own keys there. */
    virtual juce::ApplicationProperties& getAppProperties() = 0;

    /** Saved pictures go next to the opened image (true) or to the last saved location. */
    virtual void setUseImageLocation(bool useImageLocation) = 0;

    /** Shows the tooltip window when preferences::showToolTips is on and none exists. */
    virtual void setShowTooltips() = 0;

    /** Deletes the tooltip window if there is one. */
    virtual void hideTooltips() = 0;

    /** Sets up the built-in presets again without touching the user's own. */
    virtual void rebuildDefaultPresets() = 0;

    /** The application component as the owner of its top-level controls; it dispatches on the
        control's component name. Not owned. */
    virtual SxControlChangedCallback* getControlChangedCallback() = 0;

    /** Gives the document view the keyboard focus. */
    virtual void focusDocumentView() = 0;

    /** The document view (the picture), or null before it exists. Not owned. */
    virtual juce::Component* getDocumentView() = 0;

    /** The application's own tools (the pan tool first), in order. Not owned. */
    virtual juce::Array<SxKitTool*> getAppTools() = 0;

    /** The pan tool, or null before it exists. */
    virtual SxKitTool* getDefaultTool() = 0;

    /** Makes `tool` (may be null) the document view's active tool when the selected layer
        allows it. */
    virtual void setActiveTool(SxKitTool* tool) = 0;

    // What the canvas tools and the document view ask of the application. The defaults are those
    // of an application without a layer stack or a plug-in host.

    /** Unless a render thread runs (then nothing happens), renders the layer stack for `region`
        (picture pixels) at once and lets the document view show it; the region is composed when
        this returns. `regionRequestFlag` is true while a gesture runs. */
    virtual void renderRegionNow(const SxRect& region, bool regionRequestFlag) {}

    /** True when the application was started by the plug-in host of that type; type 0 is "no
        host" (the standalone application), type 7 a touch platform. */
    virtual bool isHostType(int type) const { return type == 0; }
    /** True when the document is a stack of layers that a new picture replaces (panels that
        change the picture ask before doing so). */
    virtual bool isLayerBased() const { return false; }

    /** The picture being edited, or null before one is open. Not owned. */
    virtual SxImageRgbaBytes* getSourceImage() { return nullptr; }

    /** Pushes the current layer settings into the undo store. */
    virtual void recordUndoSnapshot() {}
    /** While the returned token lives, the snapshots asked for make one undo step, taken when the
        last token goes (a drag in a colour field is one step). Null when the host keeps no undo. */
    virtual std::shared_ptr<void> gatherUndoSnapshots() { return nullptr; }

    /** True when the window has a strip of canvas-tool buttons. */
    virtual bool hasToolStrip() const { return false; }

    /** Lays the tool strip out again: the selected layer's tools when `includeLayerTools`, the
        current tool's option panel when `showToolPanel`. Nothing without a strip. */
    virtual void rebuildToolStrip(bool includeLayerTools, bool showToolPanel) {}

    /** When exactly one layer is selected, lets it draw over the document view: `view` is the
        document view, `picture` the picture's rectangle on it and `viewBounds` the view's own
        (0, 0, width - 1, height - 1). */
    virtual void paintOverDocument(juce::Graphics& g, juce::Component& view, const SxRect& picture,
                                   const SxRect& viewBounds)
    {
    }

protected:
    ~SxAppHost() = default;
};
