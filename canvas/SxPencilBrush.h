#pragma once
// The pencil brush: a round graphite tip whose rim thins out quickly.
#include "canvas/SxBrush.h"

/** An SxBrush whose dab falls off as t^4 over its soft rim (t = (R - d) / (R - inner), R = size / 2,
    inner = R - softness * R) instead of a smoothstep, so strokes keep a dense core with a fine
    grey edge; with a tip texture the texture shapes it as with SxBrush. Size 0 still makes a
    1 x 1 dab. */
class SxPencilBrush : public SxBrush
{
public:
    using SxBrush::SxBrush;

    void generateDab() override;
};
