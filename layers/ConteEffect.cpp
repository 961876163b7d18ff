/*
 * Draws a picture in one stick colour, limited to a tonal band of the photo. generateStrokes picks
 * one of two paths: a fill whose strokes follow the contours, or a shading pattern laid out by
 * style and direction. Both make a sampling image and a tonal mask from it, load the brushes, seed
 * the shared random generator, generate and shuffle sprites, and draw them. The images are
 * released by hand once their last reader is done, while Brushes keeps the sheet and paper until
 * the method returns.
 */
#include "layers/ConteEffect.h"
#include "layers/LayerSupport.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SxRandom.h"
#include "imaging/SystemRandom.h"
#include "layers/ChalkStrokeSteps.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteSheet.h"

#include <cmath>

ConteEffect::ConteEffect()
{
    drawType = 0;
    // The qualified name states what happens in a constructor anyway: an override in a class
    // derived from this one would not be reached.
    ConteEffect::resetToDefaults();
}

ConteEffect::~ConteEffect() = default;

void ConteEffect::resetToDefaults()
{
    currentSegmentColor = 0;
    shadeArea = conteHighlights;
    ChalkEffect::resetToDefaults();
}

void ConteEffect::randomizeDefaults()
{
    // The ochre (entry 4) is never a random start.
    const int entry = std::min(3, int(4.0f * systemRandomFloat()));
    // The entry, its colour and its shade area are set together so that they agree. A draw of 0.6
    // gives int(2.4), entry 2; the min above covers a draw of 1.
    currentSegmentColor = entry;
    color = contePaletteColour(entry);
    shadeArea = contePaletteShadeArea(entry);
    blendArea = roundToSavedDigits(0.25f * systemRandomFloat() + 0.4f);
    ChalkEffect::randomizeDefaults();
}

uint32_t ConteEffect::getStrokeColour() const noexcept
{
    // A palette entry takes precedence over the stored colour; any index outside the palette means
    // that color itself is used.
    if (currentSegmentColor >= 0 && currentSegmentColor < contePaletteSize)
        return contePaletteColour(currentSegmentColor);
    return color;
}

//==================================================================================================
// Persistence

void ConteEffect::saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    saveColourKeys(set, "color", color);
    set.setInt("currentSegmentColor", currentSegmentColor);
    set.setInt("shadeArea", shadeArea);
    set.setFloat("blendArea", blendArea);
    ChalkEffect::saveToPropertySet(set, options);
}

void ConteEffect::loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    color = loadColourKeys(set, "color");
    // A set without these keys loads as entry 0, shade area 0 and blend 0, not as the random
    // start.
    currentSegmentColor = set.getIntValue("currentSegmentColor", 0);
    shadeArea = set.getIntValue("shadeArea", 0);
    blendArea = set.getFloatValue("blendArea", 0.0f);
    ChalkEffect::loadFromPropertySet(set, options);
}

void ConteEffect::listBoundFloats(std::vector<BoundFloatSetting>& settings)
{
    ChalkEffect::listBoundFloats(settings);
    settings.push_back({"blendArea", &blendArea, 0.0f, 1.0f});
}

void ConteEffect::listBoundInts(std::vector<BoundIntSetting>& settings)
{
    ChalkEffect::listBoundInts(settings);
    listBoundInt(settings, {"currentSegmentColor", &currentSegmentColor, 0, conteCustomColour});
    listBoundInt(settings, {"shadeArea", &shadeArea, 0, 2});
    listBoundInt(settings, {"shadeStyle", &shadeStyle, 0, 4});
}

//==================================================================================================
// Render

void ConteEffect::generateStrokes(RenderContext* context)
{
    // Every style other than the fill goes to the pattern generator, which receives shadeStyle and
    // tells them apart.
    if (shadeStyle != conteFill)
        generateShadeStrokes(context);
    else
        generateFillStrokes(context);
}

SxImageRgbaBytes* ConteEffect::loadBrushAtlas(float& density, float& sizeFactor, float& pressureFactor,
                                              juce::String& atlasDescription, RenderContext* context, float& atlasScale)
{
    sizeFactor = 1.0f;
    // Otherwise the caller's pressure factor is kept, and density is not touched for any style.
    if (drawType == 1)
        pressureFactor = 0.85f;
    const char* atlasName = "charcoal_brushes";
    const char* descriptionName = "Charcoal_brushes_atlas";
    switch (shadeStyle)
    {
    case conteFill:
        break;
    case conteCrosshatch:
    case conteHatch:
        atlasName = "charcoal_diaganol_brushes";
        descriptionName = "Charcoal_diaganol_brushes_atlas";
        break;
    case conteScribble:
        sizeFactor = 2.0f;
        atlasName = "charcoal_scumble_1_brushes";
        descriptionName = "Charcoal_scumble_1_brushes_atlas";
        break;
    // Takes conteScumble and any value not listed above, so an atlas name is always chosen.
    default:
        sizeFactor = 1.5f;
        atlasName = "charcoal_scumble_2_brushes";
        descriptionName = "Charcoal_scumble_2_brushes_atlas";
        break;
    }
    return loadCharcoalAtlas(atlasName, descriptionName, context, atlasDescription, atlasScale);
}

