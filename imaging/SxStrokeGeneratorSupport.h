#pragma once
// What the automatic stroke generators share: sampling the picture under a stroke, making a stroke
// that records the picture's size, and the inverted photocopy masks several of them trace.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPoint.h"
#include "imaging/SxStroke.h"

/** True when the picture has no pixels: the generators make no strokes of it. */
inline bool isEmptyPicture(const SxImageRgbaBytes& picture) noexcept
{
    return picture.width <= 0 || picture.height <= 0 || picture.data == nullptr;
}

/** The point at index n / 2 of a polyline that has points. */
inline const SxPoint& middlePointOf(const SxPointVector& points) noexcept
{
    return points[points.size() / 2];
}

/** The picture's pixel at the truncated position; transparent black outside. */
SxPixel pixelAtTruncated(const SxImageRgbaBytes& picture, const SxPoint& p) noexcept;

/** The picture's pixel at the truncated position clamped into the picture (which has pixels). */
SxPixel pixelAtClamped(const SxImageRgbaBytes& picture, const SxPoint& p) noexcept;

/** Appends a stroke of the points (reference size: the picture's), colour and opacity 1. */
SxStroke& appendGeneratedStroke(SxStrokeList& strokes, const SxImageRgbaBytes& picture, SxPointVector points,
                                SxPixel colour);

/** photocopyFilterRgba(source, into, radius, 1, whiteShare), then the grey of the result inverted
    and pushed by brightness 0.4 and contrast 0.95: bright where the photocopy drew dark lines. */
SxImageAlphaByte invertedPhotocopyMask(const SxImageRgbaBytes& source, SxImageRgbaBytes& into, float radius,
                                       float whiteShare);

/** The picture with inverted colours, box-blurred by blurRadius and overlaid with the picture, then
    overlaid with itself selfOverlays times. */
SxImageRgbaBytes blurredInverseOverlay(const SxImageRgbaBytes& picture, float blurRadius, int selfOverlays);
