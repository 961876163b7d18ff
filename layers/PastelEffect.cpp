/*
 * Turns a photo into strokes over a smoothed underpainting and lights the result as paper relief.
 * render gets the colour source, direction field and underpainting from preparePhotoSteps while
 * the grain and brush sheet load on another thread, then lays, draws and lights the strokes and
 * hands the picture to adoptEffectImage. Two keys decide what is reused: one for the photo's
 * steps, one for the unlit strokes, which includes the first. The kept images are guarded by
 * gpuRenderLock and effectImage by maskLock. Each use of the shared random generator follows a
 * fresh seeding, so the order of draws matters.
 */
#include "layers/PastelEffect.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxFaultSeam.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxPropertySet.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxTensorAngles.h"
#include "imaging/SxCImgBridge.h"
#include "imaging/SxRandom.h"
#include "imaging/SxTint.h"
#include "imaging/SystemRandom.h"
#include "layers/CanvasSettings.h"
#include "layers/ChalkStrokeSteps.h"
#include "layers/LayerManager.h"
#include "layers/PastelSteps.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteSheet.h"

#include <cmath>
#include <exception>
#include <utility>

PastelEffect::PastelEffect()
{
    PastelEffect::resetToDefaults();
}

PastelEffect::~PastelEffect()
{
    // The kept images are held by raw pointers, so nothing else would free them. This also waits
    // for a smoothing that is still running.
    releaseKeptSteps();
}

void PastelEffect::resetToDefaults()
{
    opacity = 1.0f;
    brushSize = 0.25f;
    brushThickness = 0.75f;
    brushStyle = 1;
    variation = 0.125f;
    seed = 0.0f;
    strokeColorShift = 0.0f;
    overlayStrength = 0.0f;
    overlayTextureFileName = "Artistic_01";
    // The base's random finish, not this class's random stroke parameters.
    StudioBaseEffect::randomizeDefaults();
}

// Draws new stroke parameters but leaves brushStyle and strokeColorShift alone. A draw of 0.5, for
// example, gives brushSize 0.425, brushThickness 0.75 and seed 50.
void PastelEffect::randomizeDefaults()
{
    brushSize = roundToSavedDigits(0.35f * systemRandomFloat() + 0.25f);
    brushThickness = roundToSavedDigits(0.5f * systemRandomFloat() + 0.5f);
    variation = roundToSavedDigits(0.35f * systemRandomFloat() + 0.25f);
    seed = roundToSavedDigits(100.0f * systemRandomFloat());
    StudioBaseEffect::randomizeDefaults();
}

//==================================================================================================
// Persistence

void PastelEffect::saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    // The key strings must match those in loadFromPropertySet and the bound lists letter for
    // letter, including the "m" that only two of them carry. A renamed key would make stored
    // layers load its fallback.
    StudioBaseEffect::saveToPropertySet(set, options);
    set.setFloat("seed", seed);
    set.setFloat("mBrushSize", brushSize);
    set.setFloat("brushThickness", brushThickness);
    set.setInt("brushStyle", brushStyle);
    set.setFloat("mVariation", variation);
    set.setFloat("strokeColorShift", strokeColorShift);
}

void PastelEffect::loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    // An absent key gives 0, not the default of resetToDefaults: a set without "mBrushSize" loads
    // brushSize 0, not 0.25.
    seed = set.getFloatValue("seed", 0.0f);
    brushSize = set.getFloatValue("mBrushSize", 0.0f);
    brushThickness = set.getFloatValue("brushThickness", 0.0f);
    brushStyle = set.getIntValue("brushStyle", 0);
    variation = set.getFloatValue("mVariation", 0.0f);
    strokeColorShift = set.getFloatValue("strokeColorShift", 0.0f);
    StudioBaseEffect::loadFromPropertySet(set, options);
}

