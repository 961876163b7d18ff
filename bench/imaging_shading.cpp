// CPU relief lighting of the image library on a 12-megapixel picture: illumination with a bump
// texture, cast shadows, marched self-shadows and the paper shadows.
#include "foundation/SxNumCpusOverride.h"
#include "imaging/SxShading.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Rolling hills a few hundred pixels across, with a higher ridge: every slope direction.
const SxFloatGrid& relief()
{
    static const SxFloatGrid grid = []
    {
        SxFloatGrid g(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                g.getLinePointer(y)[x] =
                    std::max(0.0f, std::sin(float(x) * 0.011f) * std::cos(float(y) * 0.009f)) * 3.0f +
                    std::max(0.0f, 1.0f - std::fabs(float(x - y)) / 150.0f) * 5.0f;
        return g;
    }();
    return grid;
}

const SxImageAlphaByte& grain()
{
    static const SxImageAlphaByte texture = []
    {
        SxImageAlphaByte t(256, 256);
        std::minstd_rand rng(3);
        for (int i = 0; i < 256 * 256; ++i)
            t.data[i] = uint8_t(rng() & 255u);
        return t;
    }();
    return texture;
}

const SxImageRgbaBytes& picture()
{
    static const SxImageRgbaBytes image = []
    {
        SxImageRgbaBytes im(kWidth, kHeight);
        im.fill(sxPackColour(255, 200, 160, 120));
        return im;
    }();
    return image;
}

// Runs the operation on a fresh copy of the picture each round (the copy is not timed).
template <typename Operation> void onPicture(benchmark::State& state, Operation operation)
{
    SxImageRgbaBytes work(kWidth, kHeight);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy(work.data, picture().data, size_t(kWidth) * kHeight * 4);
        state.ResumeTiming();
        operation(work);
        benchmark::DoNotOptimize(work.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

SxShading oneLight()
{
    SxShading shading;
    shading.lights[0]->shadowRadius = 6.0f;
    return shading;
}
} // namespace

// The argument is the processor count the bands follow: 1 (one band) or 4 (four bands).
static void BM_ShadingIlluminateWithBump(benchmark::State& state)
{
    const SxNumCpusOverride processors(int(state.range(0)));
    relief();
    SxShading shading = oneLight();
    SxMaterial material;
    material.bumpImage = &grain();
    material.tileBump = true;
    material.prepare(&relief(), false);
    shading.updateLightVectors(picture(), material, true);
    onPicture(state, [&](SxImageRgbaBytes& image)
              { shading.illuminate(image, image, nullptr, relief(), material, 1.0f, nullptr); });
}
BENCHMARK(BM_ShadingIlluminateWithBump)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ShadingCastShadowsOneLight(benchmark::State& state)
{
    relief();
    const SxShading shading = oneLight();
    onPicture(state,
              [&](SxImageRgbaBytes& image) { shading.castShadowsFromAlpha(image, relief(), nullptr, 1.0f, 1.0f); });
}
BENCHMARK(BM_ShadingCastShadowsOneLight)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ShadingMarchShadows(benchmark::State& state)
{
    relief();
    const SxShading shading = oneLight();
    onPicture(state, [&](SxImageRgbaBytes& image) { shading.marchShadows(image, nullptr, relief(), 1.0f); });
}
BENCHMARK(BM_ShadingMarchShadows)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ShadingShadowPaper(benchmark::State& state)
{
    relief();
    const SxShading shading = oneLight();
    onPicture(state, [&](SxImageRgbaBytes& image) { shading.shadowPaper(image, nullptr, relief(), relief(), 1.0f); });
}
BENCHMARK(BM_ShadingShadowPaper)->Unit(benchmark::kMillisecond)->UseRealTime();
