#pragma once
// Edge maps of masks and colour pictures (Sobel), a soft edge glow, and the edge mask that the
// automatic stroke generators draw from.
//
// Destinations have the source's size (one of another size is left unchanged) and may be the
// source unless a function says otherwise. Pure functions; any thread, one call per image at a
// time; the rows are split over the cores with the same result.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

/** Sobel edge strength |gx| + |gy| (3 x 3, weights 1, 2, 1) clamped to 255; the outer one-pixel
    border is 0. */
void sobelEdgesAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination);

/** The same on red, green and blue separately; border pixels get 0 in all three; alpha is not
    written. */
void sobelEdgesRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination);

/** A soft glow along the source's edges: the source drawn into a copy fitted into
    (size - 1) x (size - 1) (area average), its Sobel edges scaled by gain * 5, box-blurred by
    longer side / (size * 0.93) * 1.5, and drawn back over the whole destination (bilinear). A size
    below 2 changes nothing. */
void edgeGlowMask(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float gain, float size);

/** The edge mask of the automatic strokes, in this order: with dark > 0, a mask d of the source's
    values below int(dark * 27) (255 there, else 0) blurred by scale * 1.75; the source
    median-filtered (radius int((median * 9 + 3) * scale)) into the destination, and the source
    takes that result (inverted unless keepPolarity): the caller's source is rewritten. Then the
    Sobel edges of the source, scaled by gain * 5, contrast min(gain * 0.1 + 0.85, 1), a blended
    box blur of scale * 1.75, and with dark > 0 the result screened with d. Source and destination
    have one size; when they are one mask, it ends holding the edge mask. */
void buildEdgeStrokeMask(SxImageAlphaByte& source, SxImageAlphaByte& destination, float gain, float median, float dark,
                         bool keepPolarity, float scale);

/** buildEdgeStrokeMask on a copy fitted into (int(size) - 1) squared (area average, or bilinear
    when enlarging), with median 1 - detail * 0.85, no dark mask, polarity kept and the scale of
    the copy's longer side / (int(size) * 0.93); the mask is redrawn from the result. A size below
    2 changes nothing. */
void buildEdgeStrokeMaskFitted(SxImageAlphaByte& mask, float gain, float detail, float size);