void PastelEffect::listBoundFloats(std::vector<BoundFloatSetting>& settings)
{
    StudioBaseEffect::listBoundFloats(settings);
    // The entries point straight at this layer's members, so they are valid only as long as the
    // layer lives.
    settings.insert(settings.end(), {{"seed", &seed, 0.0f, 100.0f},
                                     {"mBrushSize", &brushSize, 0.0f, 1.0f},
                                     {"brushThickness", &brushThickness, 0.0f, 1.0f},
                                     {"mVariation", &variation, 0.0f, 1.0f},
                                     {"strokeColorShift", &strokeColorShift, 0.0f, 1.0f}});
}

void PastelEffect::listBoundInts(std::vector<BoundIntSetting>& settings)
{
    StudioBaseEffect::listBoundInts(settings);
    // The range 0 to 2 matches the cases of loadBrushAtlas; a new style needs both changed.
    listBoundInt(settings, {"brushStyle", &brushStyle, 0, 2});
}

//==================================================================================================
// The medium's own operations

SxImageRgbaBytes* PastelEffect::loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                               juce::String& atlasDescription, RenderContext* context,
                                               float& atlasScale)
{
    const bool small = context != nullptr && context->smallBrushes;
    const char* bundle = small ? "Charcoal_Small" : "Charcoal";
    if (small)
        atlasScale = 0.25f;
    // Density is multiplied into the caller's value, while size and pressure are overwritten.
    // Style 1 turns a density of 1.1 into 1.265; style 0 leaves all three as they came in, so
    // callers must initialise them.
    switch (brushStyle)
    {
    case 0:
        break;
    case 1:
        density *= 1.15f;
        sizeFactor = 0.85f;
        break;
    case 2:
        density *= 1.5f;
        sizeFactor = 0.7f;
        pressureFactor = 0.65f;
        break;
    default:
        return nullptr;
    }
    juce::MemoryBlock block;
    loadBundleEntryData(bundle, "Charcoal_brushes_atlas", block);
    atlasDescription = block.toString();
    // The factors set above stay changed when null is returned here, so strokes without an atlas
    // still follow the brush style.
    if (atlasDescription.isEmpty())
        return nullptr;
    // The sheet turns its atlas's byte order in place: it gets a copy of the decoded one.
    const SxOwned<SxImageRgbaBytes> decoded(loadBundleRgbaImageCached(bundle, "charcoal_brushes"));
    return decoded != nullptr ? decoded->clone() : nullptr;
}

float PastelEffect::strokeThicknessFactor()
{
    // The 0 to 1 slider becomes 0.8 to 1.2; 0.75 gives 1.1.
    return brushThickness * 0.4f + 0.8f;
}

float PastelEffect::strokePressure(float x)
{
    // Takes one number from the shared generator, so the caller has to seed it first. With x =
    // 0.95 and a draw of 0.5 the result is 0.40375 + 0.15, about 0.554.
    return sharedRandomFloat() * (x * 0.85f) + 0.15f;
}

SxImageAlphaByte* PastelEffect::getPaperGrain(float& grainScale, float&)
{
    // This scale lasts only without a manager, since readPaperSettings otherwise puts the
    // published one in its place. The callers hold the returned image in an SxOwned, so an
    // override must return one whose reference they may release.
    grainScale = 0.25f;
    // Only read: the process's decoded grain serves without a copy.
    return loadBundleAlphaImageCached("Canvas", "Charcoal_Uneven_t");
}

PastelPaperSettings PastelEffect::readPaperSettings(float grainScale) const
{
    PastelPaperSettings paper;
    paper.grainScale = grainScale;
    if (manager == nullptr)
        return paper;
    // One consistent set: the paper layer may publish from another thread meanwhile.
    const CanvasSettings published = readCanvasSettings(*manager);
    paper.style = published.canvasStyle;
    paper.depth = published.canvasDepth;
    paper.grainScale = published.canvasScale;
    return paper;
}

juce::Result PastelEffect::drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float textureScale,
                                             float offsetX, float offsetY, const SxImageRgbaBytes& photo, float spill,
                                             SpriteList& sprites, SxImageRgbaBytes& target,
                                             const SxImageRgbaBytes* background)
{
    SpriteRendererCharcoal renderer(&sheet, &grain, textureScale, offsetX, offsetY, &photo, spill);
    return renderer.render(target, sprites, target.width, target.height, true, background, true, true, 0.0f, 1.0f);
}

