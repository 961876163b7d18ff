// Canvas: showing a 16-megapixel picture in the document view, copying a painted region to the
// screen, and a brush stroke across a 16-megapixel mask.
#include "GuiBenchSupport.h"
#include "canvas/GenericAppDocument.h"
#include "canvas/SxBrushTool.h"

#include <benchmark/benchmark.h>

using gui_bench::ensureFramework;

namespace
{
// 4896 x 3264 is 15,980,544 pixels, about 64 MB at the four bytes a pixel that makePicture writes.
constexpr int pictureW = 4896, pictureH = 3264; // 16 megapixels

// The caller owns one reference to the result and must release it, as each benchmark here does
// once its view has let go of the picture.
SxImageRgbaBytes* makePicture()
{
    auto* picture = new SxImageRgbaBytes(pictureW, pictureH);
    for (int y = 0; y < pictureH; ++y)
    {
        uint8_t* row = picture->getLinePointer(y);
        for (int x = 0; x < pictureW; ++x, row += 4)
        {
            row[0] = 255;
            // The casts keep the low eight bits, so the pattern repeats every 256 pixels: x = 300
            // stores 44.
            row[1] = (uint8_t)x;
            row[2] = (uint8_t)y;
            row[3] = (uint8_t)(x ^ y);
        }
    }
    return picture;
}

// Holds one reference to the mask from construction to destruction and hands out the same mask on
// every request. Nothing here clears it between iterations, so later strokes run over an already
// painted mask.
struct MaskOwner : SxBrushToolCallback
{
    MaskOwner() : mask(new SxImageAlphaByte(pictureW, pictureH)) {}
    ~MaskOwner() { mask->release(); }
    SxImageAlphaByte* getTargetMask() override { return mask; }
    SxImageAlphaByte* mask;
};

// The position is also passed as the mouse-down position, so the event reports no distance from
// the drag's start. The flag down sets both the left button and the "was dragged" argument.
juce::MouseEvent mouseAt(juce::Component& view, juce::Point<float> at, bool down)
{
    const auto mods = down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0, 0, 0, &view, &view,
                            juce::Time(), at, juce::Time(), 1, down);
}
} // namespace

static void BM_DocumentShowPicture(benchmark::State& state)
{
    ensureFramework();
    SxImageRgbaBytes* picture = makePicture();
    GenericAppDocument view;
    view.setSize(1200, 800);
    // Shown once before the timing, so that the loop meets a picture of the same size each time.
    view.setDisplayImage(picture);
    for (auto _ : state)
        view.setDisplayImage(picture); // same size: the pixels are written into the displayed copy
    state.SetItemsProcessed(state.iterations() * (int64_t)pictureW * pictureH);
    // The view lives until the function returns, so it must drop the picture before the last line
    // releases it.
    view.setDisplayImage(nullptr);
    picture->release();
}
BENCHMARK(BM_DocumentShowPicture)->Unit(benchmark::kMillisecond);

static void BM_DocumentUpdateRegion(benchmark::State& state)
{
    ensureFramework();
    SxImageRgbaBytes* picture = makePicture();
    GenericAppDocument view;
    view.setSize(1200, 800);
    view.setDisplayImage(picture);
    // Both corners are inside the region: 1511 - 1000 + 1 = 512 pixels a side, which matches the
    // count given to SetItemsProcessed.
    const SxRect region(1000, 1000, 1511, 1511);
    for (auto _ : state)
        view.updateRegion(region);
    state.SetItemsProcessed(state.iterations() * 512 * 512);
    view.setDisplayImage(nullptr);
    picture->release();
}
BENCHMARK(BM_DocumentUpdateRegion)->Unit(benchmark::kMicrosecond);

static void BM_BrushStrokeAcrossMask(benchmark::State& state)
{
    ensureFramework();
    SxImageRgbaBytes* picture = makePicture();
    GenericAppDocument view;
    view.setSize(1200, 800);
    view.setDisplayImage(picture);
    // Declared before the brush, so it is destroyed after it and the brush's callback pointer
    // stays valid.
    MaskOwner owner;
    SxBrushTool brush("brushTool", {}, {}, {}, 0);
    brush.callback = &owner;
    brush.setBrushSize((float)state.range(0));
    view.activateTool(&brush);
    for (auto _ : state)
    {
        // A 3000-pixel stroke in picture pixels at zoom 1.
        view.mouseDown(mouseAt(view, {10, 400}, true));
        // From 20 to 3010 in steps of 10 makes 300 drag events. Positions beyond the 1200-pixel
        // view still arrive because the handlers are called directly.
        for (int x = 20; x <= 3010; x += 10)
            view.mouseDrag(mouseAt(view, {(float)x, 400}, true));
        view.mouseUp(mouseAt(view, {3010, 400}, false));
    }
    // The brush is destroyed before the view, so the view must give it up first.
    view.activateTool(nullptr);
    view.setDisplayImage(nullptr);
    picture->release();
}
BENCHMARK(BM_BrushStrokeAcrossMask)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);
