#pragma once
// The composite tables of the paint textures and the composites that lay one source pixel over one
// destination pixel with a coverage through them.
#include "foundation/SxPixel.h"

#include <cstdint>

/** Three 256 x 256 byte tables, built once per process on first use (safely from any thread) and
    read-only afterwards:
    - multiply[j][k] = round(k / 255 * j) (float, halves away from zero);
    - unionAlpha[j][k] = trunc(k * (255 - j) / 255 + j) (float): coverage k laid over alpha j;
    - divide[i][j] = clamp(round(i / j * 255), 0, 255) (double), 0 where j = 0. */
struct SxCompositeTables
{
    uint8_t multiply[256][256];
    uint8_t unionAlpha[256][256];
    uint8_t divide[256][256];
};

/** Builds the tables unless they exist. */
void buildCompositeTables();

/** The tables, built on first use; valid for the life of the process. */
const SxCompositeTables& compositeTables();

/** The source over the destination with a coverage of 0..255: nothing changes when the source alpha
    or the coverage is 0 or coverage * alpha <= 255; otherwise the effective alpha
    e = (coverage * alpha) >> 8 (so full coverage of an opaque source gives 254), the new alpha
    A = unionAlpha[destination alpha][e], and each colour channel
    multiply[source][sw] + multiply[destination][255 - sw] with sw = divide[e][A]. */
void compositePixel(SxPixel& destination, const SxPixel& source, int coverage) noexcept;

/** As compositePixel with a coverage of 0..65535 (the product of two bytes): e = (coverage *
    alpha) >> 16, nothing changes when coverage * alpha <= 65535. */
void compositePixel16(SxPixel& destination, const SxPixel& source, int coverage) noexcept;