void PastelEffect::noteFailure(const juce::Result& result)
{
    // The kept failure also steers render: while one is set, the unlit strokes are not stored and
    // the kept steps are dropped at the end.
    if (lastRenderResult.wasOk())
        lastRenderResult = result;
    juce::Logger::writeToLog(getTypeName() + " render: " + result.getErrorMessage());
}

SxRect PastelEffect::getSamplingLimit() const
{
    // Without a callback the limit is a 1350 square; the pastel's fraction of 0.75 makes that
    // 1012.5 and the abstract variant uses it whole.
    if (layerCallback != nullptr)
        return layerCallback->getThumbnailSizeLimit();
    return {0.0f, 0.0f, 1350.0f, 1350.0f};
}

void PastelEffect::adoptEffectImage(SxImageRgbaBytes* image)
{
    // Takes over the caller's reference. The old image is released and the pointer replaced under
    // one lock, so code holding maskLock never sees a released image. The renders call this with
    // gpuRenderLock already held, so the lock order is gpuRenderLock, then maskLock.
    std::lock_guard<std::recursive_mutex> guard(maskLock());
    if (effectImage != nullptr)
        effectImage->release();
    effectImage = image;
}

//==================================================================================================
// Render

void PastelEffect::Sources::release()
{
    for (SxImageRgbaBytes** image : {&colour, &direction})
        sxReleaseAndClear(*image);
}

// The first call collects the result of the task, which leaves the future invalid, so later calls
// return at once. The steps must have been prepared with an underpainting, because the pointer is
// dereferenced without a check.
const SxImageRgbaBytes& PastelEffect::PhotoSteps::finishedUnderpainting(double& waitedMs)
{
    if (pendingUnderpainting.valid())
    {
        PastelStepClock clock(waitedMs);
        try
        {
            underpainting = pendingUnderpainting.get();
        }
        catch (...)
        {
            key = 0; // steps without their underpainting must not serve another render
            throw;
        }
    }
    return *underpainting;
}

void PastelEffect::PhotoSteps::release()
{
    // The key goes first, so the steps cannot match a render again. The wait below has to come
    // before sources.release(), because the smoothing still reads the colour source.
    key = 0;
    if (pendingUnderpainting.valid())
    {
        // A render that failed part way still owns what the smoothing made.
        try
        {
            if (SxImageRgbaBytes* made = pendingUnderpainting.get())
                made->release();
        }
        catch (...)
        {
        }
    }
    sources.release();
    sxReleaseAndClear(underpainting);
}

void PastelEffect::releaseKeptSteps()
{
    // Waits for a pending smoothing before anything is freed. The brush sheet goes too, so the
    // next render builds it anew.
    photoSteps.release();
    keptBrushes = {};
    unlitKey = 0;
    sxReleaseAndClear(unlitDrawing);
}

void PastelEffect::releaseCachedImages()
{
    StudioBaseEffect::releaseCachedImages();
    // A render holds the lock while it reads the kept steps; it makes or keeps its own.
    std::unique_lock<std::recursive_mutex> gpu(gpuRenderLock, std::try_to_lock);
    // When a render on another thread holds the lock, this call returns without waiting for it and
    // leaves the kept steps alone.
    if (gpu.owns_lock())
        releaseKeptSteps();
}

