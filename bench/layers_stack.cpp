// The stack render's own cost on a 12-megapixel picture: what a render of a clean stack costs (the
// image layer clears its update mask each time) and taking the result as a copy.
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include "foundation/SxImageRgbaBytes.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int benchWidth = 4000;
constexpr int benchHeight = 3000;

/** Keeps a cleared output of the input's size, as an effect that has drawn nothing. */
class IdleLayer : public Layer
{
public:
    juce::String getClassName() const override { return "IdleLayer"; }
    Layer* createInstance() const override { return new IdleLayer(); }
};

struct Stack
{
    SxImageRgbaBytes picture{benchWidth, benchHeight};
    LayerManager manager;

    explicit Stack(int effects)
    {
        auto* imageLayer = new StaticImageLayer();
        imageLayer->picture = &picture;
        manager.appendLayer(imageLayer);
        for (int i = 0; i < effects; ++i)
            manager.appendLayer(new IdleLayer());
    }
};

void BM_RenderCleanStack(benchmark::State& state)
{
    Stack stack(3);
    stack.manager.renderStack(nullptr, false, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(stack.manager.renderStack(nullptr, false, false));
}
BENCHMARK(BM_RenderCleanStack)->Unit(benchmark::kMillisecond);

void BM_RenderCleanStackSmallRegion(benchmark::State& state)
{
    Stack stack(3);
    stack.manager.renderStack(nullptr, false, false);
    const SxRect region(100, 100, 355, 355);
    for (auto _ : state)
        benchmark::DoNotOptimize(stack.manager.renderStack(&region, true, false));
}
BENCHMARK(BM_RenderCleanStackSmallRegion)->Unit(benchmark::kMicrosecond);

void BM_RenderAndTakeTopLayer(benchmark::State& state)
{
    Stack stack(1);
    for (auto _ : state)
        stack.manager.renderStack(nullptr, false, true)->release();
}
BENCHMARK(BM_RenderAndTakeTopLayer)->Unit(benchmark::kMillisecond);
} // namespace
