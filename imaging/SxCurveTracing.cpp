/*
 * Packs an 8-bit mask into a one-bit bitmap, lets potrace trace it and converts the resulting
 * paths into curves or filled polygons. The public functions all go through one tracing routine
 * and differ in the visitor they pass and in whether the mask's border is cleared. The visitor
 * runs while potrace's result is still alive and has to copy what it needs, because that result is
 * freed when the routine returns. Two conversions exist: an open curve that starts with the path's
 * starting point, and a closed curve with one point per segment.
 */
#include "imaging/SxCurveTracing.h"

#include "imaging/SxFilterSupport.h"
#include "imaging/SxRegions.h"

#include <potracelib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr int bitsPerWord = int(sizeof(potrace_word) * 8);
constexpr potrace_word leftmostBit = potrace_word(1) << (bitsPerWord - 1);

// The words come from calloc, so they must go back through free and not through delete.
struct FreeWords
{
    void operator()(potrace_word* words) const noexcept { std::free(words); }
};

/** The mask as potrace's bitmap: one bit per pixel, the leftmost pixel of a word in its top bit,
    mask rows in order. Zero-filled, so padding bits and (in band mode) the border stay clear. */
struct TraceBitmap
{
    // The bitmap only borrows its map pointer from words, so it is usable just as long as words
    // holds the memory.
    potrace_bitmap_t bitmap{};
    std::unique_ptr<potrace_word, FreeWords> words;

    TraceBitmap(const SxImageAlphaByte& mask, int lower, int upper, bool clearBorder)
    {
        const int w = mask.width, h = mask.height;
        // Rounds up to whole words: with 64-bit words a width of 64 takes one word and a width of
        // 65 takes two.
        const int wordsPerLine = (w + bitsPerWord - 1) / bitsPerWord;
        words.reset(static_cast<potrace_word*>(std::calloc(size_t(wordsPerLine) * size_t(h), sizeof(potrace_word))));
        if (words == nullptr)
            return;
        bitmap.w = w;
        bitmap.h = h;
        // A positive line step makes bitmap row y the mask's row y, so traced coordinates need no
        // vertical flip.
        bitmap.dy = wordsPerLine;
        bitmap.map = words.get();

        const bool threshold = lower == -1;
        const int first = clearBorder ? 1 : 0;
        // With the border cleared, a mask one or two pixels wide has no column left between first
        // and lastColumn and stays all background.
        const int lastColumn = clearBorder ? w - 2 : w - 1;
        const int lastRow = clearBorder ? h - 2 : h - 1;
        // Each line starts on a word of its own, so rows handled in different bands never write to
        // the same word.
        forEachRowInBands(first, lastRow, w,
                          [&](int y)
                          {
                              const uint8_t* values = mask.getLinePointer(y);
                              potrace_word* line = bitmap.map + size_t(y) * size_t(wordsPerLine);
                              for (int x = first; x <= lastColumn; ++x)
                              {
                                  // With 64-bit words, pixel 70 goes to word 1, six places right
                                  // of its top bit.
                                  const int v = values[x];
                                  if (threshold ? v >= 76 : (v >= lower && v <= upper))
                                      line[x / bitsPerWord] |= leftmostBit >> (x % bitsPerWord);
                              }
                          });
    }
};

// Parameters and state are allocated by potrace and have to be released by its own functions.
struct FreeParams
{
    void operator()(potrace_param_t* p) const noexcept { potrace_param_free(p); }
};
struct FreeState
{
    void operator()(potrace_state_t* s) const noexcept { potrace_state_free(s); }
};

/** Traces the mask and calls visit(path, isLast) for each path in potrace's order. Nothing is
    visited when the mask is empty, the bitmap cannot be allocated or the trace fails (the last two
    reported on standard error). */
template <typename Visit>
void tracePaths(const SxImageAlphaByte& mask, int turdSize, int lower, int upper, bool clearBorder, Visit&& visit)
{
    if (mask.width <= 0 || mask.height <= 0 || mask.data == nullptr)
        return;
    // The constructor cannot return a failure, so words is tested right after it.
    TraceBitmap bitmap(mask, lower, upper, clearBorder);
    if (bitmap.words == nullptr)
        return;
    std::unique_ptr<potrace_param_t, FreeParams> params(potrace_param_default());
    if (params == nullptr)
    {
        std::fprintf(stderr, "Error allocating parameters: %s\n", std::strerror(errno));
        return;
    }
    params->turdsize = turdSize;
    params->alphamax = 1.0;
    std::unique_ptr<potrace_state_t, FreeState> state(potrace_trace(params.get(), &bitmap.bitmap));
    // potrace can return a state that holds no complete result, so a non-null pointer alone does
    // not prove success.
    if (state == nullptr || state->status != POTRACE_STATUS_OK)
    {
        std::fprintf(stderr, "Error tracing bitmap: %s\n", std::strerror(errno));
        return;
    }
    // The paths live in the state, so the bits can be given back before the visitors allocate
    // their curves.
    bitmap.words.reset();
    for (const potrace_path_t* path = state->plist; path != nullptr; path = path->next)
        visit(*path, path->next == nullptr);
}

