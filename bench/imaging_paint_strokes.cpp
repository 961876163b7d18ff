// Paint textures and the CPU stroke renderers of the image library on a 12-megapixel picture:
// 20,000 pencil strokes rendered with paper texture, the two-scale grain made anew (two sizes in
// turn, so the kept mask never serves), and the oil-paint displacement with its median.
#include "bench/EffectBenchSupport.h"
#include "bench/ImagingBenchSupport.h"
#include "canvas/SxPencilBrush.h"
#include "foundation/SxContentBundle.h"
#include "imaging/SxPaintTextures.h"
#include "imaging/SxStrokeRendering.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
using imaging_bench::kHeight;
using imaging_bench::kWidth;

/** 20,000 strokes of 8 points over about 40 pixels, coloured from the photo. */
SxStrokeList pencilStrokes()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(0.0f, float(kWidth)), y(0.0f, float(kHeight)), turn(0.0f, 3.14159f);
    SxStrokeList strokes;
    for (int i = 0; i < 20000; ++i)
    {
        const float x0 = x(rng), y0 = y(rng), a = turn(rng);
        PointList points;
        for (int k = 0; k < 8; ++k)
            points.add(SxPoint(x0 + std::cos(a) * 5.5f * float(k), y0 + std::sin(a) * 5.5f * float(k)));
        strokes.emplace_back(points, imaging_bench::photo().getPixel(int(x0), int(y0)), 1.0f);
    }
    return strokes;
}

void RenderStrokesTextured20000(benchmark::State& state)
{
    const effect_bench::ProductNames names;
    SxImageAlphaByte* grain = loadBundleAlphaImage("General_Quessel_Studio_Content", "GrainF_t");
    const SxStrokeList strokes = pencilStrokes();
    SxPencilBrush pencil(6.0f, 1.0f, 1.0f);
    SxImageRgbaBytes target(kWidth, kHeight);
    for (auto _ : state)
    {
        state.PauseTiming();
        target.fill(sxPackColour(255, 250, 248, 240));
        state.ResumeTiming();
        renderStrokesTextured(target, strokes, pencil, 0.6f, grain, 0.5f, true);
    }
    if (grain != nullptr)
        grain->release();
    state.SetItemsProcessed(state.iterations() * int64_t(strokes.size()));
}

void TwoScaleGrainMadeAnew(benchmark::State& state)
{
    SxImageAlphaByte a(kWidth, kHeight), b(kWidth, kHeight - 1);
    bool first = true;
    imaging_bench::run(state,
                       [&]
                       {
                           twoScaleGrainCached(first ? a : b, 3, 1.0f);
                           first = !first;
                       });
}

void OilPaintEffect(benchmark::State& state)
{
    const effect_bench::ProductNames names;
    SxImageRgbaBytes destination(kWidth, kHeight);
    imaging_bench::run(state, [&] { oilPaintEffect(imaging_bench::photo(), destination, 6.0f); });
}
} // namespace

BENCHMARK(RenderStrokesTextured20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TwoScaleGrainMadeAnew)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OilPaintEffect)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
