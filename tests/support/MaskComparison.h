#pragma once
// Comparing the masks a test makes or receives. Inline: the support library is linked by test
// programs that have no images at all.
#include "foundation/SxImageAlphaByte.h"

#include <cstddef>
#include <cstring>

/** True when both masks have the same size and the same bytes. */
inline bool sameMask(const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    // An empty mask may hold no buffer at all.
    return a.width * a.height == 0 || std::memcmp(a.data, b.data, size_t(a.width) * size_t(a.height)) == 0;
}
