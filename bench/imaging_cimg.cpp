// The CImg filters the application reaches on every render: the pastel effect's bilateral blur of
// a 12-megapixel photo and the signature layer's tensor field (work image of 1001 pixels on the
// longer side).
#include "imaging/SxCImgBridge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

/** A photo-like picture: smooth gradients, a few flat shapes with hard edges, and grain. */
const SxImageRgbaBytes& photo()
{
    static const SxImageRgbaBytes image = []
    {
        SxImageRgbaBytes im(kWidth, kHeight);
        std::minstd_rand rng(7);
        for (int y = 0; y < kHeight; ++y)
        {
            uint8_t* p = im.getLinePointer(y);
            for (int x = 0; x < kWidth; ++x, p += 4)
            {
                int r = 60 + y / 20, g = 120 + y / 30, b = 220 - y / 25;
                if (std::hypot(x - 1200.0f, y - 1500.0f) < 700.0f)
                    r = 220, g = 60, b = 40;
                if (std::hypot(x - 2800.0f, y - 1900.0f) < 500.0f)
                    r = 40, g = 160, b = 60;
                if (x > 1900 && x < 2100)
                    r = 240, g = 230, b = 200;
                const uint32_t n = uint32_t(rng());
                p[0] = 255;
                p[1] = uint8_t(std::clamp(r + int(n % 41) - 20, 0, 255));
                p[2] = uint8_t(std::clamp(g + int((n >> 8) % 41) - 20, 0, 255));
                p[3] = uint8_t(std::clamp(b + int((n >> 16) % 41) - 20, 0, 255));
            }
        }
        return im;
    }();
    return image;
}

void BilateralBlurPastel(benchmark::State& state)
{
    SxImageRgbaBytes image(photo());
    for (auto _ : state)
    {
        state.PauseTiming();
        image.copyFrom(photo());
        state.ResumeTiming();
        bilateralBlurRgba(image, 8.0f, 18.0f, 8.0f, 3);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void DiffusionTensorsSignature(benchmark::State& state)
{
    static const SxImageAlphaByte grey(photo());
    const bool resizeBack = state.range(0) != 0;
    for (auto _ : state)
    {
        SxCImgFloat field = computeDiffusionTensorsFitted(grey, 1.75f, 1.0f, resizeBack, false);
        benchmark::DoNotOptimize(field.data());
    }
    state.SetItemsProcessed(state.iterations() * 1001 * 751);
}
} // namespace

BENCHMARK(BilateralBlurPastel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DiffusionTensorsSignature)
    ->ArgName("resizeBack")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
