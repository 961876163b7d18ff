// The application's main road for a 12-megapixel photo, step by step as the document does it:
// open (decode, turn upright, the working image fitted into 1350 x 1350), the first preview of the
// default stack (paper + pastel) at the working size, the full-resolution render of the stack, and
// the save as JPEG. The steps are counters: the preview's time in the paper layer and in the pastel,
// the pastel's own steps, and what no step names (previewUnnamed_ms: the stack outside its layers
// and the pastel outside its steps), which stays small. The process is cold: its first preview
// decodes the papers and brushes. G'MIC's pencil sketch of the same photo is
// BM_GmicPencilSketchPastelPhoto.
#include "EffectBenchSupport.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/CanvasEffectV2.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "layers/StaticImageLayer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
class ProductNames : public SxAppDelegate
{
public:
    ProductNames() { SxAppDelegate::setInstance(this); }
    ~ProductNames() override { SxAppDelegate::setInstance(nullptr); }
    juce::String getAppName() const override { return "Tamsor"; }
};

/** The render scale the application gives: the image layer's longer side over 1024. */
class ScaleListener : public LayerManagerCallback
{
public:
    explicit ScaleListener(LayerManager& manager) : mManager(manager) {}
    void layerStackChanged(bool, const SxRect*) override {}
    float getRenderScale() override
    {
        auto* picture = mManager.getImageLayer()->picture;
        return (float)std::max(picture->width, picture->height) / 1024.0f;
    }

private:
    LayerManager& mManager;
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/** The bee photo at 4272 x 2848 as a JPEG file. */
juce::File writeTwelveMegapixelJpeg(const juce::File& folder)
{
    const juce::Image bee = effect_bench::loadSamplePhoto("animal-bee-2mp.jpg");
    juce::Image photo(juce::Image::RGB, 4272, 2848, true);
    {
        juce::Graphics g(photo);
        g.drawImage(bee, photo.getBounds().toFloat());
    }
    const auto file = folder.getChildFile("photo12mp.jpg");
    juce::FileOutputStream stream(file);
    SxJPEGImageFormat jpeg;
    jpeg.setQuality(0.92f);
    jpeg.writeImageToStream(photo, stream);
    return file;
}
} // namespace

static void BM_OpenRenderSave12Megapixels(benchmark::State& state)
{
    ProductNames names;
    const juce::File folder = juce::File::createTempFile("tamsor-road");
    folder.createDirectory();
    const juce::File photoFile = writeTwelveMegapixelJpeg(folder);

    double openMs = 0, previewMs = 0, fullMs = 0, saveMs = 0;
    double previewSteps[9] = {};
    double previewPaper = 0, previewPastel = 0, previewUnnamed = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        SxImageRgbaBytes* source = loadImageFile(photoFile);
        SxRect fitted(0, 0, (float)source->width - 1, (float)source->height - 1);
        fitted.fitAspectInside(0, 0, 1350, 1350);
        auto* working = new SxImageRgbaBytes((int)fitted.right + 1, (int)fitted.bottom + 1);
        working->drawScaled(*source, SxRect(0, 0, (float)source->width, (float)source->height),
                            SxRect(0, 0, (float)working->width, (float)working->height),
                            SxInterpolationMethod::areaAverage);
        openMs += millisecondsSince(start);

        LayerManager manager;
        ScaleListener listener(manager);
        manager.listener = &listener;
        auto* imageLayer = new StaticImageLayer();
        manager.appendLayer(imageLayer);
        imageLayer->picture = working;
        // The default stack with fixed choices: canvas paper without a painted edge, pastel.
        auto* paper = new CanvasEffectV2();
        manager.appendLayer(paper);
        paper->resetToDefaults();
        paper->canvasStyle = 0;
        paper->canvasDepth = 0.35f;
        paper->edgeImageName = "aNone";
        paper->resetEdgePlacement(working->width, working->height);
        paper->publishCanvasSettings();
        auto* pastel = new PastelEffect();
        pastel->resetToDefaults();
        pastel->overlayStrength = 0.0f;
        pastel->seed = 30.0f;
        manager.appendLayer(pastel);
        paper->sourceImageChanged(working, 0);
        pastel->sourceImageChanged(working, 0);

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(manager.renderStack(nullptr, false, false));
        const double preview = millisecondsSince(start);
        previewMs += preview;
        const PastelEffect::RenderReport& r = pastel->lastReport;
        // The underpainting runs beside the direction field and the stroke layout: only the wait
        // for it adds to the preview, as does the wait for the grain and brushes.
        const double steps[9] = {r.colourSource,      r.directionField, r.underpainting,
                                 r.spriteGeneration,  r.spriteDrawing,  r.relief,
                                 r.underpaintingWait, r.mediaWait,      imageLayer->lastStackRenderMs};
        double named = paper->lastStackRenderMs;
        for (int i = 0; i < 9; ++i)
        {
            previewSteps[i] += steps[i];
            if (i != 2)
                named += steps[i];
        }
        previewPaper += paper->lastStackRenderMs;
        previewPastel += pastel->lastStackRenderMs;
        previewUnnamed += preview - named;

        start = std::chrono::steady_clock::now();
        manager.lowMemory = true;
        imageLayer->picture = source;
        manager.broadcastImages(working, source);
        SxImageRgbaBytes* result = manager.renderStack(nullptr, false, true);
        manager.broadcastImagesRestored(working, source);
        imageLayer->picture = working;
        fullMs += millisecondsSince(start);

        start = std::chrono::steady_clock::now();
        {
            result->flattenOntoColour(0xffffffffu);
            juce::Image picture = result->createJuceImage();
            const auto target = folder.getChildFile("drawing.jpg");
            target.deleteFile();
            juce::FileOutputStream stream(target, 16384);
            SxJPEGImageFormat jpeg;
            jpeg.writeImageToStream(picture, stream);
        }
        saveMs += millisecondsSince(start);
        result->release();
        manager.removeAllLayers(true, true);
        working->release();
        source->release();
    }
    const double n = (double)state.iterations();
    state.counters["open_ms"] = openMs / n;
    state.counters["preview_ms"] = previewMs / n;
    state.counters["fullRender_ms"] = fullMs / n;
    state.counters["save_ms"] = saveMs / n;
    const char* stepNames[9] = {"previewColourSource_ms",      "previewDirectionField_ms", "previewUnderpainting_ms",
                                "previewSpriteGeneration_ms",  "previewSpriteDrawing_ms",  "previewRelief_ms",
                                "previewUnderpaintingWait_ms", "previewMediaWait_ms",      "previewImageLayer_ms"};
    for (int i = 0; i < 9; ++i)
        state.counters[stepNames[i]] = previewSteps[i] / n;
    state.counters["previewPaperLayer_ms"] = previewPaper / n;
    state.counters["previewPastelLayer_ms"] = previewPastel / n;
    state.counters["previewUnnamed_ms"] = previewUnnamed / n;
    folder.deleteRecursively();
}
BENCHMARK(BM_OpenRenderSave12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
