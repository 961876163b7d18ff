#pragma once
// The 12-megapixel made-up photo the image library's benchmarks share, and its grey mask. Built
// once on first use and kept for the run.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "tests/gpu/SyntheticPhoto.h"

namespace imaging_bench
{
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

inline const SxImageRgbaBytes& photo()
{
    static const SxImageRgbaBytes* image = synthetic::makePhoto(kWidth, kHeight);
    return *image;
}

/** The photo's grey values. */
inline const SxImageAlphaByte& photoMask()
{
    static const SxImageAlphaByte mask(photo());
    return mask;
}
} // namespace imaging_bench
