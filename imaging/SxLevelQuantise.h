#pragma once
// Level quantisation: a picture posterised to a few levels fitted to its histogram. The levels are
// placed by an iterative centroid method whose distances are measured on a gamma 2.2 scale
// (gamma(v) = (v / 255)^2.2), and every byte of every pixel (alpha too) goes to its nearest level,
// optionally with a checkerboard dither between two maps biased in opposite directions.
//
// A level set holds 256 ints: entry v equal to v marks v as a level; 0 and 255 count as levels
// always. A level map holds the level chosen for every value 0..255.
//
// Pure functions of their arguments; any thread, one call per image at a time. The pixel passes
// are split over the cores with the same result.
#include "foundation/SxImageRgbaBytes.h"

#include <array>

using SxLevelHistogram = std::array<double, 256>;
using SxLevelSet = std::array<int, 256>;
using SxLevelMap = std::array<int, 256>;

/** The whole procedure, in place: the histogram; when level 0 has weight and the count is above 2,
    that weight is dropped and the count lowered by one, then likewise level 255's weight (the count
    kept); the starting levels (initialLevels); refineLevels; applyLevelMaps. A count below 2
    counts as 2 and above 256 as 256; the levels kept never outnumber the count. */
void quantizeToLevels(SxImageRgbaBytes& image, int levelCount, bool dither);

/** Adds the image's weights to the histogram: a transparent pixel adds 4 to level 0; any other
    adds alpha / 255 to the levels of its red, green and blue and 1 to the level of its alpha. */
void levelHistogram(const SxImageRgbaBytes& image, SxLevelHistogram& histogram);

/** count levels (held to 2..256) evenly spaced on the gamma scale, 0 and 255 included:
    round(255 * (i / (count - 1))^(1 / 2.2)); levels that round together are one. */
void initialLevels(int count, SxLevelSet& levels);

/** Each value's nearest level on the gamma scale. Between the levels b below and d above:
    unbiased, d when the distance down is at least the distance up (ties go up), else b; biased,
    d only when the distance up is at most half the distance down. */
void nearestLevelMap(const SxLevelSet& levels, SxLevelMap& map, bool biased);

/** The dither map that leans up: the level above unless the distance down is less than half the
    distance up. */
void nearestLevelMapBiasedUp(const SxLevelSet& levels, SxLevelMap& map);

/** The histogram's weighted squared gamma-scale error under the unbiased map. */
double levelQuantError(const SxLevelHistogram& histogram, const SxLevelSet& levels);

/** One centroid step: every level other than 0 and 255 moves to floor of the weighted mean of the
    values that map to it; a level that nothing maps to is dropped; 0 and 255 stay. */
void updateLevels(const SxLevelHistogram& histogram, SxLevelSet& levels);

/** updateLevels and levelQuantError in turn, at most maxIterations times, stopping as soon as an
    error equals the one before exactly (the first is compared with 65535). Returns the number of
    updates made. */
int refineLevels(const SxLevelHistogram& histogram, SxLevelSet& levels, int maxIterations = 100);

/** Maps every pixel in place. Without dither every pixel uses the unbiased map; with dither the
    pixels where x + y is even use nearestLevelMapBiasedUp and the others the biased map, so a
    value halfway between two levels alternates in a checkerboard. A pixel whose alpha maps to 0
    becomes 0 (transparent black); any other has its four bytes mapped. */
void applyLevelMaps(SxImageRgbaBytes& image, const SxLevelSet& levels, bool dither);
