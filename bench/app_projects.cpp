// Project files with a 4000 x 3000 photo: writing (the photo compressed into the pair stream and
// the file renamed into place, as the activity window's worker does it) and reading back
// everything an open needs before the document changes.
#include "app/ProjectFiles.h"
#include "bench/ImagingBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
juce::File benchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tamsor-bench-projects");
        f.createDirectory();
        return f;
    }();
    return folder;
}

SxPropertySet projectSet()
{
    SxPropertySet set;
    set.setInt("LayerCount", 0);
    set.setInt("totalColors", 27);
    writeProjectDocumentProperties(set, imaging_bench::photo(), {300.0f, 300.0f});
    return set;
}

void BM_ProjectWrite(benchmark::State& state)
{
    const auto target = benchFolder().getChildFile("write.hhp");
    for (auto _ : state)
    {
        // The worker builds the set (the photo compressed) and writes it.
        auto set = projectSet();
        benchmark::DoNotOptimize(writeProjectFile(target, set));
    }
    state.counters["MB"] = (double)target.getSize() / 1.0e6;
}
BENCHMARK(BM_ProjectWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectRead(benchmark::State& state)
{
    const auto target = benchFolder().getChildFile("read.hhp");
    writeProjectFile(target, projectSet());
    for (auto _ : state)
    {
        ProjectContents contents;
        benchmark::DoNotOptimize(readProjectFile(target, contents));
    }
}
BENCHMARK(BM_ProjectRead)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
