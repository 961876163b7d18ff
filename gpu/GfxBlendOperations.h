#pragma once
// Blending a second picture into a colour image on the GPU, tile by tile.
//
// Every operation changes the base in place and keeps nothing: per tile it uploads the base tile,
// blends it with one filter of the composite family (GfxCompositeFilters.h) and reads it back.
// Tiles do not overlap: each output pixel depends only on the pixels at its own place. Any thread:
// each operation holds gpuRenderLock while it runs (GfxOperationBatch); a caller doing a batch of
// GPU work holds the lock around it and ends it with GfxOpenGLESContext::releaseAll. An empty base
// or overlay leaves the base unchanged.

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The overlay blend (GfxOverlay) at the given strength, the overlay stretched over the whole base
    whatever its size: each base tile (at most 2000 pixels a side) is paired with the part of the
    overlay that covers the same fraction of the picture, which the GPU stretches over the tile.
    A base that fits in one tile is read back in place. */
void overlayImageOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength);

/** The base mixed toward the stretched overlay by 1 - mask * strength (GfxMaskBlend); the mask has
    the base's size (a smaller one is used as far as it reaches). Tiles as overlayImageOnGpu. */
void maskBlendOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, const SxImageAlphaByte& mask,
                    float strength);

/** The overlay blend multiplied by the overlay (GfxOverlayMultiply), in tiles of the GPU's largest
    texture. When the base needs several tiles and the sizes differ, the overlay is first resized
    to the base's size (bilinear, on the CPU); each tile takes the base's rectangle of the overlay,
    clamped to the overlay (so a single tile with a larger overlay uses its top-left part). */
void overlayMultiplyOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength);

/** The lighten blend (GfxLightenMode), overlay placed as overlayMultiplyOnGpu, tiles of at most
    2000 pixels and 95 % of the GPU's largest texture. */
void lightenOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength);

/** Vivid light and colour burn (GfxVividLightColorBurn) in tiles of 4000 pixels (2000 on a single
    processor, and never above the GPU's largest texture). The overlay is not resized: each tile
    takes the base's rectangle of the overlay clamped to it, and a tile wholly outside the overlay
    is left unchanged. */
void vividLightColorBurnOnGpu(SxImageRgbaBytes& base, const SxImageRgbaBytes& overlay, float strength);
