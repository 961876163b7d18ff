#include "layers/ChalkEffect.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxPropertySet.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxTensorAngles.h"
#include "imaging/SxRandom.h"
#include "imaging/SystemRandom.h"
#include "layers/ChalkStrokeSteps.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteSheet.h"

#include <chrono>
#include <cmath>

namespace
{
template <typename Image> void releaseAndClear(Image*& image)
{
    if (image != nullptr)
        image->release();
    image = nullptr;
}

/** Milliseconds since a start point, added to a running total. */
class StepClock
{
public:
    explicit StepClock(double& total) : total(total), start(std::chrono::steady_clock::now()) {}
    ~StepClock()
    {
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

private:
    double& total;
    std::chrono::steady_clock::time_point start;
};

const char* const colourSuffixes[4] = {".red", ".green", ".blue", ".alpha"};
} // namespace

ChalkEffect::ChalkEffect()
{
    ChalkEffect::resetToDefaults();
}

ChalkEffect::~ChalkEffect() = default;

void ChalkEffect::resetToDefaults()
{
    opacity = 1.0f;
    effectStyleType = 0;
    drawType = 0;
    brushSize = 0.25f;
    brushThickness = 0.75f;
    brushStyle = 0;
    variation = 0.125f;
    seed = 0.0f;
    strokeColorShift = 0.0f;
    bristleStrength = 0.35f;
    backgroundStrength = 0.0f;
    spill = 0.35f;
    outlineSize = 0.25f;
    shadeStyle = 0;
    shadeDirection = 5.497787f;
    charcoalColor = sxPackColour(255, 34, 34, 34);
    overlayStrength = 0.0f;
    overlayTextureFileName = "Artistic_01";
    // The base's random finish, not this class's random chalk parameters.
    StudioBaseEffect::randomizeDefaults();
}

void ChalkEffect::randomizeDefaults()
{
    brushSize = roundToSavedDigits(0.35f * systemRandomFloat() + 0.25f);
    brushThickness = roundToSavedDigits(0.5f * systemRandomFloat() + 0.5f);
    variation = roundToSavedDigits(0.35f * systemRandomFloat() + 0.25f);
    bristleStrength = roundToSavedDigits(0.75f * systemRandomFloat() + 0.25f);
    seed = roundToSavedDigits(100.0f * systemRandomFloat());
    backgroundStrength = roundToSavedDigits(0.35f * systemRandomFloat() + 0.65f);
    outlineSize = roundToSavedDigits(0.5f * systemRandomFloat() + 0.25f);
    spill = roundToSavedDigits(0.5f * systemRandomFloat() + 0.2f);
    StudioBaseEffect::randomizeDefaults();
}

//==================================================================================================
// Persistence

void ChalkEffect::saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    StudioBaseEffect::saveToPropertySet(set, options);
    set.setInt("drawType", drawType);
    set.setFloat("seed", seed);
    set.setFloat("mBrushSize", brushSize);
    set.setFloat("brushThickness", brushThickness);
    set.setInt("brushStyle", brushStyle);
    set.setFloat("mVariation", variation);
    set.setFloat("strokeColorShift", strokeColorShift);
    set.setFloat("bristleStrength", bristleStrength);
    set.setFloat("backgroundStrength", backgroundStrength);
    set.setInt("effectStyleType", effectStyleType);
    saveColourKeys(set, "charcoalColor", charcoalColor);
    set.setFloat("outlineSize", outlineSize);
    set.setFloat("spill", spill);
    set.setInt("shadeStyle", shadeStyle);
    set.setFloat("shadeDirection", shadeDirection);
}

void ChalkEffect::loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    drawType = set.getIntValue("drawType", 0);
    seed = set.getFloatValue("seed", 0.0f);
    brushSize = set.getFloatValue("mBrushSize", 0.0f);
    brushThickness = set.getFloatValue("brushThickness", 0.0f);
    brushStyle = set.getIntValue("brushStyle", 0);
    variation = set.getFloatValue("mVariation", 0.0f);
    strokeColorShift = set.getFloatValue("strokeColorShift", 0.0f);
    bristleStrength = set.getFloatValue("bristleStrength", 0.0f);
    backgroundStrength = set.getFloatValue("backgroundStrength", 0.0f);
    effectStyleType = set.getIntValue("effectStyleType", 0);
    charcoalColor = loadColourKeys(set, "charcoalColor");
    outlineSize = set.getFloatValue("outlineSize", 0.0f);
    spill = set.getFloatValue("spill", 0.3f);
    shadeStyle = set.getIntValue("shadeStyle", 0);
    shadeDirection = set.getFloatValue("shadeDirection", 0.0f);
    StudioBaseEffect::loadFromPropertySet(set, options);
}