float ConteEffect::strokeThicknessFactor()
{
    // loadBrushes uses the result as the stroke density. At brushThickness 0.5 the fill gives 0.8,
    // scribble 1.65, scumble 2.375 and the hatches 1.25.
    switch (shadeStyle)
    {
    case conteFill:
        return brushThickness * 0.8f + 0.4f;
    case conteScribble:
        return brushThickness * 0.5f + 1.4f;
    case conteScumble:
        return brushThickness * 0.55f + 2.1f;
    default:
        return brushThickness * 0.5f + 1.0f;
    }
}

SxImageAlphaByte* ConteEffect::getPaperGrain(float& grainScale, float& grainStrength)
{
    grainScale = 0.25f;
    // Replaces the caller's strength; loadBrushes then multiplies it into the stroke pressure.
    grainStrength = 0.85f;
    return sharedCanvasPaper(drawType != 0 ? "SketchPaper_t" : "Charcoal_Uneven_t");
}

juce::Result ConteEffect::drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float grainScale,
                                            float offsetX, float offsetY, const SxImageRgbaBytes& reference,
                                            SpriteList& sprites, SxImageRgbaBytes& target)
{
    SpriteRendererCharcoal renderer(&sheet, &grain, grainScale, offsetX, offsetY, &reference, 0.0f);
    return renderer.render(target, sprites, target.width, target.height, true, nullptr, true, true, 0.0f, 1.0f);
}

ConteEffect::Brushes::~Brushes()
{
    // The paper is reference counted and may be shared, so only this holder's reference is given
    // up, whereas the sheet belongs to this object alone and is deleted.
    sxReleaseAndClear(grain);
    delete sheet;
}

void ConteEffect::loadBrushes(RenderContext* context, Brushes& brushes)
{
    // Has to come before the pressure is worked out below, which reads the grainStrength set by
    // this call.
    brushes.grain = getPaperGrain(brushes.grainScale, brushes.grainStrength);
    if (brushes.grain == nullptr)
        brushes.grain = new SxImageAlphaByte(1, 1); // no paper: unbroken strokes
    brushes.density = strokeThicknessFactor();
    float sizeFactor = 1.0f, pressureFactor = 1.0f, atlasScale = 1.0f;
    juce::String description;
    // The sheet is made even if no atlas arrives, because the generators dereference it without a
    // check.
    brushes.sheet = new SpriteSheet();
    if (SxImageRgbaBytes* atlas =
            loadBrushAtlas(brushes.density, sizeFactor, pressureFactor, description, context, atlasScale))
        brushes.sheet->load(atlas, description, atlasScale);
    // The factors multiply: for drawType 1 they are 0.85 * 0.85, so about 0.72 of strokePressure
    // remains.
    brushes.pressure = strokePressure(bristleStrength) * pressureFactor * brushes.grainStrength;
    // At brushSize 0.4 and render scale 1 a stroke is 25 pixels; the scribble's size factor of 2
    // makes it 50.
    brushes.strokeSize = (brushSize * 25.0f + 15.0f) * context->renderScale * sizeFactor;
}

