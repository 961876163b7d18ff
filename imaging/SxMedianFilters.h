#pragma once
// Square-window medians whose cost per pixel does not grow with the radius: every column keeps a
// two-level histogram of the rows under the window, and the window's histogram slides along each
// row by adding the entering column and taking away the leaving one.
//
// The result at each pixel is the median of the (2r + 1) x (2r + 1) window, per channel, with
// positions outside the image repeating the nearest edge row or column: the (t + 1)-th smallest of
// the window's values, t = 2r(r + 1). Any r >= 0 works on any size (r = 0 copies; a negative r is
// taken as 0). Images of different sizes are worked over their overlap. Large images run on all
// cores with the same result as one thread.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <cstdint>

/** Median of each of A, R, G and B. Source and destination may be the same image. */
void medianFilterColor(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, int r);

/** Median of a mask. Source and destination may be the same mask. */
void medianFilterAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int r);

/** medianFilterColor in place, the rows split into two overlapping bands filtered on two threads
    ("MedianFilterColorThread" and the caller), joined before returning; the same bytes. */
void medianFilterColorThreaded(SxImageRgbaBytes& image, int r);

/** medianFilterAlpha in place in two bands on two threads ("MedianFilterAlphaThread"). */
void medianFilterAlphaThreaded(SxImageAlphaByte& image, int r);

/** Median of R, G and B over the (2r + 1)-square window, r = radius rounded half away from zero,
    edges clamped; alpha is the source pixel's. A radius of 0 or less (or NaN), or one whose triple
    exceeds the destination's width or height, copies the source instead. Source and destination
    may be the same image. */
void medianFilterRgbClamped(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius);

/** The column-histogram budget of one stripe of medianFilterStriped (it fits a processor cache). */
constexpr int medianStripeBudgetBytes = 524288;

/** The filter over a raw interleaved image of width x height pixels of channelCount bytes, rows
    of the given strides (bytes); only the channels from firstChannel on are filtered, the others
    of the destination are left as they are. The source and destination must not overlap. The image
    is worked in vertical stripes whose column histograms (1088 bytes a column) fit into
    budgetBytes; a window too wide for the budget is worked in one stripe. */
void medianFilterStriped(const uint8_t* source, uint8_t* destination, int width, int height, int sourceStride,
                         int destinationStride, int r, int channelCount, int budgetBytes = medianStripeBudgetBytes,
                         int firstChannel = 0);
