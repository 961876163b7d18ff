#pragma once
// The steps the chalk-family stroke generators are built from: the colour, sampling and effect
// images, stroke colours, the background fill, the single-colour tint, the smudged copy and the
// sprite shuffle. ChalkEffect's virtual operations call these with their own numbers; the steps
// themselves hold no state.
//
// Images handed back are new (the caller holds one reference). All run on the render thread; none
// touches the GPU except where stated.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"
#include "strokes/Sprite.h"

#include <cstdint>
#include <vector>

class SpriteSheet;

/** A grid point moved at random by up to half the spread either way: int(r * spread - spread / 2 +
    corner), r from the shared random generator. */
int jitterChalkGridPoint(float corner, float spread) noexcept;

/** Appends a stroke centred on (x, y), cut from a random atlas entry fitted into size x size, its
    width times widthFactor and both sides times r * 0.2 * variation + 1. Draws two shared random
    values: the entry, then the size spread. */
Sprite& addChalkGridSprite(std::vector<Sprite>& store, const SpriteSheet& sheet, int x, int y, float size,
                           float widthFactor, float variation);

/** The turn of a stroke laid along the picture's contours at (x, y) of the direction image; 0 where
    the image has no direction there (a flat spot) or no data. */
float chalkContourAngleAt(const SxImageRgbaBytes& directionImage, float x, float y) noexcept;

/** The colour image: a new image of the input's size holding the base image with its saturation
    scaled by 1 + amount. */
SxImageRgbaBytes* makeChalkColourImage(const SxImageRgbaBytes& inputImage, const SxImageRgbaBytes& baseImage,
                                       float amount);

/** The image stroke colours are sampled from. With smallBrushes the colour image itself is
    returned and sampleScale is 1. Otherwise the colour image is drawn (area average) into a new
    image of its aspect fitted into the limit, the colour image is released and sampleScale is the
    new width / the input width. Takes over the caller's reference to the colour image either way. */
SxImageRgbaBytes* makeChalkSamplingImage(SxImageRgbaBytes* colourImage, bool smallBrushes, const SxRect& sizeLimit,
                                         float& sampleScale);

/** The blank effect image: the output's size, every pixel transparent. (The input is not read:
    under alpha 0 its colours would never show.) */
SxImageRgbaBytes* makeBlankEffectImage(const SxImageRgbaBytes& outputImage, const SxImageRgbaBytes& inputImage);

/** The sampling image's colour at the canvas point (x, y) (scaled by sampleScale, clamped into the
    image, truncated) and its brightness sqrt(0.241 R^2 + 0.691 G^2 + 0.068 B^2) / 255 in 0..1. */
uint32_t sampleChalkColour(const SxImageRgbaBytes& samplingImage, float sampleScale, float x, float y,
                           float& brightness) noexcept;

/** The mask's value / 255 at the canvas point (x, y) (scaled by maskScale, clamped into the mask,
    truncated): how opaque a stroke there is drawn. An empty mask gives 0. */
float sampleStrokeCoverage(const SxImageAlphaByte& mask, float maskScale, float x, float y) noexcept;

/** A sprite worth drawing: opacity above 0.01 and both sides at least one pixel. */
bool isChalkSpriteVisible(const Sprite& sprite) noexcept;

/** The stroke colour shift: effectStyleType 1 moves the HSV value by shift * (r - 0.5) * 255
    (clamped) and draws a second, unused value; any other style moves the integer-HSL hue by
    shift * (r - 0.5) * 100, wrapping. Draws from the shared random generator; alpha unchanged. */
void shiftChalkStrokeColour(SxPixel& pixel, int effectStyleType, float strokeColorShift) noexcept;

/** Turns the background image into the soft fill of the photo's dark areas (the background is a
    copy of the colour image on entry). backgroundStrength 0 clears it. The paper grain breaks it up
    at renderScale * grainScale with the threshold bristleStrength * 0.25 * grainStrength + 0.01;
    its alpha ends multiplied by 0.75 * backgroundStrength. */
void applyChalkBackgroundFill(const SxImageRgbaBytes& colourImage, SxImageRgbaBytes& backgroundImage, float renderScale,
                              float backgroundStrength, float bristleStrength, const SxImageAlphaByte& grain,
                              float grainScale, float grainStrength);

/** The single-colour look: tints the colour image by its luminance toward the stroke colour at HSV
    value 175 (the colour's own alpha), then sharpens it with sigma renderScale * 120 by
    enhanceAmount. */
void applyChalkStyleTint(SxImageRgbaBytes& colourImage, uint32_t strokeColour, float renderScale, float enhanceAmount);

/** The softened copy of the drawing that the smudge brushes reveal: two alpha-weighted box blurs at
    renderScale * 10, laid over itself, broken by the paper grain at grainScale (threshold 1.25),
    then mixed 10 % back toward the drawing. */
SxImageRgbaBytes* makeChalkSmudgedImage(const SxImageRgbaBytes& effectImage, const SxImageAlphaByte& grain,
                                        float grainScale, float renderScale);

/** Shuffles the list in place: for each position i, swaps it with int(r * n), r from the shared
    random generator (n values drawn). */
void shuffleSpriteList(SpriteList& sprites) noexcept;
