#pragma once
// Halftone screens: each colour channel becomes a screen of printed dots. A periodic threshold
// matrix, built from a named spot function and rotated by a screen angle, is sampled around every
// (oversampled) position, and the channel's output is the weighted coverage of the samples its
// value exceeds. The settings are made per call, so calls may overlap on any threads.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <cstdint>
#include <vector>

/** A named spot function f(x, y) over -1..1 squared; balanced functions give thresholds directly
    from their 0..1 values, the others by rank. */
struct HalftoneSpotFunction
{
    const char* name;
    double (*function)(double x, double y);
    int balanced;
};

/** "Round", "Line", "Diamond", "PS Square (Euclidean Dot)", "PS Diamond", then an entry with an
    empty name and no function. Spot indices are positions in this table. */
extern const HalftoneSpotFunction halftoneSpotFunctions[];
constexpr int halftoneSpotFunctionCount = 5;

/** One channel's screen: angle in degrees and spot index. */
struct HalftoneChannelTemplate
{
    double angleDegrees = 0.0;
    int spotIndex = 0;
};

/** The settings one run uses. templates[1..3] are red, green and blue (templates[0] stays 45
    degrees, unused). */
struct HalftoneSettings
{
    float cellSize = 1.0f;
    HalftoneChannelTemplate templates[4];
    int oversample = 1;
    bool singleScreen = false; ///< one screen (red's angle) for all three channels
};

/** The largest oversample factor: the sample window and the sums stay small. */
constexpr int maxHalftoneOversample = 64;

/** The settings of a run: modes 0 and 3 use one screen at 15 and 45 degrees; any other mode one
    screen per channel at 15, 75 and 0 degrees. A spot index outside 0..4 is 0, an oversample below
    1 is 1 and one above maxHalftoneOversample is that. */
HalftoneSettings makeHalftoneSettings(float cellSize, int oversample, int mode, int spotIndex);

/** A w x w threshold matrix, row-major, positions mapped to -1..1 (a one-position cell samples its
    centre). Unbalanced functions: positions ranked by their clamped spot value (equal values keep
    raster order) get trunc(rank * 255 / w^2); balanced ones trunc(v * 254). Empty for w < 1; a
    spot index outside 0..4 is 0. */
std::vector<uint8_t> buildSpotThresholdMatrix(int spotIndex, int w);

/** The screened image over the destination's size (the source read at the same positions, transparent
    black outside it); alpha copied. Cell size w = round(max(1, |cell size|) * oversample), at most 4096; each
    output channel is the coverage of the (2r + 1)^2 samples (r = oversample / 2, tent-weighted) whose
    threshold the channel exceeds. Rows run on all cores. */
void halftoneScreenFilter(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float cellSize, int oversample,
                          int mode, int spotIndex);

/** Each channel becomes 255 where it exceeds the screen's value at the position (clamped to the
    screen, nearest), else 0; alpha copied; over the destination's size. */
void thresholdByScreen(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const SxImageAlphaByte& screen);
