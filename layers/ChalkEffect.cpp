/*
 * Turns the photo into a chalk drawing on the render thread and stores the layer's chalk
 * parameters. render prepares the masks through the base class, then generateStrokes seeds the
 * shared random generator and picks one of three generators by drawType. Each generator makes a
 * saturated colour image, derives a sampling image and an optional background from it, lays out
 * and shuffles sprites, and has the GPU draw them into a blank image. That image becomes
 * effectImage, from which the smudged copy is made. The steps share lastStepTimes and
 * lastRenderResult, and swap the visible images under maskLock.
 */
#include "layers/ChalkEffect.h"
#include "layers/LayerSupport.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxPropertySet.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxTensorAngles.h"
#include "imaging/SxDab.h"
#include "imaging/SxRandom.h"
#include "imaging/SystemRandom.h"
#include "layers/ChalkDetailStrokes.h"
#include "layers/ChalkShadeStrokes.h"
#include "layers/ChalkStrokeSteps.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteSheet.h"

#include <chrono>
#include <cmath>

namespace
{

/** Milliseconds since a start point, added to a running total. */
class StepClock
{
public:
    // The clock keeps a reference to the total, so the counter must outlive the scope being timed.
    explicit StepClock(double& total) : total(total), start(std::chrono::steady_clock::now()) {}
    ~StepClock()
    {
        // Adds instead of assigning, so several scopes can share one counter such as cpuSteps. Two
        // nested clocks on the same counter would count the inner time twice.
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

private:
    double& total;
    std::chrono::steady_clock::time_point start;
};

// The order is red, green, blue, alpha; loadColourKeys relies on these positions when it packs the
// colour.
const char* const colourSuffixes[4] = {".red", ".green", ".blue", ".alpha"};
/** The photo the drawing is made from: the image layer's output, else the layer's input. */
const SxImageRgbaBytes* baseImageOf(const RenderContext& context)
{
    // The result is borrowed from the context and must not be released. It is null only when both
    // images are null, which render rules out before any generator runs.
    return context.baseImage != nullptr ? context.baseImage : context.inputImage;
}

/** The numbers the Fill and Shade layouts share: pressure, stroke size, density, size spread and
    width, from the layer's parameters and factors at render scale s. */
template <typename Settings>
void setBroadStrokeNumbers(ChalkEffect& chalk, Settings& settings, float s, float grainStrength, float density,
                           float sizeFactor, float pressureFactor)
{
    // The pressure passes through the virtual hook first, so a subclass can bend it. With
    // bristleStrength 0.35, a factor of 1 and the 0.8 grain strength, the base class gets 0.28.
    settings.pressure = chalk.strokePressure(chalk.bristleStrength) * pressureFactor * grainStrength;
    // At brushSize 0.25, s = 1 and sizeFactor 1 this is 0.25 * 25 + 15 = 21.25 canvas pixels. The
    // constant 15 keeps strokes visible at brushSize 0.
    settings.strokeSize = (chalk.brushSize * 25.0f + 15.0f) * s * sizeFactor;
    settings.density = density;
    settings.variation = chalk.variation;
    settings.widthFactor = chalk.strokeWidthFactor();
}

} // namespace

ChalkEffect::ChalkEffect()
{
    // During construction no subclass override can run, so the call is qualified to say so. A
    // subclass with other defaults has to apply them in its own constructor.
    ChalkEffect::resetToDefaults();
}

ChalkEffect::~ChalkEffect() = default;

// Sets the look of a fresh layer. These values are not the fallbacks used for missing keys in
// loadFromPropertySet, so changing one here leaves the loading of incomplete sets as it was.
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

// Varies only the numeric chalk parameters and the base's finish; draw type, styles, colour and
// shade direction stay as they are. The values come from the system generator, not the shared one
// that the render seeds.
void ChalkEffect::randomizeDefaults()
{
    // Each line scales a random number and adds a floor. A draw of 0.5 gives 0.35 * 0.5 + 0.25 =
    // 0.425 here.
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
    // The key strings are the stored format and must match loadFromPropertySet letter for letter.
    // Some differ from their field, such as mBrushSize and mVariation, so renaming a field must
    // not rename its key.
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

// Overwrites each chalk parameter, even when its key is missing: most then become 0, not the value
// resetToDefaults gives. A set without brushThickness, for instance, loads 0 instead of 0.75.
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
    // The one chalk fallback that is not zero; it also differs from the 0.35 of a fresh layer.
    spill = set.getFloatValue("spill", 0.3f);
    shadeStyle = set.getIntValue("shadeStyle", 0);
    shadeDirection = set.getFloatValue("shadeDirection", 0.0f);
    StudioBaseEffect::loadFromPropertySet(set, options);
}

// The entries point straight at this layer's fields, so the list must not be used after the layer
// is gone. Names here repeat the keys of saveToPropertySet.
void ChalkEffect::listBoundFloats(std::vector<BoundFloatSetting>& settings)
{
    StudioBaseEffect::listBoundFloats(settings);
    // The direction pad gives -pi..pi; the defaults lie in 0..2 pi.
    const float turn = juce::MathConstants<float>::twoPi;
    settings.insert(settings.end(), {{"seed", &seed, 0.0f, 100.0f},
                                     {"mBrushSize", &brushSize, 0.0f, 1.0f},
                                     {"brushThickness", &brushThickness, 0.0f, 1.0f},
                                     {"mVariation", &variation, 0.0f, 1.0f},
                                     {"strokeColorShift", &strokeColorShift, 0.0f, 1.0f},
                                     {"bristleStrength", &bristleStrength, 0.0f, 1.0f},
                                     {"backgroundStrength", &backgroundStrength, 0.0f, 1.0f},
                                     {"outlineSize", &outlineSize, 0.0f, 1.0f},
                                     {"spill", &spill, 0.0f, 1.0f},
                                     {"shadeDirection", &shadeDirection, -turn, turn}});
}

void ChalkEffect::listBoundInts(std::vector<BoundIntSetting>& settings)
{
    StudioBaseEffect::listBoundInts(settings);
    listBoundInt(settings, {"drawType", &drawType, 0, 1});               // Fill, Detail
    listBoundInt(settings, {"brushStyle", &brushStyle, 0, 2});           // the family's brush styles
    listBoundInt(settings, {"effectStyleType", &effectStyleType, 0, 1}); // many colours, one colour
    listBoundInt(settings, {"shadeStyle", &shadeStyle, 0, 2});           // crossed, hatched, wide hatch
}

//==================================================================================================
// Render

void ChalkEffect::render(RenderContext* context)
{
    StudioBaseEffect::render(context);
    // outputImage is checked only after the base render has run. The generators below use the
    // input and output images without testing them again.
    if (context == nullptr || context->inputImage == nullptr || outputImage == nullptr)
        return;
    // The clocks only add, so the times must start from zero for each render.
    lastStepTimes = {};
    // noteFailure keeps a result only while this is ok; without the reset an old failure would
    // hide those of this render.
    lastRenderResult = juce::Result::ok();
    // Held until render returns, so the release of the contexts below also happens under the lock.
    // The mutex is recursive, so the same thread may lock it again further down.
    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);
    generateStrokes(context);
    GfxOpenGLESContext::releaseAll();
}

