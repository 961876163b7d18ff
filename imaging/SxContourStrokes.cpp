/*
 * Turns masks derived from a picture, or given by the caller, into coloured strokes along their
 * outlines. Each generator stops on an empty picture, has one or two masks traced into a curve
 * list and passes that list to a helper that flattens the curves and picks a colour per polyline.
 * The list is the working state and is edited in place, so clean-up has to run between tracing and
 * appending. The jittered generator also cuts and copies the curves and then repeats part of the
 * clean-up on the result.
 */
#include "imaging/SxContourStrokes.h"

#include "imaging/SxBezierCurve.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxCurveTracing.h"
#include "imaging/SxPhotocopy.h"
#include "imaging/SxRandom.h"
#include "imaging/SxStrokeGeneratorSupport.h"

#include <algorithm>

namespace
{
void dropShortCurves(SxBezierCurveList& curves, float minLength)
{
    // 0 means off. Without this test a curve whose path has length 0, such as a lone anchor, would
    // still be dropped.
    if (minLength == 0.0f)
        return;
    // The kept curves stay in their order, which matters because the jitter draws depend on a
    // curve's place in the list.
    curves.erase(std::remove_if(curves.begin(), curves.end(),
                                [minLength](const auto& curve) { return curve->isNoLongerThan(minLength); }),
                 curves.end());
}

void smoothCurves(SxBezierCurveList& curves, float smoothing)
{
    if (smoothing == 0.0f)
        return;
    for (auto& curve : curves)
        curve->smoothHandles(smoothing);
}

void cleanUpCurves(SxBezierCurveList& curves, float minSpacing, float smoothing, float minLength)
{
    // Thinning comes first so that the length is measured on the anchors that remain, and
    // smoothing last so that handles are aimed by the final neighbours.
    if (minSpacing != 0.0f)
        for (auto& curve : curves)
            curve->dropCloseAnchors(minSpacing);
    dropShortCurves(curves, minLength);
    smoothCurves(curves, smoothing);
}

/** One stroke per curve, coloured at its middle point (transparent black outside). */
void appendCurveStrokes(const SxImageRgbaBytes& picture, const SxBezierCurveList& curves, float samples,
                        SxStrokeList& strokes)
{
    for (const auto& curve : curves)
    {
        SxPointVector points;
        curve->flatten(points, samples);
        if (points.empty())
            continue;
        // The colour has to be read before the next statement moves the points into the stroke.
        const SxPixel colour = pixelAtTruncated(picture, middlePointOf(points));
        appendGeneratedStroke(strokes, picture, std::move(points), colour);
    }
}

/** Pieces just over 20 px of each curve, coloured at their middle point clamped into the picture. */
void appendPieceStrokes(const SxImageRgbaBytes& picture, const SxBezierCurveList& curves, SxStrokeList& strokes)
{
    // Gathers the pieces of the whole curve list before any of them becomes a stroke.
    PointListVector pieces;
    for (const auto& curve : curves)
        curve->flattenIntoPieces(pieces, 20.0f, 5.0f);
    for (PointList& piece : pieces)
        if (!piece.empty())
        {
            const SxPixel colour = pixelAtClamped(picture, middlePointOf(piece.points));
            appendGeneratedStroke(strokes, picture, std::move(piece.points), colour);
        }
}

/** The jitter scale of anchor m: its distance to the anchor before (the first to the second; a lone
    anchor 0) over 30, within 1 / 8 .. 1. */
float jitterScale(const std::vector<SxBezierPoint>& points, size_t m)
{
    float distance = 0.0f;
    if (m > 0)
        distance = points[m].mAnchor.distanceTo(points[m - 1].mAnchor);
    else if (points.size() > 1)
        distance = points[0].mAnchor.distanceTo(points[1].mAnchor);
    // Anchors 15 px apart give 0.5, 2 px apart are raised to 0.125, and 90 px apart are held at 1.
    return std::clamp(distance / 30.0f, 0.125f, 1.0f);
}

} // namespace