PastelEffect::PhotoSteps& PastelEffect::preparePhotoSteps(RenderContext* context, float limitFraction,
                                                          bool withUnderpainting)
{
    const SxImageRgbaBytes& input = *context->inputImage;
    const SxImageRgbaBytes& base = context->baseImage != nullptr ? *context->baseImage : input;
    // The hue shift also adds to the colour enhancement: a strokeColorShift of 0.4 adds 0.1.
    // Moving that control therefore remakes the photo's steps as well as the strokes.
    const float colourAmount = strokeColorShift * 0.25f + getEffectiveColorEnhance();
    SxRect limit = getSamplingLimit();
    limit.right *= limitFraction;
    limit.bottom *= limitFraction;
    const int width = outputImage != nullptr ? outputImage->width : input.width;
    const int height = outputImage != nullptr ? outputImage->height : input.height;
    // The input lends only its size; the photo its pixels. The artistic finish is blurred by the scale.
    const uint64_t key = PastelStepKey()
                             .add(base)
                             .add(input.width)
                             .add(input.height)
                             .add(width)
                             .add(height)
                             .add(colourAmount)
                             .add(getEffectiveOverlayName())
                             .add(getEffectiveOverlayStrength())
                             .add(context->smallBrushes)
                             .add(context->renderScale)
                             .add(limit.right)
                             .add(limit.bottom)
                             .add(withUnderpainting)
                             .value();
    // A smoothing still in progress counts as kept, for instance after a cancelled render; whoever
    // needs the picture waits for it in finishedUnderpainting.
    const bool underpaintingKept =
        !withUnderpainting || photoSteps.underpainting != nullptr || photoSteps.pendingUnderpainting.valid();
    if (photoSteps.key == key && photoSteps.sources.colour != nullptr && photoSteps.sources.direction != nullptr &&
        underpaintingKept)
    {
        lastReport.reusedPhotoSteps = true;
        lastReport.sampleScale = photoSteps.sources.sampleScale;
        return photoSteps;
    }
    // Sets the key to 0 until the last step below, so an exception on the way leaves nothing that
    // a later render would take for complete.
    photoSteps.release();
    bool complete = true;

    Sources& sources = photoSteps.sources;
    {
        PastelStepClock clock(lastReport.colourSource);
        sources.colour = makeChalkColourImage(input, base, colourAmount);
        const juce::Result finish = applyArtisticOverlay(sources.colour, context);
        if (finish.failed())
        {
            noteFailure(finish);
            complete = false; // drawn without the finish this time, tried again next time
        }
        // The photo's alpha goes in before the reduction, so the sampling image made next carries
        // it too.
        sources.colour->multiplyAlphaByAlphaOf(base);
        // The old image is handed over and the returned one takes its place as the owned colour
        // source. The call also sets sampleScale, which layStrokes needs to find a stroke's colour
        // in the reduced image.
        sources.colour = makeChalkSamplingImage(sources.colour, context->smallBrushes, limit, sources.sampleScale);
    }
    lastReport.sampleScale = sources.sampleScale;
    photoSteps.width = width;
    photoSteps.height = height;
    // The task copies the colour pointer but holds references to the photo and to lastReport.
    // Until the future has been waited for, the colour source must not be replaced or released,
    // the photo must stay alive and lastReport.underpainting must not be touched.
    if (withUnderpainting)
    {
        // The smoothing needs only the colour source: it runs while this thread makes the direction
        // field and lays the strokes, and the render waits for it before drawing.
        photoSteps.pendingUnderpainting =
            std::async(std::launch::async,
                       [colour = sources.colour, &base, width, height, &total = lastReport.underpainting]
                       {
                           PastelStepClock clock(total);
                           sxFaultPoint("pastel underpainting");
                           SxOwned<SxImageRgbaBytes> made(makePastelUnderpainting(*colour, width, height));
                           made->multiplyAlphaByAlphaOf(base);
                           return made.release();
                       });
    }
    {
        PastelStepClock clock(lastReport.directionField);
        // The angles are written over the image they are computed from, so this works on a clone
        // and the photo keeps its pixels.
        sources.direction = base.clone();
        const juce::Result directions = computeTensorAngles(*sources.direction, 1.0f, 12.0f, false);
        if (directions.failed())
        {
            // The copy still holds colours, not directions: the strokes lie unturned instead.
            noteFailure(directions);
            complete = false; // tried again next time
            sources.direction->release();
            sources.direction = new SxImageRgbaBytes();
        }
        // Factors from photo to direction image: a field 500 wide for a photo 1000 wide gives 0.5.
        // The max keeps an empty photo from dividing by zero.
        sources.directionScaleX = float(sources.direction->width) / float(std::max(1, base.width));
        sources.directionScaleY = float(sources.direction->height) / float(std::max(1, base.height));
    }
    // Incomplete steps still serve the current render, but key 0 makes the next one start again
    // and keeps render from storing strokes made from them.
    photoSteps.key = complete ? key : 0;
    return photoSteps;
}

