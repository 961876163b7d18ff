#pragma once
// Painterly filters: the weighted mask, in which every pixel takes the colour of the dominant
// brightness around it, and the scatter, which moves every pixel by a random offset.
//
// The weighted mask keeps a luminance histogram of the window around each pixel (luminance
// trunc(0.2126 R + 0.7152 G + 0.0722 B), from a copy of the image taken at the start) with the
// colour sums of each bin, and reduces it to one colour in which each bin weighs
// (count / largest count)^8. Alpha is never changed. Rows run on all cores with the same result as
// one thread. A size below 0, above maxWeightedMaskSize or NaN changes nothing.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** The largest window size the weighted masks accept. */
constexpr float maxWeightedMaskSize = 4096.0f;

/** Writes channels 1 .. channels - 1 (at most 3) of the pixel bytes from a histogram of 256 counts
    and its channel sums (sums[c][bin]; channel 0 unused): with m the largest count (at least 1),
    each bin weighs w = (count / m)^exponent (by repeated squaring in float when the exponent is a
    whole number up to 255, else pow); channel c = clamp(trunc(sum of w * sum[c][i] / count[i] over
    the non-empty bins / (0.000001 + sum of w))). So a lone pixel comes back one lower. */
void weightedAverageColour(const int histogram[256], const int sums[4][256], float exponent, uint8_t* pixel,
                           int channels) noexcept;

/** In place, over the disc dx^2 + dy^2 <= n^2 around each pixel, n = int(size) / 2. */
void weightedMaskCircular(SxImageRgbaBytes& image, float size);

/** In place, over the window offsets (dx, dy) in -n..n (n = a / 2, a = int(size)) where the brush
    mask, scaled bilinearly to (a + 1) x (a + 1), is 128 or more at column dx + n, row dy + n. A
    brush without such values makes every colour channel 0. */
void weightedMask(SxImageRgbaBytes& image, const SxImageAlphaByte& brush, float size);

/** The same result as weightedMask, the rows split into two overlapping band copies: the top one
    filtered on a "WeightedMaskThread" with its own copy of the brush, the bottom one on the caller;
    joined before the bands are copied back. One processor runs weightedMask directly. */
void weightedMaskThreaded(SxImageRgbaBytes& image, const SxImageAlphaByte& brush, float size);

/** In place: after seeding the shared generator (SxRandom.h), for each pixel in row order three
    shared draws give angle = r1 * pi - pi, dx = floor(sin(angle) * (radius * r2 * 2 - radius)) and
    dy = floor(cos(angle) * (radius * r3 * 2 - radius)); the value now at (x, y) is written to
    (x + dx, y + dy) when that lies inside. A value may travel more than once. One seed, one result;
    must not run beside another user of the shared generator. */
void scatterRgba(SxImageRgbaBytes& image, float radius, int seed);

/** As scatterRgba with angle = r1 * 2 pi - pi. */
void scatterAlpha(SxImageAlphaByte& mask, float radius, int seed);

/** The worker of weightedMaskThreaded: filters its band (borrowed) with its brush (borrowed). */
class WeightedMaskThread : public juce::Thread
{
public:
    WeightedMaskThread(SxImageRgbaBytes& band, const SxImageAlphaByte& brush, float size);
    void run() override;

private:
    SxImageRgbaBytes& band;
    const SxImageAlphaByte& brush;
    float size;
};
