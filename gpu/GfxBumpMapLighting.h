#pragma once
// Lighting a colour image as a relief described by an 8-bit height map, on the GPU.
#include <juce_core/juce_core.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The two fragment shaders of the lighting (each follows the lighting's swizzle prefix): one for a
    bump map of the image's size, one for a bump map of another size, which is tiled over the image
    and scaled by the bump-map scale. */
extern const char* const gfxBumpLightingSameSizeFragmentBody;
extern const char* const gfxBumpLightingTiledFragmentBody;

/** Lights the image in place as a relief of the bump map under a white light from the given
    azimuth and elevation in degrees (SxLight: azimuth -45 lights from the upper left; an elevation
    of 55 stands 13.75 degrees above the picture).

    The bump map's grey value is the height. A bump map of the image's size lies on it pixel for
    pixel; any other size is repeated over the image, each of its pixels covering bumpMapScale image
    pixels (the scale is not used for a bump map of the image's size). The relief grows with
    depth and with the image's size: its height scale is (max(width, height) / 1024 + 1) * 0.5 *
    depth. Flat parts of the relief keep their colour; slopes facing the light move toward the
    light's colour by lightAdjuster, slopes facing away darken by shadowAdjuster (1 and 1 for the
    drawing effects). Alpha is kept. An empty image or bump map leaves the image as it is.

    Runs tile by tile (at most 2000 pixels a side, with a 20-pixel overlap) with a program of its own
    per tile, without seams. Any thread: it holds gpuRenderLock while it runs (GfxOperationBatch);
    the context's nesting count ends where it started.

    A GPU failure (the program does not link, the framebuffer cannot be made) is returned; the
    failing tile is not written back, and the image must not be used (earlier tiles are lit).
    On a software rasteriser the work runs on the processor instead (see below). */
juce::Result applyBumpMapLighting(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                  float azimuthDegrees, float elevationDegrees, float depth, float lightAdjuster,
                                  float shadowAdjuster);

/** The two forms applyBumpMapLighting chooses between: on a software rasteriser
    (gfxIsSoftwareRasteriser) the processor does the shaders' arithmetic itself over all cores,
    several times faster and within a unit of the GPU's bytes; a real GPU runs the shaders. The
    processor's form never fails. Tests and benchmarks call them by name. */
juce::Result applyBumpMapLightingOnCpu(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                       float azimuthDegrees, float elevationDegrees, float depth, float lightAdjuster,
                                       float shadowAdjuster);
juce::Result applyBumpMapLightingOnGpu(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                       float azimuthDegrees, float elevationDegrees, float depth, float lightAdjuster,
                                       float shadowAdjuster);

/** applyBumpMapLighting with the light at azimuth -45 and elevation 55 degrees. */
juce::Result applyBumpMapLightingDefault(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                         float depth, float lightAdjuster, float shadowAdjuster);
