#include "layers/GraphitePencilEffect.h"

GraphitePencilEffect::GraphitePencilEffect()
{
    effectStyleType = 1; // after the chalk defaults, which choose the many-coloured look
}

GraphitePencilEffect::~GraphitePencilEffect() = default;

void GraphitePencilEffect::resetToDefaults()
{
    ColoredPencilEffect::resetToDefaults();
    effectStyleType = 1;
}
