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
    fineGrain,      // even fine grain
    paintCanvas     // the paint textures' regular canvas
};

/** Height of the paper surface in [0, 1] (1 = peak), tiling over size x size pixels, with no detail
    much finer than two pixels. Spread over all cores. */
Plane makePaperHeight(PaperKind kind, int size, uint32_t seed);

/** Height of a primed canvas weave in [0.3, 1] whose threads are period pixels apart; tiles over
    size pixels when size / period is a whole number. */
float canvasWeave(float x, float y, float period, uint32_t seed, int size);

/** Stretches the values so that the 1st and 99th percentiles map to 0 and 1. */
void normalise(Plane& p);

/** The stored texture: 1 - height. */
Plane paperTexture(const Plane& height);

/** paperTexture for a paper that is lit as a relief: the light turns every grey step into a slope
    and every steep slope into a shadow, so the relief is held to a band around the middle grey in
    which its steepest slopes (the 99.9th percentile) rise steepSlope per pixel (at most 0.6 of the
    full range), as a scanned sheet's gentle tooth is, instead of cliffs of full range; half a grey
    level of noise keeps its steps from drawing contour lines. The band lies around `middle`: a paper
    whose texture also tones the sheet is as light as its middle. */
Plane reliefTexture(const Plane& height, float steepSlope, float middle = 0.5f);
} // namespace media
