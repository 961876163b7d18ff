// Stroke sprites: the charcoal renderer drawing 20,000 and 100,000 strokes into a 12-megapixel
// canvas (one 4000 x 3000 tile), with paper grain and a source photo, as the chalk effects do; the
// colour-brush, relief and spill renderers drawing 20,000 of the same strokes; and 10,000 round
// stamps drawn one by one through renderStrokesOnGpu. Items per second are sprites per second.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPropertySet.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/library/GfxStrokeRendering.h"
#include "imaging/SxStroke.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteRendererColorBrush.h"
#include "strokes/SpriteRendererRelief.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// The atlas made below is two entries wide and four high, 960 x 384 pixels, which is why
// entryCount has to stay even.
constexpr int canvasWidth = 4000;
constexpr int canvasHeight = 3000;
constexpr int entryWidth = 480;
constexpr int entryHeight = 96;
constexpr int entryCount = 8;

/** An atlas of grainy, tapered horizontal marks, two columns of entries, and its description. */
SpriteSheet* makeSheet()
{
    // Seed 7 is fixed, so every run draws with the same marks.
    auto* atlas = new SxImageRgbaBytes(2 * entryWidth, (entryCount / 2) * entryHeight);
    std::mt19937 random(7);
    for (int y = 0; y < atlas->height; ++y)
        for (int x = 0; x < atlas->width; ++x)
        {
            // The remainders restart at each cell, so u and v run from -1 to just under 1 inside
            // every entry and each one holds a whole mark.
            const float u = float(x % entryWidth) / entryWidth * 2.0f - 1.0f;
            const float v = float(y % entryHeight) / entryHeight * 2.0f - 1.0f;
            // The first factor tapers the mark to nothing at its ends. The second goes below zero
            // once |v| passes about 0.71 and is cut off there, which leaves an empty strip along
            // the top and bottom of the entry.
            const float body = std::max(0.0f, 1.0f - u * u) * std::max(0.0f, 1.0f - v * v * 2.0f);
            const float grain = float(random() >> 24) / 255.0f;
            // The grain factor reaches 1.4, so the value can pass 255 and is limited before the
            // cast to a byte. The mark lives in the first component alone; the other three stay at
            // 255.
            atlas->setPixel(sxPackColour(uint8_t(std::min(body * (0.4f + grain) * 255.0f, 255.0f)), 255, 255, 255), x,
                            y);
        }
    SxPropertySet description;
    description.setInt("count", entryCount);
    // Keys count from 1 while names and positions count from 0: i = 5 writes "6_x" = 480 and "6_y"
    // = 192, the right column of the third row.
    for (int i = 0; i < entryCount; ++i)
    {
        const juce::String prefix = juce::String(i + 1) + "_";
        description.setString(prefix + "name", "mark" + juce::String(i));
        description.setInt(prefix + "x", (i % 2) * entryWidth);
        description.setInt(prefix + "y", (i / 2) * entryHeight);
        description.setInt(prefix + "width", entryWidth);
        description.setInt(prefix + "height", entryHeight);
    }
    auto* sheet = new SpriteSheet();
    sheet->load(atlas, description.createXml()->toString(), 1.0f);
    return sheet;
}

/** Strokes of 40 to 160 pixels over the canvas at every angle. */
std::vector<std::unique_ptr<Sprite>> makeStrokes(const SpriteSheet& sheet, int count)
{
    // Sprites are held by pointer so that their addresses stay valid while the vector grows; the
    // list handed to the renderer borrows them.
    std::vector<std::unique_ptr<Sprite>> strokes;
    // One seed for all cases: the 20,000 strokes of the other renderers are also the first 20,000
    // of the charcoal case with 100,000, so their times can be compared.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        auto s = std::make_unique<Sprite>();
        s->setSheetIndex(sheet, int(random() % entryCount));
        // The height is a fifth of the width, the same shape as a 480 x 96 entry, so marks are
        // scaled without being stretched.
        const float w = 40.0f + unit(random) * 120.0f, h = w / 5.0f;
        s->setSize(w, h);
        // Half the size is taken off so that the middle of a stroke, not its corner, is spread
        // over the canvas; strokes near the border hang over it.
        s->setTranslation(unit(random) * canvasWidth - w / 2, unit(random) * canvasHeight - h / 2);
        s->setOrientation(unit(random) * 6.2831853f);
        s->setColour(sxPackColour(255, 30, 28, 32));
        s->setOpacity(0.3f + unit(random) * 0.6f);
        s->setTextureStrength(unit(random));
        s->setOptions(unit(random), 0.0f, 0.0f);
        strokes.push_back(std::move(s));
    }
    return strokes;
}
} // namespace

/** Which batch renderer a benchmark draws with. */
enum class BatchRenderer
{
    charcoal,
    colourBrush,
    relief,
    spill
};

