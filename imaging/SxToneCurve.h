#pragma once
// Tone curves: a natural cubic spline through control points in the unit square, sampled into a
// 256-entry table. Pure functions; any thread.
#include "foundation/SxPoint.h"

#include <vector>

/** Extends the points to x = 0 and x = 1 (at the first and last y) when they do not reach them,
    after clamping every x into 0..1, then appends 256 entries to table: entry i is the curve at
    i / 255 scaled to 0..255. The points' x must increase; nothing sorts them. */
void buildToneCurveTable(std::vector<int>& table, std::vector<SxPoint>& points);

/** The curve at x, clamped to 0..1. The points are extended in place to reach x = 0 and x = 1.
    The spline is evaluated at the first 1/255 step at or above x within its segment. An empty
    point list gives 0. */
float evalToneCurve(float x, std::vector<SxPoint>& points);

/** The same on the four given points (a segment covers x_i <= x < x_(i+1)); an x in no segment
    gives the fourth point's y. */
float evalToneCurve4(float x, SxPoint p0, SxPoint p1, SxPoint p2, SxPoint p3);
