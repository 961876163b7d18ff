// The paper layer's pictures: the lit paper, the painted-edge mask and the finishing pass that puts
// the drawing onto the paper.
#include "layers/CanvasEffectV2.h"

#include "layers/LayerManager.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxFaultSeam.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxResampling.h"
#include "gpu/GfxBumpMapLighting.h"
#include "gpu/GfxOpenGLESContext.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxMaskMultiply.h"
#include "imaging/SxRandom.h"
#include "imaging/SxTint.h"
#include "imaging/SystemRandom.h"
#include "strokes/Sprite.h"
#include "strokes/SpriteRendererVBOTextured.h"
#include "strokes/SpriteSheet.h"

#include <cmath>
#include <memory>

namespace
{

/** Holds one reference and releases it at the end of the scope. */
template <typename Image> struct Held
{
    Image* image = nullptr;
    explicit Held(Image* taken) : image(taken) {}
    ~Held()
    {
        if (image != nullptr)
            image->release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Image* operator->() const { return image; }
    explicit operator bool() const { return image != nullptr; }
};

template <typename Image> Image* retained(Image* image)
{
    if (image != nullptr)
        image->retain();
    return image;
}

const PaperTextureStyle textureStyles[5] = {{"Canvas_2_Large_t", 0.5f, 0.5f, false},
                                            {"Parchment_t", 0.25f, 0.65f, false},
                                            {"Charcoal_Course_t", 0.4f, 0.75f, false},
                                            {"Watercolor_Large_t", 0.15f, 0.75f, false},
                                            {"Canvas_Small_t", 0.75f, 0.5f, true}};

constexpr float defaultLightFactor = 2.4f;
// The charcoal paper also gets its tiled grain, so its relief is shallow. The low-memory finishing
// pass remakes the paper with the same depth: a deeper relief there would make the saved picture
// differ from the preview.
constexpr float charcoalLightFactor = 0.4f;

/** The whole image as an inclusive rectangle. */
SxRect wholeImage(int width, int height)
{
    return {0.0f, 0.0f, float(width - 1), float(height - 1)};
}
} // namespace

const PaperTextureStyle* paperTextureStyle(int canvasStyle)
{
    return juce::isPositiveAndBelow(canvasStyle, 5) ? &textureStyles[canvasStyle] : nullptr;
}

//==================================================================================================
// The paper

void CanvasEffectV2::makePaper(SxImageRgbaBytes& target, RenderContext* context, bool fromCache)
{
    const float s = context != nullptr ? context->renderScale : 1.0f;
    if (imageStyleMode == 1)
    {
        // With no picture the ground stays transparent, as the cached paper does.
        target.clear();
        if (canvasImageName.isNotEmpty())
        {
            const bool thumbnail = fromCache && context != nullptr && context->smallBrushes;
            Held<SxImageRgbaBytes> picture(loadBundleRgbaImageCached(
                thumbnail ? "Corbenstudio_Thumbnail_CanvasPapers" : "Corbenstudio_CanvasPapers", canvasImageName));
            if (picture && picture->width > 0 && picture->height > 0)
            {
                target.drawScaled(*picture.image, wholeImage(picture->width, picture->height),
                                  wholeImage(target.width, target.height), SxInterpolationMethod::automatic);
                tintByLuminance(target, tintColor, tintColorStrength, nullptr);
            }
        }
    }
    else
    {
        SxPixel ground = SxPixel::fromPacked(canvasColor);
        ground.a = uint8_t(juce::jlimit(0, 255, int(canvasColorStrength * 255.0f)));
        target.fill(ground.toPacked());
    }

    const PaperTextureStyle* style = paperTextureStyle(canvasStyle);
    if (style == nullptr)
        return;
    // Decoded once per process and only read: the cached texture serves, and a style that inverts
    // it inverts a copy of its own.
    Held<SxImageAlphaByte> texture(style->inverted ? copyBundleAlphaImageCached("Canvas", style->entry)
                                                   : loadBundleAlphaImageCached("Canvas", style->entry));
    if (!texture || texture->width <= 0 || texture->height <= 0)
        return;
    if (style->inverted)
        texture->invert();

    const float textureScale = (canvasScale * 0.25f - 0.125f + 1.0f) * style->scaleFactor * s;
    const float lightFactor = canvasStyle == 2 ? charcoalLightFactor : defaultLightFactor;
    const float reliefDepth = canvasDepth * lightFactor * (style->depthFactor * 0.75f) * 10.0f;
    const juce::Result lit =
        applyBumpMapLighting(target, *texture.image, textureScale, -45.0f, 55.0f, reliefDepth, 1.0f, 1.0f);
    if (lit.failed() && lastRenderResult.wasOk())
        lastRenderResult = lit;

    if (canvasStyle == 2)
    {
        SxImageAlphaByte grain(target.width, target.height);
        tileScaledAlphaTexture(grain, *texture.image, textureScale, 0.0f, 0.0f);
        grain.blendTowardWhite((1.0f - canvasDepth) * 0.95f);
        multiplyByMask(target, target, grain, 1.0f);
    }
}

void CanvasEffectV2::render(RenderContext* context)
{
    Layer::render(context);
    publishCanvasSettings();
    if (context == nullptr || outputImage == nullptr)
        return;
    lastRenderResult = juce::Result::ok();
    loadEdgeImage(context);
    {
        std::lock_guard<std::mutex> guard(previewLock);
        sxReleaseAndClear(edgePreview);
        edgePreview =
            new SxImageRgbaBytes(int(float(outputImage->width) * 0.5f), int(float(outputImage->height) * 0.5f));
    }

    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);
    buildEdgeMask(context);
    outputImage->clear();
    // A low-memory finishing pass lights the paper straight into its picture: lit here as well, it
    // would be lit twice and held through the whole stack render for nothing.
    SxImageRgbaBytes* paper = nullptr;
    if (!context->lowMemory)
    {
        paper = new SxImageRgbaBytes(outputImage->width, outputImage->height);
        makePaper(*paper, context, true);
    }
    {
        std::lock_guard<std::mutex> guard(previewLock);
        sxReleaseAndClear(paperImage);
        paperImage = paper;
    }
    GfxOpenGLESContext::releaseAll();
}