//==================================================================================================
// Render

void ChalkEffect::render(RenderContext* context)
{
    StudioBaseEffect::render(context);
    if (context == nullptr || context->inputImage == nullptr || outputImage == nullptr)
        return;
    lastStepTimes = {};
    lastRenderResult = juce::Result::ok();
    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);
    generateStrokes(context);
    GfxOpenGLESContext::releaseAll();
}

void ChalkEffect::generateStrokes(RenderContext* context)
{
    if (drawType == 0)
        generateFillStrokes(context);
    else if (drawType == 1)
        generateDetailStrokes(context);
    else
        generateShadeStrokes(context);
}

void ChalkEffect::saveColourKeys(SxPropertySet& set, const juce::String& prefix, uint32_t packed)
{
    const SxPixel colour = SxPixel::fromPacked(packed);
    const int components[4] = {colour.r, colour.g, colour.b, colour.a};
    for (int i = 0; i < 4; ++i)
        set.setInt(prefix + colourSuffixes[i], components[i]);
}

uint32_t ChalkEffect::loadColourKeys(const SxPropertySet& set, const juce::String& prefix)
{
    uint8_t components[4];
    for (int i = 0; i < 4; ++i)
        components[i] = uint8_t(set.getIntValue(prefix + colourSuffixes[i], 0) & 0xff);
    return sxPackColour(components[3], components[0], components[1], components[2]);
}

SxImageRgbaBytes* ChalkEffect::loadBrushAtlas(float&, float& sizeFactor, float&, juce::String& atlasDescription,
                                              RenderContext* context, float& atlasScale)
{
    sizeFactor = 1.0f;
    if (drawType == 0 || drawType == 1)
        return loadCharcoalAtlas("charcoal_brushes", "Charcoal_brushes_atlas", context, atlasDescription, atlasScale);
    if (drawType == 2)
        return loadCharcoalAtlas("charcoal_diaganol_brushes", "Charcoal_diaganol_brushes_atlas", context,
                                 atlasDescription, atlasScale);
    return nullptr;
}

SxImageRgbaBytes* ChalkEffect::loadCharcoalAtlas(const char* atlasName, const char* descriptionName,
                                                 RenderContext* context, juce::String& atlasDescription,
                                                 float& atlasScale)
{
    const bool small = context != nullptr && context->smallBrushes;
    if (small)
        atlasScale = 0.25f;
    juce::MemoryBlock block;
    loadBundleEntryData("Charcoal", descriptionName, block); // the description always from the full set
    atlasDescription = block.toString();
    if (atlasDescription.isEmpty())
        return nullptr;
    return loadBundleRgbaImage(small ? "Charcoal_Small" : "Charcoal", atlasName);
}

SxImageAlphaByte* ChalkEffect::copyCanvasPaper(const char* name)
{
    const SxImageAlphaByte* cached = loadBundleAlphaImageCached("Canvas", name);
    return cached != nullptr ? cached->createCopy() : nullptr;
}

float ChalkEffect::strokeThicknessFactor()
{
    return drawType == 2 ? brushThickness * 1.1f + 0.8f : brushThickness * 0.9f + 0.4f;
}

void ChalkEffect::shiftStrokeColour(SxPixel& pixel)
{
    shiftChalkStrokeColour(pixel, effectStyleType, strokeColorShift);
}

SxImageAlphaByte* ChalkEffect::getPaperGrain(float& grainScale, float& grainStrength)
{
    grainScale = 0.25f;
    grainStrength = 0.8f;
    return copyCanvasPaper("Charcoal_Uneven_t");
}

