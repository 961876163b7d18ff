/*
 * Draws pastel strokes over a relief-lit, full-size copy of the colour source. The render takes
 * the photo's steps from PastelEffect without an underpainting, lights the background first, then
 * draws the strokes into a separate image and composites that on top, so the relief does not light
 * the strokes. The steps run one after another under gpuRenderLock. A failed relief or stroke pass
 * is noted and the render goes on with the background it has.
 */
#include "layers/PastelAbstract.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxOpenGLESContext.h"
#include "imaging/SxRandom.h"
#include "layers/PastelSteps.h"
#include "strokes/SpriteSheet.h"

#include <cmath>

PastelAbstract::PastelAbstract()
{
    PastelEffect::resetToDefaults();
}

PastelAbstract::~PastelAbstract() = default;

void PastelAbstract::render(RenderContext* context)
{
    StudioBaseEffect::render(context);
    if (context == nullptr || context->inputImage == nullptr || outputImage == nullptr)
        return;
    lastReport = {};
    lastRenderResult = juce::Result::ok();
    const float s = context->renderScale;
    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);

    // Colours sampled from a copy fitted into the whole thumbnail limit.
    const Sources& sources = preparePhotoSteps(context, 1.0f, false).sources;

    // getPaperGrain overwrites the scale, and readPaperSettings replaces it again when there is a
    // manager. PastelEffect's version leaves the strength at 0.9.
    float grainScale = 0.5f, grainStrength = 0.9f;
    SxOwned<SxImageAlphaByte> grain(getPaperGrain(grainScale, grainStrength));
    if (grain == nullptr)
        grain.reset(new SxImageAlphaByte(1, 1)); // no paper: unbroken strokes

    // The background: the colour source at full size, unsmoothed, lit as the paper's relief.
    SxOwned<SxImageRgbaBytes> background;
    {
        PastelStepClock clock(lastReport.underpainting);
        // A clone, because the relief and the strokes change the image in place while
        // sources.colour belongs to the kept steps and may serve the next render.
        background.reset(sources.colour->clone());
        if (background->width != outputImage->width || background->height != outputImage->height)
            background->resize(outputImage->width, outputImage->height, SxInterpolationMethod::automatic);
    }
    const PastelPaperSettings paper = readPaperSettings(grainScale);
    grainScale = paper.grainScale;
    lastReport.paper = paper;
    lastReport.grainScale = grainScale;
    {
        PastelStepClock clock(lastReport.relief);
        const juce::Result relief = applyAbstractPastelRelief(*background, paper, s, &lastReport.reliefPass);
        if (relief.failed())
            noteFailure(relief);
    }

    float density = strokeThicknessFactor(), sizeFactor = 1.0f, pressureFactor = 1.0f, atlasScale = 1.0f;
    juce::String description;
    SxImageRgbaBytes* atlas = loadBrushAtlas(density, sizeFactor, pressureFactor, description, context, atlasScale);
    // With thickness 0.75 the factor is 1.1, brush style 1 makes it 1.265, and this step about
    // 1.58.
    density *= 1.25f;
    // Seeded before the first draw, as the pastel: the count follows the settings alone.
    seedSharedRandom(int(std::lround(seed)));
    const float pressure = strokePressure(0.8f) * pressureFactor * grainStrength;
    lastReport.pressureFactor = pressureFactor;
    SpriteSheet sheet;
    if (atlas != nullptr)
        sheet.load(atlas, description, atlasScale);

    ChalkFillSettings settings;
    // With brushSize 0.25, render scale 1 and style 1 this is (6.25 + 15) * 0.85, about 18.1.
    settings.strokeSize = (brushSize * 25.0f + 15.0f) * s * sizeFactor;
    settings.pressure = pressure;
    settings.density = density;
    settings.variation = variation;
    settings.widthFactor = strokeWidthFactor();
    settings.gridBase = 1.2f;
    settings.unseededPaper = true;
    settings.anchorRotationToPaper = true;
    ChalkSpriteBatch batch;
    layStrokes(sheet, sources, background->width, background->height, settings, batch);

    // The strokes are drawn over transparent black, which replaces every pixel: the input's alpha
    // that would first be multiplied into the old drawing cannot reach the result.
    if (!batch.list.empty())
    {
        PastelStepClock clock(lastReport.spriteDrawing);
        SxOwned<SxImageRgbaBytes> strokes(new SxImageRgbaBytes(background->width, background->height));
        const juce::Result drawn =
            drawStrokeSprites(sheet, *grain, grainScale * s, batch.paperOffsetX, batch.paperOffsetY, *sources.colour,
                              0.0f, batch.list, *strokes, nullptr);
        if (drawn.wasOk())
            background->compositeOver(*strokes);
        else
            noteFailure(drawn);
    }
    // Leaves the generator in a state set by the seed, however many draws the strokes took.
    seedSharedRandom(int(std::lround(seed)) + 1000);
    batch.clear();
    adoptEffectImage(background.release());
    // sources refers into the kept steps, so they can be dropped only here, after the last draw
    // that samples them.
    if (context->lowMemory || lastRenderResult.failed())
        releaseKeptSteps();
    GfxOpenGLESContext::releaseAll();
}
