// Canvas: a speech bubble fitting its text (the font stepped down until the text fits) and the
// fun-item tool painting its overlay over forty items.
#include "canvas/SxBubbleItem.h"
#include "canvas/SxFunStuffPlacementTool.h"
#include "foundation/SxCatalogues.h"
#include "foundation/SxImageRgbaBytes.h"

#include <benchmark/benchmark.h>

namespace
{
/** The framework's message manager and desktop, made once. Never shut down: at exit the
    framework's own statics may already be gone. */
void ensureFramework()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(framework);
}

struct Owner : SxFunStuffPlacementToolCallback
{
    SxFunItemList& getItems(SxFunStuffPlacementTool*) override { return items; }
    SxFunItemList items;
};
} // namespace

static void BM_BubbleFitText(benchmark::State& state)
{
    ensureFramework();
    SxBubbleItem bubble;
    bubble.mImage = getPlacedItemCatalogue().loadImage("bubble_speech");
    bubble.mTextArea = {130.0f, 70.0f, 470.0f, 290.0f};
    bubble.mFontIndex = 0;
    bubble.mText = juce::String::repeatedString("Fresh lemons today! ", (int)state.range(0));
    for (auto _ : state)
    {
        bubble.renderText();
        benchmark::DoNotOptimize(bubble.mTextImage);
    }
}
BENCHMARK(BM_BubbleFitText)->Arg(1)->Arg(8)->Arg(60)->Unit(benchmark::kMillisecond);

static void BM_FunToolPaintOverlay(benchmark::State& state)
{
    ensureFramework();
    auto* picture = new SxImageRgbaBytes(1600, 1200);
    GenericAppDocument view;
    view.setSize(1600, 1200);
    view.setDisplayImage(picture);
    view.zoom = 1.0f;
    SxFunStuffPlacementTool tool("funTool", {}, {}, {});
    Owner owner;
    tool.provider = &owner;
    tool.document = &view;
    for (int i = 0; i < 40; ++i)
    {
        auto* item = owner.items.add(new SxFunItem());
        item->centreX = 100.0f + (float)(i % 8) * 180.0f;
        item->centreY = 120.0f + (float)(i / 8) * 220.0f;
        item->width = item->height = 150.0f;
        item->orientation = 0.1 * i;
        item->mShowLockButton = item->mShowCloneButton = item->mShowResetButton = true;
        item->isSelected = i == 39;
    }
    juce::Image canvas(juce::Image::ARGB, 1600, 1200, true);
    for (auto _ : state)
    {
        juce::Graphics g(canvas);
        tool.paintOverlay(g, 0, 0, 1599, 1199);
    }
    view.setDisplayImage(nullptr);
    picture->release();
}
BENCHMARK(BM_FunToolPaintOverlay)->Unit(benchmark::kMillisecond);
