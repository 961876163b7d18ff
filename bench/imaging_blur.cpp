// Blurs and unsharp masks of the CPU image code on a 12-megapixel image, as a full-resolution
// render runs them. The argument is the thread limit (0: all cores).
#include "bench/ImagingBenchSupport.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxUnsharpMask.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace
{
using imaging_bench::kHeight;
using imaging_bench::kWidth;
using imaging_bench::run;

// Built once, on the first call, and shared by the benchmarks below. The fixed seed gives the same
// noise in every process, so timings from separate runs compare like with like.
const SxImageRgbaBytes& photo()
{
    static const SxImageRgbaBytes image = []
    {
        SxImageRgbaBytes im(kWidth, kHeight);
        std::minstd_rand rng(1);
        // One random draw fills the four bytes of a pixel. Indexing by i * 4 relies on rows lying
        // back to back without padding. minstd_rand stays below 2^31 - 1, so the top bit of each
        // word is 0.
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        {
            const uint32_t v = uint32_t(rng());
            std::memcpy(im.data + i * 4, &v, 4);
        }
        return im;
    }();
    return image;
}

const SxImageAlphaByte& mask()
{
    // Converted from photo() once, so that the alpha benchmarks do not repeat the conversion in
    // each iteration.
    static const SxImageAlphaByte m(photo());
    return m;
}

void BoxBlurRgba(benchmark::State& state, float radius)
{
    // Allocated outside the lambda, so that each iteration writes into the same buffer and
    // allocation is not part of the repeated work.
    SxImageRgbaBytes out(kWidth, kHeight);
    run(state, [&] { boxBlurRgba(photo(), out, radius); });
}

void BoxBlurAlpha(benchmark::State& state, float radius)
{
    SxImageAlphaByte out(kWidth, kHeight);
    run(state, [&] { boxBlurAlpha(mask(), out, radius); });
}

void UnsharpMaskRgba(benchmark::State& state, double sigma)
{
    SxImageRgbaBytes out(kWidth, kHeight);
    // The unsharp functions take the destination first, the box blurs above take the source first;
    // both are images of one type here, so swapped arguments would still look plausible.
    run(state, [&] { unsharpMaskRgba(out, photo(), sigma, 0.65); });
}

void UnsharpMaskAlpha(benchmark::State& state, double sigma)
{
    SxImageAlphaByte out(kWidth, kHeight);
    run(state, [&] { unsharpMaskAlpha(out, mask(), sigma, 1.0); });
}
} // namespace

// Each line registers two runs, one thread and all cores. UseRealTime reports elapsed time, since
// the CPU time of the calling thread alone would miss what other threads do.
BENCHMARK_CAPTURE(BoxBlurRgba, radius5, 5.0f)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BoxBlurRgba, radius40, 40.0f)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BoxBlurAlpha, radius5, 5.0f)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BoxBlurAlpha, radius40, 40.0f)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Below sigma 10 the Gaussian is a sampled kernel; from 10 up three box passes.
BENCHMARK_CAPTURE(UnsharpMaskRgba, gaussianKernelSigma0_65, 0.65)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(UnsharpMaskRgba, gaussianKernelSigma5, 5.0)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(UnsharpMaskRgba, threeBoxesSigma40, 40.0)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Sigma 10 sits exactly on the switch described above, so this case takes the three box passes,
// not the sampled kernel.
BENCHMARK_CAPTURE(UnsharpMaskAlpha, sigma10, 10.0)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