// Seeds from the rounded seed, so 12.3 and 12.4 give the same drawing. The generators seed again
// before laying out strokes; in the Detail type the paper offset uses the draws that follow this
// first seeding.
void ChalkEffect::generateStrokes(RenderContext* context)
{
    // Whatever drew from the shared generator before (another layer, another render) must not move
    // this drawing: the preview and the full-size render draw the same strokes and paper.
    seedSharedRandom(int(std::roundf(seed)));
    if (drawType == 0)
        generateFillStrokes(context);
    else if (drawType == 1)
        generateDetailStrokes(context);
    else
        generateShadeStrokes(context);
}

// Reads four ints and keeps the low byte of each, so 300 becomes 44. With no keys at all the
// result is a fully transparent black.
uint32_t ChalkEffect::loadColourKeys(const SxPropertySet& set, const juce::String& prefix)
{
    uint8_t components[4];
    for (int i = 0; i < 4; ++i)
        components[i] = uint8_t(set.getIntValue(prefix + colourSuffixes[i], 0) & 0xff);
    // sxPackColour takes alpha first, while the suffix table holds it last, hence index 3 in
    // front.
    return sxPackColour(components[3], components[0], components[1], components[2]);
}

// The density and pressure references are unnamed because this class leaves them alone: the values
// loadStrokeBrushes put there stand. An override can change them to suit its own atlas.
SxImageRgbaBytes* ChalkEffect::loadBrushAtlas(float&, float& sizeFactor, float&, juce::String& atlasDescription,
                                              RenderContext* context, float& atlasScale)
{
    sizeFactor = 1.0f;
    if (drawType == 0 || drawType == 1)
        return loadCharcoalAtlas("charcoal_brushes", "Charcoal_brushes_atlas", context, atlasDescription, atlasScale);
    if (drawType == 2)
        return loadCharcoalAtlas("charcoal_diaganol_brushes", "Charcoal_diaganol_brushes_atlas", context,
                                 atlasDescription, atlasScale);
    // With no atlas the caller leaves the sheet unloaded, and the render goes on with it.
    return nullptr;
}

