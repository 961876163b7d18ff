#pragma once
// Parallel thinning: the bright shapes of a mask reduced to one-pixel skeletons.
#include "foundation/SxImageAlphaByte.h"

#include <cstdint>

/** Neighbourhood codes of the thinning: bit 3 * row + column, rows 0 below, 1 level, 2 above, and
    columns 0 right, 1 centre, 2 left; bit 4 is the pixel itself. */
namespace SxThinningBits
{
enum : unsigned
{
    north = 1u << 7,
    south = 1u << 1,
    west = 1u << 5,
    east = 1u << 3,
    centre = 1u << 4
};
} // namespace SxThinningBits

/** 1 for the codes whose centre may be deleted: the centre is set, at least 2 of the 8 neighbours
    are set, and removing it keeps its neighbours 8-connected (connectivity number at most 1). */
const uint8_t* thinningDeletionTable();

/** Skeleton of the pixels of 200 and more, in place. Passes of four sub-passes (north, south, west,
    east) repeat until a pass deletes nothing; a sub-pass deletes every set pixel whose neighbour on
    that side is not set and whose code the table allows, all judged on the mask as the sub-pass
    found it. Deleted pixels become 0; pixels below 200 and the skeleton keep their values. Pixels
    outside the mask count as not set, so any size works. Any thread, one call per mask at a time. */
void thinMask(SxImageAlphaByte& mask);
