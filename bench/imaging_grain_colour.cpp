// Grain, colour replacement, the weighted mask and the clamped colour median of the image library
// on a 12-megapixel photo. The argument is the thread limit (0: all cores; the two-thread filters
// split their bands regardless).
#include "bench/ImagingBenchSupport.h"
#include "imaging/SxColourReplacement.h"
#include "imaging/SxGrain.h"
#include "imaging/SxMedianFilters.h"
#include "imaging/SxWeightedMask.h"

#include <benchmark/benchmark.h>

namespace
{
using imaging_bench::kHeight;
using imaging_bench::kWidth;
using imaging_bench::run;

void GenerateGrainThreaded(benchmark::State& state)
{
    // The mask is only an output here: no source picture is copied in, unlike in the two
    // benchmarks that follow.
    SxImageAlphaByte mask(kWidth, kHeight);
    run(state, [&] { generateGrainThreaded(mask, 30.0f, 1.0f, 7); });
}

void ReplaceColorsThreaded(benchmark::State& state)
{
    SxPalette palette;
    // Sixteen distinct opaque colours with no channel wrapping by accident: the first value climbs
    // 0 to 255, the second falls 255 to 60, and the third is scattered by the modulo. For i = 15
    // this gives 255, 60 and 1065 % 256 = 41.
    for (int i = 0; i < 16; ++i)
        palette.push_back(sxPackColour(255, uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t((i * 71) % 256)));
    SxImageRgbaBytes work(kWidth, kHeight);
    run(state,
        [&]
        {
            // The replacement works in place, so each iteration must start from the photo again;
            // otherwise later rounds would see a picture already reduced to the palette. The copy
            // is part of the measured operation.
            work.copyFrom(imaging_bench::photo());
            replaceColorsThreaded(work, palette, false);
        });
}

void WeightedMaskThreaded(benchmark::State& state)
{
    SxImageAlphaByte brush(9, 9);
    // A hard-edged disc of radius 4 around (4, 4). The pixel (0, 4) has squared distance 16 and is
    // set; (1, 1) has 9 + 9 = 18 and stays 0.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            brush.data[y * 9 + x] = (x - 4) * (x - 4) + (y - 4) * (y - 4) <= 16 ? 255 : 0;
    SxImageRgbaBytes work(kWidth, kHeight);
    run(state,
        [&]
        {
            work.copyFrom(imaging_bench::photo());
            weightedMaskThreaded(work, brush, 9.0f);
        });
}

void MedianFilterRgbClamped(benchmark::State& state)
{
    SxImageRgbaBytes out(kWidth, kHeight);
    // Source and result are separate images, so the shared photo stays unchanged and no copy is
    // needed.
    run(state, [&] { medianFilterRgbClamped(imaging_bench::photo(), out, 5.0f); });
}
} // namespace

BENCHMARK(GenerateGrainThreaded)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReplaceColorsThreaded)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WeightedMaskThreaded)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MedianFilterRgbClamped)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
