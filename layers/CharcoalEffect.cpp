#include "layers/CharcoalEffect.h"

CharcoalEffect::CharcoalEffect()
{
    effectStyleType = 1; // after ChalkEffect's defaults, which choose the many-coloured look
}

CharcoalEffect::~CharcoalEffect() = default;

void CharcoalEffect::resetToDefaults()
{
    ChalkEffect::resetToDefaults();
    effectStyleType = 1;
}
