#pragma once
// The stroke-direction field of a picture, computed on the GPU.
#include <juce_core/juce_core.h>

class SxImageRgbaBytes;

/** Replaces the picture by its stroke-direction image: every pixel holds the local direction of
    the picture's structure (along edges and contours, across the brightness gradient), read back
    with SxImageRgbaBytes::getDirectionAt in radians, x to the right and y down. The direction is
    undirected (a and a + pi are the same line) and never missing: where the picture has hardly any
    structure it leans to the diagonal from lower left to upper right, and flat areas get exactly
    that diagonal.

    Unless keepSize, the picture is first resized (bilinear) so that its longer side is 1000 pixels,
    the shorter in proportion; the direction image then has that size. The steps: an optional
    Gaussian pre-blur of preBlurSigma (none when 0 or less), the structure tensor of each pixel, a
    blur of the tensor field set by tensorRadius (getTensorBlurSteps), and the direction. Runs tile
    by tile (tiles of 2000 pixels overlapping by (2 * tensorRadius + 5) pixels times the longer
    side / 1024), and the result does not depend on the tiling.

    The drawing effects call it with (1.0, 12.0, false). Any thread: it holds gpuRenderLock while it
    runs (GfxOperationBatch). An empty picture is left as it is.

    A GPU failure (a shader that does not link, a framebuffer that cannot be made) is returned and
    leaves the picture as it was: the work is done in a copy. */
juce::Result computeTensorAngles(SxImageRgbaBytes& image, float preBlurSigma, float tensorRadius, bool keepSize);

/** The two forms of computeTensorAngles, which runs the GL filter chain. The processor's form
    (preBlurSigma 3 or less) does the shaders' arithmetic and their 8- and 16-bit rounding on all
    cores, over the whole picture at once instead of tiles, takes no GL lock and fails only when out
    of memory. Where the picture has structure the two agree within a degree or so; in nearly flat
    areas, where the direction is hardly defined, they can differ widely, so the drawings are not
    yet made with it. */
juce::Result computeTensorAnglesOnCpu(SxImageRgbaBytes& image, float preBlurSigma, float tensorRadius, bool keepSize);
juce::Result computeTensorAnglesOnGpu(SxImageRgbaBytes& image, float preBlurSigma, float tensorRadius, bool keepSize);

/** The tensor blur for a radius: each run averages over 3 * spread pixels each way. Radius 12 or
    less: one run at spread radius / 8; above: int(radius / 10 + 1) runs at spread radius / 20. */
void getTensorBlurSteps(float tensorRadius, float& spread, int& passCount);
