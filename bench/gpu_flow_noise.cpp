// GPU filter engine and its library: smoothing along tensor fields, fractal noise and multi-pass
// diffusion on a 12-megapixel photo.
#include "GpuBenchSupport.h"
#include "foundation/SxImageAlphaByte.h"
#include "gpu/GfxFractalNoise.h"
#include "gpu/GfxGuidedOperations.h"
#include "gpu/GfxMultiPassOperations.h"
#include "gpu/GfxTensorAngles.h"
#include "gpu/library/GfxTensorDiffusion.h"

using namespace gpu_bench;

// Eight passes of 45 degrees along the photo's own diffusion tensors (made once, outside the
// timing: the CPU's tensor computation is measured with the imaging benchmarks).
static void BM_GpuAnisotropicDiffusion(benchmark::State& state)
{
    SxOwned<SxImageRgbaBytes> photo(synthetic::makePhoto(photoWidth, photoHeight));
    const SxCImgFloat field = computeDiffusionTensors(SxImageAlphaByte(*photo));
    runOnPhoto(state, [&](SxImageRgbaBytes& image)
               { anisotropicDiffusionOnGpu(image, 10.0f, 1.0f, 45.0f, 1.0f, &field, nullptr); });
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
    runOnPhoto(state, [](SxImageRgbaBytes& image) { diffuseOnGpu(image, 3.0f, 4, 1.0f); });
}
BENCHMARK(BM_GpuDiffuseFourPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two passes of 6 steps along the stroke-direction field the effects use (1000 pixels long).
static void BM_GpuSmoothAlongTensors(benchmark::State& state)
{
    SxOwned<SxImageRgbaBytes> field(synthetic::makePhoto(photoWidth, photoHeight));
    {
        Batch batch;
        computeTensorAngles(*field, 1.0f, 12.0f, false);
    }
    runOnPhoto(state,
               [&](SxImageRgbaBytes& image) { smoothAlongTensorsOnGpu(image, *field, 6.0f, 3.0f, 1.5f, 1.0f, 2); });
}
BENCHMARK(BM_GpuSmoothAlongTensors)->Unit(benchmark::kMillisecond)->UseRealTime();
