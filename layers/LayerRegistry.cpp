/*
 * Keeps two lists of prototype layers and makes new layers from them by class name. Registration
 * only appends a pointer; a lookup walks a list from the front, compares names and asks the first
 * match for a new instance, so prototypes must stay alive while they are listed. The full lookup
 * falls back to the sub-layer list when the layer list yields nothing.
 */
#include "layers/LayerRegistry.h"

#include "layers/Layer.h"

#include "foundation/SxUtilities.h"

#include <vector>

namespace
{
// Function-local statics: the lists exist before any code that registers or looks up runs.
std::vector<Layer*>& layerRegistry()
{
    static std::vector<Layer*> prototypes;
    return prototypes;
}

std::vector<Layer*>& subLayerRegistry()
{
    static std::vector<Layer*> prototypes;
    return prototypes;
}

Layer* createFrom(const std::vector<Layer*>& prototypes, const juce::String& className)
{
    if (className.isEmpty())
        return nullptr;
    for (auto* prototype : prototypes)
        if (prototype != nullptr && layerClassName(*prototype) == className)
            return prototype->createInstance();
    return nullptr;
}
} // namespace

juce::String layerClassName(const Layer& layer)
{
    return stripClassPrefix(layer.getClassName());
}

void registerLayerPrototype(Layer* prototype)
{
    layerRegistry().push_back(prototype);
}

void registerSubLayerEffect(Layer* prototype)
{
    subLayerRegistry().push_back(prototype);
}

Layer* createLayerByClassName(const juce::String& className)
{
    if (auto* layer = createFrom(layerRegistry(), className))
        return layer;
    return createFrom(subLayerRegistry(), className);
}

Layer* findSubLayerEffect(const juce::String& className)
{
    return createFrom(subLayerRegistry(), className);
}

// This is the live list, not a snapshot: registering or clearing while a caller iterates over it
// invalidates the caller's iterators.
const std::vector<Layer*>& getLayerPrototypes()
{
    return layerRegistry();
}

const std::vector<Layer*>& getSubLayerPrototypes()
{
    return subLayerRegistry();
}

void clearLayerRegistries()
{
    layerRegistry().clear();
    subLayerRegistry().clear();
}
