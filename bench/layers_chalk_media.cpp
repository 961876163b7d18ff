// Layers: the chalk family's further media (Charcoal, Pencil, Colored Pencil, Crayon, Fill Brush)
// drawing a 4000 x 3000 photo at full resolution on the software GPU, with the time of their
// steps (direction field, stroke generation, stroke drawing, CPU image steps) as counters.
#include "ChalkBenchSupport.h"
#include "layers/ChalkSmudgeEffect.h"
#include "layers/CharcoalEffect.h"
#include "layers/ColoredPencilEffect.h"
#include "layers/CrayonEffect.h"
#include "layers/GraphitePencilEffect.h"

#include <memory>

namespace
{
constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;

std::unique_ptr<ChalkEffect> makeMedium(int index)
{
    switch (index)
    {
    case 0:
        return std::make_unique<CharcoalEffect>();
    case 1:
        return std::make_unique<GraphitePencilEffect>();
    case 2:
        return std::make_unique<ColoredPencilEffect>();
    case 3:
        return std::make_unique<CrayonEffect>();
    default:
        return std::make_unique<ChalkSmudgeEffect>();
    }
}
} // namespace

static void BM_ChalkMediumDrawing12Megapixels(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = effect_bench::makeLargePhoto(photoWidth, photoHeight);
    std::unique_ptr<ChalkEffect> medium = makeMedium(int(state.range(0)));
    state.SetLabel(medium->getTypeName().toStdString());
    medium->overlayStrength = 0.0f; // the reset drawing, without the random finish
    medium->seed = 30.0f;
    medium->backgroundStrength = 0.7f;
    effect_bench::runChalkDrawing(state, *medium, *photo);
    photo->release();
}
// Argument: the medium (0 Charcoal, 1 Pencil, 2 Colored Pencil, 3 Crayon, 4 Fill Brush).
BENCHMARK(BM_ChalkMediumDrawing12Megapixels)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
