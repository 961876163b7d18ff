#include "layers/LayerTypes.h"

#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/ChalkSmudgeEffect.h"
#include "layers/CharcoalEffect.h"
#include "layers/ColoredPencilEffect.h"
#include "layers/ConteEffect.h"
#include "layers/CrayonEffect.h"
#include "layers/GraphitePencilEffect.h"
#include "layers/LayerRegistry.h"
#include "layers/PastelEffect.h"
#include "layers/SignatureLayer.h"

namespace
{
template <typename Type> Layer* makeLayerOfType()
{
    return new Type();
}
} // namespace

const std::vector<LayerTypeInfo>& layerTypes()
{
    static const std::vector<LayerTypeInfo> types = {
        {&makeLayerOfType<CanvasEffectV2>, false},      // Paper, under every drawing
        {&makeLayerOfType<PastelEffect>, true},         // Pastel
        {&makeLayerOfType<ChalkEffect>, true},          // Chalk
        {&makeLayerOfType<CharcoalEffect>, true},       // Charcoal
        {&makeLayerOfType<ConteEffect>, true},          // Conte
        {&makeLayerOfType<ColoredPencilEffect>, true},  // Colored Pencil
        {&makeLayerOfType<GraphitePencilEffect>, true}, // Pencil
        {&makeLayerOfType<CrayonEffect>, true},         // Crayon
        {&makeLayerOfType<ChalkSmudgeEffect>, true},    // Fill Brush
        {&makeLayerOfType<SignatureLayer>, true},       // Signature, always the last
    };
    return types;
}

RegisteredLayerTypes::RegisteredLayerTypes()
{
    for (const auto& type : layerTypes())
    {
        mPrototypes.emplace_back(type.make());
        registerLayerPrototype(mPrototypes.back().get());
    }
}

RegisteredLayerTypes::~RegisteredLayerTypes()
{
    // The registry lends the prototypes out: it forgets them before they go.
    clearLayerRegistries();
}