SxImageRgbaBytes* ChalkEffect::loadCharcoalAtlas(const char* atlasName, const char* descriptionName,
                                                 RenderContext* context, juce::String& atlasDescription,
                                                 float& atlasScale)
{
    const bool small = context != nullptr && context->smallBrushes;
    // Written only for small brushes; otherwise the caller's starting value remains, which
    // loadStrokeBrushes sets to 1.
    if (small)
        atlasScale = 0.25f;
    juce::MemoryBlock block;
    loadBundleEntryData("Charcoal", descriptionName, block); // the description always from the full set
    atlasDescription = block.toString();
    // The rectangles come from the description, so the image is not even loaded without it.
    if (atlasDescription.isEmpty())
        return nullptr;
    return loadBundleRgbaImage(small ? "Charcoal_Small" : "Charcoal", atlasName);
}

// The returned reference belongs to the caller, who releases it after use. The pixels are shared
// with other renders and must not be written; a change to the paper needs a copy first.
SxImageAlphaByte* ChalkEffect::sharedCanvasPaper(const char* name)
{
    // Decoded once per process: every render only reads it, so none needs a copy of its own.
    return loadBundleAlphaImageCached("Canvas", name);
}

float ChalkEffect::strokeThicknessFactor()
{
    // At brushThickness 0.75 the shade strokes get 0.75 * 1.1 + 0.8 = 1.625 and the others 0.75 *
    // 0.9 + 0.4 = 1.075. Neither reaches zero for a thickness in 0..1.
    return drawType == 2 ? brushThickness * 1.1f + 0.8f : brushThickness * 0.9f + 0.4f;
}

void ChalkEffect::shiftStrokeColour(SxPixel& pixel)
{
    shiftChalkStrokeColour(pixel, effectStyleType, strokeColorShift);
}

// Overwrites both numbers, so the values callers start with, such as 0.5 and 0.9, count only when
// an override leaves them untouched.
SxImageAlphaByte* ChalkEffect::getPaperGrain(float& grainScale, float& grainStrength)
{
    grainScale = 0.25f;
    grainStrength = 0.8f;
    return sharedCanvasPaper("Charcoal_Uneven_t");
}

void ChalkEffect::applyBackgroundFill(RenderContext* context, SxImageRgbaBytes* colourImage,
                                      SxImageRgbaBytes* backgroundImage)
{
    if (colourImage == nullptr || backgroundImage == nullptr || context == nullptr)
        return;
    // applyTintAndBackground already skips a zero strength, so this branch serves direct callers:
    // they get an empty background, not leftovers of the copy they passed in.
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
    // Gives back the reference from getPaperGrain; the null case needs no test of its own before
    // this call.
    sxReleaseAndClear(grain);
}

