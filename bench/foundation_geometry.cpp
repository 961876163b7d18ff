// Laying placed masks through a transform and filling polygons, at photo size.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxRasterise.h"
#include "foundation/SxTransform.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Times two ways of writing a 4000 x 3000 mask: laying a smaller mask through a transform, and
// filling a polygon. Both inputs come from formulas, so every run works on the same data. Each
// benchmark allocates its target once before the loop and writes it again in every iteration. The
// rates count target pixels.
constexpr int benchWidth = 4000;
constexpr int benchHeight = 3000;

const SxImageAlphaByte& signatureMask()
{
    static SxImageAlphaByte mask = []
    {
        SxImageAlphaByte m(1600, 600);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                m.data[size_t(y) * size_t(m.width) + size_t(x)] = uint8_t((x * 7) ^ (y * 3));
        return m;
    }();
    return mask;
}

// A turned placement covering most of a 12-megapixel canvas, as the layers lay their edge masks.
void BM_DrawAlphaImageThroughTransform(benchmark::State& state)
{
    SxImageAlphaByte target(benchWidth, benchHeight);
    SxTransform t(2000, 1500, 0.2, 3400, 2400);
    const bool bilinear = state.range(0) != 0;
    for (auto _ : state)
    {
        t.drawAlphaImage(target, signatureMask(), nullptr, false, bilinear, 1.0f);
        benchmark::DoNotOptimize(target.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * benchWidth * benchHeight);
}
BENCHMARK(BM_DrawAlphaImageThroughTransform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillPolygonIntoMask(benchmark::State& state)
{
    SxImageAlphaByte mask(benchWidth, benchHeight);
    SxPointVector outline;
    for (int i = 0; i < 400; ++i)
    {
        // Runs nine waves round a circle centred on (2000, 1500); the radius stays within 1150 to
        // 1450, so the outline fits the mask. For i = 100, a is a quarter turn, sin(9a) is 1, r is
        // 1450 and the point is (2000, 2950).
        const double a = i * 2 * M_PI / 400;
        const double r = 1300 + 150 * std::sin(a * 9);
        outline.push_back({float(2000 + r * std::cos(a)), float(1500 + r * std::sin(a))});
    }
    for (auto _ : state)
    {
        // The fill gets its own copy, so every iteration starts from the same outline even if the
        // call changes its argument.
        SxPointVector polygon = outline;
        fillPolygonIntoMask(polygon, mask, 255);
        benchmark::DoNotOptimize(mask.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * benchWidth * benchHeight);
}
BENCHMARK(BM_FillPolygonIntoMask)->Unit(benchmark::kMillisecond);
} // namespace
