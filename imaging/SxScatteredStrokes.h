#pragma once
// Short soft strokes with round ends scattered over the area of a mask.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"

/** For every pixel (x, y) with a non-zero mask value v (the mask has the destination's size), a
    stroke is drawn when R(k) < v * density / 255, with k = y * destination height + x,
    R(i) = coordinateRandom(i, 0), density = (1 / spacing)^2 / scale. Its ends are moved off the
    pixel by (R(k + 1) - 0.5, R(k + 3) - 0.5) and (R(k + 2) - 0.5, R(k + 4) - 0.5) times
    jitter * scale; its colour is the given one, or with useSourceColours and a source the source
    pixel there (scaled to the source's size and clamped into it when the sizes differ). Each is a
    drawTaperedSegment of the radius at opacity 1 with minimum radius scale, drawn in row order. The
    same mask and values always give the same picture. */
void scatterStrokes(SxImageRgbaBytes& destination, const SxImageRgbaBytes* source, const SxImageAlphaByte& mask,
                    float spacing, float jitter, bool useSourceColours, uint32_t colour, float radius, float scale);

/** Composites a segment from (x0, y0) to (x1, y1) whose radius and opacity run linearly from
    radius0, opacity0 to radius1, opacity1, with semicircular ends: a pixel at distance c across the
    axis (in radii) and e beyond an end (in that end's radii) gets coverage
    min(int((1 - sqrt(e^2 + c^2)) * 255 * o), 255) where e^2 + c^2 < 1. Where the radius falls below
    minimumRadius it is drawn at minimumRadius with its opacity reduced in proportion. Ends that
    coincide draw a round dot of radius0 (and opacity0). */
void drawTaperedSegment(SxImageRgbaBytes& destination, const SxPixel& colour, float x0, float y0, float radius0,
                        float opacity0, float x1, float y1, float radius1, float opacity1, float minimumRadius);
