#pragma once
// The masks a watercolour painting is made from: colour by colour, each colour's region of a
// region map is written into a dry layer (the colour's perceived brightness), the region numbers
// and a wet layer, and its edges are roughened with blurs and value-noise maps.
#include "foundation/SxImageAlphaByte.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class SxImageRgbaBytes;

/** The three masks, of the region map's size: dry (255 where nothing was painted), region number
    (0 there) and wet (0 there). */
struct GfxWatercolourMasks
{
    SxOwned<SxImageAlphaByte> dry;
    SxOwned<SxImageAlphaByte> region;
    SxOwned<SxImageAlphaByte> wet;
};

/** sqrt(0.241 R^2 + 0.691 G^2 + 0.068 B^2) of a packed colour (A, R, G, B), channels / 255. */
float perceivedBrightness(uint32_t colour) noexcept;

/** 1 - perceivedBrightness. */
float perceivedDarkness(uint32_t colour) noexcept;

/** Whether a colour's first pass paints only the wet layer: 0.575 (1 - band) < darkness <=
    0.57 + 0.43 band (never for band 0; every colour but white for band 1). */
bool watercolourWetOnlyFirstPass(float darkness, float band) noexcept;

/** The tile side of the watercolour passes: int(min(3000, (texture limit - 300) x 0.95)). */
int watercolourTileSize();

/** How many times the process-wide roughening maps were built; they are rebuilt only for a region
    map of another size or another size factor. */
uint64_t watercolourRougheningMapBuilds();

/** Paints the palette into the masks. Pixel alpha of the region map is its region number; colour k
    (from 0) paints region k + 1, matched within 0.0025 of (k + 1) / 255 (colours past 255 match
    nothing), later colours over earlier ones. Per colour: the region written (dry = brightness,
    region = k + 1, wet = brightness; only wet when watercolourWetOnlyFirstPass), then its edge,
    blurred by blurSigma and 2.75 x blurSigma and roughened with the maps (value noise of scale
    max(width, height) / 1024 x sizeFactor, offset by seed), written again. Takes gpuRenderLock and
    leaves the nesting count as found; tiles agree with one piece. An empty region map gives empty
    masks; a failure is returned and leaves the masks empty. */
juce::Result accumulateWatercolourRegionsOnGpu(GfxWatercolourMasks& masks, const SxImageRgbaBytes& regions,
                                               std::vector<uint32_t> palette, float blurSigma, float band, float seed,
                                               float sizeFactor);
