#pragma once
// Operations that run one shader several times over a picture, tile by tile: random diffusion, a
// 3 x 3 median, widening smoothing passes, and two passes guided by an edge map that roughen the
// picture's edges. Each has a twin for masks.
#include <juce_core/juce_core.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

// As the operations of GfxFilterOperations.h: in place, gpuRenderLock taken and the nesting count
// left as found, an empty picture left alone, failures returned with the picture unchanged.
// Random choices depend on the pixel's place in the whole picture, the seed and the pass, so equal
// arguments give equal pictures and tiles agree with one piece. Radii are in pixels. A pass count
// below 1 still draws one pass. Tile margins cover every pass's reach; a reach beyond the GPU's
// texture limit fails.

/** Every pass, each pixel takes the colour of a random pixel at most `diffuse` pixels away. */
juce::Result diffuseOnGpu(SxImageRgbaBytes& image, float diffuse, int passes, float seed);

/** Every pass, each channel of each pixel becomes the median of its 3 x 3 neighbourhood. */
juce::Result neighbourhoodPassesOnGpu(SxImageRgbaBytes& image, int passes);

/** Every pass is a 3 x 3 smoothing (weights 1 2 1 each way) with its taps 1, 2, 4 and 8 pixels
    apart in passes 0, 1, 2 and 3, then again from 1: four passes smooth like a wide blur. */
juce::Result samplingPassesOnGpu(SxImageRgbaBytes& image, int passes);

/** Every pass, each pixel takes the colour of a random pixel at most jitterRadius away when the
    edge map's values there and at the pixel differ by edgeDifference (0..1) or more, so pixels
    cross the map's edges and the edges fray. The edge map must cover the picture (its top-left
    part is used); a smaller one fails. */
juce::Result jitterEdgesOnGpu(SxImageRgbaBytes& image, const SxImageAlphaByte& edgeMap, float jitterRadius,
                              float edgeDifference, float seed, int passes);

/** Every pass, each pixel takes the colour of a random pixel at most diffuseRadius x the edge
    map's value (0..1) away: diffusion where the map is bright. The edge map as above. */
juce::Result diffuseEdgesOnGpu(SxImageRgbaBytes& image, const SxImageAlphaByte& edgeMap, float diffuseRadius,
                               float seed, int passes);

// Mask twins: the mask goes through the operation as opaque grey and comes back as the average of
// red, green and blue.
juce::Result diffuseAlphaOnGpu(SxImageAlphaByte& mask, float diffuse, int passes, float seed);
juce::Result neighbourhoodPassesAlphaOnGpu(SxImageAlphaByte& mask, int passes);
juce::Result samplingPassesAlphaOnGpu(SxImageAlphaByte& mask, int passes);
juce::Result jitterEdgesAlphaOnGpu(SxImageAlphaByte& mask, const SxImageAlphaByte& edgeMap, float jitterRadius,
                                   float edgeDifference, float seed, int passes);
juce::Result diffuseEdgesAlphaOnGpu(SxImageAlphaByte& mask, const SxImageAlphaByte& edgeMap, float diffuseRadius,
                                    float seed, int passes);
