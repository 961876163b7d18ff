// Layers: the signature layer on a 12 megapixel picture: building its mask (typed text fitted to the
// placement, or the painted strokes stamped) and the whole render (mask placed, structure tensors,
// the stroke grid, the charcoal sprites on the software GPU, relief).
#include "bench/EffectBenchSupport.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/SignatureLayer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int pictureWidth = 4000;
constexpr int pictureHeight = 3000;

/** A looping hand-drawn line as the paint editor records it. */
PointListVector drawnStrokes()
{
    PointList stroke(700.0f, 250.0f);
    for (int i = 0; i <= 900; ++i)
    {
        const float t = float(i) / 900.0f;
        stroke.add({60.0f + 470.0f * t + 38.0f * std::sin(t * 31.4f), 130.0f - 70.0f * std::sin(t * 18.8f)});
    }
    return {stroke};
}

void setUp(SignatureLayer& layer, int style)
{
    layer.sigStyle = style;
    layer.text = "Tamsor";
    layer.strokes = drawnStrokes();
    layer.sigColor = sxPackColour(255, 40, 30, 25);
    layer.sigColorStrength = 0.95f;
    layer.brushSize = 0.2f;
    layer.brushThickness = 0.5f;
    layer.seed = 42.0f;
    layer.placement = SxPlacement(pictureWidth - 800.0f, pictureHeight - 300.0f, 1400.0f, 500.0f);
}
} // namespace

static void BM_SignatureMask(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SignatureLayer layer;
    setUp(layer, int(state.range(0)));
    for (auto _ : state)
    {
        SxOwned<SxImageAlphaByte> mask(layer.buildSignatureMask(1400, 500));
        benchmark::DoNotOptimize(mask->data);
    }
}
// Argument: 0 typed text, 1 painted strokes.
BENCHMARK(BM_SignatureMask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SignatureRender12Megapixels(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxImageRgbaBytes* picture = new SxImageRgbaBytes(pictureWidth, pictureHeight);
    picture->fill(sxPackColour(255, 230, 200, 160));
    SignatureLayer layer;
    setUp(layer, int(state.range(0)));
    RenderContext context;
    context.inputImage = picture;
    context.baseImage = picture;
    context.renderScale = float(pictureWidth) / 1024.0f;
    for (auto _ : state)
    {
        layer.markDirty();
        benchmark::DoNotOptimize(layer.renderIfNeeded(&context));
    }
    state.counters["sprites"] = layer.lastSpriteCount;
    layer.releaseCachedImages();
    picture->release();
}
BENCHMARK(BM_SignatureRender12Megapixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
