// Drawing images, masks and the transform's own shape through an SxTransform.
#include "foundation/SxTransform.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Runs fn(y) for every row y0..y1 on all cores: every row writes only its own pixels.
template <typename Fn> void forEachRow(int y0, int y1, int columns, Fn&& fn)
{
    // An empty range stops here, so sxParallelBands is not handed a row count of zero or less.
    if (y1 < y0)
        return;
    // Bands are handed out as offsets from y0 with an exclusive end: for rows 10 to 19 a band of 5
    // to 10 covers rows 15 to 19. Since fn runs on several rows at once, it may write only to its
    // own row and must not change shared state.
    sxParallelBands(y1 - y0 + 1, sxMinRowsPerBand(columns),
                    [&](int first, int end)
                    {
                        for (int y = y0 + first; y < y0 + end; ++y)
                            fn(y);
                    });
}

// The columns of row y that may lie inside the quad: its crossing with the quad's outline, with
// a margin far beyond the mapping's rounding. Pixels outside are never drawn, so skipping them
// changes nothing.
bool insideSpan(const SxPoint* outline, float y, int x0, int x1, int& from, int& to) noexcept
{
    // Starting from an inverted range (lo above hi) lets the first crossing set both ends, and
    // leaves lo > hi as the sign that no edge met the row.
    float lo = std::numeric_limits<float>::max();
    float hi = -std::numeric_limits<float>::max();
    for (int i = 0; i < 4; ++i)
    {
        const SxPoint& p = outline[i];
        const SxPoint& q = outline[(i + 1) % 4];
        // Skips an edge only when both its ends lie strictly on the same side of the row, so an
        // edge that merely touches the row with one end still counts.
        if ((y < p.y && y < q.y) || (y > p.y && y > q.y))
            continue;
        // A level edge on this row contributes both of its ends; the interpolation below would
        // divide by zero for it.
        if (p.y == q.y)
        {
            lo = std::min({lo, p.x, q.x});
            hi = std::max({hi, p.x, q.x});
            continue;
        }
        // For an edge from (10, 0) to (20, 40), row 10 crosses at 10 + 10 * 10 / 40 = 12.5. As the
        // left crossing this makes from 10, after the floor and the margin of 2.
        const float x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // A row just beside a vertex: keep it whole rather than reason about it.
    if (!(lo <= hi))
    {
        lo = -std::numeric_limits<float>::max();
        hi = std::numeric_limits<float>::max();
    }
    // Held to the area on both sides: a crossing far outside it must not overflow the int.
    from = int(std::clamp(std::floor(lo) - 2.0f, float(x0), float(x1) + 1.0f));
    // The two clamps differ by one so that a span beside the area comes out inverted: with columns
    // 0 to 99 and crossings at 200 and 300, from becomes 100 and to becomes 99, and the row is
    // skipped.
    to = int(std::clamp(std::ceil(hi) + 2.0f, float(x0) - 1.0f, float(x1)));
    return from <= to;
}

// The upper bound is exclusive because callers multiply u and v by the source size to get a pixel
// index. A NaN fails the comparisons and so counts as outside.
inline bool inUnitSquare(float u, float v) noexcept
{
    return u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f;
}

// With s from 0 to 255 the result stays in a byte and never drops below t: t = 100 and s = 128 add
// 155 * 128 / 255 = 77, giving 177, and s = 255 gives 255.
inline void accumulate(uint8_t& t, int s) noexcept
{
    t = uint8_t(t + ((255 - t) * s) / 255);
}

// The source mask at unit position (u, v), u and v in [0, 1).
inline int sampleMask(const SxImageAlphaByte& source, float u, float v, bool bilinear) noexcept
{
    const float sx = float(source.width) * u;
    const float sy = float(source.height) * v;
    if (bilinear)
        // Past the last column the sampler gives the last column's value; keep x on it.
        return source.sample(std::min(sx, float(source.width - 1)), sy, 1);
    // Truncation picks the pixel that holds the position: in a mask 4 wide, u = 0.7 gives 2.8 and
    // so column 2. It equals rounding down only because u and v are not negative.
    const int ix = std::min(int(sx), source.width - 1);
    const int iy = std::min(int(sy), source.height - 1);
    return source.data[size_t(iy) * size_t(source.width) + size_t(ix)];
}

// Returns an unpacked pixel on both paths, so that callers can scale its alpha alone before
// packing it for blendOver.
inline SxPixel sampleImage(const SxImageRgbaBytes& source, float u, float v, bool bilinear) noexcept
{
    const float sx = float(source.width) * u;
    const float sy = float(source.height) * v;
    if (bilinear)
        return SxPixel::fromPacked(source.sample(sx, sy, 1));
    return source.getPixel(int(sx), int(sy));
}

// The cast relies on SxPixel having exactly the size and byte order of a stored image pixel;
// changing its members would make row[x] address the wrong bytes.
inline SxPixel* pixelRow(SxImageRgbaBytes& image, int y) noexcept
{
    return reinterpret_cast<SxPixel*>(image.getLinePointer(y));
}

// Runs fn(rowOf(y)[x], x, y, u, v) for every pixel of the area whose unit position (u, v) lies in
// [0, 1), only over the columns a row of the quad can cover; rows are shared among the cores.
template <typename Area, typename RowOf, typename Fn>
void forEachPixelInside(const SxTransform& t, const Area& a, RowOf&& rowOf, Fn&& fn)
{
    // The corners are numbered in a zigzag, so c3 comes before c2 here to walk round the quad. In
    // plain order, two of the four edges would be diagonals and the spans would be wrong.
    const SxPoint outline[4] = {t.c0, t.c1, t.c3, t.c2};
    forEachRow(a.y0, a.y1, a.x1 - a.x0 + 1,
               [&](int y)
               {
                   auto* row = rowOf(y);
                   int from, to;
                   if (!insideSpan(outline, float(y), a.x0, a.x1, from, to))
                       return;
                   for (int x = from; x <= to; ++x)
                   {
                       float u = float(x), v = float(y);
                       t.canvasToUnit(u, v);
                       // This test alone decides whether a pixel is drawn; the span only saves
                       // work, so it may be too wide but must not be too narrow.
                       if (inUnitSquare(u, v))
                           fn(row[x], x, y, u, v);
                   }
               });
}
} // namespace

