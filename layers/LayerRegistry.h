#pragma once
// Layers are stored by class name and made again from registered prototypes.
#include <juce_core/juce_core.h>

#include <vector>

class Layer;

/** The name under which a layer is registered and stored: its getClassName without a leading
    "class ". */
juce::String layerClassName(const Layer& layer);

/** Appends a prototype to the layer registry; the registry never deletes it. Register on the
    message thread at start-up, before any lookup: the lists are not locked, and lookups may then
    come from any thread. */
void registerLayerPrototype(Layer* prototype);

/** Appends a prototype to the sub-layer registry (classes that may live inside another layer). */
void registerSubLayerEffect(Layer* prototype);

/** A new default layer (createInstance of the first prototype, in registration order, whose
    class name equals className exactly, case included), looked for in the layer registry, then in
    the sub-layer registry. Owned by the caller; null for an unregistered or empty name. */
Layer* createLayerByClassName(const juce::String& className);

/** As createLayerByClassName, searching the sub-layer registry only. */
Layer* findSubLayerEffect(const juce::String& className);

/** The registered prototypes, in registration order (the application lists its effects from
    them). Not owned. */
const std::vector<Layer*>& getLayerPrototypes();
const std::vector<Layer*>& getSubLayerPrototypes();

/** Empties both registries without deleting the prototypes; for tests that register their own. */
void clearLayerRegistries();