void ChalkEffect::applyStyleTint(RenderContext* context, SxImageRgbaBytes* colourImage)
{
    // Only style 1 tints. The tint itself sits in tintTowardStrokeColour, without this test, so
    // that a subclass can apply it in other styles.
    if (effectStyleType == 1)
        tintTowardStrokeColour(context, colourImage);
}

void ChalkEffect::tintTowardStrokeColour(RenderContext* context, SxImageRgbaBytes* colourImage)
{
    if (colourImage == nullptr || context == nullptr)
        return;
    applyChalkStyleTint(*colourImage, charcoalColor, context->renderScale, getEffectiveColorEnhance());
}

// Reads effectImage, so the drawing must be installed first. A null grain is allowed and is
// replaced by a one-pixel plain image.
void ChalkEffect::makeSmudgedImage(RenderContext* context, SxImageAlphaByte* grain, float grainScale)
{
    if (context == nullptr || effectImage == nullptr)
        return;
    SxImageAlphaByte plain(1, 1);
    SxImageRgbaBytes* smudged =
        makeChalkSmudgedImage(*effectImage, grain != nullptr ? *grain : plain, grainScale, context->renderScale);
    // The slow work is done by now; the lock covers only the swap, so a thread that takes maskLock
    // to read the copy waits briefly.
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    sxReleaseAndClear(smudgedImage);
    smudgedImage = smudged;
}

void ChalkEffect::noteFailure(const juce::Result& result)
{
    // Later failures are often the result of the first one, so only the first is kept, while the
    // log line below is written for each.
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
    // The renderer is built for this one call and given pointers to the sheet, grain and
    // reference, so all three must stay alive until render returns.
    SpriteRendererCharcoal renderer(&sheet, &grain, grainScale, offsetX, offsetY, &reference, spill);
    return renderer.render(target, sprites, target.width, target.height, true, nullptr, true, true, 0.0f, 1.0f);
}

SxImageRgbaBytes* ChalkEffect::makeColourImage(RenderContext* context)
{
    StepClock clock(lastStepTimes.cpuSteps);
    const SxImageRgbaBytes* base = baseImageOf(*context);
    // A quarter of the colour shift is added to the colour enhance: a shift of 0.4 adds 0.1. The
    // result is a new image that the caller owns.
    return makeChalkColourImage(*context->inputImage, *base, strokeColorShift * 0.25f + getEffectiveColorEnhance());
}

SxImageRgbaBytes* ChalkEffect::makeDirectionImage(const SxImageRgbaBytes& image, const SxImageRgbaBytes& base,
                                                  float& dirScaleX, float& dirScaleY)
{
    StepClock clock(lastStepTimes.directionField);
    // The angles replace the pixels in place, so the work is done on a copy and the caller's
    // colours survive.
    SxImageRgbaBytes* direction = image.clone();
    const juce::Result directions = computeTensorAngles(*direction, 1.0f, 12.0f, false);
    if (directions.failed())
    {
        // The copy still holds colours, not directions: draw the strokes unturned instead.
        noteFailure(directions);
        direction->release();
        // Callers dereference and later release the result without a null test, so a failure still
        // has to return an image object, here an empty one.
        direction = new SxImageRgbaBytes();
    }
    // Factor from base image pixels to direction image pixels; equal sizes give 1. The max keeps
    // an empty base from causing a division by zero.
    dirScaleX = float(direction->width) / float(std::max(1, base.width));
    dirScaleY = float(direction->height) / float(std::max(1, base.height));
    return direction;
}

// Changes the colour image in place and returns a new background owned by the caller, or null. It
// has no clock because its callers already time it under cpuSteps.
SxImageRgbaBytes* ChalkEffect::applyTintAndBackground(RenderContext* context, SxImageRgbaBytes* colour)
{
    applyStyleTint(context, colour);
    if (backgroundStrength == 0.0f)
        return nullptr;
    // Copied after the tint, so the fill starts from the tinted colours.
    SxImageRgbaBytes* background = colour->clone();
    applyBackgroundFill(context, colour, background);
    return background;
}

