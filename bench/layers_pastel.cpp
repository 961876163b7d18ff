// Layers: the product's default drawing, paper + pastel, of a 4272 x 2848 (12-megapixel) photo:
// its preview at the working size (1350 x 900) the first time after the photo opens, after a brush
// slider and after the paper depth slider, and the full-resolution drawing cold and warm, with the
// time of the pastel's steps as counters. Each prints beside G'MIC's pencil sketch of the same
// 12-megapixel photo timed once in the same run ("gmic_ms", skipped without the gmic program) and
// the machine's load when it ran.
#include "EffectBenchSupport.h"
#include "layers/CanvasEffectV2.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "layers/StaticImageLayer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace
{
constexpr int photoWidth = 4272;
constexpr int photoHeight = 2848;
constexpr int previewWidth = 1350;
constexpr int previewHeight = 900;

/** Photo, paper and pastel as a fresh photo gets them, with the benches' fixed paper and medium
    choices. */
struct PaperPastelStack
{
    effect_bench::ScaleListener listener;
    LayerManager manager;
    CanvasEffectV2* paper = nullptr;
    PastelEffect* pastel = nullptr;

    PaperPastelStack(SxImageRgbaBytes* photo, bool fullResolution) : listener(photo->width, photo->height)
    {
        manager.listener = &listener;
        manager.lowMemory = fullResolution; // as the application's full-resolution render
        auto* imageLayer = new StaticImageLayer();
        photo->retain();
        imageLayer->picture = photo;
        manager.appendLayer(imageLayer);
        paper = effect_bench::appendBenchPaper(manager, photo->width, photo->height);
        pastel = effect_bench::resetBenchMedium(new PastelEffect());
        manager.appendLayer(pastel);
    }
    ~PaperPastelStack() { manager.removeAllLayers(true, true); }

    /** The stack rendered as the application does; milliseconds. */
    double render()
    {
        const auto start = std::chrono::steady_clock::now();
        SxImageRgbaBytes* result = manager.renderStack(nullptr, false, manager.lowMemory);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(result);
        if (result != nullptr && manager.lowMemory) // a preview's result still belongs to its layer
            result->release();
        return ms;
    }
};

/** The pastel's step times summed over the iterations. */
struct StepTotals
{
    PastelEffect::RenderReport total;
    void add(const PastelEffect::RenderReport& r)
    {
        total.colourSource += r.colourSource;
        total.directionField += r.directionField;
        total.underpainting += r.underpainting;
        total.underpaintingWait += r.underpaintingWait;
        total.spriteGeneration += r.spriteGeneration;
        total.spriteDrawing += r.spriteDrawing;
        total.relief += r.relief;
        total.spriteCount = r.spriteCount;
    }
    void report(benchmark::State& state, double wholeMs) const
    {
        const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters["colourSource_ms"] = total.colourSource / n;
        state.counters["directionField_ms"] = total.directionField / n;
        state.counters["underpainting_ms"] = total.underpainting / n;
        state.counters["underpaintingWait_ms"] = total.underpaintingWait / n;
        state.counters["spriteGeneration_ms"] = total.spriteGeneration / n;
        state.counters["spriteDrawing_ms"] = total.spriteDrawing / n;
        state.counters["relief_ms"] = total.relief / n;
        // The underpainting runs beside the direction field and the stroke layout: only its wait counts.
        const double pastelMs = total.colourSource + total.directionField + total.underpaintingWait +
                                total.spriteGeneration + total.spriteDrawing + total.relief;
        state.counters["paperAndComposite_ms"] = (wholeMs - pastelMs) / n;
        state.counters["sprites"] = total.spriteCount;
        effect_bench::reportBesideGmic(state, photoWidth, photoHeight);
    }
};

/** The preview after a change: one render first (the photo open), then per iteration the change
    and the render it calls for, timed. */
void runPreviewAfter(benchmark::State& state, const std::function<void(PaperPastelStack&, int)>& change)
{
    effect_bench::ProductNames names;
    SxOwned<SxImageRgbaBytes> photo(effect_bench::makeLargePhoto(previewWidth, previewHeight));
    PaperPastelStack stack(photo.get(), false);
    stack.render();
    StepTotals steps;
    double wholeMs = 0.0;
    int step = 0;
    for (auto _ : state)
    {
        change(stack, ++step);
        const double ms = stack.render();
        state.SetIterationTime(ms / 1000.0);
        wholeMs += ms;
        steps.add(stack.pastel->lastReport);
    }
    steps.report(state, wholeMs);
}
} // namespace

// The first preview after a photo opens: every step of every layer, nothing kept.
static void BM_PaperPastelPreviewFirstAfterOpen(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxOwned<SxImageRgbaBytes> photo(effect_bench::makeLargePhoto(previewWidth, previewHeight));
    StepTotals steps;
    double wholeMs = 0.0;
    for (auto _ : state)
    {
        PaperPastelStack stack(photo.get(), false);
        const double ms = stack.render();
        state.SetIterationTime(ms / 1000.0);
        wholeMs += ms;
        steps.add(stack.pastel->lastReport);
    }
    steps.report(state, wholeMs);
}
BENCHMARK(BM_PaperPastelPreviewFirstAfterOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

// A pastel brush slider released: the pastel renders again over the kept paper.
static void BM_PaperPastelPreviewAfterBrushChange(benchmark::State& state)
{
    runPreviewAfter(state,
                    [](PaperPastelStack& stack, int step)
                    {
                        stack.pastel->brushSize = step % 2 != 0 ? 0.3f : 0.25f;
                        stack.pastel->invalidate(nullptr);
                    });
}
BENCHMARK(BM_PaperPastelPreviewAfterBrushChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The paper depth slider released: the paper and the layers reading its settings render again.
static void BM_PaperPastelPreviewAfterPaperDepth(benchmark::State& state)
{
    runPreviewAfter(state,
                    [](PaperPastelStack& stack, int step)
                    {
                        stack.paper->canvasDepth = step % 2 != 0 ? 0.5f : 0.35f;
                        stack.paper->publishCanvasSettings();
                        stack.manager.markLayersAboveDirty(stack.paper);
                        stack.paper->invalidate(nullptr);
                    });
}
BENCHMARK(BM_PaperPastelPreviewAfterPaperDepth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The saved picture at full resolution (low memory, as the application renders it): the first
// render of the process (cold: bundle images decoded, GPU programs built, fresh memory) and the next.
static void BM_PaperPastelDrawing12Megapixels(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxOwned<SxImageRgbaBytes> photo(effect_bench::makeLargePhoto(photoWidth, photoHeight));
    PaperPastelStack stack(photo.get(), true);
    StepTotals steps;
    double wholeMs = 0.0;
    std::vector<double> times;
    for (auto _ : state)
    {
        stack.manager.markAllDirty();
        const double ms = stack.render();
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        wholeMs += ms;
        steps.add(stack.pastel->lastReport);
    }
    steps.report(state, wholeMs);
    if (times.size() >= 2)
    {
        state.counters["cold_ms"] = times[0];
        state.counters["warm_ms"] = times[1];
    }
}
BENCHMARK(BM_PaperPastelDrawing12Megapixels)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

static void BM_GmicPencilSketchPastelPhoto(benchmark::State& state)
{
    effect_bench::runGmicPencilSketch(state, photoWidth, photoHeight);
}
BENCHMARK(BM_GmicPencilSketchPastelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
