// Layers: the conte effect's full-resolution drawing of a 4000 x 3000 photo on the software GPU,
// as fill strokes along the photo's structure and as a hatching pattern, with the number of
// strokes drawn as a counter.
#include "EffectBenchSupport.h"
#include "layers/ConteEffect.h"

namespace
{
constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;
} // namespace

static void BM_ConteDrawing12Megapixels(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = effect_bench::makeLargePhoto(photoWidth, photoHeight);
    ConteEffect conte;
    conte.resetToDefaults();
    conte.overlayStrength = 0.0f; // without the random finish
    conte.seed = 30.0f;
    conte.shadeStyle = int(state.range(0));
    conte.currentSegmentColor = 2; // sanguine in the shadows
    conte.shadeArea = conteShadows;
    RenderContext context;
    context.inputImage = photo;
    context.baseImage = photo;
    context.renderScale = float(photoWidth) / 1024.0f;
    context.lowMemory = true; // as the application's full-resolution render

    for (auto _ : state)
    {
        conte.markDirty();
        benchmark::DoNotOptimize(conte.renderIfNeeded(&context));
    }
    state.counters["sprites"] = conte.lastStepTimes.spriteCount;
    conte.releaseCachedImages();
    photo->release();
}
// Argument: the shade style (0 fill, 2 hatch).
BENCHMARK(BM_ConteDrawing12Megapixels)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
