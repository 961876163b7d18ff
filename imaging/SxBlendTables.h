#pragma once
// Lookup tables that mix one 8-bit channel toward another by an 8-bit level without a
// multiplication per pixel, and the luminance ramps of the table-driven tints (SxTint.h).
#include "foundation/SxPixel.h"

/** The process-wide tables, built once and kept for the life of the process.

    keep[i + 256 * j] = int((1 - j / 255) * i) and take[i + 256 * j] = int(i * (j / 255)), so a
    channel c mixed toward k at level L is take[k + 256 L] + keep[c + 256 L] (never above 255).
    rampLow[i] = i / 765 * 2 * 255 (0 up to 510) and rampHigh[i] = (1 - (i / 765 - 0.5) * 2) * 255
    (510 down to 0), for i = R + G + B in 0..765. All arithmetic in float.

    Building is thread-safe (the first caller builds, the others wait); the tables are read-only
    afterwards, so any thread may use them. */
struct SxBlendTables
{
    int keep[256 * 256];
    int take[256 * 256];
    float rampLow[766];
    float rampHigh[766];
};

/** Builds the keep and take tables unless they exist. Building one builds all four. */
void buildBlendTables();

/** Builds the blend tables and the two ramps unless they exist. */
void buildLuminanceRamps();

/** The tables, built on first use. The reference stays valid for the life of the process. */
const SxBlendTables& blendTables();

/** R, G and B of the source over the destination at the level of the source's alpha, through the
    tables: alpha 255 copies the source colour, 0 leaves the destination. The destination's
    alpha is unchanged. */
void blendPixelOver(SxPixel& destination, const SxPixel& source) noexcept;

/** As blendPixelOver with the level (source alpha * amount) >> 8, amount 0..256. */
void blendPixelOverScaled(SxPixel& destination, const SxPixel& source, int amount) noexcept;

/** R, G and B of the pixel mixed toward the colour at a level 0..255 (outside that range it is
    clamped); alpha untouched. */
void mixPixelTowardsByLevel(SxPixel& pixel, uint32_t packedColour, int level) noexcept;
