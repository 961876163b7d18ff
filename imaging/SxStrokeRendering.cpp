/*
 * Draws stroke lists into colour pictures by stamping dabs point by point. The textured and plain
 * renderers share one frame: the strokes are shuffled and, if asked, resampled, drawn into a clone
 * of the target, finished there and composited back. The paint renderer instead works in list
 * order straight on the destination, with a paint load that changes as it goes. The two colour
 * stamps find the pixels under a dab through one clipped walk and blend the colour there. Strokes
 * are taken by value, so shuffling and resampling do not reach the caller's list.
 */
#include "imaging/SxStrokeRendering.h"

#include "foundation/PointList.h"
#include "imaging/SxDab.h"
#include "imaging/SxDabPlacement.h"
#include "imaging/SxRandom.h"
#include "imaging/SystemRandom.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
/** Calls stamp(pixel, column, dab value) for every target pixel under a non-zero dab value. */
template <typename Stamp>
void forEachDabPixel(SxImageRgbaBytes& target, const SxImageAlphaByte& dab, float x, float y, Stamp&& stamp)
{
    if (target.data == nullptr || dab.data == nullptr)
        return;
    const SxDabSpan s = placeDab(target.width, target.height, dab.width, dab.height, x, y);
    for (int row = s.y0; row <= s.y1; ++row)
    {
        // Shifted by the span's left edge so that the dab row can be indexed with target columns;
        // x0 and x1 both belong to the span.
        const uint8_t* d = dab.getLinePointer(row - s.top) - s.left;
        auto* pixels = reinterpret_cast<SxPixel*>(target.getLinePointer(row));
        for (int column = s.x0; column <= s.x1; ++column)
            if (d[column] != 0)
                stamp(pixels[column], column, row, static_cast<int>(d[column]));
    }
}

/** Unseeded, so every call draws the strokes in another order: k = max(int(r * n - 1), 0). */
void shuffleWithSystemRandom(SxStrokeList& strokes)
{
    const size_t n = strokes.size();
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const float r = systemRandomFloat();
        // With n = 4, r = 0.9 gives int(2.6) = 2 and r = 0.1 gives int(-0.6) = 0.
        const size_t k = static_cast<size_t>(std::max(static_cast<int>(r * static_cast<float>(n) - 1.0f), 0));
        std::swap(strokes[i], strokes[k]);
    }
}

/** A single point has nothing to space (resampling would repeat it, and a repeated point draws
    nothing). */
void resampleStrokes(SxStrokeList& strokes, float spacing)
{
    for (SxStroke& stroke : strokes)
        if (stroke.mLine.size() > 1)
            stroke.mLine.points = resamplePoints(stroke.mLine, spacing);
}

/** The fade of point i of a stroke of m points: 1 over the first half, then falling as a square. */
float fadeAt(size_t i, size_t m)
{
    const size_t h = m / 2;
    if (i <= h)
        return 1.0f;
    // For m = 10, h is 5: point 7 gets (1 - 2/5)^2 = 0.36 and the last point 0.04, so the fade
    // does not reach 0. i > h also means m > h, so the divisor is positive.
    const float f = 1.0f - static_cast<float>(i - h) / static_cast<float>(m - h);
    return f * f;
}

/** Calls stamp(point, opacity) for each point of the stroke that gets a dab: the only point of a
    one-point stroke, else every point that moved from the previous one in x or in y. */
template <typename Stamp> void forEachStampedPoint(const SxStroke& stroke, Stamp&& stamp)
{
    const SxPointVector& points = stroke.mLine.points;
    const size_t m = points.size();
    if (m == 1)
    {
        stamp(points[0], stroke.mOpacity);
        return;
    }
    // The comparison is with the previous point in the list whether or not that one got a dab, and
    // the fade follows the index, so skipped points still use up fade.
    for (size_t i = 1; i < m; ++i)
        if (points[i].x != points[i - 1].x || points[i].y != points[i - 1].y)
            stamp(points[i], stroke.mOpacity * fadeAt(i, m));
}

/** The shared frame of the two dab renderers: shuffled, resampled copy, drawn into a clone of the
    target by drawStroke(clone, stroke), finished by finish(clone), composited over the target. */
template <typename DrawStroke, typename Finish>
void renderIntoClone(SxImageRgbaBytes& target, SxStrokeList& strokes, const SxDabBrush& brush, bool resample,
                     DrawStroke&& drawStroke, Finish&& finish)
{
    if (target.data == nullptr)
        return;
    SxOwned<SxImageRgbaBytes> clone(target.clone());
    if (clone == nullptr || clone->data == nullptr)
        return;
    shuffleWithSystemRandom(strokes);
    if (resample)
        resampleStrokes(strokes, brush.size * 0.135f * 0.3f);
    for (const SxStroke& stroke : strokes)
        drawStroke(*clone, stroke);
    // Finishing before compositing lets a texture act on the whole clone, the pixels copied from
    // the target included, and not on the target itself.
    finish(*clone);
    target.compositeOver(*clone);
}
} // namespace

