/*
 * Fills a stroke list by walking a grid or a run of random positions and drawing numbers from a
 * seeded sequence for each stroke's place, angle and length. generatePencilStrokes gathers the
 * arguments in a Placement and picks one layout by style; each layout ends in place, which sets up
 * the brush once and drops faint strokes. The counter k links all the draws, so changing how many
 * a stroke uses, or their order, changes the strokes that a seed gives.
 */
#include "imaging/SxPencilStrokes.h"

#include "imaging/SxBezierCurve.h"
#include "imaging/SxRandom.h"
#include "imaging/SxStrokeGeneratorSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979f;
constexpr int minimumValue = 11; // colours and mask values below this leave the stroke out

/** What every style derives from its arguments, and the list and brush it fills. */
struct Placement
{
    // The members up to strokes are filled by position from the brace list in
    // generatePencilStrokes, so their order must match it. The references tie a Placement to that
    // one call.
    const SxImageRgbaBytes& picture;
    const SxImageAlphaByte* mask;
    int seed;
    float length, width, spread, baseLength;
    bool opacityFromMask, colourFromPicture;
    SxPixel fixedColour;
    SxDabBrush& brush;
    SxStrokeList& strokes;
    int k = 0; // running draw counter: one seed always gives the same strokes
    bool brushReady = false;

    // Does not advance k: a layout reads draws 1 to n by index, so evaluation order does not
    // matter, and then adds n itself.
    float draw(int i) const { return randomAtCoordinate(k + i, seed); }
    // With length 100 and spread 0.55, baseLength is 45, so draws within 0..1 give lengths from 45
    // to 100.
    float strokeLength(float d) const { return d * length * spread + baseLength; }
    float jitter(float d) const { return d * width * spread; }

    bool inside(const SxPoint& p) const
    {
        return p.x >= 0.0f && p.y >= 0.0f && p.x < float(picture.width) && p.y < float(picture.height);
    }

    /** The mask value at the nearest position inside the mask; 255 without one. */
    int maskValueAt(const SxPoint& p) const
    {
        if (mask == nullptr || mask->width <= 0 || mask->height <= 0)
            return 255;
        const float x = std::clamp(p.x, 0.0f, float(mask->width - 1));
        const float y = std::clamp(p.y, 0.0f, float(mask->height - 1));
        // clamp lets a value that is not a number through, and casting that to int is undefined;
        // comparing it with itself detects it and selects index 0.
        return mask->getLinePointer(y == y ? int(y) : 0)[x == x ? int(x) : 0];
    }

    /** Adds the stroke unless its colour or mask value is too faint. The first position of a call,
        added or not, sets up the brush. */
    void place(SxPointVector points, SxPixel pictureColour, int maskValue, float opacity)
    {
        if (!brushReady)
        {
            brushReady = true;
            brush.size = width;
            brush.opacity = opacity;
            brush.softness = 1.0f;
            brush.generateDab();
        }
        // The limit applies to the fixed colour too: one with alpha below 11 leaves the whole list
        // empty, though the brush has been set up by then.
        const SxPixel colour = colourFromPicture ? pictureColour : fixedColour;
        if (maskValue < minimumValue || colour.a < minimumValue)
            return;
        SxStroke& stroke = appendGeneratedStroke(strokes, picture, std::move(points), colour);
        stroke.mOpacity = opacity;
        stroke.mDiameter = width;
        stroke.mSoftness = 1.0f;
    }

    /** A straight stroke coloured at colourAt, its mask value read at maskAt. */
    void placeStraight(const SxPoint& start, const SxPoint& end, const SxPoint& colourAt, const SxPoint& maskAt)
    {
        // Read even when opacity does not come from the mask, because a low value still drops the
        // stroke.
        const int m = maskValueAt(maskAt);
        place({start, end}, pixelAtTruncated(picture, colourAt), m, opacityFromMask ? float(m) / 255.0f : 1.0f);
    }

    /** work(gx, gy) over a grid of about count cells, column by column, starting half a stroke
        length before the picture's top-left corner. */
    template <typename Work> void forEachCell(int count, Work&& work) const
    {
        const float w = float(picture.width), h = float(picture.height);
        const float aspect = w / h;
        // columns * rows comes to about count, since the aspect cancels out: 200 x 100 with count
        // 100 gives s = 10, 20 columns, 5 rows and steps of 10 and 20. With length 40 the early
        // start adds two columns and one row, so work runs 22 * 6 = 132 times. A count of 0 or
        // less still gives one cell.
        const float s = std::sqrt(float(std::max(count, 0)));
        const int columns = std::max(int(std::min(s * aspect, 1e9f)), 1);
        const int rows = std::max(int(std::min(s / aspect, 1e9f)), 1);
        const float stepX = w / float(columns), stepY = h / float(rows);
        // The grid starts half a stroke early; an absurd length must not make the walk endless.
        const auto stepsWithin = [this](int cells, float step)
        { return int(std::min(double(cells) + std::ceil(double(length) / 2.0 / double(step)) + 2.0, 1e6)); };
        // Two spare steps allow for rounding as gx and gy add up, so the limit does not cut an
        // ordinary grid short.
        const int maxColumns = stepsWithin(columns, stepX), maxRows = stepsWithin(rows, stepY);
        float gx = -length / 2.0f;
        for (int column = 0; column < maxColumns && gx < w; ++column, gx += stepX)
        {
            float gy = -length / 2.0f;
            for (int row = 0; row < maxRows && gy < h; ++row, gy += stepY)
                work(gx, gy);
        }
    }

