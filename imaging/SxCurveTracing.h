#pragma once
// Tracing 8-bit masks into Bezier outlines with potrace. The mask is thresholded into a bitmap
// (lower -1: values of 76 and more are foreground; otherwise lower <= value <= upper), traced with
// potrace's defaults, the given speck size (turdsize) and a corner threshold of 1, and each traced
// path becomes one curve. A trace that fails writes its reason to standard error and yields nothing.
// Runs on the calling thread.
#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxBezierCurve.h"

#include <vector>

/** One new open curve per path, in potrace's order: first the path's start, then per curve
    segment one point (anchor c1, handles c0 and c2), per corner two points sitting on c1 and c2.
    positivePath marks an outline of foreground ('+'). The second argument is not read. */
void traceMaskToCurves(SxBezierCurveList& curves, const SxImageAlphaByte& mask, int unused, int turdSize, int lower,
                       int upper);

/** One closed curve per path with one point per segment: anchor at the segment's end, incoming
    handle its last control, outgoing handle the next segment's first control (corners have their
    handles on the corner). positivePath is set for '+' paths and for the last path. */
void traceMaskToCurveList(std::vector<SxBezierCurve>& curves, const SxImageAlphaByte& mask, int turdSize, int lower,
                          int upper);

/** Redraws the mask from its smoothed outlines: each path as traceMaskToCurveList gives it,
    smoothAnchors(smoothing) and smoothHandles(smoothing), sampled 100 times per segment and
    filled into the output (the mask's size) with 255, or with 0 for a hole that is not the last
    path. Paths are filled in order over what the output already holds. In band mode (lower != -1)
    the mask's border pixels count as background. */
void retraceMask(const SxImageAlphaByte& mask, SxImageAlphaByte& output, int turdSize, int lower, int upper,
                 float smoothing);
