#pragma once
// Median filtering of colour images with sliding histograms.
#include "foundation/SxImageRgbaBytes.h"

/** The per-channel median of R, G and B over the (2r + 1) x (2r + 1) window, r = radius rounded
    half away from zero, with edge pixels repeated; the destination keeps its own alpha. A radius
    of 0, or one whose triple exceeds the destination's width or height, copies the source
    instead. Source first; the two may be the same image. */
void medianFilterRgbaSliding(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius);

/** The first level whose cumulative count reaches count, else 0. */
int histogramLevelAt(const int histogram[256], int count);
