// Splitting a picture into regions at the size the abstract pastel effect segments (1350 x 1013):
// graph segmentation with its mean colours, and 200 superpixels (the Lab conversion included, as
// the one-call painting runs it).
#include "bench/ImagingBenchSupport.h"
#include "imaging/SxGraphSegmentation.h"
#include "imaging/SxSeedsSuperpixels.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kWidth = 1350;
constexpr int kHeight = 1013;

const SxImageRgbaBytes& photo()
{
    return imaging_bench::photoOfSize<kWidth, kHeight>();
}

void SegmentGraphRgba(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto forest = segmentGraphRgba(photo(), 0.8f, 300.0f, 50.0f);
        benchmark::DoNotOptimize(forest->setCount);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(SegmentGraphRgba)->Unit(benchmark::kMillisecond)->UseRealTime();

void Superpixels200(benchmark::State& state)
{
    for (auto _ : state)
    {
        SEEDSRevisedMeanPixels seeds(photo(), 200, 5, 1, 0.1f, 0.25f);
        seeds.initialize();
        seeds.iterate(4);
        benchmark::DoNotOptimize(seeds.getLabels()[0]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(Superpixels200)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
