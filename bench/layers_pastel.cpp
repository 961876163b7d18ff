// Layers: the product's default drawing, paper + pastel, of a 4272 x 2848 (12-megapixel) photo at
// full resolution through the stack render on the software GPU, with the time of the pastel's
// steps as counters, and G'MIC's pencil sketch of the same photo timed in the same run as the
// figure to beat (skipped when the gmic program is not installed).
#include "EffectBenchSupport.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "layers/StaticImageLayer.h"

namespace
{
constexpr int photoWidth = 4272;
constexpr int photoHeight = 2848;

/** The application's render scale for the photo. */
class ScaleListener : public LayerManagerCallback
{
public:
    void layerStackChanged(bool, const SxRect*) override {}
    float getRenderScale() override { return float(photoWidth) / 1024.0f; }
};
} // namespace

static void BM_PaperPastelDrawing12Megapixels(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = effect_bench::makeLargePhoto(photoWidth, photoHeight);
    ScaleListener listener;
    LayerManager manager;
    manager.listener = &listener;
    manager.lowMemory = true; // as the application's full-resolution render
    auto* imageLayer = new StaticImageLayer();
    imageLayer->picture = photo;
    manager.appendLayer(imageLayer);
    // The paper's settings as the paper layer publishes them: canvas paper at its default scale, middle depth.
    manager.sharedSettings.setInt("canvasStyle", 0);
    manager.sharedSettings.setFloat("canvasDepth", 0.35f);
    manager.sharedSettings.setFloat("canvasScale", 0.75f);
    auto* pastel = new PastelEffect();
    pastel->resetToDefaults();
    pastel->overlayStrength = 0.0f; // the default drawing, without the random finish
    pastel->seed = 30.0f;
    manager.appendLayer(pastel);

    PastelEffect::RenderReport total;
    for (auto _ : state)
    {
        manager.markAllDirty();
        SxImageRgbaBytes* result = manager.renderStack(nullptr, false, true);
        benchmark::DoNotOptimize(result);
        if (result != nullptr)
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
    state.counters["sprites"] = pastel->lastReport.spriteCount;
    manager.removeAllLayers(true, true);
    photo->release();
}
BENCHMARK(BM_PaperPastelDrawing12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

static void BM_GmicPencilSketchPastelPhoto(benchmark::State& state)
{
    effect_bench::runGmicPencilSketch(state, photoWidth, photoHeight);
}
BENCHMARK(BM_GmicPencilSketchPastelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
