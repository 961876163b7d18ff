#pragma once
// Edge lines by the SUSAN detector: each pixel counts how many of its neighbours have a similar
// brightness (a table lookup per neighbour); where few do, the pixel lies on an edge, with a
// response that grows as the similar area shrinks. Edge points are the responses that are largest
// across the edge; a thinning step then removes stray and doubled points, closes small gaps and
// straightens corners.
//
// Planes are row-major, width x height, addressed with the width as stride: the input bytes, the
// responses r (ints, cleared to 0 by the caller) and the edge states mid (bytes, filled with 100 by
// the caller). In mid a value below 8 marks an edge point: 1 and 2 from the two tests of the
// detector, 3 and from 4 upward placed by the thinning; 100 means no point.
//
// Every step reads and writes only inside its planes, whatever their size: the scans leave out
// the rows and columns their neighbourhoods would need beyond the edge, so planes too small for a
// scan are left as they were. Pure functions; any thread, one call per plane set at a time.
#include "foundation/SxImageAlphaByte.h"

#include <cstdint>

/** Brightness similarity by difference k = -256..256: int(100 * exp(-q)) with q = (k / t)^2 for
    form 2 and ((k / t)^2)^3 for form 6 (any form other than 6 is taken as 2). A threshold that is
    not positive leaves only k = 0 similar (100, the rest 0). */
struct SxSusanBrightnessTable
{
    uint8_t values[513] = {};

    uint8_t operator[](int difference) const noexcept { return values[difference + 256]; }
};

void buildSusanBrightnessTable(SxSusanBrightnessTable& table, int threshold, int form);

/** A white mask (255) with the SUSAN edges of the mask drawn as black one-pixel lines (0), in
    place: the 3 x 3 detector with threshold 20 and form 6, thinned. A constant mask becomes all
    255. */
void susanEdgeMask(SxImageAlphaByte& mask);

/** The 3 x 3 detector: responses r = 730 - n where n = 100 + the similarity sum over the 8
    neighbours is at most 730 (rows and columns 1 .. size - 2), then edge points (rows and columns
    2 .. size - 3) where the response beats its neighbour along the edge normal (mid 1 from the
    first-moment direction, 2 from the second moments). maxArea is not used: the limit is 730. */
void susanEdgesSmall(const uint8_t* in, int* r, uint8_t* mid, const SxSusanBrightnessTable& bp, int maxArea, int width,
                     int height);

/** The same with the 37-pixel circular mask (rows of 3, 5, 7, 7, 7, 5, 3): r = maxArea - n where
    n <= maxArea (rows and columns 3 .. size - 4), edge points on rows and columns 4 .. size - 5
    that beat the responses one and two steps along the normal. */
void susanEdges37(const uint8_t* in, int* r, uint8_t* mid, const SxSusanBrightnessTable& bp, int maxArea, int width,
                  int height);

/** Thins the edge points of mid in place (rows and columns 4 .. size - 5, scanning back where a
    change may affect points already passed): isolated points go, line ends grow toward their
    strongest response, doubled diagonal steps and corner points that hold nothing together go. */
void susanThin(const int* r, uint8_t* mid, int width, int height);

/** Draws the edge points of mid into out: with mode 0 the 8 neighbours of every point first
    become 255 (those inside the plane), then in any mode every point becomes 0. */
void drawSusanEdges(uint8_t* out, const uint8_t* mid, int width, int height, int mode);