// The caller's colour pointer must not be used after this call, since the sampling step takes the
// image over. The caller owns the background, sampling and drawing images it gets back.
void ChalkEffect::prepareStrokeImages(RenderContext* context, SxImageRgbaBytes* colour, SxImageRgbaBytes*& background,
                                      SxImageRgbaBytes*& sampling, float& sampleScale, SxImageRgbaBytes*& drawing)
{
    StepClock clock(lastStepTimes.cpuSteps);
    const SxImageRgbaBytes* base = baseImageOf(*context);
    // A failed overlay is recorded, but the drawing goes on with the colour image as it stands.
    if (const juce::Result finish = applyArtisticOverlay(colour, context); finish.failed())
        noteFailure(finish);
    background = applyTintAndBackground(context, colour);
    // Follows the background step on purpose of order: the background is made from the colour
    // image before the photo's alpha is multiplied in, while the strokes sample colours that carry
    // it.
    colour->multiplyAlphaByAlphaOf(*base);
    sampling = makeChalkSamplingImage(colour, context->smallBrushes, getSamplingLimit(), sampleScale);
    drawing = makeBlankEffectImage(*outputImage, *context->inputImage);
}

SxImageAlphaByte* ChalkEffect::loadStrokeBrushes(RenderContext* context, float& grainScale, float& grainStrength,
                                                 SpriteSheet& sheet, float& density, float& sizeFactor,
                                                 float& pressureFactor)
{
    SxImageAlphaByte* grain = getPaperGrain(grainScale, grainStrength);
    if (grain == nullptr)
        grain = new SxImageAlphaByte(1, 1); // no paper: unbroken strokes
    // The three factors get their values before the atlas hook runs, so an override can adjust the
    // density or simply leave it.
    density = strokeThicknessFactor();
    sizeFactor = 1.0f;
    pressureFactor = 1.0f;
    float atlasScale = 1.0f;
    juce::String description;
    if (SxImageRgbaBytes* atlas = loadBrushAtlas(density, sizeFactor, pressureFactor, description, context, atlasScale))
        sheet.load(atlas, description, atlasScale);
    return grain;
}

void ChalkEffect::drawStrokeBatch(ChalkSpriteBatch& batch, SpriteSheet& sheet, const SxImageAlphaByte& grain,
                                  float canvasScale, const SxImageRgbaBytes& sampling, SxImageRgbaBytes& drawing)
{
    // Counted here because the batch is emptied at the end of this method.
    lastStepTimes.spriteCount = int(batch.list.size());
    // With no strokes the GPU is not used at all and the drawing stays blank.
    if (!batch.list.empty())
    {
        StepClock clock(lastStepTimes.spriteDrawing);
        const juce::Result drawn = drawStrokeSprites(sheet, grain, canvasScale, batch.paperOffsetX, batch.paperOffsetY,
                                                     sampling, batch.list, drawing);
        if (drawn.failed())
        {
            noteFailure(drawn);
            drawing.clear(); // nothing was read back: show no strokes rather than stale pixels
        }
    }
    // Happens even for an empty batch, so random draws made after this point do not depend on how
    // many strokes were laid out. Seed 12 continues from 1012.
    seedSharedRandom(int(std::roundf(seed) + 1000.0f));
    batch.clear();
}

// Works whether or not the drawing is already installed. The pointer is set to null afterwards, so
// a second call does nothing.
void ChalkEffect::compositeBackground(SxImageRgbaBytes*& background, SxImageRgbaBytes& drawing)
{
    if (background == nullptr)
        return;
    StepClock clock(lastStepTimes.cpuSteps);
    background->compositeOver(drawing);
    {
        std::lock_guard<std::recursive_mutex> guard(maskLock()); // the drawing may already be shown
        // Copies the pixels into the existing object instead of swapping pointers, because
        // effectImage may already point to this drawing.
        drawing.copyFrom(*background);
    }
    sxReleaseAndClear(background);
}

// The layer takes ownership of the drawing and releases the previous one. The caller may go on
// using its pointer during this render, as the Detail generator does, but must not release it.
void ChalkEffect::installDrawing(SxImageRgbaBytes* drawing)
{
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    sxReleaseAndClear(effectImage);
    effectImage = drawing;
}

