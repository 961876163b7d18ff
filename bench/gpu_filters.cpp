// GPU filter engine: the library of tiled filters on a 12-megapixel photo.
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxFilterOperations.h"
#include "gpu/GfxImageOperations.h"
#include "gpu/GfxOpenGLESContext.h"
#include "tests/gpu/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

namespace
{
constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;

struct Batch
{
    std::lock_guard<std::recursive_mutex> lock{gpuRenderLock};
    GfxContextScope context;
};

// Times one operation on a fresh copy of the photo each round (the copy is not timed); one
// untimed run first compiles its programs.
void runOnPhoto(benchmark::State& state, const std::function<void(SxImageRgbaBytes&)>& operation)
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
    state.SetItemsProcessed(int64_t(state.iterations()) * photoWidth * photoHeight);
    photo->release();
}
} // namespace

static void BM_GpuGaussianBlurSigma10(benchmark::State& state)
{
    runOnPhoto(state, [](SxImageRgbaBytes& image) { gaussianBlurOnGpu(image, 10.0f, 0); });
}
BENCHMARK(BM_GpuGaussianBlurSigma10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_GpuUnsharpMask(benchmark::State& state)
{
    runOnPhoto(state, [](SxImageRgbaBytes& image) { unsharpMaskOnGpu(image, 3.0f, 1.0f); });
}
BENCHMARK(BM_GpuUnsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_GpuBilateralSeparable(benchmark::State& state)
{
    runOnPhoto(state, [](SxImageRgbaBytes& image) { bilateralOnGpu(image, 8.0f, 0.5f, 1.0f); });
}
BENCHMARK(BM_GpuBilateralSeparable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 26 x 26 samples a pixel: the heaviest filter of the library.
static void BM_GpuBilateralSinglePass(benchmark::State& state)
{
    runOnPhoto(state, [](SxImageRgbaBytes& image) { singlePassBilateralOnGpu(image, 5.0f, 0.5f, 1.0f, 1); });
}
BENCHMARK(BM_GpuBilateralSinglePass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void BM_GpuResize(benchmark::State& state)
{
    const float scale = float(state.range(0)) / 100.0f;
    runOnPhoto(state, [scale](SxImageRgbaBytes& image)
               { resizeOnGpu(image, float(photoWidth) * scale, float(photoHeight) * scale, 1); });
}
BENCHMARK(BM_GpuResize)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_GpuRgbToLab(benchmark::State& state)
{
    runOnPhoto(state, [](SxImageRgbaBytes& image) { convertRgbToLabOnGpu(image); });
}
BENCHMARK(BM_GpuRgbToLab)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
