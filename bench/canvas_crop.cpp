// Canvas: opening the crop panel on a 12-megapixel photo (the picture reduced for display) and
// painting the crop picture as a drag repaints it.
#include "GuiBenchSupport.h"
#include "ImagingBenchSupport.h"
#include "canvas/CropController.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int panelSide = 512; // in a 768-pixel-high window
} // namespace

static void BM_CropPanelOpen(benchmark::State& state)
{
    gui_bench::ensureFramework();
    const auto& photo = imaging_bench::photo();
    for (auto _ : state)
    {
        CropController panel;
        panel.setPicture(&photo);
        panel.setSize(panelSide, panelSide);
        panel.createControls();
        benchmark::DoNotOptimize(panel.getInsideComponent()->getDisplayImage().getWidth());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)photo.width * photo.height);
}
BENCHMARK(BM_CropPanelOpen)->Unit(benchmark::kMillisecond);

static void BM_CropPictureRepaint(benchmark::State& state)
{
    gui_bench::ensureFramework();
    CropController panel;
    panel.setPicture(&imaging_bench::photo());
    panel.setSize(panelSide, panelSide);
    panel.createControls();
    panel.setCrop(0.2f, 0.2f, 0.8f, 0.8f, 0);
    auto& inside = *panel.getInsideComponent();
    juce::Image screen(juce::Image::ARGB, inside.getWidth(), inside.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(screen);
        inside.paint(g);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)inside.getWidth() * inside.getHeight());
}
BENCHMARK(BM_CropPictureRepaint)->Unit(benchmark::kMillisecond);
