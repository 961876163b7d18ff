#pragma once
// Blending a second picture into a colour image on the GPU, tile by tile.
//
// Every operation changes the base in place and keeps nothing: per tile it uploads the base tile,
// blends it with one filter of the composite family (GfxCompositeFilters.h) and reads it back.
// Tiles do not overlap: each output pixel depends only on the pixels at its own place. Any thread:
// each operation holds gpuRenderLock while it runs (GfxOperationBatch); a caller doing a batch of
// GPU work holds the lock around it. An empty base or overlay leaves the base unchanged.
//
// Each reports whether the GPU did its work: a failed result (a shader that did not link, a
// framebuffer that could not be made) names the failure, and the base must not be used then (tiles
// done before the failure may already be blended; the failing tile is never copied back).
#include <juce_core/juce_core.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The overlay blend (GfxOverlay) at the given strength, the overlay stretched over the whole base
    whatever its size: each base tile (at most 2000 pixels a side) is paired with the part of the
    overlay that covers the same fraction of the picture, which the GPU stretches over the tile.
    A base that fits in one tile is read back in place. */
juce::Result overlayImageOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength);

/** The base mixed toward the stretched overlay by 1 - mask * strength (GfxMaskBlend); the mask has
    the base's size (a smaller one is used as far as it reaches). Tiles as overlayImageOnGpu. */
juce::Result maskBlendOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, const SxImageAlphaByte& mask,
                            float strength);

/** The overlay blend multiplied by the overlay (GfxOverlayMultiply), in tiles of the GPU's largest
    texture. When the base needs several tiles and the sizes differ, the overlay is first resized
    to the base's size (bilinear, on the CPU); each tile takes the base's rectangle of the overlay,
    clamped to the overlay (so a single tile with a larger overlay uses its top-left part). */
juce::Result overlayMultiplyOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength);

/** The lighten blend (GfxLightenMode), overlay placed as overlayMultiplyOnGpu, tiles of at most
    2000 pixels and 95 % of the GPU's largest texture. */
juce::Result lightenOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength);

/** Vivid light and colour burn (GfxVividLightColorBurn) in tiles of 4000 pixels (2000 on a single
    processor, and never above the GPU's largest texture). The overlay is not resized: each tile
    takes the base's rectangle of the overlay clamped to it, and a tile wholly outside the overlay
    is left unchanged. */
juce::Result vividLightColorBurnOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength);
