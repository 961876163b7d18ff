// GPU filter engine: the image operations the drawing effects call, on a 12-megapixel photo.
#include "GpuBenchSupport.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxBlendOperations.h"
#include "gpu/GfxBumpMapLighting.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxTensorAngles.h"
#include "tests/gpu/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace
{
using gpu_bench::Batch;
using gpu_bench::photoHeight;
using gpu_bench::photoWidth;
using gpu_bench::setPixelCounters;

SxImageAlphaByte* makeGrain(int width, int height)
{
    auto* grain = new SxImageAlphaByte(width, height);
    std::mt19937 random(3);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        grain->data[i] = uint8_t(96 + (random() >> 26));
    return grain;
}
} // namespace

// The stroke-direction field: argument 0 as the effects call it (reduced to 1000 pixels first,
// the reduction included), 1 at full size in tiles.
template <juce::Result (*computeAngles)(SxImageRgbaBytes&, float, float, bool)>
static void tensorAnglesBench(benchmark::State& state)
{
    Batch batch;
    SxImageRgbaBytes* photo = synthetic::makePhoto(photoWidth, photoHeight);
    SxImageRgbaBytes work(photoWidth, photoHeight);
    const bool keepSize = state.range(0) != 0;
    SxImageRgbaBytes* warmUp = photo->clone();
    computeAngles(*warmUp, 1.0f, 12.0f, keepSize); // programs compiled before timing
    warmUp->release();
    for (auto _ : state)
    {
        state.PauseTiming();
        work.resize(photoWidth, photoHeight, 50);
        std::memcpy(work.data, photo->data, size_t(photoWidth) * photoHeight * 4);
        state.ResumeTiming();
        computeAngles(work, 1.0f, 12.0f, keepSize);
        benchmark::DoNotOptimize(work.data);
    }
    setPixelCounters(state);
    photo->release();
}
static void BM_GpuTensorAngles(benchmark::State& state)
{
    tensorAnglesBench<computeTensorAnglesOnGpu>(state);
}
BENCHMARK(BM_GpuTensorAngles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The processor's form of the same field.
static void BM_CpuTensorAngles(benchmark::State& state)
{
    tensorAnglesBench<computeTensorAnglesOnCpu>(state);
}
BENCHMARK(BM_CpuTensorAngles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bump-map lighting: argument 0 with a bump map of the photo's size, 1 with a 512-pixel paper
// grain repeated at scale 1.5.
static void BM_GpuBumpMapLighting(benchmark::State& state)
{
    Batch batch;
    SxImageRgbaBytes* photo = synthetic::makePhoto(photoWidth, photoHeight);
    SxImageAlphaByte* bump = state.range(0) == 0 ? makeGrain(photoWidth, photoHeight) : makeGrain(512, 512);
    applyBumpMapLightingDefault(*photo, *bump, 1.5f, 2.0f, 1.0f, 1.0f);
    for (auto _ : state)
        applyBumpMapLightingDefault(*photo, *bump, 1.5f, 2.0f, 1.0f, 1.0f);
    setPixelCounters(state);
    bump->release();
    photo->release();
}
BENCHMARK(BM_GpuBumpMapLighting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The artistic overlay: a 2000 x 1500 overlay stretched over the photo.
static void BM_GpuOverlay(benchmark::State& state)
{
    Batch batch;
    SxImageRgbaBytes* photo = synthetic::makePhoto(photoWidth, photoHeight);
    SxImageRgbaBytes* overlay = synthetic::makePhoto(2000, 1500, 11);
    overlayImageOnGpu(*photo, *overlay, 0.5f);
    for (auto _ : state)
        overlayImageOnGpu(*photo, *overlay, 0.5f);
    setPixelCounters(state);
    overlay->release();
    photo->release();
}
BENCHMARK(BM_GpuOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();
