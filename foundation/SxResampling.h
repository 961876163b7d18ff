#pragma once
// Free functions of sampling, scaled drawing and resizing. The per-image operations (sample,
// drawScaled, blitFrom, resize, crop and the rest) are members of SxImageRgbaBytes and
// SxImageAlphaByte; SxRect::fillAspectAround is a member of SxRect.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxInterpolation.h"
#include "foundation/SxRect.h"

/** Copies the inclusive source rectangle (float bounds truncated) to (dstX, dstY) of the
    destination: one block of trunc((right - left + 1) * 4) bytes per row, rows from trunc(top)
    while not beyond bottom, destination row trunc(row - top + dstY). No resampling. Meant for
    rectangles inside both images (the tile copies of the GPU runner); parts that fall outside
    either image are skipped. Any thread, one image pair at a time. */
void copyImageRect(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float left, float top, float right,
                   float bottom, float dstX, float dstY) noexcept;

/** A rectangle for shrinking the source rectangle toward the limits: with sw, sh, lw, lh the
    truncated inclusive sizes, when sw > lw or lh < sh and k = sw / sh, a wide source (k > 1) takes
    the limit height and width trunc(lh * k), any other the limit width and height trunc(lw / k),
    from the source's own left and top; a result larger than the source on either side keeps the
    source's size. */
SxRect fitRectWithinLimits(const SxRect& source, const SxRect& limits) noexcept;

/** Fills the whole target by repeating the texture scaled by factor and shifted by (offsetX,
    offsetY) (the floating remainder wraps the position). Below factor 0.5 the texture is first
    reduced once (bilinear) and then read nearest; otherwise it is read bilinearly at
    ((x + offsetX) / factor, (y + offsetY) / factor). An empty texture or a factor that is not
    positive leaves the target unchanged. Any thread; rows run on all cores. */
void tileScaledAlphaTexture(SxImageAlphaByte& target, const SxImageAlphaByte& texture, float factor, float offsetX,
                            float offsetY);
