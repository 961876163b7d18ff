#pragma once
// The layer types the program offers, in one list: the application registers its prototypes from
// it, and the tests, the fuzz targets and the preset generator read it. A new layer type is one row
// of the list in LayerTypes.cpp.
#include <memory>
#include <vector>

class Layer;

struct LayerTypeInfo
{
    /** A new layer of the type at its defaults; owned by the caller. */
    Layer* (*make)();
    /** Offered in the effect list; the paper is not (every drawing has one under it). */
    bool listed;
};

/** Every layer type, in the effect list's order, the unlisted paper first. */
const std::vector<LayerTypeInfo>& layerTypes();

/** One prototype of each of layerTypes(), in its order, registered with registerLayerPrototype for
    as long as this lives (the destructor empties the registries). Message thread, at start-up. */
class RegisteredLayerTypes
{
public:
    RegisteredLayerTypes();
    ~RegisteredLayerTypes();
    RegisteredLayerTypes(const RegisteredLayerTypes&) = delete;
    RegisteredLayerTypes& operator=(const RegisteredLayerTypes&) = delete;

    /** The prototypes, index for index with layerTypes(). */
    const std::vector<std::unique_ptr<Layer>>& prototypes() const { return mPrototypes; }

private:
    std::vector<std::unique_ptr<Layer>> mPrototypes;
};
