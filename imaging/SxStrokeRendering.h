#pragma once
// Stroke lists drawn into colour pictures on the CPU by stamping colour dabs along every stroke:
// plain dabs with a final paper texture, dabs chosen by angle, or paint that picks up the colours
// it passes over.
//
// Dabs are placed and clipped as the dab stamps of SxDab.h place them. The renderers work on their
// own copy of the list (shuffled and resampled), never on the caller's. The brush must not be used
// elsewhere during a call.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "imaging/SxDabBrush.h"
#include "imaging/SxPaintTextures.h"
#include "imaging/SxStroke.h"

/** Lays the colour over the target through the dab centred at (x, y): under a dab value d other
    than 0, with t = 255 without a texture, else the texture value at (column mod width, row mod
    height) times (textureGain + 0.15), clamped, the pixel gets the colour at opacity
    t * d * opacity / 65025 (SxPixel::blendOverWithOpacity). */
void stampTexturedColorDab(SxImageRgbaBytes& target, float x, float y, SxPixel colour, const SxImageAlphaByte& dab,
                           float opacity, float textureGain, const SxImageAlphaByte* texture);

/** Lays the colour over the target through a dab centred at (x, y): the table's entry for the angle
    (dabIndexForAngle) when a table is given, else the dab passed; opacity D * opacity / 255 under
    every dab value D other than 0. */
void stampRotatedDab(SxImageRgbaBytes& target, float x, float y, SxPixel colour, const SxImageAlphaByte& dab,
                     float angle, float opacity, const SxRotatedDabs* table);

/** Draws the strokes, in an order shuffled by the system random generator (every call another),
    into a copy of the target that is then composited over it. With resample, the points are first
    spaced brush size * 0.0405 apart. A stroke of one point gets one dab; a longer one a dab at every
    point that differs from the previous point in x or in y (never at its first point), faded over
    its second half: point i of m takes opacity mOpacity * (1 - (i - h) / (m - h))^2 past
    h = int(m / 2). Dabs are the brush's dab at scale 1, in the stroke's colour. With a texture the
    result's alpha is then broken up by it (applyTiledTextureToAlpha at textureScale, threshold
    textureGain * 0.75). */
void renderStrokesTextured(SxImageRgbaBytes& target, SxStrokeList strokes, SxDabBrush& brush, float textureGain,
                           const SxImageAlphaByte* texture, float textureScale, bool resample);

/** As renderStrokesTextured without a texture, stamping with stampRotatedDab at angle 0. */
void renderStrokesWithDabs(SxImageRgbaBytes& target, SxStrokeList strokes, SxDabBrush& brush, bool resample);

/** Paints the strokes in list order straight into the destination with a paint load of
    int(size + 1) pixels square, refilled with each stroke's colour, that picks up the colours it
    passes over (stampPaintDabWithPickup at opacity mOpacity * opacityScale * 0.6). Only strokes of
    more than five points are painted; the dab turns with the stroke's direction plus a drift that
    grows by (randomAtCoordinate(stroke index, seed) * 2 - 1) * 0.0775 radians per point. With
    resample the points are first spaced max(4.5 * (1 - (19 - size) / 16), 0.25) * 0.3 apart.
    Reseeds the shared random generator. */
void renderPaintStrokes(SxImageRgbaBytes& destination, SxStrokeList strokes, SxDabBrush& brush, float opacityScale,
                        int seed, bool resample, float pickup);