SxTransform::Area SxTransform::drawingArea(int targetW, int targetH, const SxRect* clip)
{
    // Must come first: the bounding box below, and the mapping and coverage the callers use
    // afterwards, are read from the derived corners. This is also why the drawing methods are not
    // const.
    updateCorners();
    SxRect area = getBoundingBox();
    // An empty box is not grown, as the added 2 on each side could turn it into an area to draw.
    // Otherwise the margin makes up for the one taken off right and bottom and leaves room for the
    // soft fringe.
    if (!area.isEmpty())
        area = {area.left - 2.0f, area.top - 2.0f, area.right + 2.0f, area.bottom + 2.0f};
    area.clipTo(0.0f, 0.0f, float(targetW - 1), float(targetH - 1));
    if (clip != nullptr)
        area.clipTo(clip->left, clip->top, clip->right, clip->bottom);

    // Rows from (int)top while y <= bottom, columns likewise; a clip rectangle reaching past the
    // target must not lead outside it.
    Area a;
    a.x0 = std::max(truncToInt(area.left), 0);
    a.y0 = std::max(truncToInt(area.top), 0);
    // The floor matters for negative edges: a right edge of -0.5 would truncate to 0 and keep
    // column 0, while the floor gives -1 and the area is empty.
    a.x1 = std::min(truncToInt(std::floor(area.right)), targetW - 1);
    a.y1 = std::min(truncToInt(std::floor(area.bottom)), targetH - 1);
    return a;
}

void SxTransform::drawAlphaImage(SxImageAlphaByte& target, const SxImageAlphaByte& source, const SxRect* clip,
                                 bool soft, bool bilinear, float opacity)
{
    const Area a = drawingArea(target.width, target.height, clip);
    if (a.isEmpty() || target.data == nullptr || source.data == nullptr)
        return;

    forEachPixelInside(
        *this, a, [&](int y) { return target.getLinePointer(y); },
        [&](uint8_t& t, int x, int y, float u, float v)
        {
            int s = sampleMask(source, u, v, bilinear);
            if (soft)
                s = int(coverageAt(float(x), float(y), true) * float(s));
            // Scaling truncates, so a value of 201 at opacity 0.5 becomes 100. Full opacity skips
            // the step and leaves the value as it is.
            if (opacity != 1.0f)
                s = int(float(s) * opacity);
            accumulate(t, s);
        });
}

void SxTransform::drawImage(SxImageRgbaBytes& target, const SxImageRgbaBytes& source, const SxRect* clip, bool soft,
                            bool bilinear, float opacity)
{
    const Area a = drawingArea(target.width, target.height, clip);
    if (a.isEmpty() || target.data == nullptr || source.data == nullptr)
        return;

    forEachPixelInside(
        *this, a, [&](int y) { return pixelRow(target, y); },
        [&](SxPixel& t, int x, int y, float u, float v)
        {
            SxPixel p = sampleImage(source, u, v, bilinear);
            if (soft)
                p.a = uint8_t(int(coverageAt(float(x), float(y), true) * float(p.a)));
            // Only the alpha is scaled and the colour stays as sampled; 255 at opacity 0.5 becomes
            // 127.
            if (opacity != 1.0f)
                p.a = uint8_t(int(float(p.a) * opacity));
            t.blendOver(p.toPacked());
        });
}

