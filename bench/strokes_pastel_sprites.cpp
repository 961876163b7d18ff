// Stroke sprites: the pastel's own sprite pass, captured from its drawing of a 12-megapixel photo
// (4272 x 2848, as saved) and of its preview at the working size (1350 x 900), replayed through the
// GL charcoal renderer on the software GPU and through the CPU sprite renderer. G'MIC's pencilbw of
// the same photo is timed in the same run as the figure to compare with; the machine's load (one
// minute, from /proc/loadavg) is a counter of every case. Items per second are sprites per second.
#include "EffectBenchSupport.h"
#include "foundation/SxImageAlphaByte.h"
#include "gpu/GfxOpenGLESContext.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "layers/StaticImageLayer.h"
#include "strokes/SpriteRenderPath.h"
#include "strokes/SpriteRendererCharcoal.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace
{
constexpr int fullWidth = 4272, fullHeight = 2848;
constexpr int previewWidth = 1350, previewHeight = 900;

double oneMinuteLoad()
{
    std::ifstream file("/proc/loadavg");
    double load = 0.0;
    file >> load;
    return load;
}

/** One sprite pass as the pastel handed it to its renderer, with copies of everything it reads. */
struct CapturedPass
{
    SpriteSheet sheet;
    std::vector<Sprite> sprites;
    SpriteList list;
    SxImageAlphaByte* grain = nullptr;
    SxImageRgbaBytes* photo = nullptr;
    SxImageRgbaBytes* background = nullptr;
    float textureScale = 1.0f, offsetX = 0.0f, offsetY = 0.0f, spill = 0.0f;
    int width = 0, height = 0;
    double pixelsPerSprite = 0.0;

    ~CapturedPass()
    {
        for (SxImageRgbaBytes* image : {photo, background})
            if (image != nullptr)
                image->release();
        if (grain != nullptr)
            grain->release();
    }
};

/** A pastel that keeps a copy of its sprite pass before drawing it. */
class CapturingPastel : public PastelEffect
{
public:
    explicit CapturingPastel(CapturedPass& pass) : captured(pass) {}

    juce::Result drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float textureScale, float offsetX,
                                   float offsetY, const SxImageRgbaBytes& photo, float spill, SpriteList& sprites,
                                   SxImageRgbaBytes& target, const SxImageRgbaBytes* background) override
    {
        // The atlas as the renderer reads it (already in texture byte order); the sheet owns the copy.
        captured.sheet.setConvertAtlas(false);
        captured.sheet.setAtlas(sheet.atlas != nullptr ? sheet.atlas->clone() : nullptr);
        captured.sheet.entries = sheet.entries;
        captured.sprites.clear();
        double area = 0.0;
        for (const Sprite* s : sprites)
            if (s != nullptr)
            {
                captured.sprites.push_back(*s);
                area += double(s->size.x) * double(s->size.y);
            }
        captured.list.clear();
        for (Sprite& s : captured.sprites)
            captured.list.push_back(&s);
        captured.pixelsPerSprite = captured.sprites.empty() ? 0.0 : area / double(captured.sprites.size());
        captured.grain = grain.createCopy();
        captured.photo = photo.clone();
        captured.background = background != nullptr ? background->clone() : nullptr;
        captured.textureScale = textureScale;
        captured.offsetX = offsetX;
        captured.offsetY = offsetY;
        captured.spill = spill;
        captured.width = target.width;
        captured.height = target.height;
        return PastelEffect::drawStrokeSprites(sheet, grain, textureScale, offsetX, offsetY, photo, spill, sprites,
                                               target, background);
    }

private:
    CapturedPass& captured;
};

class ScaleListener : public LayerManagerCallback
{
public:
    explicit ScaleListener(int longer) : longerSide(longer) {}
    void layerStackChanged(bool, const SxRect*) override {}
    float getRenderScale() override { return float(longerSide) / 1024.0f; }

private:
    int longerSide;
};

/** The pastel's sprite pass of the bee photo at that size (the default pastel, seed 30), captured
    once per process. */