void ChalkEffect::finishSmudgedImage(RenderContext* context, SxImageAlphaByte* grain, float grainScale)
{
    StepClock clock(lastStepTimes.cpuSteps);
    if (context->lowMemory && smudgeStrokes.empty())
    {
        // A low-memory render (the full-resolution one) shows no live stroke, and without smudge
        // strokes the output never reads the smudged copy: skip a second of blurring at 12 MP.
        std::lock_guard<std::recursive_mutex> guard(maskLock());
        // The old copy belongs to an earlier drawing, so it is dropped and not left beside the new
        // one.
        sxReleaseAndClear(smudgedImage);
        return;
    }
    makeSmudgedImage(context, grain, grainScale);
}

ChalkColourShift ChalkEffect::makeColourShift()
{
    // An empty function lets the layout skip the shift, so a shift of zero draws no random values
    // and leaves the stroke positions unaffected by it.
    if (strokeColorShift == 0.0f)
        return {};
    // Captures this, so the function is valid only while the layer lives. The call is virtual, so
    // a subclass's own colour shift is used.
    return [this](SxPixel& pixel) { shiftStrokeColour(pixel); };
}

void ChalkEffect::generateFillStrokes(RenderContext* context)
{
    const SxImageRgbaBytes* base = baseImageOf(*context);
    // Small-brush renders double the scale: a renderScale of 0.25 gives 0.5, so strokes and grain
    // are twice as large relative to the canvas as in a normal render.
    const float s = context->renderScale * (context->smallBrushes ? 2.0f : 1.0f);

    SxImageRgbaBytes* colour = makeColourImage(context);
    float dirScaleX = 1.0f, dirScaleY = 1.0f;
    // Must come before prepareStrokeImages, which consumes the colour image. It also means the
    // directions are read before the overlay and tint change the picture.
    SxImageRgbaBytes* direction = makeDirectionImage(*colour, *base, dirScaleX, dirScaleY);

    float sampleScale = 1.0f;
    SxImageRgbaBytes *background = nullptr, *sampling = nullptr, *drawing = nullptr;
    prepareStrokeImages(context, colour, background, sampling, sampleScale, drawing);

    float grainScale = 0.5f, grainStrength = 0.9f, density = 1.0f, sizeFactor = 1.0f, pressureFactor = 1.0f;
    SpriteSheet sheet;
    SxImageAlphaByte* grain =
        loadStrokeBrushes(context, grainScale, grainStrength, sheet, density, sizeFactor, pressureFactor);

    ChalkFillSettings settings;
    setBroadStrokeNumbers(*this, settings, s, grainStrength, density, sizeFactor, pressureFactor);

    ChalkSpriteBatch batch;
    {
        StepClock clock(lastStepTimes.spriteGeneration);
        // Starts the sequence again, so random values used while the images were prepared cannot
        // move the strokes.
        seedSharedRandom(int(std::roundf(seed) + 0.0f));
        generateChalkFillSprites(sheet, *direction, dirScaleX, dirScaleY, *sampling, sampleScale, drawing->width,
                                 drawing->height, settings, makeColourShift(), batch);
        // The layout runs cell by cell; shuffling keeps neighbouring strokes from overlapping in a
        // regular grid order.
        shuffleSprites(batch.list);
    }
    sxReleaseAndClear(direction);
    drawStrokeBatch(batch, sheet, *grain, grainScale * s, *sampling, *drawing);
    sxReleaseAndClear(sampling);

    // Merged before the drawing is installed, so the smudged copy of a Fill drawing includes the
    // background. The Detail generator does this the other way round.
    compositeBackground(background, *drawing);
    installDrawing(drawing);
    finishSmudgedImage(context, grain, grainScale);
    // Released last, since both the sprite drawing and the smudged copy read the grain.
    sxReleaseAndClear(grain);
}

