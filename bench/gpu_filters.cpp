// GPU filter engine: the library of tiled filters on a 12-megapixel photo.
#include "GpuBenchSupport.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxFilterOperations.h"
#include "gpu/GfxImageOperations.h"
#include "gpu/GfxOpenGLESContext.h"
#include "tests/gpu/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

using gpu_bench::photoHeight;
using gpu_bench::photoWidth;
using gpu_bench::runOnPhoto;

// Times single GPU filters on the photo. Each benchmark wraps one filter call with fixed
// parameters in a lambda and passes it to runOnPhoto, which gets the image to the filter by
// reference. Wall-clock time is used because the processor's own time would miss waiting for the
// GPU. The iteration counts are fixed by hand, with fewer for the two bilateral filters.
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
// A single iteration, so the reported time is one run and not an average.
BENCHMARK(BM_GpuBilateralSinglePass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void BM_GpuResize(benchmark::State& state)
{
    // The argument is a percentage: 50 gives 0.5 and a quarter of the photo's pixels, 200 gives
    // 2.0 and four times as many. The lambda captures the scale by value.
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
