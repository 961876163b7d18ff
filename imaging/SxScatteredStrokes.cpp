/*
 * Draws soft round-ended strokes. scatterStrokes first decides, from the mask and random numbers
 * keyed by position, which pixels start a stroke and where its ends lie, collecting one list per
 * row. Drawing follows as a separate serial step, because strokes overlap and the blended result
 * depends on their order. All colours are read in the first step, so a source sharing pixels with
 * the destination is sampled before any stroke changes it. Segments and dots share the same
 * clipping and falloff.
 */
#include "imaging/SxScatteredStrokes.h"

#include "foundation/SxParallel.h"
#include "imaging/SxRandom.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** The pixel columns or rows from lo - reach to hi + reach that lie in 0..size - 1; empty (first >
    last) when none do or the values are not numbers. */
void pixelRange(float lo, float hi, float reach, int size, int& first, int& last)
{
    // Truncation may let in a column just outside the reach, which the callers' distance tests
    // drop: a centre of 10.5 with reach 2 gives 8 to 12, although 8 is 2.5 away.
    const float a = lo - reach, b = hi + reach;
    first = 0;
    last = -1;
    // Written as a negation so that a NaN also ends here with an empty range, before the casts to
    // int, which are undefined for it.
    if (!(a < static_cast<float>(size) && b >= 0.0f))
        return;
    first = std::max(static_cast<int>(a), 0);
    last = std::min(static_cast<int>(b), size - 1);
}

// Coverage from q, the squared distance in radii, which the callers hold below 1. It falls
// linearly from the centre: q = 0.25 is half a radius out, so opacity 1 gives 127.5, cut to 127.
// Opacities above 1 are capped at 255.
int coverageOf(float q, float opacity)
{
    const float v = (1.0f - std::sqrt(q)) * 255.0f * opacity;
    return v >= 255.0f ? 255 : static_cast<int>(v);
}

/** A segment without length: a dot of radius0. */
void drawDot(SxImageRgbaBytes& destination, uint32_t colour, float x0, float y0, float radius, float opacity,
             float minimumRadius)
{
    if (radius < minimumRadius)
    {
        // The opacity must be scaled before the radius is raised, as it needs the old value:
        // radius 0.5 with a minimum of 1 draws radius 1 at half the opacity.
        opacity = opacity * radius / minimumRadius;
        radius = minimumRadius;
    }
    if (!(radius > 0.0f && opacity > 0.0f))
        return;
    int xFirst, xLast, yFirst, yLast;
    pixelRange(x0, x0, radius, destination.width, xFirst, xLast);
    pixelRange(y0, y0, radius, destination.height, yFirst, yLast);
    for (int y = yFirst; y <= yLast; ++y)
    {
        auto* row = reinterpret_cast<SxPixel*>(destination.getLinePointer(y));
        for (int x = xFirst; x <= xLast; ++x)
        {
            const float dx = (static_cast<float>(x) - x0) / radius, dy = (static_cast<float>(y) - y0) / radius;
            const float q = dx * dx + dy * dy;
            if (!(q < 1.0f))
                continue;
            const int c = coverageOf(q, opacity);
            if (c > 0)
                row[x].blendOverWithOpacity(colour, static_cast<float>(c) / 255.0f);
        }
    }
}

struct ScatteredStroke
{
    float x0, y0, x1, y1;
    uint32_t colour;
};
} // namespace

void drawTaperedSegment(SxImageRgbaBytes& destination, const SxPixel& colour, float x0, float y0, float radius0,
                        float opacity0, float x1, float y1, float radius1, float opacity1, float minimumRadius)
{
    if (destination.data == nullptr)
        return;
    const uint32_t packed = colour.toPacked();
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    // Has to come before the divisions by length below. The negated test also sends a NaN length
    // to the dot.
    if (!(length > 0.0f))
    {
        drawDot(destination, packed, x0, y0, radius0, opacity0, minimumRadius);
        return;
    }
    const float ux = static_cast<float>(dx) / length, uy = static_cast<float>(dy) / length;
    // Held at 100 for radii under 0.01, so a pointed end does not divide by zero.
    const float inverse0 = radius0 < 0.01f ? 100.0f : 1.0f / radius0;
    const float inverse1 = radius1 < 0.01f ? 100.0f : 1.0f / radius1;
    const float reach = std::max(minimumRadius, std::max(radius0, radius1));
    int xFirst, xLast, yFirst, yLast;
    pixelRange(std::min(x0, x1), std::max(x0, x1), reach, destination.width, xFirst, xLast);
    pixelRange(std::min(y0, y1), std::max(y0, y1), reach, destination.height, yFirst, yLast);

    for (int y = yFirst; y <= yLast; ++y)
    {
        auto* row = reinterpret_cast<SxPixel*>(destination.getLinePointer(y));
        const float py = static_cast<float>(y) - y0;
        for (int x = xFirst; x <= xLast; ++x)
        {
            const float px = static_cast<float>(x) - x0;
            const float along = px * ux + py * uy;
            const float t = along / length;
            // t is not held to 0..1, so past the ends radius and opacity carry on along the same
            // slope.
            float r = radius0 + (radius1 - radius0) * t;
            float o = opacity0 + (opacity1 - opacity0) * t;
            if (r < minimumRadius)
            {
                o = o * r / minimumRadius;
                r = minimumRadius;
            }
            // Cross product with the unit axis, which is the distance from the line, in local
            // radii. For a segment from (0, 0) to (10, 0) of radius 2, pixel (11, 1) has across
            // 0.5 and beyond 0.5, so q = 0.5 and coverage is 74 at opacity 1.
            const float across = std::fabs((py * ux - px * uy) / r);
            if (!(across < 1.0f && o > 0.0f))
                continue;
            float beyond = 0.0f;
            if (along < 0.0f)
                beyond = along * inverse0;
            else if (along > length)
                beyond = (along - length) * inverse1;
            const float q = beyond * beyond + across * across;
            if (!(q < 1.0f))
                continue;
            const int c = coverageOf(q, o);
            if (c > 0)
                row[x].blendOverWithOpacity(packed, static_cast<float>(c) / 255.0f);
        }
    }
}

