// Canvas: opening the crop panel on a 12-megapixel photo (the picture reduced for display) and
// painting the crop picture as a drag repaints it.
#include "canvas/CropController.h"
#include "foundation/SxImageRgbaBytes.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int photoW = 4000, photoH = 3000; // 12 megapixels
constexpr int panelSide = 512;              // a 768-pixel-high window

void ensureFramework()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(framework);
}

SxImageRgbaBytes* makePhoto()
{
    auto* photo = new SxImageRgbaBytes(photoW, photoH);
    for (int y = 0; y < photoH; ++y)
    {
        uint8_t* row = photo->getLinePointer(y);
        for (int x = 0; x < photoW; ++x, row += 4)
        {
            row[0] = 255;
            row[1] = (uint8_t)x;
            row[2] = (uint8_t)y;
            row[3] = (uint8_t)(x ^ y);
        }
    }
    return photo;
}
} // namespace

static void BM_CropPanelOpen(benchmark::State& state)
{
    ensureFramework();
    SxImageRgbaBytes* photo = makePhoto();
    for (auto _ : state)
    {
        CropController panel;
        panel.setPicture(photo);
        panel.setSize(panelSide, panelSide);
        panel.createControls();
        benchmark::DoNotOptimize(panel.getInsideComponent()->getDisplayImage().getWidth());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)photoW * photoH);
    photo->release();
}
BENCHMARK(BM_CropPanelOpen)->Unit(benchmark::kMillisecond);

static void BM_CropPictureRepaint(benchmark::State& state)
{
    ensureFramework();
    SxImageRgbaBytes* photo = makePhoto();
    CropController panel;
    panel.setPicture(photo);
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
    photo->release();
}
BENCHMARK(BM_CropPictureRepaint)->Unit(benchmark::kMillisecond);