//==================================================================================================
// The painted edge

void CanvasEffectV2::loadEdgeImage(RenderContext* context)
{
    std::lock_guard<std::mutex> guard(previewLock);
    if (edgeImage != nullptr || edgeImageName.isEmpty())
        return;
    const bool small = context != nullptr && context->smallBrushes;
    edgeImage = loadBundleAlphaImage(small ? "Thumbnail_Edges" : "Edges", edgeImageName);
    if (small && edgeImage != nullptr)
    {
        if (edgeImageName == "aNone")
            sxReleaseAndClear(edgeImage);
        else
            edgeImage->invert(); // the thumbnail edges are stored inverted
    }
}

void CanvasEffectV2::buildEdgeMask(RenderContext* context)
{
    sxReleaseAndClear(edgeMask);
    Held<SxImageAlphaByte> edge(nullptr);
    {
        std::lock_guard<std::mutex> guard(previewLock);
        edge.image = retained(edgeImage);
    }
    if (!edge || outputImage == nullptr || outputImage->width <= 0 || outputImage->height <= 0)
        return;
    const float s = context != nullptr ? context->renderScale : 1.0f;
    const int W = outputImage->width, H = outputImage->height;
    auto* mask = new SxImageAlphaByte(W, H);
    mask->clearToZero();
    edgePlacement.updateCorners();
    const bool bilinear = context != nullptr && context->lowMemory;
    edgePlacement.drawAlphaImage(*mask, *edge.image, nullptr, false, bilinear, 1.0f);
    if (canvasBlendStrength != 0.0f)
        boxBlurAlphaFractional(*mask, *mask, (canvasBlendStrength * 0.75f + 0.25f) * 25.0f * s);
    edgeMask = mask;
    if (context != nullptr && context->smallBrushes)
        return;

    // Redraw the softened edge as charcoal strokes, each as dark as the mask under it.
    juce::MemoryBlock description;
    loadBundleEntryData("Charcoal", "Charcoal_brushes_atlas", description);
    // The sheet turns its atlas's byte order in place: it gets a copy of the decoded one.
    Held<SxImageRgbaBytes> decoded(loadBundleRgbaImageCached("Charcoal", "charcoal_brushes"));
    if (!decoded)
        return;
    SxImageRgbaBytes* atlas = decoded->clone();
    SpriteSheet sheet;
    sheet.load(atlas, description.toString(), 1.0f);
    const int entries = sheet.getNumEntries();
    if (entries == 0)
        return;

    const float strokeSize = (strokeSizeStrength * 25.0f + 15.0f) * s * 1.15f;
    const float cell = sheet.getSmallestFittedExtent(strokeSize, strokeSize);
    // A mask smaller than one cell still gets one row and column of strokes.
    const int cols = juce::jmax(1, int(float(W) / cell * 1.45f * 0.95f));
    const int rows = juce::jmax(1, int(float(H) / cell * 1.45f * 0.95f));
    const double stepX = double(W) / cols, stepY = double(H) / rows;

    std::vector<std::unique_ptr<Sprite>> owned;
    owned.reserve(size_t(cols + 2) * size_t(rows + 2));
    SpriteList sprites;
    sprites.reserve(owned.capacity());
    for (int j = 0; j <= rows + 1; ++j)
    {
        const float tx = systemRandomFloat() * float(W), ty = systemRandomFloat() * float(H);
        for (int i = 0; i <= cols + 1; ++i)
        {
            const int x = int(sharedRandomFloat() * strokeSize - strokeSize / 2.0f + float(int(i * stepX)));
            const int y = int(sharedRandomFloat() * strokeSize - strokeSize / 2.0f + float(int(j * stepY)));
            auto sprite = std::make_unique<Sprite>();
            const int k = juce::jlimit(0, entries - 1, int(sharedRandomFloat() * float(entries)));
            float w = 0.0f, h = 0.0f;
            sheet.getFittedSize(k, strokeSize, strokeSize, w, h);
            w *= sharedRandomFloat() + 0.75f;
            h *= sharedRandomFloat() + 0.75f;
            const float g = sharedRandomFloat() * 0.2f * 0.5f + 1.0f;
            sprite->setSheetIndex(sheet, k);
            sprite->setSize(g * w, g * h);
            const float left = float(x) - sprite->size.x / 2.0f, top = float(y) - sprite->size.y / 2.0f;
            sprite->setTranslation(left, top);
            sprite->setTextureStrength(systemRandomFloat() * 0.65f + 0.65f);
            sprite->setRotationCentre(tx - left, ty - top);
            const uint8_t v =
                mask->data[size_t(juce::jlimit(0, H - 1, y)) * size_t(W) + size_t(juce::jlimit(0, W - 1, x))];
            sprite->setOpacity(1.0f);
            sprite->setColour(sxPackColour(255, v, v, v));
            sprite->setOrientation(direction + juce::MathConstants<float>::halfPi);
            sprites.push_back(sprite.get());
            owned.push_back(std::move(sprite));
        }
    }
    const size_t count = sprites.size();
    for (size_t p = 0; p < count; ++p)
        std::swap(sprites[p], sprites[juce::jmin(count - 1, size_t(sharedRandomFloat() * float(count)))]);

    Held<SxImageAlphaByte> grain(loadBundleAlphaImageCached("Canvas", "Charcoal_Uneven_t"));
    SpriteRendererVBOTextured renderer(&sheet, grain.image, s * 0.25f);
    // The strokes go over opaque black, so a faint stroke darkens the edge instead of lighting it.
    SxImageRgbaBytes black(W, H), strokes(W, H);
    black.fill(sxPackColour(255, 0, 0, 0));
    const juce::Result drawn = renderer.render(strokes, sprites, W, H, true, &black, true, true, 0.0f, 1.0f);
    if (drawn.failed())
    {
        // Keep the softened edge rather than a broken one.
        if (lastRenderResult.wasOk())
            lastRenderResult = drawn;
        return;
    }
    const SxImageAlphaByte grey(strokes);
    mask->copyFrom(grey);
}

