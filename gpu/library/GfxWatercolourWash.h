#pragma once
// The watercolour painting itself: from the dry, region and wet masks of
// accumulateWatercolourRegionsOnGpu, colour by colour a flat wash, a darker rim where the wash
// ends, and passes that spread the wet paint along the picture's stroke directions.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The settings of one colour's passes, derived from the call's settings. */
struct GfxWashColourSettings
{
    float darkness = 0.0f;      ///< perceivedDarkness of the colour
    float outlineAmount = 0.0f; ///< 0.8 x strength x smoothstep(darkness) + 0.2 x darkness
    float sigma = 0.0f;         ///< (0.25 s' + 0.75 sigma bias) x 12/255 + 6/255
    float stepScale = 0.0f;     ///< DOC_SCALE: (0.5 s' + 0.35) x (2 - darkness) x docScale
    float passes = 0.0f;        ///< (255 / palette size) x 0.7 x (0.75 s' + 0.25)
    int draws = 0;              ///< diffusion draws: passes rounded up
};

/** s' = 0.5 x spread, plus 0.5 when extraSpread is exactly 1. */
float washSpread(float spread, int extraSpread) noexcept;

GfxWashColourSettings washColourSettings(uint32_t colour, size_t paletteSize, float spread, float sigmaBias,
                                         float outlineStrength, int extraSpread, float documentScale) noexcept;

/** Replaces the picture by the painting: white paper, then for colour k (region k + 1) a flat wash
    of the colour over its region and, lighter, where its wet edge bled; a rim darkened toward the
    colour at the edge of the wash by the outline amount; and the diffusion passes, which average
    the wet paint of the colour along the direction field (tensors: as computeTensorAngles writes
    it, any size with the picture's aspect), colours within about sigma of each other only, so
    edges between washes hold. docScale = max(width, height) / 1024 x sizeFactor. Takes
    gpuRenderLock, leaves the nesting count as found. Masks of another size than the picture, or
    an empty field, change nothing and fail; an empty picture is done at once; any GPU failure is
    returned and leaves the picture as it was. An empty palette gives white paper. */
juce::Result paintWatercolourWashOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors,
                                       const SxImageAlphaByte& dry, const SxImageAlphaByte& region,
                                       const SxImageAlphaByte& wet, std::vector<uint32_t> palette, float spread,
                                       float sigmaBias, float outlineStrength, int extraSpread, float sizeFactor);
