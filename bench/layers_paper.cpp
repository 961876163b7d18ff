// Layers: the paper layer at 12 megapixels: its render (lit paper, painted edge in strokes) and the
// finishing pass that runs after every stack render (the cached paper copied and the drawing laid
// on it through the edge mask), on the software GPU.
#include "foundation/SxAppDelegate.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/CanvasEffectV2.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int pictureWidth = 4000;
constexpr int pictureHeight = 3000;

class ProductNames : public SxAppDelegate
{
public:
    ProductNames() { SxAppDelegate::setInstance(this); }
    ~ProductNames() override { SxAppDelegate::setInstance(nullptr); }
    juce::String getAppName() const override { return "Tamsor"; }
};

/** A drawing: strokes of colour over transparency, as the media effects leave it. */
SxImageRgbaBytes* makeDrawing()
{
    auto* drawing = new SxImageRgbaBytes(pictureWidth, pictureHeight);
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            if (((x / 37) + (y / 23)) % 3 != 0)
                drawing->setPixel(sxPackColour(uint8_t(128 + (x % 128)), 180, uint8_t(y % 256), 60), x, y);
    return drawing;
}

void setUpPaper(CanvasEffectV2& paper, bool withEdge)
{
    paper.canvasStyle = 0;
    paper.canvasDepth = 0.35f;
    paper.canvasScale = 0.75f;
    paper.canvasBlendStrength = 0.5f;
    paper.strokeSizeStrength = 0.5f;
    paper.resetEdgePlacement(pictureWidth, pictureHeight);
    juce::StringArray edges;
    getBundleEntryNames(edges, "Edges", false);
    paper.edgeImageName = withEdge && !edges.isEmpty() ? edges[0] : juce::String("aNone");
}
} // namespace

static void BM_PaperRender12Megapixels(benchmark::State& state)
{
    ProductNames names;
    SxImageRgbaBytes* drawing = makeDrawing();
    CanvasEffectV2 paper;
    setUpPaper(paper, state.range(0) != 0);
    RenderContext context;
    context.inputImage = drawing;
    context.baseImage = drawing;
    context.renderScale = float(pictureWidth) / 1024.0f;
    for (auto _ : state)
    {
        paper.markDirty();
        benchmark::DoNotOptimize(paper.renderIfNeeded(&context));
    }
    paper.releaseCachedImages();
    drawing->release();
}
// Argument: 1 with a painted edge (drawn in charcoal strokes), 0 plain paper.
BENCHMARK(BM_PaperRender12Megapixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

static void BM_PaperFinishingPass12Megapixels(benchmark::State& state)
{
    ProductNames names;
    SxImageRgbaBytes* drawing = makeDrawing();
    CanvasEffectV2 paper;
    setUpPaper(paper, state.range(0) != 0);
    RenderContext context;
    context.inputImage = drawing;
    context.baseImage = drawing;
    context.renderScale = float(pictureWidth) / 1024.0f;
    paper.renderIfNeeded(&context);
    for (auto _ : state)
        benchmark::DoNotOptimize(paper.renderFinishingPass(&context));
    paper.releaseCachedImages();
    drawing->release();
}
// Argument: 1 through the painted-edge mask, 0 straight over the paper.
BENCHMARK(BM_PaperFinishingPass12Megapixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
