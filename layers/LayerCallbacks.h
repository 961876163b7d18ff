#pragma once
// How layers and the layer manager reach their owner (the application component, or the preset
// thumbnail renderer's own stand-in) without knowing it. Message thread unless stated otherwise.
#include "foundation/SxRect.h"

#include <memory>

class Layer;
class LayerItem;
class SxImageRgbaBytes;
class SxKitTool;

/** A layer panel row owned by the caller. The row's type is complete only above the layers, so
    whoever makes a row hands over the deleter with it. */
using LayerItemPtr = std::unique_ptr<LayerItem, void (*)(LayerItem*)>;

/** The owner of a layer: told of every finished user change, asked for the picture and for tool
    activation. The operations with bodies are the application-wide services a layer uses; their
    bodies are what an owner without an application (tests, thumbnail renders) answers. */
class LayerCallback
{
public:
    virtual ~LayerCallback() = default;

    /** The picture being edited; layers read its size. Not owned; may be null before one is open. */
    virtual SxImageRgbaBytes* getSourceImage() = 0;

    /** Pushes the current layer settings into the undo store. */
    virtual void recordUndoSnapshot() = 0;

    /** Makes the tool the current canvas tool (null: none) unless it is already current or the
        selected layer refuses it (Layer::acceptsTool). */
    virtual void activateTool(SxKitTool* tool) = 0;

    /** True when the application has canvas tools; Layer::clearControls then switches off the
        layer's tools that are current. */
    virtual bool hasCanvasTools() { return false; }

    /** The application's current canvas tool, or null. Not owned. */
    virtual SxKitTool* getCurrentTool() { return nullptr; }

    /** Forgets the current tool, which is about to be deleted: the application's current-tool
        pointer and the document view's active tool become null. */
    virtual void forgetCurrentTool() {}

    /** The application's pan tool, or null. Not owned. */
    virtual SxKitTool* getPanTool() { return nullptr; }

    /** Renders the stack for the region (image pixels, inclusive) at once on the calling thread,
        unless a render thread runs. */
    virtual void renderRegionNow(const SxRect& region, bool regionRequestFlag) {}

    /** The most effect layers a stack may hold when a layer preset is added. */
    virtual int getMaxLayerCount() { return 10; }

    /** The largest size of a colour-sampling copy of the picture. */
    virtual SxRect getThumbnailSizeLimit() { return {0.0f, 0.0f, 1350.0f, 1350.0f}; }

    /** A new layer panel row for the layer, or null when the owner has no layer panel.
        showVisibilityButton is false for layers that always render. */
    virtual LayerItemPtr createLayerItem(Layer& layer, bool showVisibilityButton) { return {nullptr, nullptr}; }
};

/** The one listener of a layer manager; it starts the preview render. */
class LayerManagerCallback
{
public:
    virtual ~LayerManagerCallback() = default;

    /** The stack changed; region null means the whole image (image pixels, inclusive). */
    virtual void layerStackChanged(bool renderNow, const SxRect* region) = 0;

    /** Not called by the manager; the application uses it for invalidations that honour its
        manual-redraw setting. */
    virtual void previewInvalidated(bool renderNow, const SxRect* region) {}

    /** The render scale of the next render, asked at the start of every render on the render
        thread. */
    virtual float getRenderScale() { return 1.0f; }

    /** The selection of the stack changed. */
    virtual void layerSelectionChanged() {}
};
