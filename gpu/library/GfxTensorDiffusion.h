#pragma once
// Smoothing a colour picture along the flow of its own structure on the GPU: a diffusion-tensor
// field (computed from the picture's grey values or handed in) steers the streamline filters
// (GfxLineIntegralFilters.h) tile by tile.
#include "imaging/SxCImgBridge.h"

#include <juce_core/juce_core.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;
class SxImageRgbaFloat;

// Each operation changes the picture in place, takes gpuRenderLock for its duration and leaves
// the GPU context's nesting count as it found it; a failure is returned and leaves the picture as
// it was. The field (3 channels xx, xy, yy, as computeDiffusionTensors makes it) is only read; one
// of another size is scaled to the picture (nearest neighbour). An optional mask of the picture's
// size scales every pixel's walk: 0 keeps the pixel to itself. An empty field, one of fewer than
// three channels, or a mask of another size fail and change nothing. Tiles are cut from an
// unchanged copy, so no tile reads what another has already smoothed.

/** The multi-pass smoothing: walks of sqrt(2 sigma) x lengthFactor steps in directions turned by
    angleStep degrees through a full turn, averaged (alpha becomes opaque). stepLength is what a
    step counts for on the CPU. Nothing happens when sigma is 0. On a GPU whose texture limit is
    below 2000 the CPU's smoothAlongTensorsRgba does the work (alpha then stays). */
juce::Result anisotropicDiffusionOnGpu(SxImageRgbaBytes& image, float sigma, float stepLength, float angleStep,
                                       float lengthFactor, const SxCImgFloat* field, const SxImageAlphaByte* mask);

/** One walk of the same length in the field's directions turned by startAngle (radians), over the
    picture itself (alpha becomes opaque). The second setting is not used. */
juce::Result anisotropicSinglePassOnGpu(SxImageRgbaBytes& image, float sigma, float unused, float lengthFactor,
                                        const SxCImgFloat* field, const SxImageAlphaByte* mask, float startAngle);

/** The multi-pass smoothing of tile (column, row) of the picture cut into tiles of tileSize (with
    the operation's margin), from the tensor image (the picture's size, floats 1 to 3 of each pixel
    xx, xy, yy); only that tile's interior changes. The sixth setting is not used. A null column or
    row, a tile outside the picture or a tensor image of another size fail. */
juce::Result anisotropicDiffusionTile(SxImageRgbaBytes& image, float sigma, float stepLength, float angleStep,
                                      float lengthFactor, float unused, const SxImageRgbaFloat& tensorImage,
                                      const SxImageAlphaByte* mask, const int* column, const int* row, int tileSize);

/** How the operations tile a picture: docScale = max(width, height) / 1024, margin int(docScale x 25)
    or the walk's reach when that is larger, and tiles of min(2000, texture limit), 1000 on a single
    processor (the tile loop shrinks them further so that a tile with its margins fits). */
struct GfxTensorDiffusionTiling
{
    float documentScale;
    int margin;
    int tileSize;
};
GfxTensorDiffusionTiling tensorDiffusionTiling(int width, int height, float sigma, float lengthFactor);

/** The tensor image of a field: pixel (x, y) = (0, xx, xy, yy), the field's size; the caller
    releases it. Null for an empty field or one of fewer than three channels. */
SxImageRgbaFloat* makeTensorImage(const SxCImgFloat& field);