void ChalkEffect::applyBackgroundFill(RenderContext* context, SxImageRgbaBytes* colourImage,
                                      SxImageRgbaBytes* backgroundImage)
{
    if (colourImage == nullptr || backgroundImage == nullptr || context == nullptr)
        return;
    if (backgroundStrength == 0.0f)
    {
        backgroundImage->clear();
        return;
    }
    float grainScale = 0.5f, grainStrength = 0.9f;
    SxImageAlphaByte* grain = getPaperGrain(grainScale, grainStrength);
    SxImageAlphaByte plain(1, 1); // without a paper the fill stays unbroken
    applyChalkBackgroundFill(*colourImage, *backgroundImage, context->renderScale, backgroundStrength, bristleStrength,
                             grain != nullptr ? *grain : plain, grainScale, grainStrength);
    releaseAndClear(grain);
}

void ChalkEffect::applyStyleTint(RenderContext* context, SxImageRgbaBytes* colourImage)
{
    if (effectStyleType == 1)
        tintTowardStrokeColour(context, colourImage);
}

void ChalkEffect::tintTowardStrokeColour(RenderContext* context, SxImageRgbaBytes* colourImage)
{
    if (colourImage == nullptr || context == nullptr)
        return;
    applyChalkStyleTint(*colourImage, charcoalColor, context->renderScale, getEffectiveColorEnhance());
}

void ChalkEffect::makeSmudgedImage(RenderContext* context, SxImageAlphaByte* grain, float grainScale)
{
    if (context == nullptr || effectImage == nullptr)
        return;
    SxImageAlphaByte plain(1, 1);
    SxImageRgbaBytes* smudged =
        makeChalkSmudgedImage(*effectImage, grain != nullptr ? *grain : plain, grainScale, context->renderScale);
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    releaseAndClear(smudgedImage);
    smudgedImage = smudged;
}

void ChalkEffect::noteFailure(const juce::Result& result)
{
    if (lastRenderResult.wasOk())
        lastRenderResult = result;
    juce::Logger::writeToLog("Chalk render: " + result.getErrorMessage());
}

SxRect ChalkEffect::getSamplingLimit() const
{
    if (layerCallback != nullptr)
        return layerCallback->getThumbnailSizeLimit();
    return {0.0f, 0.0f, 1350.0f, 1350.0f};
}

juce::Result ChalkEffect::drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float grainScale,
                                            float offsetX, float offsetY, const SxImageRgbaBytes& reference,
                                            SpriteList& sprites, SxImageRgbaBytes& target)
{
    SpriteRendererCharcoal renderer(&sheet, &grain, grainScale, offsetX, offsetY, &reference, spill);
    return renderer.render(target, sprites, target.width, target.height, true, nullptr, true, true, 0.0f, 1.0f);
}