void ConteEffect::generateFillStrokes(RenderContext* context)
{
    SxImageRgbaBytes* input = context->inputImage;
    const SxImageRgbaBytes* base = context->baseImage != nullptr ? context->baseImage : input;
    const float s = context->renderScale;

    float dirScaleX = 1.0f, dirScaleY = 1.0f;
    SxImageRgbaBytes* direction = makeDirectionImage(*base, *base, dirScaleX, dirScaleY);

    float sampleScale = 1.0f;
    // The clone is needed because makeChalkSamplingImage takes over the reference it is given, and
    // the base image belongs to the context.
    SxImageRgbaBytes* source =
        makeChalkSamplingImage(base->clone(), context->smallBrushes, getSamplingLimit(), sampleScale);
    SxImageRgbaBytes* drawing = makeBlankEffectImage(*outputImage, *input);
    // Built from the sampling image, so the mask has that image's size and is looked up with the
    // same sampleScale, passed on as coverageScale.
    SxImageAlphaByte* mask = makeConteTonalMask(*source, shadeArea, blendArea, s);

    Brushes brushes;
    loadBrushes(context, brushes);
    // Stores the palette colour in the color field, unlike getStrokeColour, which only returns it.
    if (currentSegmentColor >= 0 && currentSegmentColor < contePaletteSize)
        color = contePaletteColour(currentSegmentColor);
    ChalkFillSettings settings;
    settings.strokeSize = brushes.strokeSize;
    settings.pressure = brushes.pressure;
    settings.density = brushes.density;
    settings.variation = variation;
    settings.widthFactor = strokeWidthFactor();
    settings.anchorRotationToPaper = true;
    // The settings only point to the mask, so it may be released after the sprites have been
    // generated and not before.
    settings.coverage = mask;
    settings.coverageScale = sampleScale;
    settings.fixedColour = true;
    settings.colour = color;

    ChalkSpriteBatch batch;
    // Seeding right before the first draw makes the same seed repeat the same strokes. The seed is
    // rounded, so 41.6 and 42 give one result.
    seedSharedRandom(int(std::roundf(seed)));
    generateChalkFillSprites(*brushes.sheet, *direction, dirScaleX, dirScaleY, *source, sampleScale, drawing->width,
                             drawing->height, settings, {}, batch);
    shuffleSprites(batch.list);
    sxReleaseAndClear(mask);
    sxReleaseAndClear(direction);

    drawStrokeBatch(batch, *brushes.sheet, *brushes.grain, brushes.grainScale * s, *source, *drawing);
    // The drawing step was the last reader of the sampling image.
    sxReleaseAndClear(source);
    installDrawing(drawing);
    // Reads the paper still held by brushes, which is let go when this method returns.
    finishSmudgedImage(context, brushes.grain, brushes.grainScale);
}

void ConteEffect::generateShadeStrokes(RenderContext* context)
{
    SxImageRgbaBytes* input = context->inputImage;
    const SxImageRgbaBytes* base = context->baseImage != nullptr ? context->baseImage : input;
    const float s = context->renderScale;

    // Half of neither term is clamped here: a colour shift of 0.4 and an enhancement of 0.2 add up
    // to 0.3, which scales the saturation by 1.3.
    SxImageRgbaBytes* colour =
        makeChalkColourImage(*input, *base, 0.25f * strokeColorShift + getEffectiveColorEnhance());
    // A failed overlay is noted and the render goes on with the colour image.
    if (const juce::Result finish = applyArtisticOverlay(colour, context); finish.failed())
        noteFailure(finish);
    // Carries the base's transparency into the colour image. It must come before the sampling
    // image is made, since the tonal mask is built from that.
    colour->multiplyAlphaByAlphaOf(*base);
    float sampleScale = 1.0f;
    // The reference to colour passes to this call, so only source may be used from here on.
    SxImageRgbaBytes* source = makeChalkSamplingImage(colour, context->smallBrushes, getSamplingLimit(), sampleScale);
    SxImageAlphaByte* mask = makeConteTonalMask(*source, shadeArea, blendArea, s);
    SxImageRgbaBytes* drawing = makeBlankEffectImage(*outputImage, *input);

    Brushes brushes;
    loadBrushes(context, brushes);
    ContePatternSettings settings;
    settings.shadeStyle = shadeStyle;
    settings.shadeDirection = shadeDirection;
    settings.strokeSize = brushes.strokeSize;
    settings.pressure = brushes.pressure;
    settings.density = brushes.density;
    settings.variation = variation;
    settings.widthFactor = strokeWidthFactor();
    settings.colour = getStrokeColour();

    ChalkSpriteBatch batch;
    seedSharedRandom(int(std::roundf(seed)));
    // Reads the mask at its small size through sampleScale, so the mask must not be enlarged
    // before this point.
    generateContePatternSprites(*brushes.sheet, *mask, sampleScale, drawing->width, drawing->height, settings, batch);
    shuffleSprites(batch.list);

    drawStrokeBatch(batch, *brushes.sheet, *brushes.grain, brushes.grainScale * s, *source, *drawing);
    sxReleaseAndClear(source);

    // The band's soft edge also trims the strokes that reach past it.
    mask->resize(drawing->width, drawing->height, SxInterpolationMethod::bilinear);
    // The multiplication goes pixel by pixel, which is why the mask was first brought to the
    // drawing's size.
    drawing->multiplyAlphaByMask(*mask);
    sxReleaseAndClear(mask);
    installDrawing(drawing);
    finishSmudgedImage(context, brushes.grain, brushes.grainScale);
}
