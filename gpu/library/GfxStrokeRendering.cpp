#include "gpu/library/GfxStrokeRendering.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"
#include "gpu/GfxOpenGLESContext.h"
#include "imaging/SxDab.h"
#include "imaging/SxStroke.h"
#include "strokes/BrushRenderer.h"
#include "strokes/SpriteSheet.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
struct ReleaseImage
{
    void operator()(SxSmartPtr* image) const { image->release(); }
};
using OwnedImage = std::unique_ptr<SxImageRgbaBytes, ReleaseImage>;
using OwnedMask = std::unique_ptr<SxImageAlphaByte, ReleaseImage>;

constexpr int strokeAtlasSize = 250;

/** A 250 x 250 opaque-white disc (alpha = the dab a 250-pixel round brush makes) as the one entry
    "Brush" of a sheet that never frees its atlas. Made once; kept for the process. */
struct StrokeBrushAtlas
{
    SxImageRgbaBytes* atlas = nullptr;
    SpriteSheet sheet;

    StrokeBrushAtlas()
    {
        atlas = new SxImageRgbaBytes(strokeAtlasSize, strokeAtlasSize);
        atlas->clear();
        OwnedMask dab(createRoundDab(float(strokeAtlasSize), 1.0f, 1.0f, nullptr));
        if (dab != nullptr)
            atlas->fillColourThroughMask(0xffffffffu, *dab);
        atlas->convertToRgbaOrder(); // uploaded as it is
        sheet.setOwnsAtlas(false);
        sheet.setConvertAtlas(false);
        sheet.appendEntry("Brush", SxRect{0.0f, 0.0f, float(strokeAtlasSize - 1), float(strokeAtlasSize - 1)});
        sheet.setAtlas(atlas);
    }
};

/** The renderers and atlases the calls share, each made under gpuRenderLock on first use. */
struct SharedStrokeRenderers
{
    std::unique_ptr<StrokeBrushAtlas> strokeAtlas;
    std::unique_ptr<BrushRenderer> strokeRenderer;
    std::unique_ptr<StrokeBrushAtlas> sourceCopyAtlas;
    std::unique_ptr<BrushRendererSrcCopy> sourceCopyRenderer;
    std::unique_ptr<BrushRenderer> spriteRenderer;
};

SharedStrokeRenderers& sharedRenderers()
{
    // Kept to the end like the context itself: the renderers' GL objects must not be deleted by
    // exit-time destructors after the driver may have torn the context down.
    static auto* renderers = new SharedStrokeRenderers();
    return *renderers;
}

/** The atlas's sheet, making the atlas and the renderer drawing from it on first use. */
template <typename Renderer>
SpriteSheet& brushSheetFor(std::unique_ptr<StrokeBrushAtlas>& atlas, std::unique_ptr<Renderer>& renderer)
{
    if (atlas == nullptr)
    {
        atlas = std::make_unique<StrokeBrushAtlas>();
        renderer = std::make_unique<Renderer>(&atlas->sheet);
    }
    return atlas->sheet;
}

/** The inclusive whole-pixel rectangle of the region inside the image; false when nothing of it is
    inside (or the image is empty). Without a region, the whole image. */
bool clippedArea(const SxImageRgbaBytes& image, const SxRect* region, int& left, int& top, int& right, int& bottom)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return false;
    left = 0;
    top = 0;
    right = image.width - 1;
    bottom = image.height - 1;
    if (region == nullptr)
        return true;
    if (!(region->left <= region->right) || !(region->top <= region->bottom)) // unset, inverted or NaN
        return false;
    left = std::max(left, int(std::ceil(region->left)));
    top = std::max(top, int(std::ceil(region->top)));
    right = std::min(right, int(std::floor(region->right)));
    bottom = std::min(bottom, int(std::floor(region->bottom)));
    return left <= right && top <= bottom;
}

/** One d x d stamp per point of the strokes that show, placed relative to the origin. */
std::vector<std::unique_ptr<Sprite>> stampsFor(const std::vector<SxStroke>& strokes, const SpriteSheet& sheet,
                                               float originX, float originY)
{
    std::vector<std::unique_ptr<Sprite>> stamps;
    for (const SxStroke& stroke : strokes)
    {
        if (!(stroke.mOpacity > 0.01f))
            continue;
        const float d = stroke.mDiameter;
        for (size_t i = 0; i < stroke.mLine.size(); ++i)
        {
            const SxPoint p = stroke.mLine[i];
            auto sprite = std::make_unique<Sprite>();
            sprite->setSheetIndex(sheet, 0);
            sprite->setSize(d, d);
            sprite->setTranslation(p.x - d * 0.5f - originX, p.y - d * 0.5f - originY);
            sprite->setColour(stroke.mColor.toPacked());
            sprite->setOpacity(stroke.mOpacity);
            sprite->setOrientation(0.0f);
            stamps.push_back(std::move(sprite));
        }
    }
    return stamps;
}

