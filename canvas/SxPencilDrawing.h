#pragma once
// Pictures drawn as pencil strokes: a pencil brush, strokes laid over the
// picture by the image library's generators, and the strokes rendered with it.
//
// The generators reseed the shared random generator (imaging/SxRandom.h): no
// other user of it may run meanwhile. The renders shuffle with the system
// random generator, so where strokes overlap two runs may differ.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxStroke.h"

/** The straight strokes turned by the picture's brightness
 * (generatePencilStrokes, style 0). */
struct SxPencilPlacement
{
    int count = 2000;         ///< about this many grid cells
    float length = 40.0f;     ///< longest stroke
    float randomness = 0.5f;  ///< 0..1: spread of lengths and positions
    float width = 3.0f;       ///< stroke width, also the brush size while drawing
    float angleOffset = 0.0f; ///< degrees added to every direction
};

/** The chained-segment strokes (generateChainedSegmentStrokes, photocopy radius
 * 10). */
struct SxSegmentChaining
{
    int density = 100; ///< percent
    int seed = 0;
};

/** The edge-segment strokes (generateEdgeSegmentStrokes). */
struct SxEdgeChaining
{
    int density = 100; ///< percent
    int seed = 0;
    float edgeParameter = 0.5f; ///< median of the edge mask
};

/** How the strokes are rendered (renderStrokesTextured). */
struct SxPencilRendering
{
    float textureGain = 0.5f;
    const SxImageAlphaByte* texture = nullptr; ///< paper grain that breaks the strokes up, or none
    float textureScale = 1.0f;
    bool resample = true;
};

/** Draws the source into the destination (which may be the source) with a
   pencil brush of the given size (softness 1, opacity 1): straight strokes
   turned by brightness (style 0, no mask, seed 0, the full 360 degree range,
   colours from the source), then chained-segment strokes, rendered together. */
void drawPencilStrokes(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float pencilSize,
                       const SxPencilPlacement& placement, const SxSegmentChaining& chaining,
                       const SxPencilRendering& rendering);

/** drawPencilStrokes with the chained-segment strokes only. */
void drawPencilStrokesRefined(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float pencilSize,
                              const SxSegmentChaining& chaining, const SxPencilRendering& rendering);

/** Fills the list with edge-segment strokes of the image, found on a copy
   fitted into 1500 x 1500 (bilinear) with a pencil brush of the given size and
   carried back to the image's size; every stroke gets strokeStyle. Returns the
   number of strokes. */
int makePencilStrokes(const SxImageRgbaBytes& image, SxStrokeList& strokes, const SxEdgeChaining& chaining,
                      float pencilSize, int strokeStyle);

/** makePencilStrokes of the source, rendered into the destination (which may be
   the source) with a pencil brush of the given size. */
void drawPencilImage(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxEdgeChaining& chaining,
                     float pencilSize, int strokeStyle, const SxPencilRendering& rendering);
