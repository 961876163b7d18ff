#pragma once
// Relief lighting from 8-bit bump maps, drop shadows and displacement of pictures by height grids.
// Every operation changes the image in place and reports nothing; masks, regions and grids are
// clipped to each image they touch. Call from any thread, one call per image at a time; rows
// are split over the cores where the result does not depend on the split.
#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"
#include "foundation/SxVec3.h"
#include "gpu/SxLight.h"

class SxMaterial;

/** Lights the picture from a bump map (tiled at textureScale unless it already has the picture's
    size at scale 1): each pixel's normal from a 3 x 3 window of the bump reaching two columns
    right (x to x + 2, y - 1 to y + 1), z = 2550 / ((max(W, H) / 1024 + 1) * 0.2 * depth), lit by a
    white light at the angles in degrees (SxLight's constructor) through shadeBumpPixel. A mask
    value of 255 removes the light there (only the brightness applies). Within the region, or the
    whole picture. A uniform bump map with brightness 0 changes nothing. */
void lightImageWithBumpMap(SxImageRgbaBytes& image, const SxImageAlphaByte& bump, const SxImageAlphaByte* mask,
                           float textureScale, float azimuthDegrees, float elevationDegrees, float depth,
                           float brightness, float highlight, const SxRect* region);

/** One pixel against the flat response: d = n . L / |n|; red, green and blue plus brightness * 255,
    then plus the light colour * (d - L.z) * k where the surface faces the light more than flat
    ground (and a highlight of (d - L.z)^2 * 16 * highlight * k), else minus colour * (L.z - d) * k;
    truncated to bytes. Alpha stays. */
void shadeBumpPixel(SxPixel& pixel, const SxVec3& normal, float k, const SxLight& light, float brightness,
                    float highlight) noexcept;

/** Integer emboss: the texture (tiled at textureScale) gives a 3 x 3 gradient per pixel, the shade
    is its dot with the light (elevation 90 over flat ground gives 255), and red, green and blue are
    scaled by shade / (sin(elevation) * 255). Dark faces take sin(elevation) * shadowFactor. Row 0,
    the last two rows and the last two columns stay; an elevation whose sine is 0 changes nothing. */
void embossLight(SxImageRgbaBytes& image, const SxImageAlphaByte& texture, float textureScale, float azimuthDegrees,
                 float elevationDegrees, float depth, float shadowFactor);

/** The mask blurred (two box blurs of radius / 2) in the colour, drawn over the picture moved by
    (int dx, int dy), for the pixels of the region (the whole picture without one) that a mask
    pixel's shadow can reach. A region with left > right or top > bottom draws nothing. */
void dropShadowFromMask(SxImageRgbaBytes& image, const SxImageAlphaByte& mask, uint32_t colour, float radius, float dx,
                        float dy, const SxRect* region);

/** The picture's own alpha, blurred and coloured, drawn behind the picture moved by (int dx,
    int dy). An opaque picture does not change. */
void dropShadowUnderImage(SxImageRgbaBytes& image, uint32_t colour, float radius, float dx, float dy);

/** The blurred mask in the colour over the picture, placed so that mask point (ax, ay) lands on
    picture point (px, py). */
void dropShadowFromMaskAt(SxImageRgbaBytes& image, const SxImageAlphaByte& mask, uint32_t colour, float radius,
                          float px, float py, float ax, float ay);

/** Resamples the picture (bilinear) through radialDisplace by gridScale x displacementStrength of
    the material; strength 0 reproduces the picture. */
void applyMaterialDisplacement(SxImageRgbaBytes& image, const SxFloatGrid& grid, const SxMaterial& material);

/** Resamples the picture through displaceFromCentre about (cx, cy) at max(W, H) / 1024 x
    displacementStrength, in up to four row bands at once by the processor count (the same
    picture for any split). */
void perspectiveDisplace(SxImageRgbaBytes& image, const SxFloatGrid& grid, const SxMaterial& material, float cx,
                         float cy);

/** perspectiveDisplace of the band's rows (clipped to the target) on the calling thread, reading
    the source. */
void perspectiveDisplaceBand(const SxImageRgbaBytes& source, SxImageRgbaBytes& target, const SxFloatGrid& grid,
                             const SxMaterial& material, float cx, float cy, const SxRect& band);

/** Moves (x, y) along its line from (cx, cy) by the height under it: x -= (x - cx) / (gw / 2) *
    h * 2.75 * s, y likewise, each then held inside the grid. A grid of zeros leaves the point. */
void displaceFromCentre(float& x, float& y, float cx, float cy, const SxFloatGrid& grid, float s) noexcept;