bool PastelEffect::keptBrushesServe(RenderContext* context) const
{
    const bool small = context != nullptr && context->smallBrushes;
    // brushSize and brushThickness are not compared: they are applied to the kept factors in each
    // render, so moving those sliders does not rebuild the sheet.
    return keptBrushes.valid && keptBrushes.brushStyle == brushStyle && keptBrushes.smallBrushes == small;
}

PastelEffect::KeptBrushes PastelEffect::makeBrushes(RenderContext* context)
{
    KeptBrushes brushes;
    brushes.brushStyle = brushStyle;
    brushes.smallBrushes = context != nullptr && context->smallBrushes;
    // The sheet object exists even when no atlas loads, because render dereferences it either way.
    brushes.sheet = std::make_unique<SpriteSheet>();
    if (SxImageRgbaBytes* atlas = loadBrushAtlas(brushes.densityFactor, brushes.sizeFactor, brushes.pressureFactor,
                                                 brushes.description, context, brushes.atlasScale))
        brushes.sheet->load(atlas, brushes.description, brushes.atlasScale);
    // Set without an atlas too, so a style that has none is not looked up again in each render.
    brushes.valid = true;
    return brushes;
}

void PastelEffect::layStrokes(SpriteSheet& sheet, const Sources& sources, int width, int height,
                              const ChalkFillSettings& settings, ChalkSpriteBatch& batch)
{
    PastelStepClock clock(lastReport.spriteGeneration);
    // Seeded again although render has just done so: the stroke layout then does not depend on how
    // many numbers strokePressure took.
    seedSharedRandom(int(std::lround(seed)));
    ChalkColourShift shift;
    // With no shift the function stays empty. Otherwise the offset is centred on 0: a shift of 0.4
    // and a draw of 0.75 turn the hue by 0.1.
    if (strokeColorShift != 0.0f)
        shift = [this](SxPixel& pixel) { shiftHue(pixel, (sharedRandomFloat() - 0.5f) * strokeColorShift); };
    generateChalkFillSprites(sheet, *sources.direction, sources.directionScaleX, sources.directionScaleY,
                             *sources.colour, sources.sampleScale, width, height, settings, shift, batch);
    // Strokes are generated cell by cell; shuffling keeps overlaps from showing the order of the
    // grid.
    shuffleSprites(batch.list);
    lastReport.spriteCount = int(batch.list.size());
    lastReport.strokeSize = settings.strokeSize;
    lastReport.pressure = settings.pressure;
    lastReport.density = settings.density;
}

