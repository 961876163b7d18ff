#pragma once
// Whole-picture operations on the GPU: resizing, local contrast, colour adjustment, colour lookup,
// hand tint and the Lab conversions, plus the read-back copies into masks.
#include <juce_core/juce_core.h>

#include <cstdint>

class SxImageAlphaByte;
class SxImageRgbaBytes;

// As in GfxFilterOperations.h: in place, gpuRenderLock taken and the nesting count left as found,
// failures returned with the picture unchanged.

/** The picture becomes int(newWidth) x int(newHeight), resampled by the GPU: linear, or nearest when
    enlarging with resize type 2. Tiles of the result line up exactly with one piece at any scale
    (each reads its own part of the source). A size below 1 pixel, one too large to allocate, or an
    empty picture fails and changes nothing. */
juce::Result resizeOnGpu(SxImageRgbaBytes& image, float newWidth, float newHeight, int resizeType);

/** The tiles resizeOnGpu uses for a scale (new width / width): enlarging, source tiles of
    (2000 - 20 x scale) / scale and destination tiles scale times that (at least one source pixel,
    so scales of 100 and more still tile); shrinking, source tiles of min(2000, 2000 / scale).
    Destination tiles are kept small enough that the source part they read fits the texture limit. */
void getResizeTileSizes(float scale, int& sourceTile, int& destinationTile);

/** Sharpens the picture against a blurred eighth-size copy of itself (radius in full-size pixels):
    rgb + (rgb - blurred) x intensity. A picture under 8 pixels works from a 1 x 1 copy. */
juce::Result localContrastOnGpu(SxImageRgbaBytes& image, float radius, float intensity);

/** GfxSaturateContrastGamma with the three factors as given (1 = unchanged) and the luminance
    weights weights[1..3] (weights[0] is not used). */
juce::Result saturateContrastGammaOnGpu(SxImageRgbaBytes& image, float saturation, float contrast, float gamma,
                                        const float weights[4]);

/** Maps every pixel through a 512 x 512 lookup picture (8 x 8 squares of 64 x 64, one per blue
    level, red across and green down each square), mixed with the original by strength. A lookup of
    another size fails. */
juce::Result applyColorLookupOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& lookup, float strength);

/** The hand-tint blend of the source over the picture (GfxHandTintComposite), in one piece: a
    picture beyond the texture limit fails and changes nothing. */
juce::Result applyHandTintOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& source, int tintMode, float strength);

/** Each pixel to CIE Lab as GfxRGBToLabColorConversion stores it, and back; tiles of 4000 pixels
    (2000 on fewer than 2 processors). */
juce::Result convertRgbToLabOnGpu(SxImageRgbaBytes& image);
juce::Result convertLabToRgbOnGpu(SxImageRgbaBytes& image);

/** The tile side the Lab conversions use for the processor count now in force. */
int labTileSize();

/** True when the GPU's texture limit (gfxMaxTextureSize) is at least size. */
bool isTextureSizeSupported(int size);

/** Mask values inside the rectangle (inclusive bounds, truncated) from the red bytes of read-back
    pixels (4 bytes a pixel, A, R, G, B, rowLength bytes a row, the rectangle's top-left first).
    The rectangle is clipped to the mask. */
void copyReadbackRedToAlpha(SxImageAlphaByte& mask, const uint8_t* pixels, int rowLength, float left, float top,
                            float right, float bottom);

/** The same for the interior of an enlarged tile: the rectangle shrunk by the margins, read from
    the pixels at the margins' offset. Clipped to the mask. */
void copyReadbackInteriorRedToAlpha(SxImageAlphaByte& mask, const uint8_t* pixels, int rowLength, float left, float top,
                                    float right, float bottom, float marginLeft, float marginTop, float marginRight,
                                    float marginBottom);
