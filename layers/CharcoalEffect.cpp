#include "layers/CharcoalEffect.h"

CharcoalEffect::CharcoalEffect()
{
    effectStyleType = 1; // after ChalkEffect's defaults, which choose the many-coloured look
}

CharcoalEffect::~CharcoalEffect() = default;
