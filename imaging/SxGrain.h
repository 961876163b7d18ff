#pragma once
// Fine value-noise grain as 8-bit masks, its application to colour images and masks, value-noise
// masks at any scale, and the scattering of pixels to random nearby positions.
//
// Grain masks hold one octave sum of hashed-lattice value noise per pixel (noiseHash16 of
// SxValueNoise.h), computed row by row with the lattice values carried from cell to cell; the
// lattice length is size / 15 * zoom pixels. Where grain is to be made, a size or zoom of 0 or less
// (or NaN) leaves the image untouched. Grain is offset about 127: a grain value of 127 changes
// nothing.
//
// Images and masks of different sizes are worked over their overlap. The whole-image operations
// split their rows over the cores with the same result as one thread, except the scatters, which
// draw from the shared random generator (SxRandom.h) and so must not run beside another user of it.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxRect.h"

#include <juce_core/juce_core.h>

/** Fills the mask with grain (noise: scale 5, period 20, 7 octaves, persistence 0.75). The offsets
    move the pattern: row r of the mask gets the grain of row r + rowOffset, so two bands of one
    mask filled with their first row as the row offset join seamlessly. The carried lattice values
    assume a column offset of 0 and a lattice cell at least one column wide. */
void generateGrainRows(SxImageAlphaByte& mask, float size, float zoom, int seed, float columnOffset, float rowOffset);

/** Grain with the noise set up as scale 20, period 10, the given octaves (at most 8; below 1 gives
    zeros) and persistence, without offsets. */
void generateGrainMask(SxImageAlphaByte& mask, float size, float zoom, int octaves, float persistence, int seed);

/** The coarser grain of the paint textures: scale 5, period 20, 4 octaves, persistence 0.75. Two
    masks of one size, zoom and seed are identical. */
void generateGrainMaskFourOctaves(SxImageAlphaByte& mask, float size, float zoom, int seed);

/** The coarse grain with offsets as generateGrainRows, every pixel reading the corners of its own
    lattice cell, also where cells are narrower than a pixel; so any column offset joins seamlessly. */
void generateCoarseGrainRows(SxImageAlphaByte& mask, float size, float zoom, int seed, float columnOffset,
                             float rowOffset);

/** generateGrainRows over the whole mask (offsets 0), the top half of the rows filled by a
    "GenerateGrainThread" and the bottom half by the caller; joined before returning. The same
    bytes as generateGrainRows. */
void generateGrainThreaded(SxImageAlphaByte& mask, float size, float zoom, int seed);

/** Every value = trunc(SxValueNoise::getValue(x, y) * 255) for a noise of the seed set up with
    scale * zoom, period and trunc(octaves) (persistence 0.5). Nothing happens unless scale * zoom
    and period are above 0. */
void valueNoiseMask(SxImageAlphaByte& mask, int seed, float scale, float period, float octaves, float zoom);

/** Adds (grain - 127) * strength to R, G and B (truncated, clamped) inside the rectangle (inclusive,
    edges truncated; null, unset or all zeros: the whole image) and the grain's overlap. Without a
    grain mask one of the image's size is made by generateGrainThreaded and freed again. Alpha is
    unchanged. */
void applyGrainToImage(SxImageRgbaBytes& image, const SxImageAlphaByte* grain, float size, float zoom, int seed,
                       float strength, const SxRect* rect = nullptr);

/** Moves every value v toward h = clamp(v + grain - 127) by the amount (limited to 0..1), in 8-bit
    fixed point: m = trunc((1 - amount) * 256), v = ceil(((256 - m) h + m v - 128) / 256). Without a
    grain mask one of the mask's size is made by generateGrainThreaded and box-blurred at zoom * 1.5
    (boxBlurAlphaBlended). */
void applyGrainToMask(SxImageAlphaByte& mask, const SxImageAlphaByte* grain, float size, float zoom, int seed,
                      float amount);

/** R, G, B + (grain - 127), clamped; then the pixel mixed back toward its old value by 1 - x
    (SxPixel::mixTowards, all four channels). */
void addGrainToPixel(SxPixel& pixel, uint8_t grain, float x) noexcept;

/** As addGrainToPixel with its own grain per channel. */
void addGrainToPixelRgb(SxPixel& pixel, uint8_t grainRed, uint8_t grainGreen, uint8_t grainBlue, float x) noexcept;

/** The destination first receives a copy of the source (when they are different images); then,
    after seeding the shared generator with the seed, each source pixel in row order is written to
    (trunc(r1 * spread + x - spread / 2), trunc(r2 * spread + y - spread / 2)) when that lies inside
    the destination, r1 and r2 two fresh shared draws. Spread 0 copies. */
void scatterPixels(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float spread, int seed);

/** scatterPixels for masks. */
void scatterMask(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float spread, int seed);

/** The worker of generateGrainThreaded: fills its band (a view into the caller's mask, borrowed)
    with generateGrainRows. The caller waits for it before the band goes. */
class GenerateGrainThread : public juce::Thread
{
public:
    GenerateGrainThread(SxImageAlphaByte& band, float size, float zoom, int seed, float columnOffset = 0.0f,
                        float rowOffset = 0.0f);
    void run() override;

private:
    SxImageAlphaByte& band;
    float size, zoom;
    int seed;
    float columnOffset, rowOffset;
};