void scatterStrokes(SxImageRgbaBytes& destination, const SxImageRgbaBytes* source, const SxImageAlphaByte& mask,
                    float spacing, float jitter, bool useSourceColours, uint32_t colour, float radius, float scale)
{
    if (destination.data == nullptr || mask.data == nullptr)
        return;
    // Spacing 2 at scale 1 gives density 0.25, so a mask value of 255 draws where the random
    // number is below 0.25, and 128 where it is below about 0.125.
    const float density = (1.0f / spacing) * (1.0f / spacing) / scale;
    const float reach = jitter * scale;
    const bool sampleSource = useSourceColours && source != nullptr && source->data != nullptr;
    float sx = 1.0f, sy = 1.0f;
    if (sampleSource)
    {
        sx = static_cast<float>(source->width) / static_cast<float>(destination.width);
        sy = static_cast<float>(source->height) / static_cast<float>(destination.height);
    }
    const int width = std::min(destination.width, mask.width);
    const int height = std::min(destination.height, mask.height);

    // Which pixels draw and where their strokes go depends on nothing drawn before, so the rows
    // are decided on all cores; the strokes are then drawn in row order, as one pass would.
    std::vector<std::vector<ScatteredStroke>> rows(static_cast<size_t>(std::max(height, 0)));
    // Each band writes only the lists of its own rows, all created beforehand, so no lock is
    // needed. The second argument is about 4096 pixels' worth of rows: 4 for a width of 1024, and
    // at least 1.
    sxParallelBands(
        height, std::max(1, 4096 / std::max(width, 1)),
        [&](int begin, int end)
        {
            for (int y = begin; y < end; ++y)
            {
                const uint8_t* m = mask.getLinePointer(y);
                std::vector<ScatteredStroke>& strokes = rows[static_cast<size_t>(y)];
                for (int x = 0; x < width; ++x)
                {
                    if (m[x] == 0)
                        continue;
                    const int k = y * destination.height + x;
                    if (!(coordinateRandom(k, 0) < static_cast<float>(m[x]) * density / 255.0f))
                        continue;
                    ScatteredStroke s;
                    s.x0 = static_cast<float>(x) + (coordinateRandom(k + 1, 0) - 0.5f) * reach;
                    s.y0 = static_cast<float>(y) + (coordinateRandom(k + 3, 0) - 0.5f) * reach;
                    s.x1 = static_cast<float>(x) + (coordinateRandom(k + 2, 0) - 0.5f) * reach;
                    s.y1 = static_cast<float>(y) + (coordinateRandom(k + 4, 0) - 0.5f) * reach;
                    s.colour = colour;
                    if (sampleSource)
                    {
                        if (sx == 1.0f && sy == 1.0f)
                            s.colour = source->getPixel(x, y).toPacked();
                        else
                            s.colour =
                                source
                                    ->getPixel(
                                        std::clamp(static_cast<int>(static_cast<float>(x) * sx), 0, source->width - 1),
                                        std::clamp(static_cast<int>(static_cast<float>(y) * sy), 0, source->height - 1))
                                    .toPacked();
                    }
                    strokes.push_back(s);
                }
            }
        });

    for (const std::vector<ScatteredStroke>& strokes : rows)
        for (const ScatteredStroke& s : strokes)
            drawTaperedSegment(destination, SxPixel::fromPacked(s.colour), s.x0, s.y0, radius, 1.0f, s.x1, s.y1, radius,
                               1.0f, scale);
}