void stampTexturedColorDab(SxImageRgbaBytes& target, float x, float y, SxPixel colour, const SxImageAlphaByte& dab,
                           float opacity, float textureGain, const SxImageAlphaByte* texture)
{
    const uint32_t packed = colour.toPacked();
    // An empty texture must take this path too: the modulo further down would divide by zero.
    if (texture == nullptr || texture->data == nullptr || texture->width <= 0 || texture->height <= 0)
    {
        // 255 stands for a full texture value, so the opacity is d / 255 * opacity: d = 128 at
        // opacity 0.5 gives about 0.25.
        forEachDabPixel(target, dab, x, y,
                        [&](SxPixel& p, int, int, int d)
                        { p.blendOverWithOpacity(packed, static_cast<float>(255 * d) * opacity / 65025.0f); });
        return;
    }
    const float gain = textureGain + 0.15f;
    forEachDabPixel(
        target, dab, x, y,
        [&](SxPixel& p, int column, int row, int d)
        {
            // Indexed by target position, not by dab position, so the pattern runs on unbroken
            // from dab to dab.
            const float v =
                static_cast<float>(texture->getLinePointer(row % texture->height)[column % texture->width]) * gain;
            const int t = v >= 255.0f ? 255 : (v > 0.0f ? static_cast<int>(v) : 0);
            p.blendOverWithOpacity(packed, static_cast<float>(t * d) * opacity / 65025.0f);
        });
}

void stampRotatedDab(SxImageRgbaBytes& target, float x, float y, SxPixel colour, const SxImageAlphaByte& dab,
                     float angle, float opacity, const SxRotatedDabs* table)
{
    // With a table the dab argument is not used.
    const SxImageAlphaByte& chosen = table != nullptr ? (*table)[dabIndexForAngle(angle)] : dab;
    const uint32_t packed = colour.toPacked();
    forEachDabPixel(target, chosen, x, y,
                    [&](SxPixel& p, int, int, int d)
                    { p.blendOverWithOpacity(packed, static_cast<float>(d) * opacity / 255.0f); });
}

void renderStrokesTextured(SxImageRgbaBytes& target, SxStrokeList strokes, SxDabBrush& brush, float textureGain,
                           const SxImageAlphaByte* texture, float textureScale, bool resample)
{
    const SxImageAlphaByte& dab = *brush.getScaledDab(1.0f);
    renderIntoClone(
        target, strokes, brush, resample,
        [&](SxImageRgbaBytes& clone, const SxStroke& stroke)
        {
            // The stamps get no texture, so overlapping dabs do not apply it repeatedly; it acts
            // once, on the finished clone.
            forEachStampedPoint(
                stroke, [&](const SxPoint& p, float opacity)
                { stampTexturedColorDab(clone, p.x, p.y, stroke.mColor, dab, opacity, textureGain, nullptr); });
        },
        [&](SxImageRgbaBytes& clone)
        {
            if (texture != nullptr)
                applyTiledTextureToAlpha(clone, clone, *texture, textureScale, textureGain * 0.75f);
        });
}

void renderStrokesWithDabs(SxImageRgbaBytes& target, SxStrokeList strokes, SxDabBrush& brush, bool resample)
{
    const SxImageAlphaByte& dab = *brush.getScaledDab(1.0f);
    renderIntoClone(
        target, strokes, brush, resample,
        [&](SxImageRgbaBytes& clone, const SxStroke& stroke)
        {
            forEachStampedPoint(stroke, [&](const SxPoint& p, float opacity)
                                { stampRotatedDab(clone, p.x, p.y, stroke.mColor, dab, 0.0f, opacity, nullptr); });
        },
        [](SxImageRgbaBytes&) {});
}

void renderPaintStrokes(SxImageRgbaBytes& destination, SxStrokeList strokes, SxDabBrush& brush, float opacityScale,
                        int seed, bool resample, float pickup)
{
    // Written as a negation so that a NaN size is refused as well.
    if (destination.data == nullptr || !(brush.size <= maxDabSize))
        return;
    const SxRotatedDabs table(brush);
    if (resample)
    {
        const float size = brush.size;
        // Size 19 gives 4.5 * 0.3 = 1.35 pixels; size 3 makes the first term 0, so the lower limit
        // gives 0.25 * 0.3 = 0.075.
        resampleStrokes(strokes, std::max(4.5f * (1.0f - (16.0f - (size - 3.0f)) * 0.0625f), 0.25f) * 0.3f);
    }
    const int loadSide = std::max(static_cast<int>(brush.size + 1.0f), 1);
    SxImageRgbaBytes load(loadSide, loadSide);
    if (load.data == nullptr)
        return;

    SxPaintDab stamp;
    stamp.destination = &destination;
    stamp.paintLoad = &load;
    stamp.brush = &brush;
    stamp.pickup = pickup;
    stamp.rotatedDabs = &table;
    for (size_t k = 0; k < strokes.size(); ++k)
    {
        const SxStroke& stroke = strokes[k];
        const SxPointVector& points = stroke.mLine.points;
        const float drift = (randomAtCoordinate(static_cast<int>(k), seed) * 2.0f - 1.0f) * 0.0775f;
        // Refilled for each stroke, or paint picked up by the previous one would carry over.
        if (!points.empty())
            load.fill(stroke.mColor.toPacked());
        // This also guarantees points[1], read just below.
        if (points.size() <= 5)
            continue;
        stamp.opacity = stroke.mOpacity * opacityScale * 0.6f;
        // A point before the start, so the first dab already faces along the stroke.
        SxPoint previous{points[0].x - (points[1].x - points[0].x), points[0].y - (points[1].y - points[0].y)};
        float turned = drift;
        for (const SxPoint& p : points)
        {
            stamp.x = p.x;
            stamp.y = p.y;
            // dx comes first, so the angle is measured from the downward axis: a stroke going down
            // gives 0, one going right pi / 2. A repeated point gives atan2(0, 0) = 0, so only the
            // accumulated turn remains.
            stamp.angle = std::atan2(p.x - previous.x, p.y - previous.y) + turned;
            stampPaintDabWithPickup(stamp);
            // turned starts at drift, so point i is turned by (i + 1) * drift: with drift 0.05 the
            // tenth point is 0.5 radians off the stroke's direction.
            turned += drift;
            previous = p;
        }
    }
}
