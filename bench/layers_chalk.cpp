// Layers: the chalk effect's full-resolution Fill drawing of a 4000 x 3000 photo on the software
// GPU, with the time of its steps (direction field, stroke generation, stroke drawing, CPU image
// steps) as counters, and G'MIC's pencil sketch of the same photo timed in the same run for
// comparison (skipped when the gmic program is not installed).
#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/ChalkEffect.h"

#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cstdlib>

namespace
{
constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;

class ProductNames : public SxAppDelegate
{
public:
    ProductNames() { SxAppDelegate::setInstance(this); }
    ~ProductNames() override { SxAppDelegate::setInstance(nullptr); }
    juce::String getAppName() const override { return "Tamsor"; }
};

/** The bee photo enlarged to 12 megapixels (a generated picture when the photos are missing). */
SxImageRgbaBytes* makeTwelveMegapixelPhoto()
{
    const juce::Image image =
        juce::ImageFileFormat::loadFrom(juce::File(TAMSOR_PHOTOS_DIR).getChildFile("animal-bee-2mp.jpg"));
    SxImageRgbaBytes* photo = image.isValid() ? new SxImageRgbaBytes(image) : new SxImageRgbaBytes(640, 480);
    if (!image.isValid())
        for (int y = 0; y < photo->height; ++y)
            for (int x = 0; x < photo->width; ++x)
                photo->setPixel(sxPackColour(255, uint8_t(x * 255 / 640), uint8_t(y * 255 / 480), 128), x, y);
    photo->resize(photoWidth, photoHeight, SxInterpolationMethod::bilinear);
    return photo;
}
} // namespace

static void BM_ChalkDrawing12Megapixels(benchmark::State& state)
{
    ProductNames names;
    SxImageRgbaBytes* photo = makeTwelveMegapixelPhoto();
    ChalkEffect chalk;
    chalk.resetToDefaults();
    chalk.overlayStrength = 0.0f; // the default drawing, without the random finish
    chalk.seed = 30.0f;
    chalk.backgroundStrength = float(state.range(0)) / 100.0f;
    RenderContext context;
    context.inputImage = photo;
    context.baseImage = photo;
    context.renderScale = float(photoWidth) / 1024.0f;
    context.lowMemory = true; // as the application's full-resolution render

    ChalkEffect::StepTimes total;
    for (auto _ : state)
    {
        chalk.markDirty();
        benchmark::DoNotOptimize(chalk.renderIfNeeded(&context));
        total.directionField += chalk.lastStepTimes.directionField;
        total.spriteGeneration += chalk.lastStepTimes.spriteGeneration;
        total.spriteDrawing += chalk.lastStepTimes.spriteDrawing;
        total.cpuSteps += chalk.lastStepTimes.cpuSteps;
    }
    const double n = double(state.iterations());
    state.counters["directionField_ms"] = total.directionField / n;
    state.counters["spriteGeneration_ms"] = total.spriteGeneration / n;
    state.counters["spriteDrawing_ms"] = total.spriteDrawing / n;
    state.counters["cpuSteps_ms"] = total.cpuSteps / n;
    state.counters["sprites"] = chalk.lastStepTimes.spriteCount;
    chalk.releaseCachedImages();
    photo->release();
}
// Argument: the background fill strength in percent (0 is the reset default, 65-100 the random start).
BENCHMARK(BM_ChalkDrawing12Megapixels)->Arg(0)->Arg(70)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

static void BM_GmicPencilSketch12Megapixels(benchmark::State& state)
{
    if (std::system("command -v gmic >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("gmic is not installed (apt-get install gmic)");
        return;
    }
    SxImageRgbaBytes* photo = makeTwelveMegapixelPhoto();
    const juce::File folder = juce::File::createTempFile("gmic");
    folder.createDirectory();
    const juce::File input = folder.getChildFile("photo.jpg"), output = folder.getChildFile("pencil.jpg");
    {
        juce::FileOutputStream stream(input);
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality(0.95f);
        jpeg.writeImageToStream(photo->createJuceImage(), stream);
    }
    photo->release();
    const juce::String command = "gmic " + input.getFullPathName().quoted() + " pencilbw 0.3,60 -o " +
                                 output.getFullPathName().quoted() + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.toRawUTF8()) != 0)
            state.SkipWithError("gmic failed");
    folder.deleteRecursively();
}
BENCHMARK(BM_GmicPencilSketch12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
