/*
 * Ties attachment to object lifetime: construction registers with the layer, destruction
 * unregisters.
 */
#include "layers/AddonCallback.h"

#include "layers/Layer.h"

AddonCallback::AddonCallback(Layer* owner) : layer(owner)
{
    if (layer != nullptr)
        layer->addAddon(this);
}

AddonCallback::~AddonCallback()
{
    if (layer != nullptr)
        layer->removeAddon(this);
}
