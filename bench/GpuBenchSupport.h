#pragma once
// What the GPU benchmarks share: the 12-megapixel synthetic photo, the render lock held as the
// effects hold it, and timing an operation on a fresh copy of the photo.
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxOpenGLESContext.h"
#include "tests/gpu/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

namespace gpu_bench
{
constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;

/** One batch under the render lock, as the effects run GPU work. */
struct Batch
{
    std::lock_guard<std::recursive_mutex> lock{gpuRenderLock};
    GfxContextScope context;
};

/** Counts the photo's pixels per iteration. */
inline void setPixelCounters(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * photoWidth * photoHeight);
}

/** Times one operation on a fresh copy of the photo each round (the copy is not timed); one
    untimed run first compiles its programs. */
inline void runOnPhoto(benchmark::State& state, const std::function<void(SxImageRgbaBytes&)>& operation)
{
    Batch batch;
    SxImageRgbaBytes* photo = synthetic::makePhoto(photoWidth, photoHeight);
    SxImageRgbaBytes work(*photo);
    operation(work);
    for (auto _ : state)
    {
        state.PauseTiming();
        work.resize(photoWidth, photoHeight, 50);
        std::memcpy(work.data, photo->data, size_t(photoWidth) * photoHeight * 4);
        state.ResumeTiming();
        operation(work);
        benchmark::DoNotOptimize(work.data);
    }
    setPixelCounters(state);
    photo->release();
}
} // namespace gpu_bench
