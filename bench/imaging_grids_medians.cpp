// The image library's further filters on a 12-megapixel photo: stack blur, constant-time medians,
// the run-length Gaussian, photocopy, L*a*b* conversion and local equalisation. The argument is
// the thread limit (0: all cores).
#include "bench/ImagingBenchSupport.h"
#include "imaging/SxColourSpaces.h"
#include "imaging/SxLocalEqualize.h"
#include "imaging/SxMedianFilters.h"
#include "imaging/SxPhotocopy.h"
#include "imaging/SxShapedBlurs.h"

#include <benchmark/benchmark.h>

using namespace imaging_bench;

namespace
{

/** A mask of large flat areas, as a selection or a layer mask is. */
const SxImageAlphaByte& flatMask()
{
    // Built on the first call and kept, so the nested fill loop runs once per process.
    static const SxImageAlphaByte mask = []
    {
        SxImageAlphaByte m(kWidth, kHeight);
        // Tiles of 500 x 400 pixels, white where tile column plus tile row divides by 3, which
        // gives diagonal bands. At (1200, 500) the sum is 2 + 1 = 3, so 255; at (0, 500) it is 0 +
        // 1 = 1, so 0.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                m.data[size_t(y) * kWidth + x] = ((x / 500 + y / 400) % 3 == 0) ? 255 : 0;
        return m;
    }();
    return mask;
}

void StackBlurRgba(benchmark::State& state, float radius)
{
    SxImageRgbaBytes out(kWidth, kHeight);
    run(state, [&] { stackBlurRgba(photo(), out, radius); });
}

void MedianFilterAlpha(benchmark::State& state, int radius)
{
    SxImageAlphaByte out(kWidth, kHeight);
    run(state, [&] { medianFilterAlpha(photoMask(), out, radius); });
}

void MedianFilterColor(benchmark::State& state, int radius)
{
    SxImageRgbaBytes out(kWidth, kHeight);
    run(state, [&] { medianFilterColor(photo(), out, radius); });
}

// Takes the mask as a function pointer, so that registering the benchmark builds no picture; the
// image is made when the function is first called. The same blur can then be timed on long equal
// runs and on photo detail.
void GaussianBlurAlphaRuns(benchmark::State& state, const SxImageAlphaByte& (*mask)())
{
    SxImageAlphaByte work(kWidth, kHeight);
    run(state,
        [&]
        {
            // The blur overwrites its input, so every round restores the mask first. Without this,
            // later rounds would blur an ever smoother image, whose run lengths differ from the
            // first one.
            work.copyFrom(mask());
            gaussianBlurAlphaRuns(work, 8.0);
        });
}

void PhotocopyFilterRgba(benchmark::State& state)
{
    SxImageRgbaBytes out(kWidth, kHeight);
    run(state, [&] { photocopyFilterRgba(photo(), out, 8.0f, 0.7f, 0.5f); });
}

void RgbaImageToLabFloat(benchmark::State& state)
{
    // A float image, as the conversion does not write back into bytes.
    SxImageRgbaFloat out(kWidth, kHeight);
    run(state, [&] { rgbaImageToLabFloat(photo(), out); });
}

void LocalEqualizeRgbaPreset(benchmark::State& state)
{
    SxImageRgbaBytes work(kWidth, kHeight);
    run(state,
        [&]
        {
            // Equalisation is in place too; the fresh copy keeps its input the same if the
            // iteration count is raised.
            work.copyFrom(photo());
            localEqualizeRgbaPreset(work);
        });
}
} // namespace

BENCHMARK_CAPTURE(StackBlurRgba, radius10, 10.0f)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StackBlurRgba, radius50, 50.0f)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Radius 5 against radius 50 shows whether the time of the median really stays level while the
// window grows tenfold.
BENCHMARK_CAPTURE(MedianFilterAlpha, radius5, 5)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MedianFilterAlpha, radius50, 50)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MedianFilterColor, radius10, 10)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The first flatMask is only the label in the benchmark's name; the second is the function passed
// as the mask argument.
BENCHMARK_CAPTURE(GaussianBlurAlphaRuns, flatMask, flatMask)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GaussianBlurAlphaRuns, photoMask, photoMask)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PhotocopyFilterRgba)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RgbaImageToLabFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Iterations(1) fixes the count instead of letting the library repeat until the time settles, so
// the result is a single sample.
BENCHMARK(LocalEqualizeRgbaPreset)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
