// GPU filter engine and its library: smoothing along tensor fields, fractal noise and multi-pass
// diffusion on a 12-megapixel photo.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxFractalNoise.h"
#include "gpu/GfxGuidedOperations.h"
#include "gpu/GfxMultiPassOperations.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxTensorAngles.h"
#include "gpu/library/GfxTensorDiffusion.h"
#include "tests/gpu/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;

// One batch under the render lock, as the effects run GPU work.
struct Batch
{
    std::lock_guard<std::recursive_mutex> lock{gpuRenderLock};
    GfxContextScope context;
};

void setPixelCounters(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * photoWidth * photoHeight);
}

// The photo, restored before every run outside the timing, so each run smooths the same picture.
struct Photo
{
    SxOwned<SxImageRgbaBytes> original{synthetic::makePhoto(photoWidth, photoHeight)};
    SxOwned<SxImageRgbaBytes> work{original->clone()};

    void restore(benchmark::State& state)
    {
        state.PauseTiming();
        std::memcpy(work->data, original->data, size_t(photoWidth) * photoHeight * 4);
        state.ResumeTiming();
    }
};
} // namespace

// Eight passes of 45 degrees along the photo's own diffusion tensors (made once, outside the
// timing: the CPU's tensor computation is measured with the imaging benchmarks).
static void BM_GpuAnisotropicDiffusion(benchmark::State& state)
{
    Batch batch;
    Photo photo;
    const SxCImgFloat field = computeDiffusionTensors(SxImageAlphaByte(*photo.original));
    anisotropicDiffusionOnGpu(*photo.work, 10.0f, 1.0f, 45.0f, 1.0f, &field, nullptr);
    for (auto _ : state)
    {
        photo.restore(state);
        anisotropicDiffusionOnGpu(*photo.work, 10.0f, 1.0f, 45.0f, 1.0f, &field, nullptr);
        benchmark::DoNotOptimize(photo.work->data);
    }
    setPixelCounters(state);
}
BENCHMARK(BM_GpuAnisotropicDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GpuGenerateFractalNoise(benchmark::State& state)
{
    Batch batch;
    SxImageAlphaByte noise(photoWidth, photoHeight);
    generateFractalNoiseOnGpu(noise, 1.0f, 0.5f, 3.0f);
    for (auto _ : state)
    {
        generateFractalNoiseOnGpu(noise, 1.0f, 0.5f, 3.0f);
        benchmark::DoNotOptimize(noise.data);
    }
    setPixelCounters(state);
}
BENCHMARK(BM_GpuGenerateFractalNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GpuDiffuseFourPasses(benchmark::State& state)
{
    Batch batch;
    Photo photo;
    diffuseOnGpu(*photo.work, 3.0f, 4, 1.0f);
    for (auto _ : state)
    {
        photo.restore(state);
        diffuseOnGpu(*photo.work, 3.0f, 4, 1.0f);
        benchmark::DoNotOptimize(photo.work->data);
    }
    setPixelCounters(state);
}
BENCHMARK(BM_GpuDiffuseFourPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two passes of 6 steps along the stroke-direction field the effects use (1000 pixels long).
static void BM_GpuSmoothAlongTensors(benchmark::State& state)
{
    Batch batch;
    Photo photo;
    SxOwned<SxImageRgbaBytes> field(photo.original->clone());
    computeTensorAngles(*field, 1.0f, 12.0f, false);
    smoothAlongTensorsOnGpu(*photo.work, *field, 6.0f, 3.0f, 1.5f, 1.0f, 2);
    for (auto _ : state)
    {
        photo.restore(state);
        smoothAlongTensorsOnGpu(*photo.work, *field, 6.0f, 3.0f, 1.5f, 1.0f, 2);
        benchmark::DoNotOptimize(photo.work->data);
    }
    setPixelCounters(state);
}
BENCHMARK(BM_GpuSmoothAlongTensors)->Unit(benchmark::kMillisecond)->UseRealTime();
