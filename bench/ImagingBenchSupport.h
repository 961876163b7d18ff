#pragma once
// What the image-library benchmarks share: the 12-megapixel size, the made-up photo of that size
// and its grey mask (each built once on first use and kept for the run), and the timing loop under
// a thread limit.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "imaging/SxFilterSupport.h"
#include "tests/gpu/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace imaging_bench
{
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

/** The made-up photo at a size, built once. */
template <int Width, int Height> const SxImageRgbaBytes& photoOfSize()
{
    static const SxImageRgbaBytes* image = synthetic::makePhoto(Width, Height);
    return *image;
}

/** The made-up photo at kWidth x kHeight. */
inline const SxImageRgbaBytes& photo()
{
    return photoOfSize<kWidth, kHeight>();
}

/** The photo's grey values. */
inline const SxImageAlphaByte& photoMask()
{
    static const SxImageAlphaByte mask(photo());
    return mask;
}

/** Times filter() with the imaging thread limit of the benchmark's first argument (0: all cores),
    counting kWidth x kHeight items per run. */
template <typename Filter> void run(benchmark::State& state, Filter filter)
{
    setImagingThreadLimit(int(state.range(0)));
    filter(); // the source images and the destination's pages exist before timing starts
    for (auto _ : state)
        filter();
    setImagingThreadLimit(0);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
} // namespace imaging_bench
