#pragma once
// The class a layer must have to live inside another layer as a sub-layer.
#include "layers/Layer.h"

/** A layer nested in another one (its parentLayer). The parent forwards to it through the three
    operations below, whose arguments are whatever the parent class and its sub-layer classes agree
    on; the sub-layer registry (LayerRegistry.h) offers the classes that may be nested. */
class SubLayer : public Layer
{
public:
    /** From Layer::forwardPairToSubLayers. */
    virtual void receivePair(void* first, void* second) {}
    /** From Layer::forwardToVisibleSubLayers. */
    virtual void receiveFromParent(void* a, void* b, void* c, void* d, void* e) {}
    /** From Layer::forwardToVisibleSubLayersEx. */
    virtual void receiveFromParentEx(void* a, void* b, void* c, void* d, void* e, void* f) {}
    /** The layer panel's sub-row flipped the visible flag. */
    virtual void visibilityChanged() {}
};