// Moves each curve out, so the caller's list keeps its size but holds null pointers afterwards and
// must not be dereferenced.
SxBezierCurveList withJitteredCopies(SxBezierCurveList& curves)
{
    SxBezierCurveList result;
    int k = 0;
    for (auto& curve : curves)
    {
        // A draw of 0.37 gives int(4.7) = 4 copies.
        const int copies = int(1.0f + randomAtCoordinate(k, 0) * 10.0f);
        ++k;
        // Refers to the curve object and not to the pointer, so it stays valid after the move and
        // while the result list grows.
        const SxBezierCurve& original = *curve;
        result.push_back(std::move(curve));
        for (int c = 0; c < copies; ++c)
        {
            auto copy = std::make_unique<SxBezierCurve>();
            copy->points = original.points;
            copy->closed = original.closed;
            for (size_t m = 0; m < copy->points.size(); ++m)
            {
                // Measured on the original because the copy's previous anchor has already been
                // shifted.
                const float s = jitterScale(original.points, m);
                SxPoint& anchor = copy->points[m].mAnchor;
                // A draw of 0.9 gives 2.0, which a scale of 0.5 turns into a shift of 1 px.
                anchor.x += (randomAtCoordinate(k, 0) * 5.0f - 2.5f) * s;
                anchor.y += (randomAtCoordinate(k + 1, 0) * 5.0f - 2.5f) * s;
                k += 2;
            }
            result.push_back(std::move(copy));
        }
    }
    return result;
}

void generateJitteredContourStrokes(const SxImageRgbaBytes& picture, SxStrokeList& strokes, float, float, float, float,
                                    float minSpacing, float smoothing, float minLength)
{
    if (isEmptyPicture(picture))
        return;
    SxImageAlphaByte mask(picture);
    // The size argument grows with the picture: 24 at a width of 1024, 48 at 2048.
    photocopyFilterMasked(picture, mask, float(picture.width) * (1.0f / 1024.0f) * 24.0f, 0.95f, 0.05f, 0.65f);
    brightnessContrastAlpha(mask, mask, -0.25f, 0.95f);

    SxBezierCurveList traced;
    // A lower value of -1 selects the fixed threshold, and the upper value is then ignored.
    traceMaskToCurves(traced, mask, 2000, 10, -1, -1);
    cleanUpCurves(traced, minSpacing, smoothing, minLength);

    SxBezierCurveList pieces;
    for (const auto& curve : traced)
        curve->splitByLength(pieces, 200.0f);
    traced.clear();

    SxBezierCurveList curves = withJitteredCopies(pieces);
    // Cutting leaves short remainders and jitter moves anchors away from their handles, so the
    // length test and the smoothing run again.
    dropShortCurves(curves, minLength);
    smoothCurves(curves, smoothing);
    appendCurveStrokes(picture, curves, 20.0f, strokes);
}

void generateDualContourStrokes(const SxImageRgbaBytes& picture, SxStrokeList& strokes, float photocopyRadius, float,
                                float minSpacing, float smoothing, float minLength)
{
    if (isEmptyPicture(picture))
        return;
    // Both traces append to this one list, so a single clean-up and a single append serve both
    // masks.
    SxBezierCurveList curves;
    SxImageRgbaBytes photocopy(picture);
    traceMaskToCurves(curves, invertedPhotocopyMask(picture, photocopy, photocopyRadius, 0.3625f), 20, 10, -1, -1);

    // The overlay only shapes the second mask; stroke colours still come from the picture itself.
    const SxImageRgbaBytes overlay = blurredInverseOverlay(picture, 3.0f, 0);
    traceMaskToCurves(curves, invertedPhotocopyMask(overlay, photocopy, photocopyRadius, 0.23625f), 20, 10, -1, -1);

    cleanUpCurves(curves, minSpacing, smoothing, minLength);
    appendCurveStrokes(picture, curves, 5.0f, strokes);
}

void generateMaskContourStrokes(const SxImageRgbaBytes& picture, const SxImageAlphaByte& mask, SxStrokeList& strokes,
                                float minSpacing, float smoothing, float minLength)
{
    if (isEmptyPicture(picture))
        return;
    SxBezierCurveList curves;
    traceMaskToCurves(curves, mask, 20, 5, -1, -1);
    cleanUpCurves(curves, minSpacing, smoothing, minLength);
    appendPieceStrokes(picture, curves, strokes);
}

void generateBandContourStrokes(const SxImageRgbaBytes& picture, const SxImageAlphaByte& mask, int low, int high,
                                SxStrokeList& strokes)
{
    if (isEmptyPicture(picture))
        return;
    SxBezierCurveList curves;
    // The band includes both ends. A low of -1 would switch the tracer to its fixed threshold and
    // leave high unread.
    traceMaskToCurves(curves, mask, 20, 5, low, high);
    appendPieceStrokes(picture, curves, strokes);
}
