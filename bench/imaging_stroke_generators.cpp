// The automatic stroke generators and mask tracing of the image library on a 1500 x 1125 photo, the
// pencil drivers' working size. The argument is the thread limit (0: all cores); only the filters
// that prepare the masks and the chain search use more than one.
#include "bench/ImagingBenchSupport.h"
#include "imaging/SxContourStrokes.h"
#include "imaging/SxCurveTracing.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxPencilStrokes.h"
#include "imaging/SxPhotocopy.h"
#include "imaging/SxRegions.h"
#include "imaging/SxSegmentChains.h"
#include "imaging/SxSegmentStrokes.h"
#include "tests/imaging/RecordingDabBrush.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
// These sizes are local to this file: 1500 x 1125 is 1,687,500 pixels, the number of items counted
// per iteration below.
constexpr int kWidth = 1500;
constexpr int kHeight = 1125;

const SxImageRgbaBytes& photo()
{
    return imaging_bench::photoOfSize<kWidth, kHeight>();
}

/** Times generate(strokes) on a fresh list, reporting the strokes of the last run. */
template <typename Generate> void run(benchmark::State& state, Generate generate)
{
    // The limit outlives this call, so it is set before the loop and put back to 0 (all cores)
    // after it. Leaving early without the reset would cap whatever runs next.
    setImagingThreadLimit(int(state.range(0)));
    SxStrokeList strokes;
    for (auto _ : state)
    {
        // Clearing in every iteration keeps the input state equal and makes the final size the
        // count of one run; without it the strokes of all iterations would pile up.
        strokes.clear();
        generate(strokes);
    }
    setImagingThreadLimit(0);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    // Read after the loop, so it holds the last iteration's count. A change in this number between
    // two builds means that the timings no longer cover the same work.
    state.counters["strokes"] = double(strokes.size());
}

// Repeats the steps of run() by hand because the result is a curve list, while run() hands out a
// stroke list.
void TraceMaskToCurves(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count; the conversion happens once and stays outside the timed loop.
    static const SxImageAlphaByte mask(photo());
    setImagingThreadLimit(int(state.range(0)));
    SxBezierCurveList curves;
    for (auto _ : state)
    {
        curves.clear();
        traceMaskToCurves(curves, mask, 20, 5, -1, -1);
    }
    setImagingThreadLimit(0);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    state.counters["curves"] = double(curves.size());
}

void JitteredContourStrokes(benchmark::State& state)
{
    run(state, [](SxStrokeList& s) { generateJitteredContourStrokes(photo(), s, 0, 0, 0, 0, 2.0f, 0.5f, 10.0f); });
}

void DualContourStrokes(benchmark::State& state)
{
    run(state, [](SxStrokeList& s) { generateDualContourStrokes(photo(), s, 10.0f, 0, 2.0f, 0.5f, 10.0f); });
}

void MaskContourStrokes(benchmark::State& state)
{
    static const SxImageAlphaByte mask(photo());
    // The lambda captures nothing: mask has static storage and can be named directly. Making it an
    // ordinary local would require a capture.
    run(state, [](SxStrokeList& s) { generateMaskContourStrokes(photo(), mask, s, 0.0f, 0.0f, 0.0f); });
}

void BandContourStrokes(benchmark::State& state)
{
    static const SxImageAlphaByte mask(photo());
    run(state, [](SxStrokeList& s) { generateBandContourStrokes(photo(), mask, 60, 140, s); });
}

void ChainedSegmentStrokes(benchmark::State& state)
{
    // Made before run() and captured by reference, so one brush serves all iterations and its
    // construction is not timed.
    imagingtest::RecordingDabBrush brush;
    run(state, [&](SxStrokeList& s) { generateChainedSegmentStrokes(photo(), s, 100, 1, 10.0f, brush, 5.0f, 50.0f); });
}

void EdgeSegmentStrokes(benchmark::State& state)
{
    imagingtest::RecordingDabBrush brush;
    run(state,
        [&](SxStrokeList& s) { generateEdgeSegmentStrokes(photo(), s, 100, 1, 10.0f, brush, 5.0f, 25.0f, 0.5f); });
}

void ChainSegmentsIntoStrokes(benchmark::State& state)
{
    // The segments of the photo's inverted photocopy, found once: only the chaining is timed.
    static const std::vector<SxSegment> segments = []
    {
        SxImageAlphaByte mask(photo().width, photo().height);
        photocopyFilterMasked(photo(), mask, 10.0f, 1.0f, 0.3625f);
        // The search follows the set pixels of a mask, and the photocopy draws its lines dark, so
        // the mask is inverted before the segments are looked for.
        mask.invert();
        std::vector<SxSegment> found;
        findStraightSegments(mask, found, 5.0f, 50.0f, 4.0f, 1.0f);
        return found;
    }();
    // The photo is still passed along with the ready segments. The segment count reported next to
    // the stroke count shows how many pieces went into the chains.
    run(state, [](SxStrokeList& s) { chainSegmentsIntoStrokes(photo(), segments, 100, 1, 3.0f, s); });
    state.counters["segments"] = double(segments.size());
}

void PencilStrokes(benchmark::State& state)
{
    imagingtest::RecordingDabBrush brush;
    // The second benchmark argument picks the style; the first is the thread limit, which run()
    // reads itself. Registering this benchmark with a single argument would leave range(1) without
    // a value.
    const int style = int(state.range(1));
    run(state,
        [&](SxStrokeList& s)
        {
            generatePencilStrokes(photo(), nullptr, style, 20000, 0, 20.0f, 0.5f, 3.0f, 0.0f, brush, s, 360.0f, 0, 1,
                                  {255, 255, 255, 255});
        });
}
} // namespace

// Only the all-cores case is registered here, while generators with both Arg(1) and Arg(0) can be
// compared for how they gain from threads.
BENCHMARK(TraceMaskToCurves)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JitteredContourStrokes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DualContourStrokes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MaskContourStrokes)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BandContourStrokes)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ChainedSegmentStrokes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EdgeSegmentStrokes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ChainSegmentsIntoStrokes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The product of {0} and {0, 1, 7, 9} gives four runs, (0, 0), (0, 1), (0, 7) and (0, 9): all
// cores each time, one run per style.
BENCHMARK(PencilStrokes)->ArgsProduct({{0}, {0, 1, 7, 9}})->Unit(benchmark::kMillisecond)->UseRealTime();