SpriteList listOf(const std::vector<std::unique_ptr<Sprite>>& stamps)
{
    SpriteList list;
    list.reserve(stamps.size());
    for (const auto& s : stamps)
        list.push_back(s.get());
    return list;
}

/** A new image holding the inclusive area of the image. */
OwnedImage cutOut(const SxImageRgbaBytes& image, int left, int top, int right, int bottom)
{
    OwnedImage tile(new SxImageRgbaBytes(right - left + 1, bottom - top + 1));
    tile->blitFrom(image, float(left), float(top), float(right), float(bottom), 0.0f, 0.0f);
    return tile;
}

void putBack(SxImageRgbaBytes& image, const SxImageRgbaBytes& tile, int left, int top)
{
    image.blitFrom(tile, 0.0f, 0.0f, float(tile.width - 1), float(tile.height - 1), float(left), float(top));
}
} // namespace

juce::Result renderStrokesOnGpu(SxImageRgbaBytes& image, std::vector<SxStroke> strokes, bool useImageAsBackground,
                                const SxRect* region)
{
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!clippedArea(image, region, left, top, right, bottom))
        return juce::Result::ok();
    auto& shared = sharedRenderers();
    SpriteSheet& sheet = brushSheetFor(shared.strokeAtlas, shared.strokeRenderer);
    auto& strokeRenderer = shared.strokeRenderer;

    const auto stamps =
        stampsFor(strokes, sheet, float(region != nullptr ? left : 0), float(region != nullptr ? top : 0));
    const SpriteList list = listOf(stamps);
    if (region == nullptr)
        return strokeRenderer->render(image, list, useImageAsBackground ? &image : nullptr, true, true);

    OwnedImage tile = cutOut(image, left, top, right, bottom);
    const juce::Result result = strokeRenderer->render(*tile, list, tile.get(), true, true);
    if (result.wasOk())
        putBack(image, *tile, left, top);
    return result;
}

juce::Result renderStrokesSourceCopyOnGpu(SxImageRgbaBytes& target, const SxImageRgbaBytes& source,
                                          std::vector<SxStroke> strokes, const SxRect* region)
{
    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!clippedArea(target, region, left, top, right, bottom))
        return juce::Result::ok();
    auto& shared = sharedRenderers();
    SpriteSheet& sheet = brushSheetFor(shared.sourceCopyAtlas, shared.sourceCopyRenderer);
    auto& sourceCopyRenderer = shared.sourceCopyRenderer;

    const auto stamps =
        stampsFor(strokes, sheet, float(region != nullptr ? left : 0), float(region != nullptr ? top : 0));
    const SpriteList list = listOf(stamps);
    if (region == nullptr)
        return sourceCopyRenderer->render(target, source, list, &target, true, true);

    OwnedImage targetTile = cutOut(target, left, top, right, bottom);
    OwnedImage sourceTile = cutOut(source, left, top, right, bottom);
    const juce::Result result =
        sourceCopyRenderer->render(*targetTile, *sourceTile, list, targetTile.get(), true, true);
    if (result.wasOk())
        putBack(target, *targetTile, left, top);
    return result;
}

juce::Result renderSpritesOnGpu(SxImageRgbaBytes& image, SpriteList& sprites, SpriteSheet& sheet, const SxRect* region)
{
    // The sprites are the call's from here on, whatever happens.
    std::vector<std::unique_ptr<Sprite>> owned;
    owned.reserve(sprites.size());
    for (Sprite* s : sprites)
        owned.emplace_back(s);
    sprites.clear();

    std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!clippedArea(image, region, left, top, right, bottom))
        return juce::Result::ok();
    for (const auto& s : owned)
        if (s != nullptr)
        {
            s->translation.x -= float(left);
            s->translation.y -= float(top);
        }
    auto& spriteRenderer = sharedRenderers().spriteRenderer;
    if (spriteRenderer == nullptr)
        spriteRenderer = std::make_unique<BrushRenderer>(&sheet);
    else if (spriteRenderer->getSheet() != &sheet)
        spriteRenderer->setSheet(&sheet);

    const SpriteList list = listOf(owned);
    OwnedImage tile = cutOut(image, left, top, right, bottom);
    const juce::Result result = spriteRenderer->render(*tile, list, tile.get(), true, true);
    if (result.wasOk())
        putBack(image, *tile, left, top);
    return result;
}
