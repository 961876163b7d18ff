// GPU filter engine: the tiled runner over a 12-megapixel photo, and its upload and read-back
// phases on their own.
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxSamplingFilters.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTiledRunner.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;
constexpr int tileSize = 2000;

SxImageRgbaBytes* makePhoto()
{
    auto* image = new SxImageRgbaBytes(photoWidth, photoHeight);
    std::mt19937 random(1);
    const size_t count = size_t(photoWidth) * photoHeight * 4;
    for (size_t i = 0; i < count; ++i)
        image->data[i] = uint8_t(random() >> 24);
    return image;
}

void setPixelCounters(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * photoWidth * photoHeight);
    state.SetBytesProcessed(int64_t(state.iterations()) * photoWidth * photoHeight * 4);
}

// One batch under the render lock, as the effects run GPU work.
struct Batch
{
    std::lock_guard<std::recursive_mutex> lock{gpuRenderLock};
    GfxContextScope context;
};

void setKernel(Gfx3x3TextureSamplingFilter& filter, const float* kernel)
{
    filter.initWithFragmentShader(gfx3x3ConvolutionFragmentShader);
    filter.getProgram()->use();
    glUniformMatrix3fv(filter.getProgram()->getUniformLocation("convolutionMatrix"), 1, GL_FALSE, kernel);
}
} // namespace

// Upload alone: the photo's tiles into a source texture, finished on the GPU.
static void BM_GpuUploadTiles(benchmark::State& state)
{
    Batch batch;
    SxImageRgbaBytes* photo = makePhoto();
    GfxRawDataInput source;
    for (auto _ : state)
    {
        for (int t = 0; t < 3; ++t) // 4000 x 3000 in 2000-pixel tiles: two full tiles and two halves
        {
            source.uploadBytes(photo->data + size_t(t) * tileSize * tileSize * 4, float(tileSize), float(tileSize));
            glFinish();
        }
    }
    setPixelCounters(state);
    source.releaseResources();
    photo->release();
}
BENCHMARK(BM_GpuUploadTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Read-back alone: a rendered tile-sized framebuffer read into main memory, once per tile's worth.
static void BM_GpuReadBackTiles(benchmark::State& state)
{
    Batch batch;
    SxImageRgbaBytes tile(tileSize, tileSize);
    GfxRawDataInput source;
    source.uploadBytes(tile.data, float(tileSize), float(tileSize));
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    source.addTarget(&filter);
    source.processData();
    for (auto _ : state)
    {
        for (int t = 0; t < 3; ++t)
        {
            unsigned int rowBytes = 0;
            benchmark::DoNotOptimize(filter.readPixels(rowBytes));
            filter.freeReadPixels();
        }
    }
    setPixelCounters(state);
    filter.releaseResources();
    source.releaseResources();
}
BENCHMARK(BM_GpuReadBackTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The passes alone: an uploaded tile rendered through the chain (argument 0: a pass-through
// filter; 1: two chained 3 x 3 filters), once per tile's worth of the photo.
static void BM_GpuPassesOnly(benchmark::State& state)
{
    Batch batch;
    SxImageRgbaBytes tile(tileSize, tileSize);
    GfxRawDataInput source;
    source.uploadBytes(tile.data, float(tileSize), float(tileSize));
    const float sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    const float smooth[9] = {0.0625f, 0.125f, 0.0625f, 0.125f, 0.25f, 0.125f, 0.0625f, 0.125f, 0.0625f};
    GfxFilter passThrough;
    Gfx3x3TextureSamplingFilter first, second;
    if (state.range(0) == 0)
    {
        passThrough.initWithFragmentShader(gfxPassThroughFragmentShader);
        source.addTarget(&passThrough);
    }
    else
    {
        setKernel(first, sharpen);
        setKernel(second, smooth);
        first.addTarget(&second);
        source.addTarget(&first);
    }
    for (auto _ : state)
        for (int t = 0; t < 3; ++t)
            source.processData(); // every filter finishes its draw before the next starts
    setPixelCounters(state);
    passThrough.releaseResources();
    first.releaseResources();
    second.releaseResources();
    source.releaseResources();
}
BENCHMARK(BM_GpuPassesOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole runner (copy, upload, passes, read-back, copy back) with a pass-through filter.
static void BM_GpuRunnerPassThrough(benchmark::State& state)
{
    Batch batch;
    SxImageRgbaBytes* photo = makePhoto();
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    for (auto _ : state)
        runFilterChainTiled(*photo, &filter, &filter, 0.0f, tileSize);
    setPixelCounters(state);
    filter.releaseResources();
    photo->release();
}
BENCHMARK(BM_GpuRunnerPassThrough)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole runner with two chained 3 x 3 filters and the margin they need.
static void BM_GpuRunner3x3Chain(benchmark::State& state)
{
    Batch batch;
    SxImageRgbaBytes* photo = makePhoto();
    const float sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    const float smooth[9] = {0.0625f, 0.125f, 0.0625f, 0.125f, 0.25f, 0.125f, 0.0625f, 0.125f, 0.0625f};
    Gfx3x3TextureSamplingFilter first, second;
    setKernel(first, sharpen);
    setKernel(second, smooth);
    first.addTarget(&second);
    for (auto _ : state)
        runFilterChainTiled(*photo, &first, &second, 2.0f, tileSize);
    setPixelCounters(state);
    first.releaseResources();
    second.releaseResources();
    photo->release();
}
BENCHMARK(BM_GpuRunner3x3Chain)->Unit(benchmark::kMillisecond)->UseRealTime();