SxPoint toPoint(const potrace_dpoint_t& p) noexcept
{
    return {float(p.x), float(p.y)};
}

// With both handles on the anchor the point adds no bend, so two such points in a row are joined
// by a straight line.
SxBezierPoint pointOn(const SxPoint& p) noexcept
{
    return {p, p, p};
}

/** A closed curve with one point per segment: the segment's end, the control before it and the
    first control of the next segment. */
SxBezierCurve closedCurveOf(const potrace_path_t& path, bool isLast)
{
    const potrace_curve_t& curve = path.curve;
    // Per segment three positions, c0 c2 c1 (curve) or c2 c2 c1 (corner); read from the second on,
    // in threes, they give (end, control before it, control after it).
    std::vector<SxPoint> positions;
    positions.reserve(size_t(curve.n) * 3);
    for (int i = 0; i < curve.n; ++i)
    {
        // potrace leaves c[0] unused for a corner, so the corner's end point fills that slot.
        const bool corner = curve.tag[i] == POTRACE_CORNER;
        positions.push_back(toPoint(curve.c[i][corner ? 2 : 0]));
        positions.push_back(toPoint(curve.c[i][2]));
        positions.push_back(toPoint(curve.c[i][1]));
    }
    SxBezierCurve result;
    result.closed = true;
    result.positivePath = path.sign == '+' || isLast;
    result.points.reserve(size_t(curve.n));
    const size_t count = positions.size();
    // With two segments there are six positions: the first point takes 1, 2, 3 and the second 4, 5
    // and, by the modulo, 0, which closes the ring. With no segments the loop never runs, so there
    // is no modulo by 0.
    for (size_t i = 1; i < count; i += 3)
        result.points.push_back({positions[i], positions[i + 1], positions[(i + 2) % count]});
    return result;
}
} // namespace

void traceMaskToCurves(SxBezierCurveList& curves, const SxImageAlphaByte& mask, int /*unused*/, int turdSize, int lower,
                       int upper)
{
    tracePaths(
        mask, turdSize, lower, upper, false,
        [&curves](const potrace_path_t& path, bool)
        {
            const potrace_curve_t& curve = path.curve;
            auto result = std::make_unique<SxBezierCurve>();
            result->closed = false;
            result->positivePath = path.sign == '+';
            // A traced path is a ring, so the end of its last segment is also its start. With two
            // curve segments and one corner the result has 1 + 2 + 2 = 5 points.
            if (curve.n > 0)
                result->points.push_back(pointOn(toPoint(curve.c[curve.n - 1][2])));
            for (int i = 0; i < curve.n; ++i)
            {
                if (curve.tag[i] == POTRACE_CURVETO)
                    result->points.push_back({toPoint(curve.c[i][1]), toPoint(curve.c[i][0]), toPoint(curve.c[i][2])});
                else
                {
                    result->points.push_back(pointOn(toPoint(curve.c[i][1])));
                    result->points.push_back(pointOn(toPoint(curve.c[i][2])));
                }
            }
            curves.push_back(std::move(result));
        });
}

// Appends behind whatever the list already holds.
void traceMaskToCurveList(std::vector<SxBezierCurve>& curves, const SxImageAlphaByte& mask, int turdSize, int lower,
                          int upper)
{
    tracePaths(mask, turdSize, lower, upper, false,
               [&curves](const potrace_path_t& path, bool isLast) { curves.push_back(closedCurveOf(path, isLast)); });
}

void retraceMask(const SxImageAlphaByte& mask, SxImageAlphaByte& output, int turdSize, int lower, int upper,
                 float smoothing)
{
    SxPointVector polygon;
    tracePaths(mask, turdSize, lower, upper, lower != -1,
               [&](const potrace_path_t& path, bool isLast)
               {
                   SxBezierCurve curve = closedCurveOf(path, isLast);
                   // Anchors move before the handles because the handles are aimed by the
                   // positions of neighbouring anchors.
                   curve.smoothAnchors(smoothing);
                   curve.smoothHandles(smoothing);
                   curve.closed = true;
                   // The buffer is shared by all paths to save allocations, and is emptied so that
                   // each fill covers one outline only.
                   polygon.clear();
                   curve.flatten(polygon, 100.0f);
                   // potrace lists an outline before the holes inside it, so a later fill with 0
                   // cuts the hole out of the earlier 255. Filling in another order would lose
                   // holes.
                   fillPolygonMask(output, polygon, path.sign == '+' || isLast ? 255.0f : 0.0f);
               });
}
