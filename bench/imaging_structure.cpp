// Structure filters of the image library on a 12-megapixel made-up photo: the automatic strokes'
// edge mask, the explicit tensor diffusion, thinning, bevel ramps and the streamline smoothing.
#include "imaging/SxBevelProfiles.h"
#include "imaging/SxEdgeMasks.h"
#include "imaging/SxMaskThinning.h"
#include "imaging/SxTensorSmoothing.h"
#include "imaging/SxTensorStreamlines.h"
#include "imaging/SxTint.h"
#include "tests/gpu/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const SxImageRgbaBytes& photo()
{
    static const SxImageRgbaBytes* image = synthetic::makePhoto(kWidth, kHeight);
    return *image;
}

const SxImageAlphaByte& grey()
{
    static const SxImageAlphaByte mask(photo());
    return mask;
}

/** The photo's dark shapes as 255 on 0. */
const SxImageAlphaByte& darkShapes()
{
    static const SxImageAlphaByte mask = []
    {
        SxImageAlphaByte m(grey());
        thresholdBand(m, 0, 100, 255);
        return m;
    }();
    return mask;
}

/** Times filter(mask) on a fresh copy of the source each iteration (the copy is not timed). */
template <typename Filter> void timeOnCopy(benchmark::State& state, const SxImageAlphaByte& source, Filter&& filter)
{
    SxImageAlphaByte mask(source);
    for (auto _ : state)
    {
        state.PauseTiming();
        mask.copyFrom(source);
        state.ResumeTiming();
        filter(mask);
        benchmark::DoNotOptimize(mask.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void EdgeStrokeMask(benchmark::State& state)
{
    SxImageAlphaByte edges(kWidth, kHeight);
    timeOnCopy(state, grey(),
               [&](SxImageAlphaByte& m) { buildEdgeStrokeMask(m, edges, 1.0f, 0.3f, 0.0f, false, 4000.0f / 1400.0f); });
}

void DiffuseMaskAlongTensors(benchmark::State& state)
{
    timeOnCopy(state, grey(), [](SxImageAlphaByte& m) { diffuseMaskAlongTensors(m, 1.0f, 0, nullptr); });
}

void ThinThresholdedPhoto(benchmark::State& state)
{
    timeOnCopy(state, darkShapes(), [](SxImageAlphaByte& m) { thinMask(m); });
}

void BevelHeightProfile(benchmark::State& state)
{
    const int radius = int(state.range(0));
    SxImageAlphaByte out(kWidth, kHeight);
    timeOnCopy(state, darkShapes(), [&](SxImageAlphaByte& m) { bevelHeightProfile(m, out, radius, true, nullptr); });
}

void StreamlineSmoothing(benchmark::State& state)
{
    static const SxCImgFloat field = computeDiffusionTensorsFitted(grey(), 1.0f, 1.0f, false, false);
    SxImageRgbaBytes image(photo());
    for (auto _ : state)
    {
        state.PauseTiming();
        image.copyFrom(photo());
        state.ResumeTiming();
        smoothAlongTensorsRgba(image, 20.0f, 1.0f, 30.0f, 1.0f, &field, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
} // namespace

BENCHMARK(EdgeStrokeMask)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DiffuseMaskAlongTensors)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThinThresholdedPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BevelHeightProfile)->ArgName("radius")->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamlineSmoothing)->Unit(benchmark::kMillisecond)->UseRealTime();
