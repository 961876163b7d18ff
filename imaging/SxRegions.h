#pragma once
// Region operations on 8-bit masks: polygon fills, a soft colour flood fill (a magic wand with
// graded edges), connected-blob labelling, a line-of-sight test through a mask and the search for
// long straight segments inside a mask that automatic strokes start from.
//
// The fills are scanline fills with a growable point stack: each filled pixel pushes at most two
// points, so the work is bounded by the pixel count and every connected region is filled whole.
// Pure functions of their arguments; any thread, one call per image at a time.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPoint.h"
#include "foundation/SxRect.h"
#include "foundation/SxSegment.h"

#include <algorithm>
#include <cstdint>
#include <vector>

/** One 16-bit label per pixel (row-major), 0 meaning unlabelled; zeroed at construction. */
struct LabelGrid
{
    std::vector<uint16_t> labels;
    int width = 0;
    int height = 0;

    LabelGrid(int w, int h) : labels(size_t(std::max(w, 0)) * size_t(std::max(h, 0))), width(w), height(h) {}

    uint16_t& at(int x, int y) noexcept { return labels[size_t(y) * size_t(width) + size_t(x)]; }
    uint16_t at(int x, int y) const noexcept { return labels[size_t(y) * size_t(width) + size_t(x)]; }
    void clear() noexcept { std::fill(labels.begin(), labels.end(), uint16_t(0)); }
};

/** The most rectangles one labelling produces. */
constexpr size_t maxLabelledBlobs = 1000;

/** Fills the polygon's inside (pixels strictly between the edge crossings of each row, rows from
    the top vertex to one above the bottom one) with trunc(value * 255) when value <= 1, else
    trunc(value). The polygon closes itself; vertices may lie anywhere, only the mask's rows are
    visited. An empty polygon fills nothing. */
void fillPolygonMask(SxImageAlphaByte& mask, const std::vector<SxPoint>& polygon, float value);

/** Raises the result (the image's size) to each pixel's similarity to the colour at the start,
    s = trunc(255 - sqrt(sum over A, R, G, B of ((v - v0) / tolerance)^2) * 255), over the region
    connected to the start through pixels that it raised. A tolerance of 0 is taken as 0.0001. A
    start outside the image, or a result of another size, changes nothing. */
void softFloodFill(const SxImageRgbaBytes& image, SxImageAlphaByte& result, float startX, float startY,
                   int toleranceRed, int toleranceGreen, int toleranceBlue, int toleranceAlpha);

/** Labels the blobs (4-connected values >= threshold) of the area (truncated, clipped to the mask;
    null for all of it). A given grid (the mask's size) is cleared first. Separate: blobs are found
    in scan order, labelled 1, 2, ... and each appends its bounding rectangle and seed pixel, at most
    maxLabelledBlobs of them. Not separate: all such values form one blob (label 1) whose bounds are
    appended when there are any. */
void labelBlobs(const SxImageAlphaByte& mask, LabelGrid* grid, std::vector<SxRect>& rectangles,
                std::vector<SxPoint>& seeds, uint8_t threshold, bool separate, const SxRect* area = nullptr);

/** Gives the label to the blob of the seed (values >= threshold not yet labelled); bounds become its
    inclusive bounding rectangle (unchanged when the seed does not belong). */
void floodLabelComponent(const SxImageAlphaByte& mask, LabelGrid& grid, uint8_t threshold, SxRect& bounds, int x, int y,
                         uint16_t label);

/** Marks the blob of the seed (values m >= threshold whose result is still 0) in the result with
    g + 1, g = trunc((m - t) / (255 - t) * 255), or 255 where g is 255, so marked values are never 0;
    bounds as floodLabelComponent. */
void floodGradeComponent(const SxImageAlphaByte& mask, SxImageAlphaByte& result, uint8_t threshold, SxRect& bounds,
                         int x, int y);

/** Replaces the mask by its two-level form (inverted when its white fills the whole image) when
    that form has between 1 and most blobs, retrying once after a median cleaning of radius
    max(W, H) / 1024 * 5 when there are too many. Returns whether the mask was replaced. */
bool keepMaskIfFewBlobs(SxImageAlphaByte& mask, unsigned most);

/** True when every pixel of the Bresenham line between the truncated end points is >= threshold;
    pixels outside the mask count as 0. */
bool lineClearInMask(float x0, float y0, float x1, float y1, int threshold, const SxImageAlphaByte& mask);

/** Appends long straight segments that stay inside the mask (values above 100). Seeds lie on a grid
    of step max(gridStep, 1), columns outer; from each seed not on an earlier segment a breadth-first
    walk through the mask in steps of neighbourStep looks for the farthest point (by |dx| + |dy|)
    between 0.7 shortest and 0.7 longest along either axis that the seed sees in a straight line. */
void findStraightSegments(const SxImageAlphaByte& mask, std::vector<SxSegment>& segments, float shortest, float longest,
                          float gridStep, float neighbourStep);
