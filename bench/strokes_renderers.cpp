// Stroke sprites: the charcoal renderer drawing 20,000 and 100,000 strokes into a 12-megapixel
// canvas (one 4000 x 3000 tile), with paper grain and a source photo, as the chalk effects do.
// Items per second are sprites per second.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPropertySet.h"
#include "gpu/GfxOpenGLESContext.h"
#include "strokes/SpriteRendererCharcoal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int canvasWidth = 4000;
constexpr int canvasHeight = 3000;
constexpr int entryWidth = 480;
constexpr int entryHeight = 96;
constexpr int entryCount = 8;

/** An atlas of grainy, tapered horizontal marks, two columns of entries, and its description. */
SpriteSheet* makeSheet()
{
    auto* atlas = new SxImageRgbaBytes(2 * entryWidth, (entryCount / 2) * entryHeight);
    std::mt19937 random(7);
    for (int y = 0; y < atlas->height; ++y)
        for (int x = 0; x < atlas->width; ++x)
        {
            const float u = float(x % entryWidth) / entryWidth * 2.0f - 1.0f;
            const float v = float(y % entryHeight) / entryHeight * 2.0f - 1.0f;
            const float body = std::max(0.0f, 1.0f - u * u) * std::max(0.0f, 1.0f - v * v * 2.0f);
            const float grain = float(random() >> 24) / 255.0f;
            atlas->setPixel(sxPackColour(uint8_t(std::min(body * (0.4f + grain) * 255.0f, 255.0f)), 255, 255, 255), x,
                            y);
        }
    SxPropertySet description;
    description.setInt("count", entryCount);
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
    std::vector<std::unique_ptr<Sprite>> strokes;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        auto s = std::make_unique<Sprite>();
        s->setSheetIndex(sheet, int(random() % entryCount));
        const float w = 40.0f + unit(random) * 120.0f, h = w / 5.0f;
        s->setSize(w, h);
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

static void BM_CharcoalSprites(benchmark::State& state)
{
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    const GfxContextScope context;
    std::unique_ptr<SpriteSheet> sheet(makeSheet());
    auto strokes = makeStrokes(*sheet, int(state.range(0)));
    SpriteList list;
    for (auto& s : strokes)
        list.push_back(s.get());

    SxImageAlphaByte* paper = new SxImageAlphaByte(1024, 1024);
    std::mt19937 random(3);
    for (int i = 0; i < 1024 * 1024; ++i)
        paper->data[i] = uint8_t(random() >> 24);
    SxImageRgbaBytes* photo = new SxImageRgbaBytes(canvasWidth, canvasHeight);
    photo->fill(sxPackColour(255, 128, 120, 110));
    SxImageRgbaBytes* canvas = new SxImageRgbaBytes(canvasWidth, canvasHeight);

    {
        SpriteRendererCharcoal renderer(sheet.get(), paper, 1.0f, 0.0f, 0.0f, photo, 0.5f);
        for (auto _ : state)
            renderer.render(*canvas, list, canvasWidth, canvasHeight, true, nullptr, true, true, 0.0f, 1.0f);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    canvas->release();
    photo->release();
    paper->release();
}
BENCHMARK(BM_CharcoalSprites)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
