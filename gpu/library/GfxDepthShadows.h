#pragma once
// Shadows cast from depth grids on the GPU under the lights of a shading, composited onto a
// picture: a paper's relief, the shadow of one depth layer on another, and drop shadows.
#include <juce_core/juce_core.h>

class SxFloatGrid;
class SxImageRgbaBytes;
class SxShading;

// Each operation tiles the depth grid (tiles of min(2000, 0.95 x the texture limit), each with a
// margin that covers the shadow's displacement and its blur, so tiles agree with one piece), takes
// gpuRenderLock for its run, leaves the context's nesting count as found, and composites only
// after every tile worked: a failure is returned and leaves the picture as it was. A grid of
// another size than the picture is stretched over it. A shading without lights, a negative light
// index, an empty picture or an empty grid change nothing. A light index past the last uses the
// last light. sizeScale = max(grid width, height) / 1024.

/** The paper's relief under light `lightIndex`: shadow amounts from GfxRenderShadowPaper (height
    unit `shadowParameter`), blurred with sigma shadowRadius x 0.25 x sizeScale, laid over the
    picture in the light's shadow colour (alpha shadowStrength x 255, limited to 0..255) by amount. */
juce::Result renderShadowPaperOnGpu(SxImageRgbaBytes& image, const SxFloatGrid& depth, const SxShading& shading,
                                    int lightIndex, float shadowParameter);

/** The shadow the first depth layer casts on the surface of both (GfxRenderShadowPaperDualDepth),
    unblurred, laid over the picture as the paper's relief is. The grids have one size. */
juce::Result renderShadowPaperDualDepthOnGpu(SxImageRgbaBytes& image, const SxFloatGrid& first,
                                             const SxFloatGrid& second, const SxShading& shading, int lightIndex,
                                             float heightScale);

/** The drop shadows of the picture's opaque parts under every light: the depth is raised by
    shadowHeight / 15 x 3.5 under the object (by its alpha; the floor is the grid's minimum
    elsewhere), each light's shadow (GfxDropShadow, height unit `shadowParameter`) is blurred with
    sigma (shadowRadius x 0.85 + 3) x scale, tinted with its shadow colour at alpha amount x
    strength, and the picture is composited over the shadows of all lights. */
juce::Result renderDropShadowsOnGpu(SxImageRgbaBytes& image, const SxFloatGrid& depth, const SxShading& shading,
                                    float shadowParameter, float scale);

/** The tile side of the three operations for the current texture limit. */
int depthShadowTileSize();

/** Margins: the paper's int(sizeScale x 40), the drop shadow's int(scale x 40) and the dual
    depth's int(max(|dx|, |dy|) + 5), each raised to the displacement plus the blur's reach. */
int paperShadowMargin(float sizeScale, float displacementLength, float blurSigma);
int dropShadowMargin(float scale, float displacementLength, float blurSigma);
int dualDepthShadowMargin(float displaceX, float displaceY);

/** The blur sigmas: the paper's shadowRadius x 0.25 x sizeScale, the drop shadow's
    (shadowRadius x 0.85 + 3) x scale. */
float paperShadowBlurSigma(float shadowRadius, float sizeScale);
float dropShadowBlurSigma(float shadowRadius, float scale);

/** A light's shadow colour: its shadowColor's red, green and blue with alpha
    shadowStrength x 255 limited to 0..255. */
uint32_t lightShadowColour(uint32_t shadowColour, float shadowStrength);

/** The drop-shadow depth at one place: (1 - a) x floor + a x value + a x raise, a = alpha / 255. */
float dropShadowDepth(float floor, float value, float raise, uint8_t alpha);
