/*
 * Makes the pencil's dab from its current size, softness, opacity and tip texture.
 */
#include "canvas/SxPencilBrush.h"

#include "imaging/SxDab.h"

void SxPencilBrush::generateDab()
{
    replaceDab(createRoundDab(size, softness, opacity, getTipTexture(), SxDabFalloff::pencil));
}
