// Layers: the chalk effect's full-resolution drawings (Fill, Detail and Shade) of a 4000 x 3000
// photo on the software GPU, with the time of its steps (direction field, stroke generation,
// stroke drawing, CPU image steps) as counters, and G'MIC's pencil sketch of the same photo timed in the same run for
// comparison (skipped when the gmic program is not installed).
#include "ChalkBenchSupport.h"

namespace
{
constexpr int photoWidth = 4000;
constexpr int photoHeight = 3000;
} // namespace

static void BM_ChalkDrawing12Megapixels(benchmark::State& state)
{
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = effect_bench::makeLargePhoto(photoWidth, photoHeight);
    ChalkEffect chalk;
    chalk.resetToDefaults();
    chalk.overlayStrength = 0.0f; // the default drawing, without the random finish
    chalk.seed = 30.0f;
    chalk.drawType = int(state.range(0));
    chalk.backgroundStrength = float(state.range(1)) / 100.0f;
    effect_bench::runChalkDrawing(state, chalk, *photo);
    photo->release();
}
// Arguments: the draw type (0 Fill, 1 Detail, 2 Shade) and the background fill strength in percent
// (0 is the reset default, 65-100 the random start).
BENCHMARK(BM_ChalkDrawing12Megapixels)
    ->ArgNames({"drawType", "background"})
    ->Args({0, 0})
    ->Args({0, 70})
    ->Args({1, 0})
    ->Args({1, 70})
    ->Args({2, 0})
    ->Args({2, 70})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

static void BM_GmicPencilSketch12Megapixels(benchmark::State& state)
{
    effect_bench::runGmicPencilSketch(state, photoWidth, photoHeight);
}
BENCHMARK(BM_GmicPencilSketch12Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
