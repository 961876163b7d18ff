// Resampling and compositing of photo-sized images: every open and every thumbnail resizes the
// photo, every render composites whole layers.
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxInterpolation.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// Times resizing, compositing and conversion to a framework image, all starting from one 4000 x
// 3000 picture. photo() builds that picture once from a fixed random seed and hands it out as
// const, so operations that change pixels work on copies. The resize takes a fresh copy in each
// iteration, while the compositing keeps adding to a single canvas. The rates count pixels of the
// full-size photo.
constexpr int photoWidth = 4000, photoHeight = 3000;
// Multiplying before dividing keeps the integer arithmetic exact enough: 3000 * 1350 / 4000 is
// 1012.5, cut to 1012, whereas 1350 / 4000 on its own would give 0.
constexpr int fitWidth = 1350, fitHeight = photoHeight * fitWidth / photoWidth;

/** A photo-sized image with smooth gradients and grain, so no method meets a constant image. */
const SxImageRgbaBytes& photo()
{
    static const SxImageRgbaBytes* image = []
    {
        auto* p = new SxImageRgbaBytes(photoWidth, photoHeight);
        std::mt19937 random(42);
        for (int y = 0; y < photoHeight; ++y)
            for (int x = 0; x < photoWidth; ++x)
            {
                // One draw of 0 to 31 is shared by two components. The sums wrap at 256: at x =
                // 3999 the gradient is 249, and a grain of 10 gives 259, stored as 3.
                const auto grain = uint8_t(random() & 31);
                p->setPixel(sxPackColour(255, uint8_t(x / 16 + grain), uint8_t(y / 12 + grain), uint8_t((x + y) / 28)),
                            x, y);
            }
        return p;
    }();
    return *image;
}

void BM_ResizePhotoToFit1350(benchmark::State& state)
{
    const int method = int(state.range(0));
    const SxImageRgbaBytes& source = photo();
    for (auto _ : state)
    {
        // resize changes the image itself, so each iteration needs an untouched copy; pausing
        // keeps the cost of copying 48 MB out of the result.
        state.PauseTiming();
        SxImageRgbaBytes image(source);
        state.ResumeTiming();
        image.resize(fitWidth, fitHeight, method);
        benchmark::DoNotOptimize(image.data);
    }
    // Counts source pixels for every method, so the methods can be compared directly.
    state.SetItemsProcessed(state.iterations() * photoWidth * photoHeight);
}
BENCHMARK(BM_ResizePhotoToFit1350)
    ->ArgName("method")
    ->Arg(SxInterpolationMethod::nearest)
    ->Arg(SxInterpolationMethod::bilinear)
    ->Arg(SxInterpolationMethod::bicubic)
    ->Arg(SxInterpolationMethod::areaAverage)
    ->Arg(SxInterpolationMethod::automatic)
    ->Arg(SxInterpolationMethod::colourBilinear)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CompositePhotoOver(benchmark::State& state)
{
    // A layer of partly transparent strokes over the photo: every pixel takes the blending rule.
    SxImageRgbaBytes layer(photoWidth, photoHeight);
    std::mt19937 random(7);
    for (int y = 0; y < photoHeight; ++y)
        for (int x = 0; x < photoWidth; ++x)
            layer.setPixel(uint32_t(random()) | 1u, x, y);
    // The canvas is not reset between iterations: each one composites the layer over the result of
    // the one before.
    SxImageRgbaBytes canvas(photo());
    for (auto _ : state)
    {
        canvas.compositeOver(layer);
        benchmark::DoNotOptimize(canvas.data);
    }
    state.SetItemsProcessed(state.iterations() * photoWidth * photoHeight);
}
BENCHMARK(BM_CompositePhotoOver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhotoToFrameworkImage(benchmark::State& state)
{
    const SxImageRgbaBytes& source = photo();
    for (auto _ : state)
    {
        juce::Image image = source.createJuceImage();
        benchmark::DoNotOptimize(image.getPixelData());
    }
    state.SetItemsProcessed(state.iterations() * photoWidth * photoHeight);
}
BENCHMARK(BM_PhotoToFrameworkImage)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
