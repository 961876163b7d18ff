#include "foundation/SxImageAlphaByte.h"

#include "foundation/SxParallel.h"

#include <algorithm>

void SxImageAlphaByte::mixWith(const SxImageAlphaByte& other, float f) noexcept
{
    const int e = static_cast<int>(f * 256.0f);
    const int keep = 256 - e;
    const int w = std::min(width, other.width);
    const int h = std::min(height, other.height);
    if (w <= 0 || h <= 0)
        return;
    sxParallelBands(h, sxMinRowsPerBand(w),
                    [&](int y0, int y1)
                    {
                        for (int y = y0; y < y1; ++y)
                        {
                            uint8_t* v = getLinePointer(y);
                            const uint8_t* o = other.getLinePointer(y);
                            for (int x = 0; x < w; ++x)
                                v[x] = static_cast<uint8_t>((keep * v[x] + e * o[x] + 127) >> 8);
                        }
                    });
}