void ChalkEffect::generateDetailStrokes(RenderContext* context)
{
    const SxImageRgbaBytes* base = baseImageOf(*context);
    // Unlike Fill, the scale is not doubled for small brushes, which take a path of their own
    // below.
    const float s = context->renderScale;
    const bool small = context->smallBrushes;

    SxImageRgbaBytes* colour = makeColourImage(context);
    SxImageRgbaBytes* background = nullptr;
    SxImageAlphaByte* mask = nullptr;
    float sampleScale = 1.0f;
    SxImageRgbaBytes* sampling = nullptr;
    {
        StepClock clock(lastStepTimes.cpuSteps);
        if (const juce::Result finish = applyArtisticOverlay(colour, context); finish.failed())
            noteFailure(finish);
        // Taken after the overlay but before the tint, because a tint toward one colour would
        // flatten the contrast the mask is made from.
        mask = new SxImageAlphaByte(*colour); // the photo's grey, before any tint
        background = applyTintAndBackground(context, colour);
        sampling = makeChalkSamplingImage(colour, small, getSamplingLimit(), sampleScale);
        // The sampling step has taken the image over; clearing the pointer prevents later use.
        colour = nullptr;
        // The strokes look up the mask with sampling image coordinates, so both must have the same
        // size.
        if (!small)
            mask->resize(sampling->width, sampling->height, SxInterpolationMethod::bilinear);
        // Outline Size sets the scale of the detail brought out; thumbnails take a wide, soft one.
        const float radius = small ? (outlineSize * 0.2f + 0.8f) * 30.0f * sampleScale * s
                                   : (outlineSize * 0.9f + 0.1f) * 10.0f * sampleScale * s;
        // With outlineSize 0.25 and both scales at 1, the radius is (0.225 + 0.1) * 10 = 3.25 for
        // a full render and (0.05 + 0.8) * 30 = 25.5 for a thumbnail.
        makeChalkDetailMask(*mask, *sampling, radius, small ? 1.4f : 1.0f);
    }

    if (small)
    {
        // Thumbnails draw no strokes: the photo (or the stroke colour) through the detail mask,
        // broken by the paper.
        SxImageRgbaBytes* drawing = nullptr;
        float grainScale = 0.75f, grainStrength = 0.9f;
        SxImageAlphaByte* grain = nullptr;
        {
            StepClock clock(lastStepTimes.cpuSteps);
            drawing = makeBlankEffectImage(*outputImage, *context->inputImage);
            // Style 1 needs no photo colours: the mask alone shapes a flat fill of charcoalColor.
            if (effectStyleType == 1)
                drawing->fillColourThroughMask(charcoalColor, *mask);
            else
                drawing->compositeThroughMask(*sampling, *mask);
            grain = getPaperGrain(grainScale, grainStrength);
            // The added 0.01 keeps a trace of paper at zero bristleStrength. At 0.35 with grain
            // strength 0.8 the texture strength is 0.07 + 0.01 = 0.08.
            if (grain != nullptr)
                applyTiledTextureToAlpha(*drawing, *drawing, *grain, grainScale * s,
                                         bristleStrength * 0.25f * grainStrength + 0.01f);
        }
        installDrawing(drawing);
        // Runs before the background is merged, so the smudged copy holds the drawing alone.
        finishSmudgedImage(context, grain, grainScale);
        compositeBackground(background, *drawing);
        sxReleaseAndClear(grain);
        sxReleaseAndClear(mask);
        sxReleaseAndClear(sampling);
        return;
    }

    float dirScaleX = 1.0f, dirScaleY = 1.0f;
    // The photo itself is used here, as the colour image is already gone. Passing it as both
    // arguments gives scales of 1 as long as the direction image keeps its size.
    SxImageRgbaBytes* direction = makeDirectionImage(*base, *base, dirScaleX, dirScaleY);
    SxImageRgbaBytes* drawing = makeBlankEffectImage(*outputImage, *context->inputImage);

    float grainScale = 0.5f, grainStrength = 0.9f, density = 1.0f, sizeFactor = 1.0f, pressureFactor = 1.0f;
    SpriteSheet sheet;
    SxImageAlphaByte* grain =
        loadStrokeBrushes(context, grainScale, grainStrength, sheet, density, sizeFactor, pressureFactor);

    ChalkDetailSettings settings;
    // Has its own formula and does not call strokePressure. For bristleStrength 0.35 and grain
    // strength 0.8 it gives 0.5125 * 0.8 = 0.41, so the layout's k is 0.41 * 0.25 + 1.8 = 1.9025.
    settings.pressure = (bristleStrength * 0.75f + 0.25f) * pressureFactor * grainStrength;
    // Smaller strokes than Fill and Shade: brushSize 0.25 gives 18.75 pixels at scale 1 instead of
    // 21.25.
    settings.strokeSize = (brushSize * 15.0f + 15.0f) * s * sizeFactor;
    settings.density = density;
    settings.variation = variation;
    setChalkDetailStyle(settings, effectStyleType, charcoalColor);

    ChalkSpriteBatch batch;
    {
        StepClock clock(lastStepTimes.spriteGeneration);
        // The paper offset takes the first draws of the render's seed; the strokes start it again.
        const float offsetX = sharedRandomFloat() * float(drawing->width);
        const float offsetY = sharedRandomFloat() * float(drawing->height);
        seedSharedRandom(int(std::roundf(seed) + 0.0f));
        generateChalkDetailSprites(sheet, *direction, dirScaleX, dirScaleY, *sampling, sampleScale, *mask,
                                   drawing->width, drawing->height, settings, batch);
        // Set only now because the layout clears the batch at its start and leaves the offset to
        // the caller.
        batch.paperOffsetX = offsetX;
        batch.paperOffsetY = offsetY;
        shuffleSprites(batch.list);
    }
    sxReleaseAndClear(mask);
    sxReleaseAndClear(direction);
    drawStrokeBatch(batch, sheet, *grain, grainScale * s, *sampling, *drawing);
    sxReleaseAndClear(sampling);

    installDrawing(drawing);
    finishSmudgedImage(context, grain, grainScale);
    // Comes after the smudged copy, which must not contain the background. The drawing is already
    // visible here, so the merge relies on the lock inside compositeBackground.
    compositeBackground(background, *drawing);
    sxReleaseAndClear(grain);
}

