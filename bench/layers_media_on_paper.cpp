// Layers: every medium's full-size drawing on the paper, as the program saves it: image layer,
// paper and the medium at its reset settings, rendered as the full-resolution save renders (low
// memory). The photo is the file named by TAMSOR_BENCH_PHOTO when set (bench/end-to-end.sh passes
// the photo it gives G'MIC and the program), else the bee photo enlarged to 4272 x 2848.
// TAMSOR_BENCH_PAPER picks the paper style (0 to 4, as the paper's style control; 0 when unset).
// When TAMSOR_BENCH_OUT names a folder, each drawing is written there as medium<N>.png (N as in
// makeMedium) beside the photo it was drawn from, photo.png, so that it can be looked at and
// measured at full size (scripts/look-sheets.sh).
#include "EffectBenchSupport.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxPngBandWriter.h"
#include "layers/ChalkEffect.h"
#include "layers/ChalkSmudgeEffect.h"
#include "layers/CharcoalEffect.h"
#include "layers/ColoredPencilEffect.h"
#include "layers/ConteEffect.h"
#include "layers/CrayonEffect.h"
#include "layers/GraphitePencilEffect.h"
#include "layers/PastelEffect.h"

namespace
{
/** The medium of the argument: 0 Pastel, 1 Chalk, 2 Charcoal, 3 Conte, 4 Colored Pencil, 5 Pencil,
    6 Crayon, 7 Fill Brush, 8 the default drawing: the pastel with the artistic finish that a new
    document often starts with (the first overlay at middle strength). */
Layer* makeMedium(int index)
{
    using effect_bench::resetBenchMedium;
    switch (index)
    {
    case 0:
        return resetBenchMedium(new PastelEffect());
    case 1:
        return resetBenchMedium(new ChalkEffect());
    case 2:
        return resetBenchMedium(new CharcoalEffect());
    case 3:
        return resetBenchMedium(new ConteEffect());
    case 4:
        return resetBenchMedium(new ColoredPencilEffect());
    case 5:
        return resetBenchMedium(new GraphitePencilEffect());
    case 6:
        return resetBenchMedium(new CrayonEffect());
    case 8:
    {
        PastelEffect* pastel = resetBenchMedium(new PastelEffect());
        pastel->overlayTextureFileName = "Artistic_01";
        pastel->overlayStrength = 0.35f;
        return pastel;
    }
    default:
        return resetBenchMedium(new ChalkSmudgeEffect());
    }
}

/** The photo the drawings start from; the caller holds its reference. */
SxImageRgbaBytes* loadBenchPhoto()
{
    if (const char* path = std::getenv("TAMSOR_BENCH_PHOTO"); path != nullptr && *path != 0)
    {
        const juce::Image image = SxImageFormatList::loadFrom(juce::File(path));
        if (image.isValid())
            return new SxImageRgbaBytes(image);
    }
    return effect_bench::makeLargePhoto(4272, 2848);
}

int benchPaperStyle()
{
    const char* style = std::getenv("TAMSOR_BENCH_PAPER");
    return style != nullptr && *style != 0 ? juce::jlimit(0, 4, std::atoi(style)) : 0;
}

/** Writes the picture as an RGB PNG into TAMSOR_BENCH_OUT when it is set. */
void writeForLooking(const SxImageRgbaBytes& picture, const std::string& name)
{
    const char* folder = std::getenv("TAMSOR_BENCH_OUT");
    if (folder == nullptr || *folder == 0)
        return;
    juce::File file = juce::File(folder).getChildFile(name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    const juce::Image image = picture.createJuceImage();
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    SxPngPicture png;
    png.width = image.getWidth();
    png.height = image.getHeight();
    png.hasAlpha = image.getFormat() == juce::Image::ARGB;
    png.pixels = pixels.data;
    png.stride = size_t(pixels.lineStride);
    juce::FileOutputStream stream(file);
    if (!stream.openedOk() || !sxWritePngInBands(png, stream, 0))
        std::fprintf(stderr, "layers_media_on_paper: could not write %s\n", file.getFullPathName().toRawUTF8());
}
} // namespace

static void BM_MediumOnPaperDrawing(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = loadBenchPhoto();
    effect_bench::PaperStack stack(photo, true);
    LayerManager& manager = stack.manager;
    const int paperStyle = benchPaperStyle();
    if (auto* paper = dynamic_cast<CanvasEffectV2*>(manager.getLayers()[1]); paper != nullptr && paperStyle != 0)
    {
        paper->canvasStyle = paperStyle;
        paper->publishCanvasSettings();
    }
    if (const char* folder = std::getenv("TAMSOR_BENCH_OUT");
        folder != nullptr && *folder != 0 && !juce::File(folder).getChildFile("photo.png").exists())
        writeForLooking(*photo, "photo.png");
    Layer* medium = makeMedium(int(state.range(0)));
    manager.appendLayer(medium);
    const int index = int(state.range(0));
    state.SetLabel(medium->getTypeName().toStdString() + " " + std::to_string(photo->width) + "x" +
                   std::to_string(photo->height) + " paper " + std::to_string(paperStyle));
    for (auto _ : state)
    {
        manager.markAllDirty();
        SxImageRgbaBytes* result = manager.renderStack(nullptr, false, true);
        benchmark::DoNotOptimize(result);
        if (result != nullptr)
        {
            state.PauseTiming();
            writeForLooking(*result, "medium" + std::to_string(index) + ".png");
            state.ResumeTiming();
            result->release();
        }
    }
    manager.removeAllLayers(true, true);
    photo->release();
}
// Argument: the medium (see makeMedium).
BENCHMARK(BM_MediumOnPaperDrawing)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
