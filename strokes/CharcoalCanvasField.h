#pragma once
// What a charcoal stamp reads at each canvas pixel besides its own texture: the paper's darkness
// and the source photo's brightness there. Both depend on the pixel alone, not on the stamp, so a
// pass works them out once per pixel instead of once per stamp fragment (three filtered texture
// reads per fragment cost most of a many-megapixel stroke render on the software GPU).
#include "foundation/SxPoint.h"

#include <cstdint>
#include <memory>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** True when the image exists and holds at least one pixel. */
template <typename Image> bool hasPixels(const Image* image) noexcept
{
    return image != nullptr && image->data != nullptr && image->width > 0 && image->height > 0;
}

/** The paper and photo of a charcoal pass and how they lie over the canvas. */
struct CharcoalFieldSources
{
    /** Repeats over the canvas: canvas position p reads the paper at (p + paperOffset) / paperScale,
        wrapped into the paper; an empty paper reads as full tooth (value 0). */
    const SxImageAlphaByte* paper = nullptr;
    float paperScale = 1.0f;
    SxPoint paperOffset;
    /** Stretched over the whole canvas (canvas position x photoScale gives photo pixels); null or
        empty: no brightness (0). */
    const SxImageRgbaBytes* photo = nullptr;
    SxPoint photoScale{1.0f, 1.0f};
};

/** Two bytes per pixel of a width x height pass whose pixel (0, 0) is canvas pixel origin, rows
    top to bottom: the paper's darkness (255 x (1 - paper value)) and the photo's brightness
    (255 x sqrt(0.241 R² + 0.691 G² + 0.068 B²)), each read with linear filtering and clamped
    edges at the pixel's centre, as the GPU samples them. Computed on all cores. */
std::unique_ptr<uint8_t[]> makeCharcoalCanvasField(const CharcoalFieldSources& sources, int width, int height,
                                                   SxPoint origin);

/** The same on the calling thread alone, into width x height x 2 bytes at field (one tile of a
    CPU sprite pass). */
void fillCharcoalCanvasField(const CharcoalFieldSources& sources, int width, int height, SxPoint origin,
                             uint8_t* field);
