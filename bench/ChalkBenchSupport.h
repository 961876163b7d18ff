#pragma once
// The chalk family's benchmarks: a full-resolution drawing of a large photo timed step by step.
#include "EffectBenchSupport.h"
#include "layers/ChalkEffect.h"

#include <algorithm>

namespace effect_bench
{
/** Renders the layer over the photo at full resolution, as the application saves a picture, once
    per iteration; the steps' mean times (direction field, stroke generation, stroke drawing, CPU
    image steps) and the last stroke count become counters. */
inline void runChalkDrawing(benchmark::State& state, ChalkEffect& layer, SxImageRgbaBytes& photo)
{
    RenderContext context;
    context.inputImage = &photo;
    context.baseImage = &photo;
    context.renderScale = float(std::max(photo.width, photo.height)) / 1024.0f;
    context.lowMemory = true; // as the application's full-resolution render

    ChalkEffect::StepTimes total;
    for (auto _ : state)
    {
        layer.markDirty();
        benchmark::DoNotOptimize(layer.renderIfNeeded(&context));
        total.directionField += layer.lastStepTimes.directionField;
        total.spriteGeneration += layer.lastStepTimes.spriteGeneration;
        total.spriteDrawing += layer.lastStepTimes.spriteDrawing;
        total.cpuSteps += layer.lastStepTimes.cpuSteps;
    }
    const double n = double(state.iterations());
    state.counters["directionField_ms"] = total.directionField / n;
    state.counters["spriteGeneration_ms"] = total.spriteGeneration / n;
    state.counters["spriteDrawing_ms"] = total.spriteDrawing / n;
    state.counters["cpuSteps_ms"] = total.cpuSteps / n;
    state.counters["sprites"] = layer.lastStepTimes.spriteCount;
    layer.releaseCachedImages();
}
} // namespace effect_bench