// Follows the Fill sequence without a direction image, since the hatching takes its angle from
// shadeDirection and not from the picture.
void ChalkEffect::generateShadeStrokes(RenderContext* context)
{
    const float s = context->renderScale;

    SxImageRgbaBytes* colour = makeColourImage(context);
    float sampleScale = 1.0f;
    SxImageRgbaBytes *background = nullptr, *sampling = nullptr, *drawing = nullptr;
    prepareStrokeImages(context, colour, background, sampling, sampleScale, drawing);

    float grainScale = 0.5f, grainStrength = 0.9f, density = 1.0f, sizeFactor = 1.0f, pressureFactor = 1.0f;
    SpriteSheet sheet;
    SxImageAlphaByte* grain =
        loadStrokeBrushes(context, grainScale, grainStrength, sheet, density, sizeFactor, pressureFactor);

    ChalkShadeSettings settings;
    setBroadStrokeNumbers(*this, settings, s, grainStrength, density, sizeFactor, pressureFactor);
    settings.shadeStyle = shadeStyle;
    settings.shadeDirection = shadeDirection;

    ChalkSpriteBatch batch;
    {
        StepClock clock(lastStepTimes.spriteGeneration);
        // The same seeding as in Fill: the hatching depends on the seed and settings, not on
        // random values used earlier.
        seedSharedRandom(int(std::roundf(seed) + 0.0f));
        generateChalkShadeSprites(sheet, *sampling, sampleScale, drawing->width, drawing->height, settings,
                                  makeColourShift(), batch);
        shuffleSprites(batch.list);
    }
    drawStrokeBatch(batch, sheet, *grain, grainScale * s, *sampling, *drawing);
    sxReleaseAndClear(sampling);

    compositeBackground(background, *drawing);
    installDrawing(drawing);
    // Needs the installed drawing and the grain, so it stands between installDrawing and the
    // release of the grain.
    finishSmudgedImage(context, grain, grainScale);
    sxReleaseAndClear(grain);
}