// Builds the sheet, strokes, paper and photo before the timed loop, so that just the render calls
// are measured. The stroke count is the benchmark's first argument.
static void drawStrokesWith(benchmark::State& state, BatchRenderer kind)
{
    // The lock is taken before the context and, by reverse destruction, let go after it, so the
    // context is never held without the lock.
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    const GfxContextScope context;
    std::unique_ptr<SpriteSheet> sheet(makeSheet());
    auto strokes = makeStrokes(*sheet, int(state.range(0)));
    SpriteList list;
    for (auto& s : strokes)
        list.push_back(s.get());

    // The grain is written straight through 1024 x 1024 bytes, which relies on rows without
    // padding between them.
    SxImageAlphaByte* paper = new SxImageAlphaByte(1024, 1024);
    std::mt19937 random(3);
    for (int i = 0; i < 1024 * 1024; ++i)
        paper->data[i] = uint8_t(random() >> 24);
    SxImageRgbaBytes* photo = new SxImageRgbaBytes(canvasWidth, canvasHeight);
    photo->fill(sxPackColour(255, 128, 120, 110));
    SxImageRgbaBytes* canvas = new SxImageRgbaBytes(canvasWidth, canvasHeight);

    {
        // This inner block destroys the renderer while the context is still current and before the
        // pictures it was given are released.
        std::unique_ptr<SpriteRendererVBOTextured> renderer;
        const uint32_t white = sxPackColour(255, 255, 255, 255);
        switch (kind)
        {
        case BatchRenderer::charcoal:
            renderer = std::make_unique<SpriteRendererCharcoal>(sheet.get(), paper, 1.0f, 0.0f, 0.0f, photo, 0.5f);
            break;
        case BatchRenderer::colourBrush:
            renderer = std::make_unique<SpriteRendererColorBrush>(sheet.get(), 0.5f, paper, 1.0f);
            break;
        case BatchRenderer::relief:
            renderer =
                std::make_unique<SpriteRendererVBOTextured_Depth>(sheet.get(), paper, 1.0f, 135.0f, 45.0f, 0.7f, white);
            break;
        case BatchRenderer::spill:
            renderer = std::make_unique<SpriteRendererVBOTextured_Spill>(sheet.get(), paper, 1.0f, photo, 0.5f, 135.0f,
                                                                         45.0f, 0.7f, white);
            break;
        }
        for (auto _ : state)
            renderer->render(*canvas, list, canvasWidth, canvasHeight, true, nullptr, true, true, 0.0f, 1.0f);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // These images are reference counted and released by hand, once no renderer can still point at
    // them.
    canvas->release();
    photo->release();
    paper->release();
}

static void BM_CharcoalSprites(benchmark::State& state)
{
    drawStrokesWith(state, BatchRenderer::charcoal);
}
// Wall-clock time is used because work done outside the calling thread would be missing from its
// CPU time. Three iterations are fixed, as a single one is already long.
BENCHMARK(BM_CharcoalSprites)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ColourBrushSprites(benchmark::State& state)
{
    drawStrokesWith(state, BatchRenderer::colourBrush);
}
BENCHMARK(BM_ColourBrushSprites)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ReliefSprites(benchmark::State& state)
{
    drawStrokesWith(state, BatchRenderer::relief);
}
BENCHMARK(BM_ReliefSprites)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_SpillSprites(benchmark::State& state)
{
    drawStrokesWith(state, BatchRenderer::spill);
}
BENCHMARK(BM_SpillSprites)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/** Round stamps one draw call each: 100 strokes of 100 points, 8 to 60 pixels wide, over a
    4000 x 3000 picture. */
static void BM_StrokesOnGpu(benchmark::State& state)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<SxStroke> strokes;
    const int perStroke = 100;
    // The division drops a remainder while the item count below uses the whole argument, so the
    // argument must be a multiple of 100: 10,000 gives 100 strokes.
    for (int i = 0; i < int(state.range(0)) / perStroke; ++i)
    {
        SxStroke stroke;
        stroke.mColor = SxPixel::fromPacked(sxPackColour(200, uint8_t(random() % 256), uint8_t(random() % 256), 90));
        stroke.mOpacity = 0.5f + unit(random) * 0.5f;
        stroke.mDiameter = 8.0f + unit(random) * 52.0f;
        // A stroke starts inside the picture and wanders by up to 10 pixels per axis at each
        // point, so its stamps overlap and may leave the picture.
        float x = unit(random) * canvasWidth, y = unit(random) * canvasHeight;
        for (int k = 0; k < perStroke; ++k)
        {
            stroke.mLine.add({x, y});
            x += (unit(random) - 0.5f) * 20.0f;
            y += (unit(random) - 0.5f) * 20.0f;
        }
        strokes.push_back(stroke);
    }
    SxImageRgbaBytes* image = new SxImageRgbaBytes(canvasWidth, canvasHeight);
    // Filled once, outside the loop: later iterations draw over what the earlier ones left.
    image->fill(sxPackColour(255, 240, 236, 228));
    for (auto _ : state)
        renderStrokesOnGpu(*image, strokes, true, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    image->release();
}
BENCHMARK(BM_StrokesOnGpu)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