const CapturedPass& capturePass(int width, int height)
{
    static std::map<int, std::unique_ptr<CapturedPass>> passes;
    auto& pass = passes[width];
    if (pass != nullptr)
        return *pass;
    pass = std::make_unique<CapturedPass>();
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = effect_bench::makeLargePhoto(width, height);
    ScaleListener listener(std::max(width, height));
    LayerManager manager;
    manager.listener = &listener;
    manager.lowMemory = width == fullWidth;
    auto* imageLayer = new StaticImageLayer();
    imageLayer->picture = photo;
    manager.appendLayer(imageLayer);
    auto* pastel = new CapturingPastel(*pass);
    pastel->resetToDefaults();
    pastel->overlayStrength = 0.0f;
    pastel->seed = 30.0f;
    manager.appendLayer(pastel);
    SxImageRgbaBytes* result = manager.renderStack(nullptr, false, width == fullWidth);
    if (result != nullptr && width == fullWidth)
        result->release();
    manager.removeAllLayers(true, true);
    photo->release();
    return *pass;
}

void replayPass(benchmark::State& state, int width, int height, SpriteRenderPath path)
{
    const CapturedPass& pass = capturePass(width, height);
    if (pass.list.empty())
    {
        state.SkipWithError("the pastel drew no sprites");
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    const GfxContextScope context;
    const ScopedSpriteRenderPath forced(path);
    SpriteSheet& sheet = const_cast<SpriteSheet&>(pass.sheet);
    SpriteList list = pass.list;
    SpriteRendererCharcoal renderer(&sheet, pass.grain, pass.textureScale, pass.offsetX, pass.offsetY, pass.photo,
                                    pass.spill);
    SxImageRgbaBytes* target = new SxImageRgbaBytes(pass.width, pass.height);
    const double load = oneMinuteLoad();
    for (auto _ : state)
        renderer.render(*target, list, pass.width, pass.height, true, pass.background, true, true, 0.0f, 1.0f);
    target->release();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
    state.counters["sprites"] = double(list.size());
    state.counters["pixelsPerSprite"] = pass.pixelsPerSprite;
    state.counters["load"] = (load + oneMinuteLoad()) / 2.0;
}
} // namespace

static void BM_PastelSpritePassFullSizeGpu(benchmark::State& state)
{
    replayPass(state, fullWidth, fullHeight, SpriteRenderPath::gpu);
}
BENCHMARK(BM_PastelSpritePassFullSizeGpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_PastelSpritePassFullSizeCpu(benchmark::State& state)
{
    replayPass(state, fullWidth, fullHeight, SpriteRenderPath::cpu);
}
BENCHMARK(BM_PastelSpritePassFullSizeCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_PastelSpritePassPreviewGpu(benchmark::State& state)
{
    replayPass(state, previewWidth, previewHeight, SpriteRenderPath::gpu);
}
BENCHMARK(BM_PastelSpritePassPreviewGpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_PastelSpritePassPreviewCpu(benchmark::State& state)
{
    replayPass(state, previewWidth, previewHeight, SpriteRenderPath::cpu);
}
BENCHMARK(BM_PastelSpritePassPreviewCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The reference: `gmic PHOTO pencilbw 1.5 o OUT.png` on the same 12-megapixel photo.
static void BM_GmicPencilbwSpritePassPhoto(benchmark::State& state)
{
    if (std::system("command -v gmic >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("gmic is not installed");
        return;
    }
    effect_bench::ProductNames names;
    SxImageRgbaBytes* photo = effect_bench::makeLargePhoto(fullWidth, fullHeight);
    const juce::File folder = juce::File::createTempFile("gmic");
    folder.createDirectory();
    const juce::File input = folder.getChildFile("photo.png"), output = folder.getChildFile("pencil.png");
    {
        juce::FileOutputStream stream(input);
        juce::PNGImageFormat png;
        png.writeImageToStream(photo->createJuceImage(), stream);
    }
    photo->release();
    const juce::String command = "gmic " + input.getFullPathName().quoted() + " pencilbw 1.5 o " +
                                 output.getFullPathName().quoted() + " >/dev/null 2>&1";
    const double load = oneMinuteLoad();
    for (auto _ : state)
        if (std::system(command.toRawUTF8()) != 0)
            state.SkipWithError("gmic failed");
    state.counters["load"] = (load + oneMinuteLoad()) / 2.0;
    folder.deleteRecursively();
}
BENCHMARK(BM_GmicPencilbwSpritePassPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
