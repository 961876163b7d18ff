// Layers: every medium's full-size drawing on the paper, as the program saves it: image layer,
// paper and the medium at its reset settings, rendered as the full-resolution save renders (low
// memory). The photo is the file named by TAMSOR_BENCH_PHOTO when set (bench/end-to-end.sh passes
// the photo it gives G'MIC and the program), else the bee photo enlarged to 4272 x 2848.
#include "EffectBenchSupport.h"
#include "foundation/SxImageFormats.h"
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
    6 Crayon, 7 Fill Brush. */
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
} // namespace

static void BM_MediumOnPaperDrawing(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = loadBenchPhoto();
    effect_bench::PaperStack stack(photo, true);
    LayerManager& manager = stack.manager;
    Layer* medium = makeMedium(int(state.range(0)));
    manager.appendLayer(medium);
    state.SetLabel(medium->getTypeName().toStdString() + " " + std::to_string(photo->width) + "x" +
                   std::to_string(photo->height));
    for (auto _ : state)
    {
        manager.markAllDirty();
        SxImageRgbaBytes* result = manager.renderStack(nullptr, false, true);
        benchmark::DoNotOptimize(result);
        if (result != nullptr)
            result->release();
    }
    manager.removeAllLayers(true, true);
    photo->release();
}
// Argument: the medium (see makeMedium).
BENCHMARK(BM_MediumOnPaperDrawing)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
