#pragma once
// Seed points on a jittered grid: one point per grid cell, moved at random by up to half a cell.
#include "foundation/SxPoint.h"

#include <vector>

/** Rows int(height / spacing + 2) of columns int(width / spacing + 2) points, row by row: the point
    of cell (k, r) is (int(u * spacing - spacing / 2 + k * spacing), the same for y), u drawn from
    the shared random generator seeded with seed (x before y), so one seed always gives the same
    points. Uses the shared generator: not beside another user of it. A spacing of 0 or less, or a
    grid of more than 2^26 points, gives no points. */
std::vector<SxPoint> jitteredGridPoints(int width, int height, int spacing, int seed);
