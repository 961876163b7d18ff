// Layers: the product's default drawing, paper + pastel, of a 4272 x 2848 (12-megapixel) photo at
// full resolution through the stack render on the software GPU, and its preview at the working
// size, with the time of the pastel's steps and of the rest of the stack (the paper layer and the
// composite) as counters; G'MIC's pencil sketch of the same photo is timed in the same run as the
// figure to beat (skipped when the gmic program is not installed).
#include "EffectBenchSupport.h"
#include "layers/CanvasEffectV2.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "layers/StaticImageLayer.h"

#include <chrono>

namespace
{
constexpr int photoWidth = 4272;
constexpr int photoHeight = 2848;

/** Renders paper + pastel of the photo at width x height; fullResolution as the saved picture
    (low memory), else as the preview. */
void runPaperPastel(benchmark::State& state, int width, int height, bool fullResolution)
{
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = effect_bench::makeLargePhoto(width, height);
    effect_bench::PaperStack stack(photo, fullResolution);
    LayerManager& manager = stack.manager;
    auto* pastel = effect_bench::resetBenchMedium(new PastelEffect());
    manager.appendLayer(pastel);

    PastelEffect::RenderReport total;
    double wholeMs = 0.0;
    for (auto _ : state)
    {
        manager.markAllDirty();
        const auto start = std::chrono::steady_clock::now();
        SxImageRgbaBytes* result = manager.renderStack(nullptr, false, fullResolution);
        wholeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(result);
        if (result != nullptr && fullResolution) // a preview's result still belongs to its layer
            result->release();
        const PastelEffect::RenderReport& r = pastel->lastReport;
        total.colourSource += r.colourSource;
        total.directionField += r.directionField;
        total.underpainting += r.underpainting;
        total.spriteGeneration += r.spriteGeneration;
        total.spriteDrawing += r.spriteDrawing;
        total.relief += r.relief;
    }
    const double n = double(state.iterations());
    state.counters["colourSource_ms"] = total.colourSource / n;
    state.counters["directionField_ms"] = total.directionField / n;
    state.counters["underpainting_ms"] = total.underpainting / n;
    state.counters["spriteGeneration_ms"] = total.spriteGeneration / n;
    state.counters["spriteDrawing_ms"] = total.spriteDrawing / n;
    state.counters["relief_ms"] = total.relief / n;
    const double pastelMs = total.colourSource + total.directionField + total.underpainting + total.spriteGeneration +
                            total.spriteDrawing + total.relief;
    state.counters["paperAndComposite_ms"] = (wholeMs - pastelMs) / n;
    state.counters["sprites"] = pastel->lastReport.spriteCount;
    manager.removeAllLayers(true, true);
    photo->release();
}
} // namespace

static void BM_PaperPastelDrawing12Megapixels(benchmark::State& state)
{
    runPaperPastel(state, photoWidth, photoHeight, true);
}
BENCHMARK(BM_PaperPastelDrawing12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The preview of the same photo: the working image the application fits into 1350 x 1350.
static void BM_PaperPastelPreview(benchmark::State& state)
{
    runPaperPastel(state, 1350, 900, false);
}
BENCHMARK(BM_PaperPastelPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_GmicPencilSketchPastelPhoto(benchmark::State& state)
{
    effect_bench::runGmicPencilSketch(state, photoWidth, photoHeight);
}
BENCHMARK(BM_GmicPencilSketchPastelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
