#pragma once
// Tileable paper and canvas grains. Values are stored inverted (dark = the tooth's peaks), because
// the effects read dark paper as more coverage.
#include "MediaImage.h"

#include <string>

namespace media
{
enum class PaperKind
{
    unevenCharcoal, // laid charcoal paper with an irregular tooth
    sketch,         // fine drawing-paper tooth
    coarseCharcoal, // large pitted tooth
    canvasLarge,    // canvas weave, large threads
    canvasSmall,    // canvas weave, fine threads
    parchment,      // mottled skin with fibres
    watercolour,    // cold-press bumps
    newsprint,      // pulp fibres
    fineGrain       // even fine grain
};

/** Height of the paper surface in [0, 1] (1 = peak), tiling over size x size pixels. */
Plane makePaperHeight(PaperKind kind, int size, uint32_t seed);

/** Height of a primed canvas weave in [0.3, 1] whose threads are period pixels apart; tiles over
    size pixels when size / period is a whole number. */
float canvasWeave(float x, float y, float period, uint32_t seed, int size);

/** Stretches the values so that the 1st and 99th percentiles map to 0 and 1. */
void normalise(Plane& p);

/** The stored texture: 1 - height. */
Plane paperTexture(const Plane& height);

/** paperTexture for a paper that is lit as a relief: the light turns every grey step into a slope,
    so the relief is rounded (a small blur that wraps, keeping the tile seamless) and held to a
    band around its mean, as a scanned sheet's gentle tooth is, instead of cliffs of full range. */
Plane reliefTexture(const Plane& height);
} // namespace media
