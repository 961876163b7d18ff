#include "tests/support/MaskComparison.h"

#include <cstring>

bool sameMask(const SxImageAlphaByte& a, const SxImageAlphaByte& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    // An empty mask may hold no buffer at all.
    return a.width * a.height == 0 || std::memcmp(a.data, b.data, size_t(a.width) * size_t(a.height)) == 0;
}
