// Per-render and per-stroke work of the tints, thresholds and dabs on a 12-megapixel picture: the
// chalk and canvas effects' luminance tint, the chalk effect's textured alpha, the conte effect's
// band threshold, and brush dabs along a stroke. The argument is the thread limit (0: all cores).
#include "imaging/SxDab.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxTint.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const SxImageRgbaBytes& photo()
{
    static const SxImageRgbaBytes image = []
    {
        SxImageRgbaBytes im(kWidth, kHeight);
        std::minstd_rand rng(3);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        {
            const uint32_t v = uint32_t(rng());
            std::memcpy(im.data + i * 4, &v, 4);
        }
        return im;
    }();
    return image;
}

void TintByLuminance(benchmark::State& state)
{
    setImagingThreadLimit(int(state.range(0)));
    SxImageRgbaBytes image(photo());
    for (auto _ : state)
        tintByLuminance(image, sxPackColour(255, 200, 140, 60), 0.5f);
    setImagingThreadLimit(0);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void TiledTextureAlpha(benchmark::State& state)
{
    setImagingThreadLimit(int(state.range(0)));
    SxImageAlphaByte texture(512, 512);
    std::minstd_rand rng(5);
    for (int i = 0; i < 512 * 512; ++i)
        texture.data[i] = uint8_t(rng());
    SxImageRgbaBytes out(kWidth, kHeight);
    for (auto _ : state)
        applyTiledTextureToAlpha(photo(), out, texture, 1.5f, 0.7f);
    setImagingThreadLimit(0);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void ThresholdBand(benchmark::State& state)
{
    setImagingThreadLimit(int(state.range(0)));
    SxImageAlphaByte mask(photo());
    for (auto _ : state)
        thresholdBand(mask, 80, 170, 255);
    setImagingThreadLimit(0);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

/** One brush stroke of 1000 dabs of the given size across a full-size mask. */
void StampDabPaint(benchmark::State& state)
{
    const float size = float(state.range(0));
    SxImageAlphaByte* dab = createRoundDab(size, 1.0f, 1.0f, nullptr);
    SxImageAlphaByte mask(kWidth, kHeight);
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            stampDabPaint(mask, nullptr, 100.0f + float(i) * 3.7f, 1500.0f + 400.0f * std::sin(float(i) * 0.01f), 40,
                          *dab);
    dab->release();
    state.SetItemsProcessed(state.iterations() * 1000);
}
} // namespace

BENCHMARK(TintByLuminance)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiledTextureAlpha)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThresholdBand)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StampDabPaint)->ArgName("size")->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);
