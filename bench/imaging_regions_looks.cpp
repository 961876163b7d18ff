// Halftone, mosaic, the shadow-highlight look and the straight-segment search of the image library
// on a 12-megapixel photo. The argument is the thread limit (0: all cores; the mosaic's tiles and the
// segment search run on one thread regardless).
#include "bench/ImagingBenchSupport.h"
#include "imaging/SxHalftone.h"
#include "imaging/SxMosaic.h"
#include "imaging/SxPhotocopy.h"
#include "imaging/SxRegions.h"
#include "imaging/SxToneLooks.h"

#include <benchmark/benchmark.h>

namespace
{
using imaging_bench::kHeight;
using imaging_bench::kWidth;
using imaging_bench::run;

void HalftoneScreenFilter(benchmark::State& state)
{
    SxImageRgbaBytes out(kWidth, kHeight);
    run(state, [&] { halftoneScreenFilter(imaging_bench::photo(), out, 6.0f, 3, 1, 0); });
}

void MosaicFilter(benchmark::State& state)
{
    SxImageRgbaBytes work(kWidth, kHeight);
    run(state,
        [&]
        {
            work.copyFrom(imaging_bench::photo());
            mosaicFilter(work, nullptr, 15, 1, 0.65f, 0);
        });
}

/** The library's other grid with its 3 x 3 antialiased edges. */
void MosaicHexagonsAntialiased(benchmark::State& state)
{
    SxImageRgbaBytes work(kWidth, kHeight);
    MosaicSettings settings;
    settings.tileMaskFlag = false;
    run(state,
        [&]
        {
            work.copyFrom(imaging_bench::photo());
            mosaicFilterWith(work, nullptr, settings);
        });
}

void ShadowHighlightLook(benchmark::State& state)
{
    SxImageRgbaBytes out(kWidth, kHeight);
    run(state, [&] { shadowHighlightLook(out, imaging_bench::photo(), 1.0f, 1.0f, 1.0f); });
}

void FindStraightSegments(benchmark::State& state)
{
    static const SxImageAlphaByte* mask = []
    {
        auto* m = new SxImageAlphaByte(kWidth, kHeight);
        photocopyFilterAlphaPreset(imaging_bench::photoMask(), *m, 8.0f);
        m->invert(); // the dark lines of the photocopy are the strokes' mask
        return m;
    }();
    std::vector<SxSegment> segments;
    run(state,
        [&]
        {
            segments.clear();
            findStraightSegments(*mask, segments, 30.0f, 120.0f, 8.0f, 2.0f);
        });
    state.counters["segments"] = double(segments.size());
}
} // namespace

BENCHMARK(HalftoneScreenFilter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MosaicFilter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MosaicHexagonsAntialiased)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShadowHighlightLook)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindStraightSegments)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