void SxTransform::drawImageThrough(SxImageRgbaBytes& target, const SxImageRgbaBytes& source, SxTransform through,
                                   const SxRect* clip, bool soft)
{
    const Area a = drawingArea(target.width, target.height, clip);
    if (a.isEmpty() || target.data == nullptr || source.data == nullptr)
        return;

    forEachPixelInside(
        *this, a, [&](int y) { return pixelRow(target, y); },
        [&](SxPixel& t, int x, int y, float, float)
        {
            float ut = float(x), vt = float(y);
            // The copy's mapping is used as it was passed in: drawingArea refreshes this transform
            // only, so the caller must have called updateCorners on `through`.
            through.canvasToUnit(ut, vt);
            if (!inUnitSquare(ut, vt))
                return;
            SxPixel p = source.getPixel(int(float(source.width) * ut), int(float(source.height) * vt));
            if (soft)
                p.a = uint8_t(int(coverageAt(float(x), float(y), true) * float(p.a)));
            t.blendOver(p.toPacked());
        });
}

void SxTransform::drawCoverage(SxImageAlphaByte& target, const SxRect* clip, bool soft)
{
    const Area a = drawingArea(target.width, target.height, clip);
    if (a.isEmpty() || target.data == nullptr)
        return;

    // Visits the whole grown area instead of using forEachPixelInside, which would leave out the
    // fringe because its pixels lie outside the unit square.
    forEachRow(a.y0, a.y1, a.x1 - a.x0 + 1,
               [&](int y)
               {
                   uint8_t* row = target.data + size_t(y) * size_t(target.width);
                   for (int x = a.x0; x <= a.x1; ++x)
                   {
                       const float c = coverageAt(float(x), float(y), soft);
                       if (c != 0.0f)
                           accumulate(row[x], int(c * 255.0f));
                   }
               });
}

void SxTransform::drawAlphaImageAsColour(SxImageRgbaBytes& target, const SxImageAlphaByte& source, uint32_t colour,
                                         const SxRect* clip, bool soft, bool bilinear, float opacity)
{
    const Area a = drawingArea(target.width, target.height, clip);
    if (a.isEmpty() || target.data == nullptr || source.data == nullptr)
        return;

    // The alpha sits in the lowest byte of the packed colour; the final blend keeps the upper
    // three bytes and replaces this one.
    const int colourAlpha = int(colour & 0xffu);
    forEachPixelInside(
        *this, a, [&](int y) { return pixelRow(target, y); },
        [&](SxPixel& t, int x, int y, float u, float v)
        {
            int s = sampleMask(source, u, v, bilinear);
            if (soft)
                s = int(coverageAt(float(x), float(y), true) * float(s));
            const int m = opacity == 1.0f ? s : (int(float(s) * opacity) & 0xff);
            // Alpha 200 with mask 128 gives 25728, then (100 + 25728) >> 8 = 100; 255 with 255
            // stays 255, so a full mask does not dim the colour.
            int alpha = colourAlpha * m + 128;
            alpha = (alpha / 256 + alpha) >> 8; // the product over 255, rounded
            t.blendOver((colour & 0xffffff00u) | uint32_t(alpha));
        });
}

void SxTransform::drawFrameMask(SxImageAlphaByte& target, float amount, const SxRect* clip)
{
    // A placement without area (an empty record loads as one) has no frame to draw.
    if (!(width > 0.0f && height > 0.0f))
        return;
    const Area a = drawingArea(target.width, target.height, clip);
    if (a.isEmpty() || target.data == nullptr)
        return;

    // The longer side sets one thickness for all four edges: 200 x 100 with amount 0.5 gives 8
    // pixels.
    const float band = float(double(std::max(width, height)) * 20.0 * 0.004 * amount);
    forEachRow(a.y0, a.y1, a.x1 - a.x0 + 1,
               [&](int y)
               {
                   uint8_t* row = target.data + size_t(y) * size_t(target.width);
                   for (int x = a.x0; x <= a.x1; ++x)
                   {
                       const float c = coverageAt(float(x), float(y), true);
                       float u = float(x), v = float(y);
                       canvasToUnit(u, v);
                       // Distance to the nearer edge as a fraction of the side, negative outside
                       // the quad. Outside pixels therefore pass the band test below with 255, and
                       // the coverage c then fades them over the fringe or makes them 0.
                       const float du = std::min(u, 1.0f - u);
                       const float dv = std::min(v, 1.0f - v);
                       int value = 0;
                       if (amount > 0.05f)
                       {
                           if (band > width * du || band > height * dv)
                           {
                               value = 255;
                           }
                           else
                           {
                               const float ex = width * du - band;
                               const float ey = height * dv - band;
                               // Falls from 255 to 0 over the first pixel past the band, led by
                               // the nearer edge: ex = 0.25 and ey = 30 give 0.75 * 255, stored as
                               // 191.
                               const float edge = (1.0f - std::min(ex, ey)) * 255.0f;
                               value = (ex >= 1.0f && ey >= 1.0f) || !(edge > 0.0f) ? 0 : int(std::min(edge, 255.0f));
                           }
                       }
                       const float covered = float(value) * c;
                       // Written even when 0, which clears what the area held before; pixels
                       // outside the area keep their values.
                       row[x] = covered > 0.0f ? uint8_t(int(std::min(covered, 255.0f))) : 0;
                   }
               });
}