    void placeByBrightness(int count, float angleOffset, float angleRange)
    {
        forEachCell(count,
                    [&](float gx, float gy)
                    {
                        const SxPoint start(jitter(draw(1)) + gx, jitter(draw(2)) + gy);
                        const SxPixel p = pixelAtTruncated(picture, start);
                        const int brightness = (int(p.r) + int(p.g) + int(p.b)) / 3;
                        // Dividing by 360 and multiplying by pi makes 360 a half turn, which
                        // already covers each direction of a straight line. With range 360 and
                        // offset 0, black gives 0 and white gives pi.
                        const float angle = (float(brightness) / 255.0f * angleRange + angleOffset) / 360.0f * pi;
                        const float l = strokeLength(draw(3));
                        // Advanced before the stroke can be dropped, so a different mask does not
                        // shift the draws of later strokes.
                        k += 3;
                        const SxPoint end(start.x + std::cos(angle) * l, start.y + std::sin(angle) * l);
                        placeStraight(start, end, start, start.midpointWith(end));
                    });
    }

    void placeAtRandom(int count)
    {
        const float w = float(picture.width), h = float(picture.height);
        for (int i = 0; i < count; ++i)
        {
            const SxPoint start(float(int(draw(1) * w)), float(int(draw(2) * h)));
            const float angle = draw(3) * pi;
            const float l = strokeLength(draw(4));
            k += 4;
            const SxPoint end(start.x + std::cos(angle) * l, start.y + std::sin(angle) * l);
            // The far edges count as inside here: the sample may fall one past the last pixel.
            const auto withinEdges = [w, h](const SxPoint& q)
            { return q.x >= 0.0f && q.y >= 0.0f && q.x <= w && q.y <= h; };
            const SxPoint middle = start.midpointWith(end);
            // A stroke that runs off the picture takes colour and mask from its start: on a width
            // of 100, one going right from x = 90 with length 40 has its middle at 110.
            const SxPoint sample = withinEdges(middle) ? middle : withinEdges(start) ? start : end;
            placeStraight(start, end, sample, sample);
        }
    }

    void placeTemplates(int count, const SxBezierCurve& shape)
    {
        SxBezierCurve copy;
        forEachCell(count,
                    [&](float gx, float gy)
                    {
                        const float px = jitter(draw(1)) + gx, py = jitter(draw(2)) + gy;
                        const double angle = double(draw(3)) * 2.0 * double(pi);
                        const float scale = strokeLength(draw(4)) / 70.0f;
                        k += 4;
                        // Starts afresh from the template, because the next two calls change the
                        // curve in place.
                        copy = shape;
                        copy.translate(px, py);
                        // Turns about (px, py), where the translation has just put the template's
                        // centre, so the copy stays on its grid place. A drawn length of 70 gives
                        // scale 1, and 35 half size.
                        copy.rotateAndScale(angle, px, py, scale);
                        SxPointVector points;
                        copy.flatten(points, 20.0f);
                        const SxPoint centre(px, py);
                        const SxPoint& sample = inside(centre) || points.empty() ? centre
                                                : inside(points.front())         ? points.front()
                                                                                 : points.back();
                        // The fixed 255 and 1.0 mean that these styles ignore the mask and draw at
                        // full opacity.
                        place(std::move(points), pixelAtTruncated(picture, sample), 255, 1.0f);
                    });
    }
};

/** The curved template of style 7 or 9, centred on the origin. */
SxBezierCurve templateOfStyle(int style)
{
    SxBezierCurve shape;
    if (style == 7)
        shape.points = {
            {{50, 50}, {50, 25}, {75, 75}}, {{75, 75}, {25, 50}, {25, 100}}, {{50, 100}, {75, 50}, {50, 125}}};
    else
        shape.points = {{{704, 158}, {707, 207}, {701, 109}}, {{635, 158.2774f}, {633, 116}, {638, 200}}};
    const SxPoint centre = shape.getBoundsCentre();
    // Has to precede the scaling, which works about the origin: once centred there, the shape
    // shrinks without moving off it.
    shape.translate(-centre.x, -centre.y);
    if (style == 7)
        shape.rotateAndScale(0.0, 0.0f, 0.0f, 0.75f);
    return shape;
}
} // namespace

void generatePencilStrokes(const SxImageRgbaBytes& picture, const SxImageAlphaByte* mask, int style, int count,
                           int seed, float length, float randomness, float width, float angleOffset, SxDabBrush& brush,
                           SxStrokeList& strokes, float angleRange, uint8_t opacityFromMask, uint8_t colourFromPicture,
                           SxPixel fixedColour)
{
    strokes.clear();
    // Returns before any layout divides by the picture's sides; the list is already cleared, and
    // the brush stays as it was.
    if (isEmptyPicture(picture))
        return;
    // Randomness 0 still leaves a spread of 0.2, and 1 gives 0.9, so for randomness within 0..1
    // baseLength keeps at least a tenth of the length.
    const float spread = 0.2f + 0.7f * randomness;
    Placement placement{picture,
                        mask,
                        seed,
                        length,
                        width,
                        spread,
                        (1.0f - spread) * length,
                        opacityFromMask != 0,
                        colourFromPicture != 0,
                        fixedColour,
                        brush,
                        strokes};
    switch (style)
    {
    case 0:
        placement.placeByBrightness(count, angleOffset, angleRange);
        break;
    case 1:
        placement.placeAtRandom(count);
        break;
    case 7:
    case 9:
        placement.placeTemplates(count, templateOfStyle(style));
        break;
    default:
        break;
    }
}
