// Structure filters of the image library on a 12-megapixel made-up photo: the automatic strokes'
// edge mask, the explicit tensor diffusion, thinning, bevel ramps, SUSAN edges, the watershed and
// the streamline smoothing.
#include "bench/ImagingBenchSupport.h"
#include "imaging/SxBevelProfiles.h"
#include "imaging/SxEdgeMasks.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxGradientWatershed.h"
#include "imaging/SxMaskThinning.h"
#include "imaging/SxSusanEdges.h"
#include "imaging/SxTensorSmoothing.h"
#include "imaging/SxTensorStreamlines.h"
#include "imaging/SxTint.h"

#include <benchmark/benchmark.h>

using namespace imaging_bench;

namespace
{
/** The photo's dark shapes as 255 on 0. */
const SxImageAlphaByte& darkShapes()
{
    // Built on the first call and then shared by the thinning and bevel benchmarks. Both pass it
    // as an argument to timeOnCopy, so the build finishes before the timed loop starts.
    static const SxImageAlphaByte mask = []
    {
        SxImageAlphaByte m(photoMask());
        thresholdBand(m, 0, 100, 255);
        return m;
    }();
    return mask;
}

/** Times filter(image) on a fresh copy of the source each iteration (the copy is not timed), with
    the thread limit of the first argument (1: one thread, 0: all cores). */
template <typename Image, typename Filter>
void timeOnCopy(benchmark::State& state, const Image& source, Filter&& filter)
{
    // Stays in force until it is set again, hence the reset to 0 after the loop: without it, a
    // one-thread run would also hold back whatever runs next.
    setImagingThreadLimit(int(state.range(0)));
    // Allocated once. The loop only refills it, because the filters work in place and a second
    // pass would otherwise start from an already filtered picture.
    Image image(source);
    for (auto _ : state)
    {
        state.PauseTiming();
        image.copyFrom(source);
        state.ResumeTiming();
        filter(image);
        // Makes the result count as used, so the compiler cannot drop the filter's work.
        benchmark::DoNotOptimize(image.data);
    }
    setImagingThreadLimit(0);
    // One item is one pixel, so the reported rate is pixels per second, at 12 million per
    // iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void EdgeStrokeMask(benchmark::State& state)
{
    // Allocated outside the timing and not cleared between iterations.
    SxImageAlphaByte edges(kWidth, kHeight);
    timeOnCopy(state, photoMask(),
               [&](SxImageAlphaByte& m) { buildEdgeStrokeMask(m, edges, 1.0f, 0.3f, 0.0f, false, 4000.0f / 1400.0f); });
}

void DiffuseMaskAlongTensors(benchmark::State& state)
{
    timeOnCopy(state, photoMask(), [](SxImageAlphaByte& m) { diffuseMaskAlongTensors(m, 1.0f, 0, nullptr); });
}

void ThinThresholdedPhoto(benchmark::State& state)
{
    timeOnCopy(state, darkShapes(), [](SxImageAlphaByte& m) { thinMask(m); });
}

void BevelHeightProfile(benchmark::State& state)
{
    // The second argument; the first must stay the thread limit, which timeOnCopy reads.
    const int radius = int(state.range(1));
    SxImageAlphaByte out(kWidth, kHeight);
    timeOnCopy(state, darkShapes(), [&](SxImageAlphaByte& m) { bevelHeightProfile(m, out, radius, true, nullptr); });
}

void StreamlineSmoothing(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count. The field is computed once, before the loop, so only the smoothing is
    // timed.
    static const SxCImgFloat field = computeDiffusionTensorsFitted(photoMask(), 1.0f, 1.0f, false, false);
    timeOnCopy(state, photo(),
               [](SxImageRgbaBytes& image)
               { smoothAlongTensorsRgba(image, 20.0f, 1.0f, 30.0f, 1.0f, &field, nullptr); });
}
void SusanEdgeMask(benchmark::State& state)
{
    timeOnCopy(state, photoMask(), [](SxImageAlphaByte& m) { susanEdgeMask(m); });
}

void WatershedSegment(benchmark::State& state)
{
    timeOnCopy(state, photo(), [](SxImageRgbaBytes& image) { watershedSegmentRgba(image, 0.05f, 2.0f); });
}
} // namespace

// Wall-clock time, since the main thread's CPU time would miss work done on other threads.
BENCHMARK(EdgeStrokeMask)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DiffuseMaskAlongTensors)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThinThresholdedPhoto)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The first two pairs differ only in threads, the last two only in radius, so each step isolates
// one effect.
BENCHMARK(BevelHeightProfile)
    ->ArgNames({"threads", "radius"})
    ->Args({1, 8})
    ->Args({0, 8})
    ->Args({0, 40})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SusanEdgeMask)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WatershedSegment)->ArgName("threads")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamlineSmoothing)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