//==================================================================================================
// The finishing pass

SxImageRgbaBytes* CanvasEffectV2::renderFinishingPass(RenderContext* context)
{
    if (context == nullptr || context->inputImage == nullptr)
        return nullptr;
    sxFaultPoint("paper finishing pass");
    // Relighting the paper and releasing the context are GPU work like any other.
    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);
    allocateFinishingImage(context);
    if (finishingImage == nullptr)
        return nullptr;
    SxImageRgbaBytes& target = *finishingImage;
    SxRect rect = context->updateRect;
    rect.clipTo(0.0f, 0.0f, float(target.width - 1), float(target.height - 1));
    edgePlacement.updateCorners();

    Held<SxImageRgbaBytes> paper(nullptr);
    {
        std::lock_guard<std::mutex> guard(previewLock);
        paper.image = retained(paperImage);
    }
    const bool cached = !context->lowMemory && paper && paper->width == target.width && paper->height == target.height;
    if (cached)
    {
        // Only the region changes: the pixels outside it already hold the last result.
        target.clearRect(rect.left, rect.top, rect.right, rect.bottom);
        target.blitFrom(*paper.image, rect.left, rect.top, rect.right, rect.bottom, rect.left, rect.top);
    }
    else
    {
        // A reused finishing image still holds the last result: the paper must start clean.
        makePaper(target, context, !context->lowMemory);
        rect = wholeImage(target.width, target.height);
    }

    if (edgeMask != nullptr && edgeMask->width == target.width && edgeMask->height == target.height)
        target.compositeThroughMask(*context->inputImage, *edgeMask, &rect);
    else
        target.compositeOver(*context->inputImage, &rect);

    if (cached && imageStyleMode == 1 && canvasImageName.isNotEmpty())
        target.multiplyAlphaByAlphaOf(*paper.image, &rect);
    GfxOpenGLESContext::releaseAll();
    return finishingImage;
}
