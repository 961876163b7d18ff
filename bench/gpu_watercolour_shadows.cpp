// GPU watercolour and depth shadows: region accumulation and the wash of a 2000 x 1500 map of
// twelve colours, roughening masks and drop shadows on 12 megapixels.
#include "GpuBenchSupport.h"
#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"
#include "gpu/GfxTensorAngles.h"
#include "gpu/library/GfxDepthShadows.h"
#include "gpu/library/GfxRoughenImage.h"
#include "gpu/library/GfxWatercolourRegions.h"
#include "gpu/library/GfxWatercolourWash.h"
#include "imaging/SxShading.h"

#include <cmath>

using namespace gpu_bench;

namespace
{
// Times the watercolour steps on a 2000 x 1500 map, and roughening masks and drop shadows at photo
// size. makeRegionMap turns a synthetic photo into numbered regions with a palette; accumulation
// turns these into masks, and the wash paints from the masks, the palette and a direction field.
// Each stage needs the output of the one before, so the wash benchmark prepares all of it ahead of
// its loop.
constexpr int mapWidth = 2000;
constexpr int mapHeight = 1500;

// Twelve regions of the photo by brightness and hue, numbered 1 to 12, with their mean colours.
struct RegionMap
{
    // The first byte of each pixel holds its region number, 1 to 12; the other three keep the
    // photo's colour.
    SxOwned<SxImageRgbaBytes> regions;
    // Twelve entries in region order: the colour of region n is at index n - 1.
    std::vector<uint32_t> palette;
};

RegionMap makeRegionMap()
{
    RegionMap map;
    map.regions.reset(synthetic::makePhoto(mapWidth, mapHeight));
    // One row per region: three component sums and, last, the pixel count.
    double sums[12][4] = {};
    for (int y = 0; y < mapHeight; ++y)
    {
        uint8_t* p = map.regions->getLinePointer(y);
        for (int x = 0; x < mapWidth; ++x, p += 4)
        {
            const int grey = (p[1] + p[2] + p[3]) / 3;
            // Four brightness bands times three hue classes give 0 to 11. For components 200, 100,
            // 50 the grey is 116, the band 116 * 4 / 256 = 1, and the first exceeds the third, so
            // the region is 3 and is stored as 4. Pixels with equal components fall into class 2.
            const int region = std::min(grey * 4 / 256, 3) * 3 + (p[1] > p[3] ? 0 : p[2] > p[3] ? 1 : 2);
            sums[region][0] += p[1];
            sums[region][1] += p[2];
            sums[region][2] += p[3];
            sums[region][3] += 1.0;
            p[0] = uint8_t(region + 1);
        }
    }
    for (const auto& s : sums)
    {
        // An empty region would divide 0 by 0; a count of at least 1 gives it black instead and
        // keeps the later palette entries at their index.
        const double n = std::max(s[3], 1.0);
        map.palette.push_back(sxPackColour(255, uint8_t(s[0] / n), uint8_t(s[1] / n), uint8_t(s[2] / n)));
    }
    return map;
}
} // namespace

static void BM_GpuAccumulateWatercolourRegions(benchmark::State& state)
{
    Batch batch;
    const RegionMap map = makeRegionMap();
    GfxWatercolourMasks masks;
    // An untimed first run, so that one-off set-up cost stays out of the loop. The masks are
    // declared after the batch and so are destroyed before it ends.
    accumulateWatercolourRegionsOnGpu(masks, *map.regions, map.palette, 3.0f, 0.5f, 0.0f, 1.0f);
    for (auto _ : state)
    {
        accumulateWatercolourRegionsOnGpu(masks, *map.regions, map.palette, 3.0f, 0.5f, 0.0f, 1.0f);
        benchmark::DoNotOptimize(masks.dry.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mapWidth * mapHeight);
}
BENCHMARK(BM_GpuAccumulateWatercolourRegions)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GpuPaintWatercolourWash(benchmark::State& state)
{
    Batch batch;
    const RegionMap map = makeRegionMap();
    GfxWatercolourMasks masks;
    // Fills the dry, region and wet masks that the wash dereferences below, so it has to come
    // first.
    accumulateWatercolourRegionsOnGpu(masks, *map.regions, map.palette, 3.0f, 0.5f, 0.0f, 1.0f);
    SxOwned<SxImageRgbaBytes> field(synthetic::makePhoto(mapWidth, mapHeight));
    // Replaces the photo in field with its direction field, in place.
    computeTensorAngles(*field, 1.0f, 12.0f, false);
    SxImageRgbaBytes image(mapWidth, mapHeight);
    for (auto _ : state)
    {
        paintWatercolourWashOnGpu(image, *field, *masks.dry, *masks.region, *masks.wet, map.palette, 1.0f, 0.5f, 1.0f,
                                  0, 1.0f);
        benchmark::DoNotOptimize(image.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mapWidth * mapHeight);
}
BENCHMARK(BM_GpuPaintWatercolourWash)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GenerateRoughenImage(benchmark::State& state)
{
    SxImageAlphaByte mask(photoWidth, photoHeight);
    for (auto _ : state)
    {
        generateRoughenImage(mask, 30.0f, 4.0f, 0);
        benchmark::DoNotOptimize(mask.data);
    }
    setPixelCounters(state);
}
BENCHMARK(BM_GenerateRoughenImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cut-out (the photo's middle, opaque) over a flat floor, two lights.
static void BM_GpuRenderDropShadows(benchmark::State& state)
{
    SxImageRgbaBytes* photo = synthetic::makePhoto(photoWidth, photoHeight);
    for (int y = 0; y < photoHeight; ++y)
        for (int x = 0; x < photoWidth; ++x)
        {
            // Keeps an ellipse with half-axes of 1200 and 900 pixels about the centre. A pixel
            // exactly 1200 to the right gives 1.0 and stays; the next one exceeds 1.0 and is set
            // to 0.
            const double dx = (x - photoWidth / 2) / 1200.0, dy = (y - photoHeight / 2) / 900.0;
            if (dx * dx + dy * dy > 1.0)
                photo->setPixel(0u, x, y);
        }
    const SxFloatGrid floor(photoWidth, photoHeight);
    SxShading shading;
    // Removes any lights the shading starts with, so that just the two added here count.
    shading.clearLights();
    shading.lights.push_back(std::make_unique<SxLight>(45.0f, 30.0f, 0xffffffffu));
    shading.lights.push_back(std::make_unique<SxLight>(315.0f, 30.0f, 0xffffffffu));
    Batch batch;
    SxImageRgbaBytes work(*photo);
    renderDropShadowsOnGpu(work, floor, shading, 50.0f, 1.0f);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The render writes into work, so the cut-out is restored before each run; otherwise
        // shadows would be cast from an already shadowed picture. The copy is not timed.
        work.copyFrom(*photo);
        state.ResumeTiming();
        renderDropShadowsOnGpu(work, floor, shading, 50.0f, 1.0f);
        benchmark::DoNotOptimize(work.data);
    }
    setPixelCounters(state);
    photo->release();
}
BENCHMARK(BM_GpuRenderDropShadows)->Unit(benchmark::kMillisecond)->UseRealTime();
