// Colour quantisation, paper creases and the torn-edge cut-out of the image library: quantizeImage
// at 16 colours and five creases on a 12-megapixel picture, the torn paper with relief on a
// 3-megapixel one. The argument is the thread limit (0: all cores), or for the creases the
// processor count the band split sees.
#include "bench/EffectBenchSupport.h"
#include "bench/ImagingBenchSupport.h"
#include "foundation/SxNumCpusOverride.h"
#include "imaging/SxBevelEdge.h"
#include "imaging/SxColourQuantise.h"
#include "imaging/SxPaperCreases.h"
#include "imaging/SxShading.h"

#include <benchmark/benchmark.h>

namespace
{
using imaging_bench::kHeight;
using imaging_bench::kWidth;

void QuantizeImage16Colours(benchmark::State& state)
{
    SxImageRgbaBytes work(kWidth, kHeight);
    imaging_bench::run(state,
                       [&]
                       {
                           work.copyFrom(imaging_bench::photo());
                           benchmark::DoNotOptimize(quantizeImage(work, 16, true));
                       });
}

void RenderPaperCreasesThreaded(benchmark::State& state)
{
    // Two folds through the middle, a folded corner and two worn creases, as the picture test.
    SxCreaseJob job;
    const float lines[5][4] = {{2000, 30, 2010, 2900},
                               {100, 1480, 3900, 1520},
                               {2800, 2950, 3950, 1900},
                               {300, 300, 1700, 900},
                               {2500, 500, 3500, 1200}};
    for (int i = 0; i < 5; ++i)
    {
        SxCrease crease;
        crease.data.mCreaseType = i < 3 ? 1 : 0;
        crease.data.mWayup = i % 2;
        crease.data.mWidth = i < 2 ? 0.18f : 0.08f;
        crease.segment = SxCreaseSegment(lines[i][0], lines[i][1], lines[i][2], lines[i][3]);
        prepareCreaseSegment(crease.data, crease.segment, kWidth, kHeight);
        job.creases.push_back(crease);
    }
    SxFloatGrid heights(kWidth, kHeight);
    job.heights = &heights;
    const SxNumCpusOverride processors(int(state.range(0)));
    for (auto _ : state)
        renderPaperCreasesThreaded(job);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void RenderBevelEdgeTornPaper(benchmark::State& state)
{
    const effect_bench::ProductNames names; // the relief's texture comes from the content bundle
    const int width = 2000, height = 1500;
    SxImageRgbaBytes source(width, height);
    source.drawScaled(imaging_bench::photo(), SxRect(0, 0, kWidth - 1, kHeight - 1),
                      SxRect(0, 0, width - 1, height - 1), SxInterpolationMethod::bilinear);
    SxImageAlphaByte shape(width, height);
    shape.fillRect(100, 80, width - 101, height - 81, 255);
    SxImageRgbaBytes destination(width, height);
    SxImageAlphaByte mask(width, height), edge(width, height);
    SxShading shading;
    setImagingThreadLimit(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        destination.fill(sxPackColour(255, 60, 50, 45));
        mask.copyFrom(shape);
        state.ResumeTiming();
        renderBevelEdge(destination, source, mask, nullptr, &edge, 0.6f, 0.7f, sxPackColour(255, 246, 243, 234), 11,
                        SxBevelEdgeStyle::tornWithRelief, 0.25f, 1.0f, false, &shading, 1.0f);
    }
    setImagingThreadLimit(0);
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}
} // namespace

BENCHMARK(QuantizeImage16Colours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderPaperCreasesThreaded)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderBevelEdgeTornPaper)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
