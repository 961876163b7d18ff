#pragma once
// An object attached to one layer and told of that layer's life events.
#include "layers/RenderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Layer;
class SxImageRgbaBytes;
class SxPropertySet;

/** Attaches itself to its layer when constructed and detaches itself when destroyed; the layer
    deletes the add-ons still attached when it is destroyed. The layer calls every attached add-on,
    in the order of attachment, from the operation named with each notification. */
class AddonCallback
{
public:
    /** Attaches to the layer (Layer::addAddon); a null layer attaches nowhere. */
    explicit AddonCallback(Layer* layer);
    /** Detaches from the layer (Layer::removeAddon). */
    virtual ~AddonCallback();

    AddonCallback(const AddonCallback&) = delete;
    AddonCallback& operator=(const AddonCallback&) = delete;

    /** Layer::updateControls, after the layer refreshed its own controls. */
    virtual void controlsUpdated() {}
    /** Layer::applyControl, with the same control. */
    virtual void controlChanged(juce::Component* control) = 0;
    /** No layer operation sends it. */
    virtual void spareNotification(void* data) {}
    /** Layer::buildToolPanel. */
    virtual void buildToolPanel(Layer* layer) = 0;
    /** Layer::loadFromPropertySet, after the auxiliary image is dropped, before the layer's keys. */
    virtual void loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options) = 0;
    /** Layer::saveToPropertySet, before the layer's keys. */
    virtual void saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options) = 0;
    /** Layer::sourceImageChanged, after the auxiliary image is dropped, before the output goes. */
    virtual void sourceImageChanged(SxImageRgbaBytes* image, int value) = 0;
    /** Layer::clearControls, before the layer deselects its tools and deletes its controls. */
    virtual void clearControls() = 0;
    /** Layer::sourceImagesSwapped (LayerManager::broadcastImages). */
    virtual void imagesBroadcast(SxImageRgbaBytes* first, SxImageRgbaBytes* second) = 0;
    /** Layer::sourceImagesRestored (LayerManager::broadcastImagesRestored). */
    virtual void imagesRestoredBroadcast(SxImageRgbaBytes* first, SxImageRgbaBytes* second) = 0;
    /** Layer::render, before the layer allocates its output image; on the render thread. */
    virtual void render(RenderContext* context) {}

    /** The layer this add-on is attached to. Not owned. */
    Layer* getLayer() const noexcept { return layer; }

private:
    Layer* layer;
};
