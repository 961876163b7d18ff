#pragma once
// The "Detail" stroke layout of the chalk family: a dense jittered grid of strokes along the
// photo's structure, each as opaque as the photo's local detail under it.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/ChalkFillStrokes.h"
#include "strokes/SpriteSheet.h"

#include <cstdint>

/** The numbers of one Detail layout, computed by the effect from its parameters. */
struct ChalkDetailSettings
{
    float strokeSize = 0.0f; ///< the box every atlas entry is fitted into, in canvas pixels
    float pressure = 0.0f;   ///< raises the stroke count (k = pressure * 0.25 + 1.8) and texture strength
    float density = 1.0f;    ///< stroke thickness factor: more strokes per row and column
    float variation = 0.0f;  ///< random size spread: sizes grow by up to 20 % times this
    /** Every stroke in strokeColour rather than the photo's colour. */
    bool singleColour = false;
    /** Strokes denser where the photo is darker: opacity times 1 - the sampled luminance. */
    bool darknessWeighted = false;
    uint32_t strokeColour = 0;
};

/** The style's share of the settings: every style but 0 (the photo's colours) weights the opacity
    by the photo's darkness; style 1 also draws in the one stroke colour. */
void setChalkDetailStyle(ChalkDetailSettings& settings, int effectStyleType, uint32_t strokeColour);

/** The local-detail mask of the Detail drawing, made in place from the photo's grey: the inverted
    local contrast at the radius and gamma (edges and fine structure high, flat areas low), times
    the alpha of the image the colours come from. */
void makeChalkDetailMask(SxImageAlphaByte& mask, const SxImageRgbaBytes& samplingImage, float radius, float gamma);

/** Lays the Detail grid over a width x height canvas into batch (cleared first; its paper offset is
    left for the caller, who draws it before seeding). Draws five values per grid cell from the
    shared random generator, which the caller has seeded; no colour shift.

    Grid, jitter and stroke sizes are the Fill layout's with k = pressure * 0.25 + 1.8 and no width
    factor. A stroke's opacity is the detail mask's value at its sampling point / 255 (the mask has
    the sampling image's size); with darknessWeighted it is further multiplied by 1 - the sampled
    colour's luminance; with singleColour the stroke takes strokeColour. Strokes turn along the picture's contours
    read from the direction image; strokes of opacity 0.01 or less are dropped. An empty sheet or
    canvas places nothing. */
void generateChalkDetailSprites(const SpriteSheet& sheet, const SxImageRgbaBytes& directionImage, float dirScaleX,
                                float dirScaleY, const SxImageRgbaBytes& samplingImage, float sampleScale,
                                const SxImageAlphaByte& detailMask, int width, int height,
                                const ChalkDetailSettings& settings, ChalkSpriteBatch& batch);