void PastelEffect::render(RenderContext* context)
{
    StudioBaseEffect::render(context);
    if (context == nullptr || context->inputImage == nullptr || outputImage == nullptr)
        return;
    lastReport = {};
    lastRenderResult = juce::Result::ok();
    const float s = context->renderScale;
    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);

    // However the render ends, the smoothing must not outlive the images it reads, and the GL
    // context is left unbound from this thread.
    struct RenderEnd
    {
        // Declared before dropOnThrow, so its destructor runs after that one: on a throw the steps
        // are released first, which already joins the smoothing, and the GL context is let go
        // last.
        PhotoSteps& steps;
        ~RenderEnd()
        {
            if (steps.pendingUnderpainting.valid())
                steps.pendingUnderpainting.wait();
            GfxOpenGLESContext::releaseAll();
        }
    } renderEnd{photoSteps};
    // A render that throws keeps nothing: what it made may be half done.
    struct DropKeptStepsOnThrow
    {
        PastelEffect& effect;
        // Compared by count rather than tested for zero, so a render called while another
        // exception is unwinding does not take that one for its own.
        const int exceptionsAtStart = std::uncaught_exceptions();
        ~DropKeptStepsOnThrow()
        {
            if (std::uncaught_exceptions() > exceptionsAtStart)
                effect.releaseKeptSteps();
        }
    } dropOnThrow{*this};
    // The paper grain and the brush atlas are decoded once per process, which costs the first render
    // about 200 ms: they load beside the photo's steps, which need neither.
    float grainScale = 0.5f, grainStrength = 0.9f;
    struct StrokeMedia
    {
        SxOwned<SxImageAlphaByte> grain;
        KeptBrushes brushes;
    };
    // The task writes grainScale and grainStrength by reference, so neither may be read before
    // mediaLoad.get(). keptBrushesServe is evaluated in the capture, on this thread, which keeps
    // the task away from keptBrushes. If preparePhotoSteps throws, the future's destructor waits
    // for the task before those locals go.
    std::future<StrokeMedia> mediaLoad =
        std::async(std::launch::async,
                   [this, context, makeBrushSheet = !keptBrushesServe(context), &grainScale, &grainStrength]
                   {
                       StrokeMedia media;
                       media.grain.reset(getPaperGrain(grainScale, grainStrength));
                       if (makeBrushSheet)
                           media.brushes = makeBrushes(context);
                       return media;
                   });
    PhotoSteps& steps = preparePhotoSteps(context, 0.75f, true);
    StrokeMedia media;
    {
        PastelStepClock clock(lastReport.mediaWait);
        media = mediaLoad.get();
    }
    // A newer render replaces this one: the kept photo steps serve it, the strokes would not. They
    // serve it only once the smoothing has made its picture, or it would fail with this one's error.
    const auto cancelled = [this, &steps]
    {
        // Without a manager a render cannot be cancelled.
        if (manager == nullptr || !manager->isRenderCancelled())
            return false;
        double waited = 0.0;
        try
        {
            steps.finishedUnderpainting(waited);
        }
        catch (...)
        {
            releaseKeptSteps();
        }
        return true;
    };
    // Checked before the strokes are laid and again before they are drawn. Returning here leaves
    // effectImage as it was and discards a newly loaded brush sheet.
    if (cancelled())
        return;

    SxOwned<SxImageAlphaByte> grain(std::move(media.grain));
    if (grain == nullptr)
        grain.reset(new SxImageAlphaByte(1, 1)); // no paper: unbroken strokes
    const PastelPaperSettings paper = readPaperSettings(grainScale);
    grainScale = paper.grainScale;
    lastReport.paper = paper;
    lastReport.grainScale = grainScale;

    // Empty when the kept sheet already serves, so the move happens only for a new one.
    if (media.brushes.valid)
        keptBrushes = std::move(media.brushes);
    const KeptBrushes& brushes = keptBrushes;
    const float density = strokeThicknessFactor() * brushes.densityFactor;
    const float sizeFactor = brushes.sizeFactor, pressureFactor = brushes.pressureFactor;
    // Seeded before the first draw: the pressure sets the stroke count, which must not depend on
    // whatever drew from the generator before this render.
    seedSharedRandom(int(std::lround(seed)));
    // For style 1 a draw of 0.5 gives about 0.554 * 0.9 = 0.498; style 2 multiplies that by 0.65,
    // about 0.324.
    const float pressure = strokePressure(0.95f) * pressureFactor * grainStrength;
    lastReport.pressureFactor = pressureFactor;

    ChalkFillSettings settings;
    // With brushSize 0.25 and style 1 this is 25 * 0.85 = 21.25 at render scale 1 and 42.5 at 2,
    // so the strokes grow with the picture.
    settings.strokeSize = (brushSize * 20.0f + 20.0f) * s * sizeFactor;
    settings.pressure = pressure;
    settings.density = density;
    settings.variation = variation;
    settings.widthFactor = strokeWidthFactor();
    settings.gridBase = 1.2f;
    settings.anchorRotationToPaper = true;
    // layStrokes reports these too, but it does not run when the strokes are reused.
    lastReport.strokeSize = settings.strokeSize;
    lastReport.pressure = settings.pressure;
    lastReport.density = settings.density;

    // Everything the strokes are drawn from but the photo's steps; the relief is not among them.
    const uint64_t strokesKey = PastelStepKey()
                                    .add(steps.key)
                                    .add(brushes.sheet->atlas != nullptr)
                                    .add(brushes.description)
                                    .add(brushes.atlasScale)
                                    .add(settings.strokeSize)
                                    .add(settings.pressure)
                                    .add(settings.density)
                                    .add(settings.variation)
                                    .add(settings.widthFactor)
                                    .add(seed)
                                    .add(strokeColorShift)
                                    .add(grainScale)
                                    .add(s)
                                    .value();
    SxOwned<SxImageRgbaBytes> picture;
    // Key 0 marks steps that lack a part, so strokes are not reused on top of them even if the
    // rest matches.
    if (steps.key != 0 && unlitDrawing != nullptr && unlitKey == strokesKey)
    {
        // The relief changes the picture in place; a clone keeps the stored drawing unlit for the
        // next change of paper.
        picture.reset(unlitDrawing->clone());
        lastReport.reusedStrokes = true;
        lastReport.spriteCount = unlitSpriteCount;
    }
    else
    {
        SpriteSheet& sheet = *brushes.sheet;
        ChalkSpriteBatch batch;
        layStrokes(sheet, steps.sources, steps.width, steps.height, settings, batch);
        if (cancelled())
            return;
        // The drawing needs the underpainting as its background, so the render waits here at the
        // latest. A failure of the smoothing is thrown from this call.
        const SxImageRgbaBytes& underpainting = steps.finishedUnderpainting(lastReport.underpaintingWait);
        bool drawnOk = false;
        if (!batch.list.empty())
        {
            PastelStepClock clock(lastReport.spriteDrawing);
            sxFaultPoint("pastel strokes");
            // Drawn into a new image over the underpainting, so a failed pass leaves the underpainting.
            picture.reset(new SxImageRgbaBytes(underpainting.width, underpainting.height));
            const juce::Result drawn =
                drawStrokeSprites(sheet, *grain, (grainScale + 0.05f) * s, batch.paperOffsetX, batch.paperOffsetY,
                                  *steps.sources.colour, 1.0f, batch.list, *picture, &underpainting);
            drawnOk = drawn.wasOk();
            if (!drawnOk)
                noteFailure(drawn);
        }
        // Reached with no strokes or after a failed pass; the picture is then the bare
        // underpainting, which still gets its relief.
        if (!drawnOk)
            picture.reset(underpainting.clone());
        batch.clear();
        // The old drawing is dropped before the test below, so a render that may not keep its
        // strokes does not leave stale ones behind.
        unlitKey = 0;
        sxReleaseAndClear(unlitDrawing);
        if (!context->lowMemory && lastRenderResult.wasOk() && steps.key != 0)
        {
            unlitDrawing = picture->clone();
            unlitKey = strokesKey;
            unlitSpriteCount = lastReport.spriteCount;
        }
    }
    steps.finishedUnderpainting(lastReport.underpaintingWait); // kept strokes: nothing may run on
    // Seeding with a fixed offset (seed 12 gives 1012) leaves the same generator state whether the
    // strokes were laid or reused.
    seedSharedRandom(int(std::lround(seed)) + 1000);

    {
        PastelStepClock clock(lastReport.relief);
        const juce::Result relief = applyPastelRelief(*picture, paper, s, &lastReport.reliefPass);
        // A failed relief does not stop the render: the picture is still adopted, and the noted
        // failure drops the kept steps below.
        if (relief.failed())
            noteFailure(relief);
    }
    // release() gives the reference to the layer; picture is empty from here on.
    adoptEffectImage(picture.release());
    // A full-size render happens once: its steps would only hold memory. A failed render's steps
    // are made again by the next.
    if (context->lowMemory || lastRenderResult.failed())
        releaseKeptSteps();
}
