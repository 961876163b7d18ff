// The framework's conversions of valid UTF-8 into strings, which every listing, path and setting
// goes through. The product's framework checks the bytes it takes (cmake/juce-core-utf8.patch);
// this file is also built against the unpatched framework (framework_text_unpatched_bench) so the
// cost of the check shows beside the plain copy: run both with the same filter.
#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <array>
#include <string>

namespace
{
/** 4 MB of valid UTF-8 (argument 0: all ASCII; 1: prose with accents, CJK and emoji), or a file
    name's worth of it (argument 2: ASCII, 3: mixed). */
const std::string& validText(int64_t kind)
{
    static const auto texts = []
    {
        const std::string pieces[2] = {"Charcoal study of a harbour at dusk, 1998 - folder 12/photos/",
                                       "Fusain \xc3\xa0 la main, fa\xc3\xa7on ancienne \xe6\x9c\xa8\xe7\x82\xad "
                                       "\xf0\x9f\x96\x8c /photos/"};
        std::array<std::string, 4> made;
        for (size_t i = 0; i < 2; ++i)
        {
            while (made[i].size() + pieces[i].size() <= (4u << 20))
                made[i] += pieces[i];
            made[i + 2] = pieces[i];
        }
        return made;
    }();
    return texts[(size_t)kind];
}

void setBytes(benchmark::State& state, const std::string& text)
{
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_FrameworkText_FromUtf8Sized(benchmark::State& state)
{
    const auto& text = validText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::String::fromUTF8(text.data(), (int)text.size()));
    setBytes(state, text);
}
BENCHMARK(BM_FrameworkText_FromUtf8Sized)->DenseRange(0, 3);

void BM_FrameworkText_FromCharPointer(benchmark::State& state)
{
    const auto& text = validText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::String(juce::CharPointer_UTF8(text.c_str())));
    setBytes(state, text);
}
BENCHMARK(BM_FrameworkText_FromCharPointer)->DenseRange(0, 3);

void BM_FrameworkText_FromStdString(benchmark::State& state)
{
    const auto& text = validText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::String(text));
    setBytes(state, text);
}
BENCHMARK(BM_FrameworkText_FromStdString)->DenseRange(0, 3);

void BM_FrameworkText_AppendCharPointer(benchmark::State& state)
{
    const auto& text = validText(state.range(0));
    for (auto _ : state)
    {
        juce::String appended("folder/");
        appended += text.c_str();
        benchmark::DoNotOptimize(appended);
    }
    setBytes(state, text);
}
BENCHMARK(BM_FrameworkText_AppendCharPointer)->DenseRange(0, 3);

void BM_FrameworkText_AppendString(benchmark::State& state)
{
    const juce::String text(juce::CharPointer_UTF8(validText(state.range(0)).c_str()));
    for (auto _ : state)
    {
        juce::String appended("folder/");
        appended += text;
        benchmark::DoNotOptimize(appended);
    }
    setBytes(state, validText(state.range(0)));
}
BENCHMARK(BM_FrameworkText_AppendString)->DenseRange(0, 3);

void BM_FrameworkText_FromInt(benchmark::State& state)
{
    int number = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::String(number++ * 7919));
}
BENCHMARK(BM_FrameworkText_FromInt);
} // namespace