void ChalkEffect::generateFillStrokes(RenderContext* context)
{
    SxImageRgbaBytes* input = context->inputImage;
    const SxImageRgbaBytes* base = context->baseImage != nullptr ? context->baseImage : input;
    const float s = context->renderScale * (context->smallBrushes ? 2.0f : 1.0f);
    StepTimes& times = lastStepTimes;

    SxImageRgbaBytes* colour = nullptr;
    {
        StepClock clock(times.cpuSteps);
        colour = makeChalkColourImage(*input, *base, strokeColorShift * 0.25f + getEffectiveColorEnhance());
    }
    SxImageRgbaBytes* direction = nullptr;
    {
        StepClock clock(times.directionField);
        direction = makeDirectionImage(*colour);
    }
    const float dirScaleX = float(direction->width) / float(std::max(1, base->width));
    const float dirScaleY = float(direction->height) / float(std::max(1, base->height));

    SxImageRgbaBytes* background = nullptr;
    float sampleScale = 1.0f;
    SxImageRgbaBytes* sampling = nullptr;
    SxImageRgbaBytes* drawing = nullptr;
    {
        StepClock clock(times.cpuSteps);
        applyArtisticOverlay(colour, context);
        applyStyleTint(context, colour);
        if (backgroundStrength != 0.0f)
        {
            background = colour->clone();
            applyBackgroundFill(context, colour, background);
        }
        colour->multiplyAlphaByAlphaOf(*base);
        sampling = makeChalkSamplingImage(colour, context->smallBrushes, getSamplingLimit(), sampleScale);
        colour = nullptr;
        drawing = makeBlankEffectImage(*outputImage, *input);
    }

    float grainScale = 0.5f, grainStrength = 0.9f;
    SxImageAlphaByte* grain = getPaperGrain(grainScale, grainStrength);
    if (grain == nullptr)
        grain = new SxImageAlphaByte(1, 1); // no paper: unbroken strokes
    float density = strokeThicknessFactor(), sizeFactor = 1.0f, pressureFactor = 1.0f, atlasScale = 1.0f;
    juce::String description;
    SpriteSheet sheet;
    if (SxImageRgbaBytes* atlas = loadBrushAtlas(density, sizeFactor, pressureFactor, description, context, atlasScale))
        sheet.load(atlas, description, atlasScale);

    ChalkFillSettings settings;
    settings.pressure = strokePressure(bristleStrength) * pressureFactor * grainStrength;
    settings.strokeSize = (brushSize * 25.0f + 15.0f) * s * sizeFactor;
    settings.density = density;
    settings.variation = variation;
    settings.widthFactor = strokeWidthFactor();

    ChalkSpriteBatch batch;
    {
        StepClock clock(times.spriteGeneration);
        seedSharedRandom(int(std::roundf(seed) + 0.0f));
        ChalkColourShift shift;
        if (strokeColorShift != 0.0f)
            shift = [this](SxPixel& pixel) { shiftStrokeColour(pixel); };
        generateChalkFillSprites(sheet, *direction, dirScaleX, dirScaleY, *sampling, sampleScale, drawing->width,
                                 drawing->height, settings, shift, batch);
        shuffleSprites(batch.list);
        times.spriteCount = int(batch.list.size());
    }
    releaseAndClear(direction);
    {
        StepClock clock(times.spriteDrawing);
        drawStrokeBatch(sheet, *grain, grainScale * s, *sampling, batch, *drawing);
    }
    releaseAndClear(sampling);
    seedSharedRandom(int(std::roundf(seed) + 1000.0f));
    batch.clear();

    {
        StepClock clock(times.cpuSteps);
        if (background != nullptr)
        {
            background->compositeOver(*drawing);
            drawing->copyFrom(*background);
            releaseAndClear(background);
        }
        installDrawing(context, drawing, grain, grainScale);
    }
    releaseAndClear(grain);
}

SxImageRgbaBytes* ChalkEffect::makeDirectionImage(const SxImageRgbaBytes& picture)
{
    SxImageRgbaBytes* direction = picture.clone();
    const juce::Result directions = computeTensorAngles(*direction, 1.0f, 12.0f, false);
    if (directions.failed())
    {
        // The copy still holds colours, not directions: lay the strokes unturned instead.
        noteFailure(directions);
        direction->release();
        direction = new SxImageRgbaBytes();
    }
    return direction;
}

void ChalkEffect::drawStrokeBatch(SpriteSheet& sheet, const SxImageAlphaByte& grain, float textureScale,
                                  const SxImageRgbaBytes& reference, ChalkSpriteBatch& batch, SxImageRgbaBytes& drawing)
{
    if (batch.list.empty())
        return;
    const juce::Result drawn = drawStrokeSprites(sheet, grain, textureScale, batch.paperOffsetX, batch.paperOffsetY,
                                                 reference, batch.list, drawing);
    if (drawn.failed())
    {
        noteFailure(drawn);
        drawing.clear(); // nothing was read back: show no strokes rather than stale pixels
    }
}

void ChalkEffect::installDrawing(RenderContext* context, SxImageRgbaBytes* drawing, SxImageAlphaByte* grain,
                                 float grainScale)
{
    {
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        releaseAndClear(effectImage);
        effectImage = drawing;
    }
    if (context->lowMemory && smudgeStrokes.empty())
    {
        // A low-memory render (the full-resolution one) shows no live stroke, and without smudge
        // strokes the output never reads the smudged copy: skip a second of blurring at 12 MP.
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        releaseAndClear(smudgedImage);
        return;
    }
    makeSmudgedImage(context, grain, grainScale);
}

void ChalkEffect::generateDetailStrokes(RenderContext* context)
{
    // The Detail layout has its own generator in the chalk family's later work; until then the
    // layer draws the Fill layout rather than nothing.
    generateFillStrokes(context);
}

void ChalkEffect::generateShadeStrokes(RenderContext* context)
{
    generateFillStrokes(context);
}
